// .ihex conversion, 16 KB / 4 KB block forms and their file names.
#include <QtTest>
#include <QTemporaryDir>

#include "image/hexvariants.h"
#include "image/intelhex.h"

using namespace HexVariants;

namespace {
// Checks the conversion of .ihex text to HEX, the names chosen for block files and the splitting
// of parts into blocks. Small builders make record lines and patterned parts; the tests pass them
// to the converter or the block writer and read most written files back with readHexFile, so
// writer and reader must agree. Converted files land outside the input's directory, so a test that
// puts something at that path has to remove it itself. One test compares with srec_cat where it is
// installed.
QByteArray dataLine(quint16 offset, int n = 4)
{
    QByteArray b(n, '\x5A');
    return hexRecord(0, offset, b).replace("\r\n", "");
}
const QByteArray kExt = ":020000041FFFDC";
const QByteArray kEnd = ":00000001FF";

// The separator follows each element, the last one too; a case that needs a final line without a
// line end adds it with + after the call.
QByteArray lines(const QList<QByteArray> &l, const char *sep = "\n")
{
    QByteArray out;
    for (const QByteArray &x : l)
        out += x + sep;
    return out;
}

HexPackPtr part(quint32 addr, int size)
{
    QByteArray b(size, '\0');
    // i * 7 alone repeats every 256 bytes. Adding i / 256 makes the pages differ: in a 16 KB split
    // block 0 starts with 0x00 and block 1 with 0x40, so swapped or repeated blocks show up.
    for (int i = 0; i < size; ++i)
        b[i] = char(i * 7 + i / 256);
    return HexPackPtr::create(HexPack::fromBytes(QString::number(addr, 16).toUpper(), b));
}
}  // namespace

class HexVariantsTest : public QObject {
    Q_OBJECT
private slots:
    void ihexConversion_data();
    void ihexConversion();
    void ihexFileReadsAsParts();
    void ihexFailures();
    void outputNames_data();
    void outputNames();
    void blocks_data();
    void blocks();
    void blocksMatchSrecCat();
};

void HexVariantsTest::ihexConversion_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    const QByteArray a = dataLine(0x1838), b = dataLine(0x4000);
    QTest::newRow("jump of 1 KB or more inserts a 1FFF record")
        << lines({a, b, kEnd}) << lines({a, kExt, b, kEnd});
    // Offsets 0x1000 and 0x13FF are 0x3FF apart, one below the limit; the next row sits on the
    // limit itself.
    QTest::newRow("jump of 0x3FF inserts nothing")
        << lines({dataLine(0x1000), dataLine(0x13FF), kEnd}) << lines({dataLine(0x1000), dataLine(0x13FF), kEnd});
    QTest::newRow("jump of exactly 0x400 inserts")
        << lines({dataLine(0x1000), dataLine(0x1400), kEnd}) << lines({dataLine(0x1000), kExt, dataLine(0x1400), kEnd});
    QTest::newRow("backward jump inserts nothing")
        << lines({b, a, kEnd}) << lines({b, a, kEnd});
    // The far line already follows an address record; a second one would make the reader close an
    // empty part.
    QTest::newRow("address record before a far line gets nothing")
        << lines({kExt, b, kEnd}) << lines({kExt, b, kEnd});
    QTest::newRow("end record without line end is put back")
        << lines({a}) + kEnd << lines({a}) + kEnd;
    QTest::newRow("missing end record is added") << lines({a}) << lines({a}) + kEnd;
    QTest::newRow("empty file") << QByteArray() << kEnd;
    QTest::newRow("CR LF input gives LF output") << lines({a, b, kEnd}, "\r\n") << lines({a, kExt, b, kEnd});
    QTest::newRow("last data line without line end is kept") << lines({a}) + b << lines({a, kExt, b}) + kEnd;
}

void HexVariantsTest::ihexConversion()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    QCOMPARE(convertIhexText(input), output);
}

