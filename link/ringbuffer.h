// A fixed circular byte buffer of 1000 slots that holds at most 999 bytes: a push into
// a full buffer drops the oldest byte. Used for the decoders' receive ring and the
// debug page's chunk ring; the storage is allocated once and never resized.
#pragma once

#include <QByteArray>

class RingBuffer {
public:
    static constexpr int kSlots = 1000;

    RingBuffer();
    ~RingBuffer();

    bool isEmpty() const;
    int count() const;
    void push(quint8 byte);
    void pushAll(QByteArray bytes);
    quint8 pop();
    quint8 peek() const;
    quint8 peekAt(int offset) const;
    QByteArray mid(int offset, int len) const;
    QByteArray read(int n);
    QByteArray readAll();
    void clear();

    int headSlot() const { return head; }
    int tailSlot() const { return tail; }

private:
    QByteArray buf;
    qint32 head = 0;
    qint32 tail = 0;
};
