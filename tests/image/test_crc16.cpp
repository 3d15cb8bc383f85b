// CRC-16/ARC against the catalogue check value and a plain bitwise reference.
#include <QtTest>
#include <QRandomGenerator>

#include "image/crc16.h"

namespace {
// Straight bit-at-a-time CRC-16/ARC, written from the algorithm's parameters.
uint16_t bitwiseArc(const QByteArray &data)
{
    uint16_t crc = 0;
    for (char ch : data) {
        // The byte enters at the low end and bits leave on the right, so the polynomial 0x8005 is
        // used bit-reversed as 0xA001. From 0, the byte 01 gives A001 after one shift, F001 after
        // two and C0C1 after eight.
        crc ^= uint8_t(ch);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}
}  // namespace

class Crc16Test : public QObject {
    Q_OBJECT
private slots:
    void knownValues_data();
    void knownValues();
    void matchesBitwiseReference();
    void continuesAcrossSplits();
};

void Crc16Test::knownValues_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("crc");
    QTest::newRow("check value") << QByteArray("123456789") << 0xBB3D;
    QTest::newRow("empty") << QByteArray() << 0x0000;
    QTest::newRow("01") << QByteArray::fromHex("01") << 0xC0C1;
    // From a start value of 0 a zero byte changes nothing, hence the same result as for no data.
    QTest::newRow("00") << QByteArray::fromHex("00") << 0x0000;
    QTest::newRow("FF x4") << QByteArray::fromHex("FFFFFFFF") << 0x9401;
}

void Crc16Test::knownValues()
{
    QFETCH(QByteArray, data);
    QFETCH(int, crc);
    QCOMPARE(int(crc16_update(0, data)), crc);
}

void Crc16Test::matchesBitwiseReference()
{
    // The fixed seed makes a mismatch repeatable.
    QRandomGenerator gen(5);
    for (int n : {1, 2, 3, 15, 16, 17, 255, 4096}) {
        QByteArray data(n, '\0');
        for (char &c : data)
            c = char(gen.generate());
        QCOMPARE(crc16_update(0, data), bitwiseArc(data));
    }
}

void Crc16Test::continuesAcrossSplits()
{
    const QByteArray data = QByteArray("The quick brown fox jumps over the lazy dog").repeated(7);
    const uint16_t whole = crc16_update(0, data);
    // No final XOR is applied, so the returned value is the whole state and can start the next
    // call. The cuts at 0 and 301 leave one side empty, which must pass the running value through.
    for (int cut : {0, 1, 9, data.size() / 2, data.size()})
        QCOMPARE(crc16_update(crc16_update(0, data.left(cut)), data.mid(cut)), whole);
    // A count of 0 or less returns the start value.
    QCOMPARE(crc16_update(0x1234, reinterpret_cast<const uint8_t *>(data.constData()), 0), uint16_t(0x1234));
    // Taken as unsigned, -3 would become a huge length and run far past the data.
    QCOMPARE(crc16_update(0x1234, reinterpret_cast<const uint8_t *>(data.constData()), -3), uint16_t(0x1234));
}

QTEST_GUILESS_MAIN(Crc16Test)
#include "test_crc16.moc"