void HexVariantsTest::ihexFileReadsAsParts()
{
    QTemporaryDir dir;
    const QString in = dir.filePath("app.v2.ihex");
    QFile f(in);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The jumps are 0x838 and 0x27C8, both over 0x400, so each gets an address record. That record
    // closes the part before it, which gives three parts instead of one with filled gaps.
    f.write(lines({dataLine(0x1000, 8), dataLine(0x1838), dataLine(0x4000, 16), kEnd}));
    f.close();
    // A file of the user's with the converted file's name stays as it is.
    QFile user(dir.filePath("app.v2.hex"));
    QVERIFY(user.open(QIODevice::WriteOnly));
    user.write("the user's own file\n");
    user.close();
    QString error;
    const QString out = convertIhexFile(in, &error);
    QVERIFY2(!out.isEmpty(), qPrintable(error));
    QCOMPARE(QFileInfo(out).fileName(), QStringLiteral("app.v2.hex"));
    QVERIFY(!out.startsWith(dir.path()));
    QVERIFY(user.open(QIODevice::ReadOnly));
    QCOMPARE(user.readAll(), QByteArray("the user's own file\n"));
    QFile written(out);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(!written.readAll().contains('\r'));
    const HexReadResult r = readHexFile(out);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.parts.size(), 3);
    QCOMPARE(r.parts[0]->getAddr(), QStringLiteral("1000"));  // segment 0: no address record before it
    QCOMPARE(r.parts[1]->getAddr(), QStringLiteral("1FFF1838"));
    QCOMPARE(r.parts[2]->getAddr(), QStringLiteral("1FFF4000"));
    QCOMPARE(r.parts[2]->getSize(), QStringLiteral("10"));
}

void HexVariantsTest::ihexFailures()
{
    QTemporaryDir dir;
    QString error;
    QVERIFY(convertIhexFile(dir.filePath("none.ihex"), &error).isEmpty());
    QCOMPARE(error, QStringLiteral("Cannot open app files"));

    // The output's place is taken by a directory: the conversion must say it failed.
    const QString in = dir.filePath("app.ihex");
    QFile f(in);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(lines({dataLine(0x1000), kEnd}));
    f.close();
    // A directory cannot be opened for writing, whatever rights the test runs with, so the failure
    // is certain.
    QVERIFY(QDir().mkpath(ihexOutputPath(in)));
    error.clear();
    QVERIFY(convertIhexFile(in, &error).isEmpty());
    QVERIFY2(error.contains("app.hex"), qPrintable(error));
    // The path lies outside dir, whose clean-up would not reach it; left behind, it would block a
    // later conversion to the same path.
    QVERIFY(QDir().rmdir(ihexOutputPath(in)));

    // A refused .ihex writes nothing; its message names the .ihex and its own line, not a
    // line of the converted text (which has an address record more).
    const QString bad = dir.filePath("bad.ihex");
    QFile b(bad);
    QVERIFY(b.open(QIODevice::WriteOnly));
    b.write(lines({dataLine(0x1000), dataLine(0x4000), ":0400000601020304EC", kEnd}));
    b.close();
    error.clear();
    QVERIFY(convertIhexFile(bad, &error).isEmpty());
    QVERIFY2(error.startsWith(bad + " line 3: unknown record type 06"), qPrintable(error));
    QVERIFY(!QFile::exists(ihexOutputPath(bad)));
    const HexReadResult r = readIhexFile(bad);
    QCOMPARE(r.errorLine, 3);
}

void HexVariantsTest::outputNames_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("chip");
    QTest::addColumn<QString>("name");
    const int s16 = int(BlockForm::Hex16Slot), b16 = int(BlockForm::Hex16Button);
    const int s4 = int(BlockForm::Hex4Slot), b4 = int(BlockForm::Hex4Button);
    // A .hexf name takes no model; only the block size is added to its suffix.
    QTest::newRow("hexf 16") << "img.hexf" << s16 << 4 << "img.hexf16";
    QTest::newRow("hexf 4 button") << "img.hexf" << b4 << 4 << "img.hexf4";
    // chip is an index into the model list in outputNames(). The chip's own entry 5 would be
    // QMX3830, but this form takes entry 2, QMX3820.
    QTest::newRow("ihex 16 slot: model 2") << "app.ihex" << s16 << 5 << "app_QMX3820.ihex16";
    QTest::newRow("ihex 4 slot: own model") << "app.ihex" << s4 << 5 << "app_QMX3830.ihex4";
    QTest::newRow("ihex 4 button: model 2") << "app.ihex" << b4 << 5 << "app_QMX3820.ihex4";
    // For .hex the 16 KB slot form takes entry 2 for chip 4 but the chip's own entry for chip 6;
    // the button form falls back to entry 0 instead.
    QTest::newRow("hex 16 slot chip 4: model 2") << "app.hex" << s16 << 4 << "app_QMX3820.hex16";
    QTest::newRow("hex 16 slot chip 6: own") << "app.hex" << s16 << 6 << "app_QMX3860.hex16";
    QTest::newRow("hex 16 button chip 4: model 0") << "app.hex" << b16 << 4 << "app_QMX3802.hex16";
    QTest::newRow("hex 16 button chip 1: own") << "app.hex" << b16 << 1 << "app_QMX3812.hex16";
    QTest::newRow("hex 4 slot: own") << "app.hex" << s4 << 9 << "app_QMX3835.hex4";
    QTest::newRow("hex 4 button chip 9: model 0") << "app.hex" << b4 << 9 << "app_QMX3802.hex4";
    QTest::newRow("other suffix") << "app.bin" << s16 << 2 << "";
    // The suffix is matched in either case, and the new one is written in lower case.
    QTest::newRow("suffix in upper case") << "app.HEX" << s4 << 2 << "app_QMX3820.hex4";
    QTest::newRow("ihex suffix in upper case") << "app.IHEX" << s16 << 5 << "app_QMX3820.ihex16";
}

