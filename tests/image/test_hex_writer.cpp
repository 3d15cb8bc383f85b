// Intel-HEX writers: record layout, failures reported, round trips through the reader,
// and srec_cat / objcopy as independent readers and writers of the same files.
#include <QtTest>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "image/intelhex.h"

namespace {

// Feeds known bytes to the HEX writers and judges the result in three ways: against exact record
// text, by reading it back with readHexFile, and by comparing it with what srec_cat and objcopy
// make of the same data. The helpers build parts from repeatable bytes, move files in and out, and
// run the tools. Comparisons are made on upper-case hex text, the form in which a part's data is
// held here. Tests that touch files use their own temporary directory, so they share no state, and
// those that need a tool are skipped when it is not installed.
QString hexOf(const QByteArray &b) { return QString::fromLatin1(b.toHex().toUpper()); }

// The same seed gives the same bytes on every run, so a failure can be repeated; different seeds
// keep the parts of one image distinguishable.
QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray out(n, '\0');
    for (int i = 0; i < n; ++i)
        out[i] = char(gen.generate() & 0xFF);
    return out;
}

// Pads the address to eight upper-case digits, so 0x2100 becomes 00002100, because the round trip
// compares addresses as text.
HexPackPtr part(quint32 addr, const QByteArray &bytes)
{
    return HexPackPtr::create(HexPack::fromBytes(QString::number(addr, 16).toUpper().rightJustified(8, '0'), bytes));
}

// A short write counts as failure. An empty array succeeds with 0 == 0 and leaves an empty file,
// which writeFailureReported uses.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened gives the same empty result as an empty file; callers notice
// because they compare with data that is not empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a tool; fails the test with its error output when it does not succeed.
bool run(const QString &program, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess p;
    p.start(program, args);
    // A tool that fails to start or runs past 30 seconds ends up here too. The exit status is
    // tested before the code because the code means nothing after a crash.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << program << args << p.readAllStandardError();
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

// Empty when the program is not on the search path, which callers turn into a skip.
QString tool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

}  // namespace

class HexWriterTest : public QObject {
    Q_OBJECT
private slots:
    void blockRecords_data();
    void blockRecords();
    void fileEndsWithEndRecordAndCrLf();
    void unreadablePairWritesZero();
    void roundTrip_data();
    void roundTrip();
    void writeFailureReported();
    void blockIntoTextModeFile();
    void srecCatReadsOurFiles();
    void srecCatPlacesFixturePartsAsWeDo_data();
    void srecCatPlacesFixturePartsAsWeDo();
    void srecCatWritesSameTextForOnePart();
    void readsSrecCatFilesWithGaps_data();
    void readsSrecCatFilesWithGaps();
    void objcopyReadsOurFile();
};

void HexWriterTest::blockRecords_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("length");
    QTest::addColumn<quint32>("address");
    QTest::addColumn<QStringList>("lines");

    const QString d17 = "000102030405060708090A0B0C0D0E0F10";
    // Sixteen bytes go into a record, so the 17th gets its own at 1838 + 10 = 1848. Each checksum
    // brings the record's byte sum to zero modulo 256: 02 + 04 + 1F + FF = 124, hence DC.
    QTest::newRow("17 bytes at 1FFF1838") << d17 << 17 << 0x1FFF1838u
        << QStringList{":020000041FFFDC", ":10183800000102030405060708090A0B0C0D0E0F28",
                       ":01184800108F"};
    // The first record fills FFF0 to FFFF and the next starts at offset 0000. The block writer
    // emits its address record once, at the start, and does not repeat it at the crossing.
    QTest::newRow("offsets wrap at 64 KB, one address record") << d17 + "1112131415161718191A1B1C1D1E1F"
        << 32 << 0x0000FFF0u
        << QStringList{":020000040000FA", ":10FFF000000102030405060708090A0B0C0D0E0F89",
                       ":10000000101112131415161718191A1B1C1D1E1F78"};
    QTest::newRow("length 0 writes the address record alone") << d17 << 0 << 0x11005000u
        << QStringList{":020000041100E9"};
    // The length counts bytes, not hex digits: 4 takes the first eight digits and ignores the
    // rest.
    QTest::newRow("length shorter than the text") << d17 << 4 << 0x2100u
        << QStringList{":020000040000FA", ":0421000000010203D5"};
}

