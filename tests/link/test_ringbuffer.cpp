/*
 * Checks a fixed-size byte queue, each test starting from a new buffer. Bytes go in by push or
 * pushAll and come out by pop, read or readAll, while headSlot and tailSlot show where the two
 * ends lie. Its 1000 slots hold at most 999 bytes, and the oldest give way to new ones.
 */
#include <QtTest>

#include "link/ringbuffer.h"

class TestRingBuffer : public QObject {
    Q_OBJECT
private slots:
    void emptyBufferReadsZeros();
    void keepsAtMost999Bytes();
    void wrapsAroundTheEnd();
    void readPadsAndClearRestarts();
};

void TestRingBuffer::emptyBufferReadsZeros()
{
    RingBuffer r;
    QVERIFY(r.isEmpty());
    QCOMPARE(r.count(), 0);
    QCOMPARE(int(r.pop()), 0);
    QCOMPARE(int(r.peek()), 0);
    QCOMPARE(int(r.peekAt(0)), 0);
    QVERIFY(r.mid(0, 2).isEmpty());
    QVERIFY(r.readAll().isEmpty());
    QCOMPARE(r.read(3), QByteArray(3, '\0'));
    QVERIFY(r.isEmpty());
}

void TestRingBuffer::keepsAtMost999Bytes()
{
    RingBuffer r;
    for (int i = 0; i < 999; ++i)
        r.push(quint8(i));
    QCOMPARE(r.count(), 999);
    r.push(0xAA);  // drops the first byte
    QCOMPARE(r.count(), 999);
    QCOMPARE(int(r.pop()), 1);

    RingBuffer big;
    QByteArray data;
    for (int i = 0; i < 1500; ++i)
        data.append(char(i * 7));
    // 501 of the 1500 bytes have to go, so what stays starts at index 501.
    big.pushAll(data);
    QCOMPARE(big.count(), 999);
    QCOMPARE(big.readAll(), data.right(999));
}

void TestRingBuffer::wrapsAroundTheEnd()
{
    RingBuffer r;
    // Move head to slot 998.
    for (int i = 0; i < 998; ++i)
        r.push(0);
    r.read(998);
    QCOMPARE(r.headSlot(), 998);
    r.pushAll(QByteArray("\x01\x02\x03\x04\x05", 5));
    QCOMPARE(r.count(), 5);
    // Five bytes from slot 998 fill 998, 999, 0, 1 and 2, so the tail is (998 + 5) % 1000 = 3.
    QCOMPARE(r.tailSlot(), 3);
    QCOMPARE(int(r.peekAt(2)), 3);  // slot 0
    QCOMPARE(r.mid(1, 2), QByteArray("\x02\x03", 2));  // slots 999 and 0
    QCOMPARE(r.readAll(), QByteArray("\x01\x02\x03\x04\x05", 5));
}

void TestRingBuffer::readPadsAndClearRestarts()
{
    RingBuffer r;
    r.pushAll("ab");
    QCOMPARE(r.read(4), QByteArray("ab\0\0", 4));
    QVERIFY(r.isEmpty());
    r.pushAll("xyz");
    r.clear();
    QCOMPARE(r.count(), 0);
    r.push('q');
    // clear() also puts the head back to slot 0, after the reads above had moved it.
    QCOMPARE(r.headSlot(), 0);
    QCOMPARE(r.tailSlot(), 1);
    QCOMPARE(int(r.peek()), int('q'));
}

QTEST_GUILESS_MAIN(TestRingBuffer)
#include "test_ringbuffer.moc"