void HexVariantsTest::outputNames()
{
    QFETCH(QString, input);
    QFETCH(int, form);
    QFETCH(int, chip);
    QFETCH(QString, name);
    const QStringList models{"QMX3802", "QMX3812", "QMX3820", "QMX3822", "QMX3856", "QMX3830",
                             "QMX3860", "QMX3833", "QMX3836", "QMX3835", "QMX3810", "QMX3800"};
    const QString out = blockOutputPath("/tmp/w/" + input, BlockForm(form), chip, models);
    QCOMPARE(out, name.isEmpty() ? QString() : "/tmp/w/" + name);
}

void HexVariantsTest::blocks_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<quint32>("block");
    QTest::addColumn<QList<int>>("blockSizes");
    QTest::newRow("0x9000 in 16 KB blocks") << 0x9000 << 0x4000u << QList<int>{0x4000, 0x4000, 0x1000};
    QTest::newRow("exactly 0x8000: no empty third block") << 0x8000 << 0x4000u << QList<int>{0x4000, 0x4000};
    QTest::newRow("0x1004 in 4 KB blocks") << 0x1004 << 0x1000u << QList<int>{0x1000, 4};
    QTest::newRow("size 0 writes nothing") << 0 << 0x1000u << QList<int>{};
}

void HexVariantsTest::blocks()
{
    QFETCH(int, size);
    QFETCH(quint32, block);
    QFETCH(QList<int>, blockSizes);
    QTemporaryDir dir;
    const HexPackPtr p = part(0x1FFF1838, size);
    const QString path = dir.filePath("out.hex16");
    QVERIFY(writeBlockSplitFile(path, {p}, block));
    if (size == 0) {
        // Without blocks the text is the end record alone. The reader turns that into one empty
        // part, not none, so the comparisons below would not fit and the test stops here.
        QCOMPARE(blockSplitText({p}, block), hexEndRecord());
        return;
    }
    const HexReadResult r = readHexFile(path);
    QVERIFY2(r.ok(), qPrintable(r.error));
    // The blocks follow each other without a gap, so the reader keeps them apart only if an
    // address record stands between them.
    QCOMPARE(r.parts.size(), blockSizes.size());
    QString joined;
    for (int k = 0; k < blockSizes.size(); ++k) {
        // With 16 KB blocks the addresses are 1FFF1838, 1FFF5838 and 1FFF9838.
        QCOMPARE(r.parts[k]->addrValue(), 0x1FFF1838u + quint32(k) * block);
        QCOMPARE(int(r.parts[k]->sizeValue()), blockSizes[k]);
        joined += r.parts[k]->getData();
    }
    QCOMPARE(joined, p->getData());
}

// srec_cat reads the 16 KB form and finds the bytes of the original part at its address.
void HexVariantsTest::blocksMatchSrecCat()
{
    const QString srec = QStandardPaths::findExecutable("srec_cat");
    if (srec.isEmpty())
        QSKIP("srec_cat not installed");
    QTemporaryDir dir;
    const HexPackPtr p = part(0x1FFF1838, 0x9000);
    const QString hex = dir.filePath("img.hex16"), bin = dir.filePath("img.bin");
    QVERIFY(writeBlockSplitFile(hex, {p}, 0x4000));
    QProcess proc;
    // The negative offset moves the part to address 0. A binary file starts at address 0, so
    // without it about 512 MiB of fill would stand ahead of the data and the comparison would
    // fail.
    proc.start(srec, {hex, "-Intel", "-offset", "-0x1FFF1838", "-o", bin, "-Binary"});
    QVERIFY(proc.waitForFinished(30000));
    QCOMPARE(proc.exitCode(), 0);
    QFile f(bin);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), p->bytes());
}

QTEST_GUILESS_MAIN(HexVariantsTest)
#include "test_hex_variants.moc"