void HexWriterTest::blockRecords()
{
    QFETCH(QString, data);
    QFETCH(int, length);
    QFETCH(quint32, address);
    QFETCH(QStringList, lines);
    const QByteArray text = hexBlockText(data, length, address);
    // Checked separately because the split below drops empty pieces and would hide a missing final
    // line end.
    QVERIFY(text.endsWith("\r\n"));
    QCOMPARE(QString::fromLatin1(text.constData(), text.size()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts), lines);
}

void HexWriterTest::fileEndsWithEndRecordAndCrLf()
{
    const QByteArray text = hexPackFileText({part(0x1FFF1838, QByteArray::fromHex("01020304"))});
    QCOMPARE(text, QByteArray(":020000041FFFDC\r\n:0418380001020304A2\r\n:00000001FF\r\n"));
    // No parts still give a well-formed file holding the end record alone.
    QCOMPARE(hexPackFileText({}), QByteArray(":00000001FF\r\n"));
}

void HexWriterTest::unreadablePairWritesZero()
{
    // The bad pair becomes 00 instead of being dropped, so 03 keeps its offset and the record
    // still counts three bytes.
    const QByteArray text = hexBlockText(QStringLiteral("01zz03"), 3, 0);
    QVERIFY2(text.contains(":03000000010003F9"), text.constData());
}

// Every size is a multiple of four, because the reader pads a part to a whole word and an odd size
// would come back longer. In the second row the lowest address comes last, which shows that parts
// return in list order, not sorted.
void HexWriterTest::roundTrip_data()
{
    QTest::addColumn<QList<quint32>>("addresses");
    QTest::addColumn<QList<int>>("sizes");
    QTest::newRow("one small part") << QList<quint32>{0x1FFF1838} << QList<int>{4};
    QTest::newRow("boot and application") << QList<quint32>{0x1FFF1838, 0x1FFF4000, 0x11020000}
                                         << QList<int>{0x2A10, 0x400, 0x10004};
    // Runs from 0001FF00 to 00020200, crossing 00020000, and must still come back as one part.
    QTest::newRow("part across a 64 KB boundary") << QList<quint32>{0x0001FF00} << QList<int>{0x300};
    QTest::newRow("unaligned start") << QList<quint32>{0x20000007} << QList<int>{0x24};
}

void HexWriterTest::roundTrip()
{
    QFETCH(QList<quint32>, addresses);
    QFETCH(QList<int>, sizes);
    QTemporaryDir dir;
    HexPackList parts;
    // A different seed for each part means that swapped contents cannot pass unnoticed.
    for (int i = 0; i < addresses.size(); ++i)
        parts << part(addresses[i], randomBytes(sizes[i], quint32(i + 1)));
    const QString path = dir.filePath("round.hex");
    QString error;
    QVERIFY2(writeHexPackFile(path, parts, &error), qPrintable(error));
    const HexReadResult r = readHexFile(path);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.parts.size(), parts.size());
    for (int i = 0; i < parts.size(); ++i) {
        QCOMPARE(r.parts[i]->getAddr(), parts[i]->getAddr());
        QCOMPARE(r.parts[i]->getSize(), parts[i]->getSize());
        QCOMPARE(r.parts[i]->getData(), parts[i]->getData());
    }
}

void HexWriterTest::writeFailureReported()
{
    QTemporaryDir dir;
    QString error;
    // The directories are not created, so opening the file has to fail and the message must name
    // the path.
    const QString path = dir.filePath("missing/dir/out.hex");
    QVERIFY(!writeHexPackFile(path, {part(0, QByteArray(4, 'x'))}, &error));
    QVERIFY2(error.contains(path), qPrintable(error));

    // A device that refuses writes makes writeHexBlock report it.
    QFile readOnly(dir.filePath("ro.hex"));
    // Opening read-only needs an existing file, so an empty one is made first.
    QVERIFY(writeFile(readOnly.fileName(), ""));
    QVERIFY(readOnly.open(QIODevice::ReadOnly));
    // Keeps Qt's own warning out of the output. The test also fails if this exact text never
    // appears.
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QFile, \"" + readOnly.fileName().toLatin1()
                                           + "\"): ReadOnly device");
    QVERIFY(!writeHexBlock(readOnly, QStringLiteral("01020304"), 4, 0));
}

