// Bin to HEX: the worked records, the extended address records at 64 KB crossings, the
// load address text refused before any file is touched, and srec_cat reading a
// conversion of more than 1 MiB back to the same bytes.
#include <QtTest>
#include <QTemporaryDir>

#include "packed/bin2hex.h"

namespace {

// Each byte's value tells its offset (modulo 256), so a lost or shifted byte shows up in the
// expected records.
QByteArray counting(int n, int from = 0)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(from + i);
    return b;
}

// The last record gets its CR LF too, and the comparison is byte for byte, line ends included.
QByteArray lines(const QList<QByteArray> &l)
{
    QByteArray out;
    for (const QByteArray &x : l)
        out += x + "\r\n";
    return out;
}

}  // namespace

// Qt Test runs the slots in order of declaration and calls each one once per row of the slot with
// the same name and "_data".
class Bin2HexTest : public QObject {
    Q_OBJECT
private slots:
    void records_data();
    void records();
    void formatHexRecord();
    void addressRefused_data();
    void addressRefused();
    void convertsFileBeside();
    void largeInputMatchesSrecCat();
};

void Bin2HexTest::records_data()
{
    QTest::addColumn<QByteArray>("bin");
    QTest::addColumn<quint32>("base");
    QTest::addColumn<QByteArray>("hex");
    // The base splits into 1100 for the address record and 5000 for the first data record. The
    // last checksum: 04+50+10+AA+BB+CC+DD = 372 hex, low byte 72, negated 8E.
    QTest::newRow("20 bytes at 11005000")
        << counting(16) + QByteArray::fromHex("AABBCCDD") << 0x11005000u
        << lines({":020000041100E9", ":10500000000102030405060708090A0B0C0D0E0F28",
                  ":04501000AABBCCDD8E", ":00000001FF"});
    QTest::newRow("empty input") << QByteArray() << 0x11005000u
                                 << lines({":020000041100E9", ":00000001FF"});
    // The input ends exactly with a full record, so a loop that ran once too often would add one
    // of length zero.
    QTest::newRow("16 bytes: no empty record") << counting(16) << 0u
                                                << lines({":020000040000FA",
                                                          ":10000000000102030405060708090A0B0C0D0E0F78",
                                                          ":00000001FF"});
    // 1100FFF0 + 10 hex = 11010000: the second record needs the upper half 1101 announced first,
    // and its own address starts again at 0000.
    QTest::newRow("crossing at 1100FFF0")
        << counting(32) << 0x1100FFF0u
        << lines({":020000041100E9", ":10FFF000000102030405060708090A0B0C0D0E0F89",
                  ":020000041101E8", ":10000000101112131415161718191A1B1C1D1E1F78", ":00000001FF"});
    // The first record runs from FFF8 to 10007, so the second starts at 10008: upper half 0001,
    // low half 0008.
    QTest::newRow("upper half 0000 crossing into 0001")
        << counting(20) << 0xFFF8u
        << lines({":020000040000FA", ":10FFF800000102030405060708090A0B0C0D0E0F81",
                  ":020000040001F9", ":0400080010111213AE", ":00000001FF"});
    // Only a record's start decides its upper half. These bytes end at 11010007, but no record
    // starts beyond the crossing, so no second address record appears.
    QTest::newRow("unaligned record across 64 KB stays whole")
        << counting(16) << 0x1100FFF8u
        << lines({":020000041100E9", ":10FFF800000102030405060708090A0B0C0D0E0F81", ":00000001FF"});
}

void Bin2HexTest::records()
{
    QFETCH(QByteArray, bin);
    QFETCH(quint32, base);
    QFETCH(QByteArray, hex);
    QCOMPARE(Bin2Hex::convert(bin, base), hex);
}

