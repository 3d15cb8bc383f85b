/*
 * Keeps bytes in a circle where head marks the oldest byte and tail the next slot to write: push
 * moves tail, pop moves head, and equal indices mean empty.
 */
#include "link/ringbuffer.h"

RingBuffer::RingBuffer() : buf(kSlots, '\0') {}

RingBuffer::~RingBuffer() = default;

bool RingBuffer::isEmpty() const { return head == tail; }

int RingBuffer::count() const
{
    if (head == tail)
        return 0;
    // Adding kSlots keeps the difference positive after tail has wrapped: head 990 and tail 5 give
    // 15.
    return (tail - head + kSlots) % kSlots;
}

void RingBuffer::push(quint8 byte)
{
    // In a full ring the oldest byte goes first; otherwise tail would land on head and the ring
    // would read as empty.
    if ((tail + 1) % kSlots == head)
        head = (head + 1) % kSlots;
    buf[tail] = char(byte);
    tail = (tail + 1) % kSlots;
}

void RingBuffer::pushAll(QByteArray bytes)
{
    for (char c : bytes)
        push(quint8(c));
}

quint8 RingBuffer::pop()
{
    if (isEmpty())
        return 0;
    const quint8 b = quint8(buf.at(head));
    head = (head + 1) % kSlots;
    return b;
}

quint8 RingBuffer::peek() const { return isEmpty() ? 0 : quint8(buf.at(head)); }

quint8 RingBuffer::peekAt(int offset) const
{
    if (isEmpty() || offset < 0)
        return 0;
    return quint8(buf.at((head + offset) % kSlots));
}

QByteArray RingBuffer::mid(int offset, int len) const
{
    QByteArray out;
    if (isEmpty() || offset < 0 || len <= 0)
        return out;
    out.reserve(len);
    for (int i = 0; i < len; ++i)
        out.append(buf.at((head + offset + i) % kSlots));
    return out;
}

QByteArray RingBuffer::read(int n)
{
    QByteArray out;
    if (n <= 0)
        return out;
    out.reserve(n);
    // Asking for more than count() pads the result with zero bytes.
    for (int i = 0; i < n; ++i)
        out.append(char(pop()));
    return out;
}

QByteArray RingBuffer::readAll() { return read(count()); }

void RingBuffer::clear() { head = tail = 0; }