void HexWriterTest::blockIntoTextModeFile()
{
    QTemporaryDir dir;
    QFile f(dir.filePath("blocks.hex"));
    // In text mode, Windows turns each LF into CR LF, which would double the CR of lines that
    // already end in CR LF. The block must come out with single CRs and leave the device's mode as
    // it was.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Text));
    QVERIFY(writeHexBlock(f, QStringLiteral("01020304"), 4, 0x1FFF1838));
    QVERIFY(f.isTextModeEnabled());
    // Closing flushes the buffer; the file is read back through a second handle.
    f.close();
    QCOMPARE(readAll(f.fileName()), QByteArray(":020000041FFFDC\r\n:0418380001020304A2\r\n"));
}

// srec_cat reads our file (checking every checksum) and yields, per part, the bytes we wrote.
void HexWriterTest::srecCatReadsOurFiles()
{
    const QString srec = tool("srec_cat");
    if (srec.isEmpty())
        QSKIP("srec_cat not installed");
    QTemporaryDir dir;
    const HexPackList parts{part(0x1FFF1838, randomBytes(0x2A10, 7)), part(0x11005000, randomBytes(0x1004, 8)),
                            part(0x2100, randomBytes(36, 9))};
    const QString path = dir.filePath("ours.hex");
    QVERIFY(writeHexPackFile(path, parts));
    for (const HexPackPtr &p : parts) {
        // The upper bound is exclusive, as srec_cat's ranges are.
        const quint32 lo = p->addrValue(), hi = lo + p->sizeValue();
        const QString bin = dir.filePath("part.bin");
        // Cropping isolates one part. The negative offset then moves it to address 0, since a
        // binary file starts there and would otherwise carry everything below the part's address
        // as filler.
        QVERIFY(run(srec, {path, "-Intel", "-crop", QString::number(lo), QString::number(hi), "-offset",
                           "-" + QString::number(lo), "-o", bin, "-Binary"}));
        QCOMPARE(hexOf(readAll(bin)), p->getData());
    }
}