void Bin2HexTest::formatHexRecord()
{
    const QByteArray data = counting(16);
    HexLineRecord rec;
    rec.length = 16;
    rec.addrHigh = 0x50;
    rec.addrLow = 0x00;
    rec.data = reinterpret_cast<const uint8_t *>(data.constData());
    // A colon and 21 bytes as two digits each (length, two of address, type, 16 of data, checksum)
    // make 43 characters; the 44th holds the terminating zero, which the returned length leaves
    // out.
    char buffer[44];
    QCOMPARE(FormatHexRecord(buffer, rec), uint16_t(43));
    QCOMPARE(QByteArray(buffer), QByteArray(":10500000000102030405060708090A0B0C0D0E0F28"));
}

void Bin2HexTest::addressRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "  ";
    QTest::newRow("not hex") << "11G05000";
    QTest::newRow("above 32 bits") << "100000000";
    // The text itself fits 32 bits; it is the 16 bytes of the test file that would run to
    // 100000007, so the refusal depends on the input's length.
    QTest::newRow("data past FFFFFFFF") << "FFFFFFF8";
}

// A refused address leaves an existing .hex as it was and writes nothing.
void Bin2HexTest::addressRefused()
{
    QFETCH(QString, text);
    QTemporaryDir dir;
    QFile bin(dir.filePath("res.bin")), hex(dir.filePath("res.hex"));
    QVERIFY(bin.open(QIODevice::WriteOnly));
    bin.write(counting(16));
    bin.close();
    QVERIFY(hex.open(QIODevice::WriteOnly));
    hex.write("earlier conversion");
    hex.close();
    const Bin2Hex::Result r = Bin2Hex::convertFile(bin.fileName(), text);
    QVERIFY(!r.ok);
    QVERIFY(!r.error.isEmpty());
    QVERIFY(hex.open(QIODevice::ReadOnly));
    QCOMPARE(hex.readAll(), QByteArray("earlier conversion"));
}

void Bin2HexTest::convertsFileBeside()
{
    QTemporaryDir dir;
    // With two dots in the name, only the last suffix may change: "data.v2.bin" becomes
    // "data.v2.hex".
    QFile bin(dir.filePath("data.v2.bin"));
    QVERIFY(bin.open(QIODevice::WriteOnly));
    bin.write(counting(20));
    bin.close();
    const Bin2Hex::Result r = Bin2Hex::convertFile(bin.fileName(), "0x11005000");
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.outputPath, dir.filePath("data.v2.hex"));
    QCOMPARE(r.inputLength, qint64(20));
    QVERIFY(!Bin2Hex::convertFile(dir.filePath("none.bin"), "11005000").ok);
    QVERIFY(!QFile::exists(dir.filePath("none.hex")));
}

// More than 1 MiB converts whole: srec_cat reads the HEX back to the same bytes.
void Bin2HexTest::largeInputMatchesSrecCat()
{
    const QString srec = QStandardPaths::findExecutable("srec_cat");
    if (srec.isEmpty())
        QSKIP("srec_cat not installed");
    QTemporaryDir dir;
    // The 20 extra bytes pass 1 MiB and leave a short last record of 4 bytes.
    QByteArray data(1048576 + 20, '\0');
    quint32 x = 5;
    // The fixed seed gives the same bytes on every run; the top byte is taken because the low bits
    // of such a generator repeat quickly.
    for (char &c : data)
        c = char((x = x * 1664525u + 1013904223u) >> 24);
    QFile bin(dir.filePath("big.bin"));
    QVERIFY(bin.open(QIODevice::WriteOnly));
    bin.write(data);
    bin.close();
    // From this base a record starts at 1100FFF8, so records straddle the 64 KB crossings here as
    // well.
    const Bin2Hex::Result r = Bin2Hex::convertFile(bin.fileName(), "11005008");
    QVERIFY2(r.ok, qPrintable(r.error));
    const QString back = dir.filePath("back.bin");
    QProcess proc;
    // The negative offset moves the data back to address 0; otherwise the binary output would
    // start with filler up to the load address.
    proc.start(srec, {r.outputPath, "-Intel", "-offset", "-0x11005008", "-o", back, "-Binary"});
    QVERIFY(proc.waitForFinished(60000));
    QCOMPARE(proc.exitCode(), 0);
    QFile f(back);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll() == data);
}

QTEST_GUILESS_MAIN(Bin2HexTest)
#include "test_bin2hex.moc"