// srec_cat reads the reader's fixtures: every part's bytes, FF where nothing was given, lie
// at the address the reader gave the part, also for data before any address record.
void HexWriterTest::srecCatPlacesFixturePartsAsWeDo_data()
{
    QTest::addColumn<QString>("fixture");
    for (const char *f : {"no_ext.hex", "no_ext_1000.hex", "linear.hex", "segment.hex", "gap.hex", "pad13.hex",
                          "start_addr.hex", "lowercase.hex"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

void HexWriterTest::srecCatPlacesFixturePartsAsWeDo()
{
    QFETCH(QString, fixture);
    const QString srec = tool("srec_cat");
    if (srec.isEmpty())
        QSKIP("srec_cat not installed");
    QTemporaryDir dir;
    // HEX_FIXTURES is a macro that the build has to define as the fixture directory.
    const QString path = QStringLiteral(HEX_FIXTURES) + '/' + fixture;
    const HexReadResult r = readHexFile(path);
    QVERIFY2(r.ok(), qPrintable(r.error));
    // Without this check an empty result would skip the loop and pass with nothing compared.
    QVERIFY(!r.parts.isEmpty());
    for (const HexPackPtr &p : r.parts) {
        const QString lo = QString::number(p->addrValue()), hi = QString::number(p->addrValue() + p->sizeValue());
        const QString bin = dir.filePath("part.bin");
        // Filters apply from left to right: holes inside the part are filled with FF, the rest is
        // cut away, and what remains is moved to address 0.
        QVERIFY(run(srec, {path, "-Intel", "-fill", "0xFF", lo, hi, "-crop", lo, hi, "-offset", "-" + lo, "-o", bin,
                           "-Binary"}));
        // The part's text is raised to upper case because hexOf always yields upper case.
        QCOMPARE(hexOf(readAll(bin)), p->getData().toUpper());
    }
}

void HexWriterTest::srecCatWritesSameTextForOnePart()
{
    const QString srec = tool("srec_cat");
    if (srec.isEmpty())
        QSKIP("srec_cat not installed");
    QTemporaryDir dir;
    const QByteArray bytes = randomBytes(0x123, 11);
    const QString bin = dir.filePath("in.bin");
    QVERIFY(writeFile(bin, bytes));
    QByteArray theirs;
    // The block size of 16 matches our record length; the 0x123 bytes make 18 full records and one
    // of three bytes.
    QVERIFY(run(srec, {bin, "-Binary", "-offset", "0x1FFF1830", "-o", "-", "-Intel", "-Output_Block_Size=16"},
                &theirs));
    QByteArray ours = hexPackFileText({part(0x1FFF1830, bytes)});
    // The tool's text is compared with plain LF line ends, so only the records themselves count
    // here.
    ours.replace("\r\n", "\n");
    QCOMPARE(ours, theirs);
}

// Files written by srec_cat with holes, in its various record layouts: the reader's gap
// fill must match srec_cat's own FF fill.
void HexWriterTest::readsSrecCatFilesWithGaps_data()
{
    QTest::addColumn<QStringList>("layout");
    QTest::newRow("16-byte records") << QStringList{"-Output_Block_Size=16"};
    QTest::newRow("32-byte aligned records") << QStringList{"-Output_Block_Size=32", "-Output_Block_Alignment"};
    // 255 is the longest record that the one-byte count field can express.
    QTest::newRow("255-byte records") << QStringList{"-Output_Block_Size=255"};
    QTest::newRow("CR LF line ends") << QStringList{"-Output_Block_Size=16", "-CRLF"};
}

void HexWriterTest::readsSrecCatFilesWithGaps()
{
    QFETCH(QStringList, layout);
    const QString srec = tool("srec_cat");
    if (srec.isEmpty())
        QSKIP("srec_cat not installed");
    QTemporaryDir dir;
    const QString a = dir.filePath("a.bin"), b = dir.filePath("b.bin");
    QVERIFY(writeFile(a, randomBytes(0x105, 21)));
    QVERIFY(writeFile(b, randomBytes(0x43, 22)));
    const QString hex = dir.filePath("gaps.hex");
    // The first block ends at 11005105 and the second starts at 11005803, leaving a hole of 0x6FE
    // bytes, and the odd start makes the data end off a word boundary.
    QVERIFY(run(srec, QStringList{a, "-Binary", "-offset", "0x11005000", b, "-Binary", "-offset", "0x11005803",
                                  "-o", hex, "-Intel"} + layout));
    const QString ref = dir.filePath("ref.bin");
    // The fill runs to 11005848, two bytes past the data's end at 11005846, so the reference also
    // holds the FF padding that the reader adds.
    QVERIFY(run(srec, {hex, "-Intel", "-fill", "0xFF", "0x11005000", "0x11005848", "-offset", "-0x11005000",
                       "-o", ref, "-Binary"}));
    const HexReadResult r = readHexFile(hex);
    QVERIFY2(r.ok(), qPrintable(r.error));
    // Both blocks lie under the same upper half 1100, so the hole is filled and does not split the
    // data.
    QCOMPARE(r.parts.size(), 1);
    QCOMPARE(r.parts[0]->getAddr(), QStringLiteral("11005000"));
    QCOMPARE(r.parts[0]->getSize(), QStringLiteral("848"));  // 0x846 bytes padded to a word
    QCOMPARE(r.parts[0]->getData(), hexOf(readAll(ref)));
}

void HexWriterTest::objcopyReadsOurFile()
{
    const QString objcopy = tool("objcopy");
    if (objcopy.isEmpty())
        QSKIP("objcopy not installed");
    QTemporaryDir dir;
    // One part is enough for a direct comparison: objcopy's binary output starts at the lowest
    // address used, so no offset is needed, but several parts would bring the gaps between them
    // into the file.
    const HexPackPtr p = part(0x00012000, randomBytes(0x1238, 31));
    const QString hex = dir.filePath("ours.hex"), bin = dir.filePath("out.bin");
    QVERIFY(writeHexPackFile(hex, {p}));
    QVERIFY(run(objcopy, {"-I", "ihex", "-O", "binary", hex, bin}));
    QCOMPARE(hexOf(readAll(bin)), p->getData());
}

// Only files and child processes are used, so a core application without a display is enough.
QTEST_GUILESS_MAIN(HexWriterTest)
#include "test_hex_writer.moc"
