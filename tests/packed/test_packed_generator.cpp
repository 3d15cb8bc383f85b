// The packed image generator's core on small fixture images: the image of each chip
// family and mode is read back with srec_cat/srec_info (an independent Intel-HEX reader)
// and compared group by group with the layout the family prescribes; the layout
// checks, the refusals and the completion (CRC-stamped name, merge file) end to end.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "app/wholefile.h"
#include "image/intelhex.h"
#include "packed/generator.h"
#include "packed/seckeyphase.h"
#include "tests/killedwriter.h"
#include "tests/settings/filesizelimit.h"
#include "srecreader.h"
#include "partfixture.h"

using namespace PackedGen;
using Sections::Writer;

namespace {

struct Group {
    quint32 address;
    QByteArray bytes;
};

class RecordingSink : public LogSink {
public:
    QStringList lines;
    void log(const QString &text, LogKind) override { lines << text; }
};

QByteArray pattern(int n, int seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(seed * 37 + i * 11 + 1);
    return b;
}


QByteArray gap() { return QByteArray(8, '\0'); }

// Bitwise, MSB first, poly 0x04C11DB7, init 0, no reflection, no final XOR.
quint32 crc32Msb(const QByteArray &data)
{
    quint32 crc = 0;
    for (char c : data) {
        crc ^= quint32(quint8(c)) << 24;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Adjacent groups read back as one range.
QList<QPair<quint32, quint32>> merged(QList<Group> groups)
{
    std::sort(groups.begin(), groups.end(), [](const Group &a, const Group &b) { return a.address < b.address; });
    QList<QPair<quint32, quint32>> out;
    for (const Group &g : groups) {
        if (g.bytes.isEmpty())
            continue;
        const quint32 e = g.address + quint32(g.bytes.size());
        if (!out.isEmpty() && out.last().second == g.address)
            out.last().second = e;
        else
            out.append({g.address, e});
    }
    return out;
}

}  // namespace

Q_DECLARE_METATYPE(Inputs)
Q_DECLARE_METATYPE(QList<Group>)
Q_DECLARE_METATYPE(HexPackList)
Q_DECLARE_METATYPE(CfgPackRow)

class TestPackedGenerator : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }

    void writeHex(const QString &name, const HexPackList &parts)
    {
        QString error;
        QVERIFY2(writeHexPackFile(path(name), parts, &error), qPrintable(error));
    }
    // A binary resource of 512 bytes, res.bin.
    void writeResource()
    {
        QFile f(path(QStringLiteral("res.bin")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(pattern(512, 2)), qint64(512));
    }

    // The section writers answer with a recognisable text per writer and count the calls.
    Hooks fakeHooks(QStringList *calls = nullptr)
    {
        Hooks h;
        h.section = [calls](const SectionCall &c) {
            if (calls)
                *calls << Sections::writerName(c.writer);
            Sections::SectionResult t;
            t.ok = true;
            t.text = QString::fromLatin1(pattern(c.parts ? 12 : 20, int(c.writer)).toHex().toUpper());
            return t;
        };
        h.hex16Copy = h.hex4Copy = h.ihexToHex = [](const QString &p) { return p; };
        h.loadBootEncrypted = [](const QString &p) { return readHexFile(p).parts; };
        h.findFreeAppSlot = [](int entry, int) { return quint32(0x1FFF8030 + 16 * entry); };
        h.readBootVersion = [] { return QStringLiteral("0a0b0c0d"); };
        h.message = [this](const QString &m) { messages << m; };
        return h;
    }
    QByteArray sectionBytes(Writer w, bool list) { return pattern(list ? 12 : 20, int(w)); }

    QStringList messages;

    Inputs baseInputs(int chip, int bank)
    {
        Inputs in;
        in.variant = Variant::WriteSequence;
        in.chip = chip;
        in.modelNames = QStringList{"QMX3802", "QMX3812", "QMX3820", "QMX3822", "QMX3856", "QMX3830",
                                    "QMX3860", "QMX3833", "QMX3836", "QMX3835", "QMX3810", "QMX3800"};
        in.bank = bank;
        in.ota = bank != BankNoOta;
        in.appPath = path(QStringLiteral("app.hex"));
        in.bootPath = path(QStringLiteral("boot.hex"));
        in.flaAddr = frontFields(chip, in.ota, false).flaAddr;
        return in;
    }

    // A QMX3812 merge build of the application `app` holding 8 bytes of `seed`'s pattern.
    Inputs stampedInputs(const QString &app, int seed)
    {
        Inputs in = baseInputs(Sections::Qmx3812, BankNoOta);
        in.variant = Variant::Merge;
        in.appPath = path(app);
        in.appImage = {part(0x1FFF4000, pattern(8, seed))};
        return in;
    }

    // Checks the file's form and that srec_cat reads exactly the groups back.
    void verifyImage(const QString &file, const QList<Group> &groups)
    {
        QFile f(file);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(file));
        const QByteArray text = f.readAll();
        QVERIFY(text.endsWith(":00000001FF\r\n"));
        QCOMPARE(text.count(":00000001FF"), 1);
        QCOMPARE(text.count('\n'), text.count("\r\n"));
        QString lastType;
        for (const QByteArray &line : text.split('\n')) {
            if (line.isEmpty())
                continue;
            QCOMPARE(line, line.toUpper());
            const QByteArray type = line.mid(7, 2);
            QVERIFY2(type == "00" || type == "04" || type == "01", line.constData());
            if (type == "00")
                QVERIFY(line.mid(1, 2).toUInt(nullptr, 16) <= 16);
        }
        // Every group opens with its own extended address record.
        int groupsWritten = 0;
        for (const Group &g : groups)
            groupsWritten += g.bytes.isEmpty() ? 0 : 1;
        QVERIFY(text.count(":02000004") >= groupsWritten);

        QString error;
        const auto ranges = SrecReader::ranges(file, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(ranges, merged(groups));
        for (const Group &g : groups) {
            if (g.bytes.isEmpty())
                continue;
            const QByteArray got = SrecReader::bytes(file, g.address, quint32(g.bytes.size()), &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QVERIFY2(got == g.bytes, qPrintable(QStringLiteral("group at %1").arg(g.address, 0, 16)));
        }
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }
    void init() { messages.clear(); }

    void familyLayouts_data();
    void familyLayouts();
    void refusals_data();
    void refusals();
    void resourcesAndXip();
    void partsLandOnTheChip_data();
    void partsLandOnTheChip();
    void resourceOutside32Bits_data();
    void resourceOutside32Bits();
    void mergeVariantStampsAndJoins();
    void crcNameIsNoBootLoader();
    void failedBootLoaderChoiceForgetsTheSetting();
    void diskFull_data();
    void diskFull();
    void unwritableOutput();
    void imageTheWriteWouldRefuse();
    void stampThatCannotBeTakenFails();
    void stoppedBuildLeavesNoStampedImage();
    void overlapTest();
    void repeatedExtendedAddress();
    void imagesOfAddressRecordsNoDataFollows_data();
    void imagesOfAddressRecordsNoDataFollows();
    void keyPhase_data();
    void keyPhase();
    void resourceOfNoDataOrTooLarge_data();
    void resourceOfNoDataOrTooLarge();
    void resourceRewrittenWhileRead();
};

void TestPackedGenerator::familyLayouts_data()
{
    QTest::addColumn<Inputs>("in");
    QTest::addColumn<HexPackList>("boot");
    QTest::addColumn<QList<Group>>("groups");
    QTest::addColumn<QString>("suffix");

    const QByteArray a1 = pattern(0x24, 1), a2 = pattern(0x10, 2), a3 = pattern(0x30, 3);
    const QByteArray b1 = pattern(0x10, 4), b2 = pattern(0x08, 5), b3 = pattern(0x14, 6);

    {   // QMX3802 without OTA: segment table at 0x2100, application from FLA_ADDR 9000.
        Inputs in = baseInputs(Sections::Qmx3802, BankNoOta);
        in.appImage = {part(0x1FFF4000, a1), part(0x20000000, a2)};
        QTest::newRow("3802 no OTA") << in << HexPackList()
                                     << QList<Group>{{0x2100, sectionBytes(Writer::SegmentTable, true)},
                                                     {0x9000, a1 + gap() + a2}}
                                     << ".hexf";
    }
    {   // QMX3812 with an IV block at 0x2300 (key type ENC_IV).
        Inputs in = baseInputs(Sections::Qmx3812, BankNoOta);
        in.keyType = KeyEncIv;
        in.ivBlockText = QString::fromLatin1(pattern(1024, 9).toHex());
        in.appImage = {part(0x1FFF4000, a1)};
        QTest::newRow("3812 IV block") << in << HexPackList()
                                       << QList<Group>{{0x2100, sectionBytes(Writer::SegmentTable, true)},
                                                       {0x2300, pattern(1024, 9)},
                                                       {0x9000, a1}}
                                       << ".hexf";
    }
    {   // QMX3820 without OTA: table at 0x11002000, XIP part at its own address,
        // application at FLA_ADDR | 0x11000000.
        Inputs in = baseInputs(Sections::Qmx3820, BankNoOta);
        in.appImage = {part(0x11020000, a3), part(0x1FFF4800, a1)};
        QTest::newRow("3820 no OTA") << in << HexPackList()
                                     << QList<Group>{{0x11002000, sectionBytes(Writer::SectionsFlash, false)},
                                                     {0x11011000, a1},
                                                     {0x11020000, a3}}
                                     << ".hexf";
    }
    {   // QMX3822 Single Has FCT: flash-window boot part at its address, the others from
        // 0x11005000 with gaps, second block at 0x11003000, application at 0x30000.
        Inputs in = baseInputs(Sections::Qmx3822, BankSingleHasFct);
        in.appImage = {part(0x1FFF4800, a1), part(0x1FFF6000, a2)};
        const HexPackList boot = {part(0x1FFF0000, b1), part(0x1FFF1838, b2), part(0x11040000, b3)};
        QTest::newRow("3822 OTA") << in << boot
                                  << QList<Group>{{0x11002000, sectionBytes(Writer::SectionsOta, true)},
                                                  {0x11040000, b3},
                                                  {0x11005000, b1 + gap() + b2 + gap()},
                                                  {0x11003000, sectionBytes(Writer::SectionsHex16, false)},
                                                  {0x30000, a1 + gap() + a2}}
                                  << ".hexf";
    }
    {   // QMX3822 SEC_MIC, write sequence: the ordering passes compare address texts
        // exactly ("1fff0000"), so a file with upper-case digits keeps its order, in the
        // data as in the SEC_MIC table.
        Inputs in = baseInputs(Sections::Qmx3822, BankSingleHasFct);
        in.keyType = KeySecMic;
        in.appImage = {part(0x1FFF4800, a1)};
        const HexPackList boot = {part(0x1FFF1838, b2), part(0x1FFF4800, b3), part(0x1FFF0000, b1)};
        QTest::newRow("3822 SEC_MIC OTA") << in << boot
                                          << QList<Group>{{0x11002000, sectionBytes(Writer::SectionsSecMic, false)},
                                                          {0x11005000, b2 + gap() + b3 + gap() + b1},
                                                          {0x11003000, sectionBytes(Writer::SectionsHex16, false)},
                                                          {0x30000, a1}}
                                          << ".hexf";
    }
    {   // QMX3860 Single No FCT: application at 0x10011000, boot parts from 0xA000.
        Inputs in = baseInputs(Sections::Qmx3860, BankSingleNoFct);
        in.appImage = {part(0x1FFF4800, a1)};
        const HexPackList boot = {part(0x1FFF0800, b1), part(0x20008000, b2), part(0x1FFF5000, b3)};
        QTest::newRow("3860 OTA") << in << boot
                                  << QList<Group>{{0x10002000, sectionBytes(Writer::SegmentTable, true)},
                                                  {0xA000, b1 + gap() + b2 + gap() + b3},
                                                  {0x9000, sectionBytes(Writer::SegmentList, true)},
                                                  {0x10011000, a1}}
                                  << ".hexf";
    }
    {   // QMX3856 on OTP: table at 0x1FFF8020, application at FLA_ADDR 1fff8100 (.hexo).
        Inputs in = baseInputs(Sections::Qmx3856, BankNoOta);
        in.otp = true;
        in.flaAddr = frontFields(Sections::Qmx3856, false, true).flaAddr;
        in.appImage = {part(0x1FFE4000, a1), part(0x1FFF9000, a2)};
        QTest::newRow("3856 OTP") << in << HexPackList()
                                  << QList<Group>{{0x1FFF8020, sectionBytes(Writer::SectionsBlockEnc, false)},
                                                  {0x1FFF8100, a1},
                                                  {0x1FFF9000, a2}}
                                  << ".hexo";
    }
    {   // QMX3830 Dual No FCT: first boot part at its RAM address, second block at the
        // free table slot after the boot parts, application at 0x12000.
        // The boot loader's version word (bytes 4-7) matches the application's.
        Inputs in = baseInputs(Sections::Qmx3830, BankDualNoFct);
        in.otp = true;
        in.portOpen = true;
        in.appImage = {part(0x1FFE8000, a1), part(0x1FFF9000, a2)};
        const HexPackList boot = {part(0x1FFF8400, a2), part(0x1FFF9800, b2)};
        QTest::newRow("3830 OTA") << in << boot
                                  << QList<Group>{{0x1FFF8020, sectionBytes(Writer::SectionsCcm, false)},
                                                  {0x1FFF8400, a2},
                                                  {0x1FFF9800, b2},
                                                  {0x12000, a1},
                                                  {0x1FFF9000, a2}}
                                  << ".hexo";
    }
    {   // QMX3820 "tovra": boot parts from 0x11004000, the application at 0x11008000.
        Inputs in = baseInputs(Sections::Qmx3820, BankTovra);
        in.appImage = {part(0x1FFF4800, a1)};
        const HexPackList boot = {part(0x1FFF0000, b1), part(0x1FFF1838, b2), part(0x1FFF4800, b3)};
        QTest::newRow("3820 tovra") << in << boot
                                    << QList<Group>{{0x11002000, sectionBytes(Writer::SectionsOta, true)},
                                                    {0x11004000, b1 + gap() + b2 + gap() + b3},
                                                    {0x11003000, sectionBytes(Writer::SectionsHex16, false)},
                                                    {0x11008000, a1}}
                                    << ".hexf";
    }
    {   // QMX3822 "SLB OTA" with an APP_ADDR: boot parts from 0x11005000, the application
        // at APP_ADDR in flash.
        Inputs in = baseInputs(Sections::Qmx3822, BankSlbOta);
        in.appAddr = QStringLiteral("9000");
        in.appImage = {part(0x1FFF4800, a1)};
        const HexPackList boot = {part(0x1FFF0000, b1), part(0x1FFF1838, b2), part(0x1FFF4800, b3)};
        QTest::newRow("3822 SLB OTA") << in << boot
                                      << QList<Group>{{0x11002000, sectionBytes(Writer::SectionsOta, true)},
                                                      {0x11005000, b1 + gap() + b2 + gap() + b3},
                                                      {0x11003000, sectionBytes(Writer::SectionsHex16, false)},
                                                      {0x11009000, a1}}
                                      << ".hexf";
    }
    {   // QMX3820 SEC_MIC with a ".sec.csv" pack: the key block at 0x11002800.
        Inputs in = baseInputs(Sections::Qmx3820, BankNoOta);
        in.keyType = KeySecMic;
        in.batchPath = path(QStringLiteral("line.sec.csv"));
        in.secKeyText = QString::fromLatin1(pattern(0x30, 8).toHex());
        in.appImage = {part(0x1FFF4800, a1)};
        QTest::newRow("3820 key block") << in << HexPackList()
                                        << QList<Group>{{0x11002000, sectionBytes(Writer::SectionsSecMic, false)},
                                                        {0x11002800, pattern(0x30, 8)},
                                                        {0x11011000, a1}}
                                        << ".hexf";
    }
    for (const bool otp : {true, false}) {
        // QMX3856 SEC_MIC: the key block at 0x1FFF8098 on OTP, else at 0x11002800.
        Inputs in = baseInputs(Sections::Qmx3856, BankNoOta);
        in.otp = otp;
        in.flaAddr = frontFields(Sections::Qmx3856, false, otp).flaAddr;
        in.keyType = KeySecMic;
        in.batchPath = path(QStringLiteral("line.sec.csv"));
        in.otpKeyText = QString::fromLatin1(pattern(0x28, 9).toHex());
        in.appImage = {part(otp ? 0x1FFE4000 : 0x1FFF4800, a1)};
        const quint32 table = otp ? 0x1FFF8020 : 0x11002000;
        const quint32 key = otp ? 0x1FFF8098 : 0x11002800;
        const quint32 app = otp ? 0x1FFF8100 : 0x11005000;
        QTest::newRow(otp ? "3856 key block OTP" : "3856 key block flash")
            << in << HexPackList()
            << QList<Group>{{table, sectionBytes(Writer::SectionsBlockEnc, false)}, {key, pattern(0x28, 9)}, {app, a1}}
            << (otp ? ".hexo" : ".hexf");
    }
    // XIP parts: the QMX3802/3812 take them out of the flash window (less 0x11000000),
    // the QMX3856 writes them at their own address.
    for (const int chip : {int(Sections::Qmx3802), int(Sections::Qmx3812)}) {
        Inputs in = baseInputs(chip, BankNoOta);
        in.appImage = {part(0x1FFF4000, a1), part(0x11020000, a3)};
        QTest::newRow(qPrintable(in.modelNames[chip] + " XIP"))
            << in << HexPackList()
            << QList<Group>{{0x2100, sectionBytes(Writer::SegmentTable, true)}, {0x9000, a1}, {0x20000, a3}} << ".hexf";
    }
    {
        Inputs in = baseInputs(Sections::Qmx3856, BankNoOta);
        in.appImage = {part(0x1FFF4800, a1), part(0x11020000, a3)};
        QTest::newRow("3856 XIP") << in << HexPackList()
                                  << QList<Group>{{0x11002000, sectionBytes(Writer::SectionsBlockEnc, false)},
                                                  {0x11005000, a1},
                                                  {0x11020000, a3}}
                                  << ".hexf";
    }
    {   // QMX3835 on OTP with a flash-window XIP part: table at 0x11002000, XIP parts
        // at 0x21000 and moved up by 0x10FC0000, application at FLA_ADDR 00020100.
        Inputs in = baseInputs(Sections::Qmx3835, BankNoOta);
        in.otp = true;
        in.flaAddr = frontFields(Sections::Qmx3835, false, true).flaAddr;
        in.appImage = {part(0x21000, a2), part(0x30000, a1), part(0x50000, a3)};
        QTest::newRow("3835 OTP flash window") << in << HexPackList()
                                               << QList<Group>{{0x11002000, sectionBytes(Writer::FlashWindowTable, false)},
                                                               {0x20100, a1},
                                                               {0x21000, a2},
                                                               {0x11010000, a3}}
                                               << ".hexo";
    }
}

void TestPackedGenerator::familyLayouts()
{
    QFETCH(Inputs, in);
    QFETCH(HexPackList, boot);
    QFETCH(QList<Group>, groups);
    QFETCH(QString, suffix);
    writeHex(QStringLiteral("app.hex"), in.appImage);
    if (in.ota)
        writeHex(QStringLiteral("boot.hex"), boot);
    RecordingSink log;
    const Result r = generate(in, fakeHooks(), log);
    QVERIFY2(r.status == 0, qPrintable(log.lines.join('\n') + messages.join('\n')));
    QCOMPARE(r.outputPath, path(QStringLiteral("app_%1%2").arg(in.modelNames[in.chip], suffix)));
    verifyImage(r.outputPath, groups);
    QVERIFY(log.lines.contains(QStringLiteral("[HEXF Generation] Success: ") + r.outputPath + QStringLiteral(" !!!")));
    if (in.bank == BankTovra)
        QCOMPARE(r.appAddr, QStringLiteral("8000"));
}

void TestPackedGenerator::refusals_data()
{
    QTest::addColumn<Inputs>("in");
    QTest::addColumn<HexPackList>("boot");
    QTest::addColumn<QString>("said");

    const QByteArray a = pattern(0x20, 7);
    {
        Inputs in = baseInputs(Sections::Qmx3830, BankNoOta);
        in.appImage = {part(0x1FFF8000, a)};  // on a window bound: in neither window
        QTest::newRow("part in no window") << in << HexPackList() << "lies in no address window";
    }
    {
        Inputs in = baseInputs(Sections::Qmx3802, BankNoOta);
        in.appImage = {part(0x1FFE1000, a)};  // inside both windows of the family
        QTest::newRow("part in both windows") << in << HexPackList() << "lies in both address windows";
    }
    {
        Inputs in = baseInputs(Sections::Qmx3820, BankNoOta);
        in.appAddr = QStringLiteral("2000");  // the application over the table
        in.appImage = {part(0x1FFF4800, a)};
        QTest::newRow("APP_ADDR over the table") << in << HexPackList() << "app address overlap";
    }
    {
        Inputs in = baseInputs(Sections::Qmx3802, BankSingleHasFct);
        in.variant = Variant::Merge;
        in.appImage = {part(0x1FFF4000, a)};
        QTest::newRow("two boot parts") << in << HexPackList{part(0x1FFF0800, a), part(0x20008000, a)}
                                        << "BOOT hex file format error";
    }
    {
        Inputs in = baseInputs(Sections::Qmx3830, BankSingleHasFct);
        in.appImage = {part(0x1FFE8000, a), part(0x1FFF9000, a)};
        QTest::newRow("boot and application versions differ")
            << in << HexPackList{part(0x1FFF8400, pattern(0x20, 8))} << "boot app version consistency check fail!";
    }
    {
        Inputs in = baseInputs(Sections::Qmx3802, BankSingleHasFct);
        in.appImage = {part(0x1FFF4000, a)};
        // The third pass would move the 1fff4000 part after its table was made.
        QTest::newRow("boot order differs from its table")
            << in << HexPackList{part(0x1FFF4000, a), part(0x1FFF0800, a), part(0x20008000, a)}
            << "another place than its section table entry";
    }
    {
        Inputs in = baseInputs(Sections::Qmx3836, BankSingleHasFct);
        in.appImage = {part(0x30000, a)};
        QTest::newRow("flash-window boot mix") << in << HexPackList{part(0x50000, a), part(0x1FFF0800, a)}
                                               << "mixes parts";
    }
    {
        Inputs in = baseInputs(Sections::Qmx3830, BankSingleHasFct);
        in.variant = Variant::Merge;
        in.appImage = {part(0x1FFE8000, a)};
        in.appPath = path(QStringLiteral("app.ihex"));
        in.oapApp = true;  // needs the chip's free table slot
        QTest::newRow("OAP without a chip") << in << HexPackList{part(0x1FFF8400, a)} << "device not connected";
    }
    {
        Inputs in = baseInputs(Sections::Qmx3830, BankSingleHasFct);
        in.variant = Variant::Merge;
        in.appImage = {part(0x1FFE8000, a), part(0x1FFF9000, a)};
        in.portOpen = true;  // the chip answers, but has no free table entry for the second block
        QTest::newRow("no free table slot") << in << HexPackList{part(0x1FFF8400, a)}
                                            << "available APP address get failed";
    }
    {
        // "NULL" would read as 0: the application over the start of flash.
        const HexPackList boot = {part(0x1FFF0000, a), part(0x1FFF1838, a), part(0x1FFF4800, a)};
        for (const QString &appAddr : {QString(), QStringLiteral("NULL")}) {
            Inputs in = baseInputs(Sections::Qmx3822, BankSlbOta);
            in.appAddr = appAddr;
            in.appImage = {part(0x1FFF4800, a)};
            QTest::newRow(qPrintable("SLB OTA, APP_ADDR '" + appAddr + "'")) << in << boot << "APP_ADDR";
        }
    }
}

void TestPackedGenerator::refusals()
{
    QFETCH(Inputs, in);
    QFETCH(HexPackList, boot);
    QFETCH(QString, said);
    // An earlier image of that name stays as it was, wherever the build stops.
    const QByteArray earlier = ":0400000001020304F2\r\n:00000001FF\r\n";
    {
        QFile f(outputPath(in));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(earlier);
    }
    writeHex(QFileInfo(in.appPath).fileName(), in.appImage);
    writeHex(QStringLiteral("boot.hex"), boot);
    RecordingSink log;
    Hooks hooks = fakeHooks();
    if (said.startsWith(QLatin1String("available")))
        hooks.findFreeAppSlot = [](int, int) { return quint32(0); };
    const Result r = generate(in, hooks, log);
    QCOMPARE(r.status, 1);
    const QString all = log.lines.join('\n') + messages.join('\n');
    QVERIFY2(all.contains(said), qPrintable(all));
    QVERIFY(!all.contains(QStringLiteral("Success")));
    // A build that stops after starting its image leaves the earlier one, never a
    // partial or an empty image, and no temporary file.
    QFile out(outputPath(in));
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), earlier);
    QVERIFY(!QFile::exists(WholeFile::temporaryPath(outputPath(in))));
}

void TestPackedGenerator::diskFull_data()
{
    QTest::addColumn<int>("variant");
    QTest::newRow("merge") << int(Variant::Merge);
    QTest::newRow("write sequence") << int(Variant::WriteSequence);
}

void TestPackedGenerator::diskFull()
{
    // The disk fills up part-way through the records: the failure is reported and the
    // cut image goes, giving its space back.
    QFETCH(int, variant);
    Inputs in = baseInputs(Sections::Qmx3802, BankNoOta);
    in.variant = Variant(variant);
    in.appPath = path(QStringLiteral("full.hex"));
    in.appImage = {part(0x1FFF4000, pattern(0x2000, 3))};
    const QByteArray earlier = ":00000001FF\r\n";
    {
        QFile f(outputPath(in));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(earlier);
    }
    RecordingSink log;
    Result r;
    {
        FileSizeLimit limit(4096);
        r = generate(in, fakeHooks(), log);
    }
    QCOMPARE(r.status, 1);
    // The line gives the system's reason, as the other writers' lines do.
    const QString said = log.lines.join('\n');
    QVERIFY2(said.contains(QStringLiteral(" Error:Cannot write ") + QDir::toNativeSeparators(outputPath(in))
                           + QStringLiteral(": File too large")),
             qPrintable(said));
    QVERIFY(!said.contains(QStringLiteral("Success")));
    QFile out(outputPath(in));
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), earlier);
    QVERIFY(!QFile::exists(WholeFile::temporaryPath(outputPath(in))));
    QVERIFY(QDir(dir.path()).entryList({QStringLiteral("full_QMX3802_*")}).isEmpty());
}

// A binary resource address from the form: one over 32 bits once read as 0, and a
// resource past FFFFFFFF wrapped round to 00000000; both built without a word.
void TestPackedGenerator::resourceOutside32Bits_data()
{
    QTest::addColumn<QString>("addr");
    QTest::addColumn<QString>("said");
    QTest::newRow("over 32 bits") << "123456789" << "Binary resource 0 start address is not a 32-bit address";
    QTest::newRow("runs past FFFFFFFF") << "FFFFFF00" << "Binary resource 0 runs past address FFFFFFFF";
}

void TestPackedGenerator::resourceOutside32Bits()
{
    QFETCH(QString, addr);
    QFETCH(QString, said);
    Inputs in = baseInputs(Sections::Qmx3820, BankNoOta);
    in.variant = Variant::Merge;
    in.appImage = {part(0x1FFF4800, pattern(0x40, 1))};
    writeHex(QStringLiteral("app.hex"), in.appImage);
    writeResource();
    in.rows[0] = {ResRes, path(QStringLiteral("res.bin")), addr};
    RecordingSink log;
    const Result r = generate(in, fakeHooks(), log);
    QCOMPARE(r.status, 1);
    QVERIFY2(messages.contains(said), qPrintable(messages.join('\n')));
}

// Every record lands in a region of the model the image is built for, and groups are
// compared where they land: a resource at a flash offset is the byte of the window's
// address; one the chip has no region for, or past the flash it reported, is refused.
void TestPackedGenerator::partsLandOnTheChip_data()
{
    QTest::addColumn<QString>("addr");       // resource row 1's FLA_ADDR
    QTest::addColumn<quint32>("xip");        // an XIP part of the application (0: none)
    QTest::addColumn<quint64>("flashSize");  // as the chip reported it (0: no chip asked)
    QTest::addColumn<QString>("said");       // part of a message; empty: built
    QTest::newRow("in the window") << "11040000" << 0u << quint64(0x80000) << QString();
    QTest::newRow("by its offset") << "40000" << 0u << quint64(0x80000) << QString();
    QTest::newRow("offset of the table") << "2000" << 0u << quint64(0x80000) << "Binary resource 0 address overlap";
    QTest::newRow("offset of the application") << "11010" << 0u << quint64(0x80000)
                                               << "Binary resource 0 address overlap";
    QTest::newRow("cut would be the second block") << "1003000" << 0u << quint64(0x80000)
                                                   << "Binary resource 0 at 0x01003000-0x010031ff lies in no region";
    QTest::newRow("in no window") << "30000000" << 0u << quint64(0x80000) << "lies in no region of the QMX3820";
    QTest::newRow("past the flash") << "1107ff00" << 0u << quint64(0x80000)
                                    << "runs past the end of the flash (0x80000 bytes)";
    QTest::newRow("flash of unknown size") << "11100000" << 0u << quint64(0) << QString();
    QTest::newRow("XIP part by offset over the application") << "11040000" << 0x11010u << quint64(0x80000)
                                                             << "XIP address address overlap";
    QTest::newRow("XIP part in no region") << "11040000" << 0x10000000u << quint64(0x80000)
                                           << "XIP part 0 at 0x10000000-0x1000000f lies in no region";
}

void TestPackedGenerator::partsLandOnTheChip()
{
    QFETCH(QString, addr);
    QFETCH(quint32, xip);
    QFETCH(quint64, flashSize);
    QFETCH(QString, said);
    Inputs in = baseInputs(Sections::Qmx3820, BankNoOta);
    in.variant = Variant::Merge;
    in.flashSize = flashSize;
    in.appImage = {part(0x1FFF4800, pattern(0x40, 1))};  // the application group at 0x11011000
    if (xip)
        in.appImage << part(xip, pattern(0x10, 4));
    writeHex(QStringLiteral("app.hex"), in.appImage);
    writeResource();
    in.rows[0] = {ResRes, path(QStringLiteral("res.bin")), addr};
    RecordingSink log;
    const Result r = generate(in, fakeHooks(), log);
    const QString all = messages.join('\n') + '\n' + log.lines.join('\n');
    if (said.isEmpty()) {
        QVERIFY2(r.status == 0, qPrintable(all));
        return;
    }
    QCOMPARE(r.status, 1);
    QVERIFY2(messages.join('\n').contains(said), qPrintable(all));
    QVERIFY(!QFile::exists(outputPath(in)));
}

void TestPackedGenerator::resourcesAndXip()
{
    // QMX3820 without OTA: a binary resource, a HEX resource with three parts of which
    // the second lies on the application, and an XIP part beyond the limit.
    const QByteArray a = pattern(0x40, 1), bin = pattern(100, 2);
    Inputs in = baseInputs(Sections::Qmx3820, BankNoOta);
    in.variant = Variant::Merge;
    in.appImage = {part(0x1FFF4800, a)};
    writeHex(QStringLiteral("app.hex"), in.appImage);
    QFile f(path(QStringLiteral("res.BIN")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bin);
    f.close();
    in.rows[0] = {ResRes, path(QStringLiteral("res.BIN")), QStringLiteral("11060000")};
    const HexPackList good = {part(0x11070000, pattern(8, 3)), part(0x11071000, pattern(8, 4))};
    writeHex(QStringLiteral("res2.hex"), good);
    in.rows[1] = {ResRes, path(QStringLiteral("res2.hex")), QString()};
    in.rows[2] = {ResNone, QString(), QString()};

    RecordingSink log;
    Result r = generate(in, fakeHooks(), log);
    QVERIFY2(r.status == 0, qPrintable(log.lines.join('\n') + messages.join('\n')));
    verifyImage(r.outputPath, {{0x11002000, sectionBytes(Writer::SectionsFlash, false)},
                               {0x11011000, a},
                               {0x11060000, bin},
                               {0x11070000, pattern(8, 3)},
                               {0x11071000, pattern(8, 4)}});
    const QString map = log.lines.join('\n');
    QVERIFY(map.contains(QStringLiteral(">>     RES========0x11060000------0x11060064========")));
    QVERIFY(map.contains(QStringLiteral(">>   RES#1========0x11071000------0x11071008========")));

    // The same with a part over the application, an empty address and an XIP part past
    // the limit: every problem is reported, and no image is left.
    messages.clear();
    writeHex(QStringLiteral("res2.hex"), {part(0x11070000, pattern(8, 3)), part(0x11011010, pattern(8, 5))});
    in.rows[2] = {ResRes, path(QStringLiteral("res.BIN")), QString()};
    in.rows[0].addr = QStringLiteral("11080000");
    RecordingSink log2;
    QFile::remove(outputPath(in));
    r = generate(in, fakeHooks(), log2);
    QCOMPARE(r.status, 1);
    QCOMPARE(messages, QStringList({QStringLiteral("Binary resource 1 address overlap"),
                                    QStringLiteral("Binary resource 2 start address is empty"),
                                    QStringLiteral("[HEXF Generation] failed, the earlier output file is left as it was")}));
    QVERIFY(!QFile::exists(outputPath(in)));
    QVERIFY(!QFile::exists(WholeFile::temporaryPath(outputPath(in))));

    // An XIP part ending above 0x11070000 is over the limit.
    messages.clear();
    in.rows = {};
    in.appImage = {part(0x1FFF4800, a), part(0x11060000, QByteArray(0x10004, '\xA5'))};
    RecordingSink log3;
    QCOMPARE(generate(in, fakeHooks(), log3).status, 1);
    QVERIFY(messages.contains(QStringLiteral("XIP address exceed limit(0xx000-0x70000)")));
}

void TestPackedGenerator::mergeVariantStampsAndJoins()
{
    const QByteArray a = pattern(0x24, 1);
    Inputs in = baseInputs(Sections::Qmx3802, BankNoOta);
    in.variant = Variant::Merge;
    in.bootLoaderMerge = true;
    in.appImage = {part(0x1FFF4000, a)};
    writeHex(QStringLiteral("app.hex"), in.appImage);
    // A boot loader with CR LF ends and no line end after its last record.
    const QByteArray loader = ":020000040000FA\r\n:0400000001020304F2\r\n:00000001FF";
    QFile bl(path(QStringLiteral("loader.hexf")));
    QVERIFY(bl.open(QIODevice::WriteOnly));
    bl.write(loader);
    bl.close();
    Hooks h = fakeHooks();
    h.chooseBootLoader = [this] { return path(QStringLiteral("loader.hexf")); };

    // The image goes straight to its CRC name: nothing is written under the plain one.
    QFile::remove(outputPath(in));
    for (int round = 0; round < 2; ++round) {  // the second build replaces its twin
        RecordingSink log;
        const Result r = generate(in, h, log);
        QVERIFY2(r.status == 0, qPrintable(log.lines.join('\n')));
        QFile out(r.outputPath);
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QByteArray image = out.readAll();
        const QString crc = QStringLiteral("%1").arg(crc32Msb(image), 8, 16, QLatin1Char('0')).toUpper();
        QCOMPARE(r.outputPath, path(QStringLiteral("app_QMX3802_") + crc + QStringLiteral(".hexf")));
        QVERIFY(!QFileInfo::exists(outputPath(in)));
        verifyImage(r.outputPath, {{0x2100, sectionBytes(Writer::SegmentTable, true)}, {0x9000, a}});

        QCOMPARE(r.mergePath, path(QStringLiteral("app_QMX3802_merge.hexf")));
        QFile m(r.mergePath);
        QVERIFY(m.open(QIODevice::ReadOnly));
        QByteArray expected = loader + "\n" + image;
        expected.replace("\r", "");
        QCOMPARE(m.readAll(), expected);
    }
}

// The boot loader the merge joins may stand at the name the image is stamped with: the
// rename would put the image in its place, and the loader is refused as a target instead.
void TestPackedGenerator::crcNameIsNoBootLoader()
{
    Inputs in = baseInputs(Sections::Qmx3802, BankNoOta);
    in.variant = Variant::Merge;
    in.bootLoaderMerge = true;
    in.appImage = {part(0x1FFF4000, pattern(0x24, 1))};
    writeHex(QStringLiteral("app.hex"), in.appImage);
    const QByteArray loader = ":020000040000FA\r\n:0400000001020304F2\r\n:00000001FF\r\n";
    QString loaderPath = path(QStringLiteral("loader.hexf"));
    auto writeLoader = [&] {
        QFile bl(loaderPath);
        QVERIFY(bl.open(QIODevice::WriteOnly));
        bl.write(loader);
    };
    writeLoader();
    Hooks h = fakeHooks();
    h.chooseBootLoader = [&] { return loaderPath; };
    RecordingSink first;
    const Result built = generate(in, h, first);
    QVERIFY2(built.status == 0, qPrintable(first.lines.join('\n')));

    // The same build again, its boot loader now at the image's CRC name.
    QVERIFY(QFile::remove(built.outputPath));
    loaderPath = built.outputPath;
    writeLoader();
    RecordingSink log;
    QCOMPARE(generate(in, h, log).status, 1);
    QVERIFY2(log.lines.join('\n').contains(QStringLiteral("The CRC-named image")), qPrintable(log.lines.join('\n')));
    QFile kept(loaderPath);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), loader);
}

void TestPackedGenerator::failedBootLoaderChoiceForgetsTheSetting()
{
    Inputs in = baseInputs(Sections::Qmx3802, BankNoOta);
    in.variant = Variant::Merge;
    in.bootLoaderMerge = true;
    in.appImage = {part(0x1FFF4000, pattern(8, 1))};
    writeHex(QStringLiteral("app.hex"), in.appImage);
    Hooks h = fakeHooks();
    bool forgotten = false;
    h.chooseBootLoader = [] { return QString(); };
    h.forgetBootLoaderMerge = [&] { forgotten = true; };
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    RecordingSink log;
    const Result r = generate(in, h, log);
    QCOMPARE(r.status, 1);
    QVERIFY(forgotten);
    QCOMPARE(messages, QStringList{QStringLiteral("Cannot open bootLoader files")});
    // Asked before the build: a failed one leaves no image, stamped or not.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
}

// An application at the reader's size limit makes, with its tables, an image larger
// than the write reads: the build refuses it, naming why, and the earlier image stays.
void TestPackedGenerator::imageTheWriteWouldRefuse()
{
    Inputs in = baseInputs(Sections::Qmx3802, BankNoOta);
    in.appImage = {part(0x1FFF4000, QByteArray(int(kMaxHexImageBytes), '\x5a'))};
    in.flashSize = 0x2000000;  // a flash the image fits: only the reader's limit refuses it
    const QByteArray earlier = ":0400000001020304F2\r\n:00000001FF\r\n";
    QFile old(outputPath(in));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(earlier);
    old.close();
    RecordingSink log;
    const Result r = generate(in, fakeHooks(), log);
    QCOMPARE(r.status, 1);
    QVERIFY2(log.lines.join('\n').contains(QStringLiteral("The image cannot be written to a chip: ")),
             qPrintable(log.lines.join('\n').right(600)));
    QVERIFY2(log.lines.join('\n').contains(QStringLiteral("more than 16 MiB")), qPrintable(log.lines.join('\n').right(600)));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), earlier);
    QVERIFY(!QFileInfo::exists(WholeFile::temporaryPath(outputPath(in))));
}

void TestPackedGenerator::unwritableOutput()
{
    Inputs in = baseInputs(Sections::Qmx3802, BankNoOta);
    in.appPath = path(QStringLiteral("missing-folder/app.hex"));
    in.appImage = {part(0x1FFF4000, pattern(8, 1))};
    RecordingSink log;
    QCOMPARE(generate(in, fakeHooks(), log).status, 1);
    QCOMPARE(messages, QStringList{QStringLiteral("Error: File Creation Failed")});
}

void TestPackedGenerator::stampThatCannotBeTakenFails()
{
    // A folder stands where the CRC-stamped name goes: the image cannot take it, and the
    // build fails instead of reporting success under a name nothing has.
    const Inputs in = stampedInputs(QStringLiteral("stamp.hex"), 4);
    RecordingSink first;
    const Result built = generate(in, fakeHooks(), first);
    QCOMPARE(built.status, 0);
    QVERIFY(QFile::remove(built.outputPath));
    QVERIFY(QDir().mkpath(built.outputPath + QStringLiteral("/x")));
    RecordingSink log;
    QCOMPARE(generate(in, fakeHooks(), log).status, 1);
    QVERIFY2(log.lines.join('\n').contains(QStringLiteral(" Error:Cannot write ") + built.outputPath
                                            + QStringLiteral(": it is a folder")),
             qPrintable(log.lines.join('\n')));
    QVERIFY(!log.lines.join('\n').contains(QStringLiteral("Success")));
}

// A build killed as its CRC-named image was to take its name left it staged under a name
// that only a build of the same bytes writes again (with keys in the image, a line's
// keys): the next build, of other bytes, removes it; the earlier image stays, and so does
// what a build running beside it stages.
void TestPackedGenerator::stoppedBuildLeavesNoStampedImage()
{
    Inputs in = stampedInputs(QStringLiteral("killed.hex"), 5);
    RecordingSink first;
    const Result earlier = generate(in, fakeHooks(), first);
    QCOMPARE(earlier.status, 0);
    const QStringList stamped{QStringLiteral("killed_QMX3812_*")};

    in.appImage = {part(0x1FFF4000, pattern(8, 6))};
    QVERIFY(killedAtStep([](WholeFile::Step s, int) { return s == WholeFile::Step::Rename; }, [&] {
        RecordingSink log;
        generate(in, fakeHooks(), log);
    }));
    const QStringList left = QDir(dir.path()).entryList(stamped, QDir::Files | QDir::Hidden);
    QCOMPARE(left.size(), 2);
    QVERIFY2(left.filter(QStringLiteral(".tebrix-tmp")).size() == 1, qPrintable(left.join(' ')));

    WholeFile running(path(QStringLiteral("killed_QMX3812_0000ABCD.hexf")));
    QVERIFY(running.open());
    in.appImage = {part(0x1FFF4000, pattern(8, 7))};
    RecordingSink log;
    const Result next = generate(in, fakeHooks(), log);
    QCOMPARE(next.status, 0);
    QVERIFY(QFileInfo::exists(WholeFile::temporaryPath(running.path())));
    running.discard();
    QStringList images{QFileInfo(earlier.outputPath).fileName(), QFileInfo(next.outputPath).fileName()};
    images.sort();
    QCOMPARE(QDir(dir.path()).entryList(stamped, QDir::Files | QDir::Hidden, QDir::Name), images);
}

// An extended-address record given twice gives an empty part and the real part at the
// same address: each lies in one window once, and the image holds the real part's bytes
// where the same file without the repetition puts them.
void TestPackedGenerator::repeatedExtendedAddress()
{
    const QByteArray once = ":020000041101E8\r\n:01000000AA55\r\n:00000001FF\r\n";
    const QByteArray twice = ":020000041101E8\r\n" + once;
    QList<Group> groups[2];
    int n = 0;
    for (const QByteArray &text : {twice, once}) {
        QFile f(path(QStringLiteral("app.hex")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        const HexReadResult read = readHexFile(f.fileName());
        QVERIFY(read.ok());
        QCOMPARE(read.parts.size(), text == twice ? 2 : 1);  // the first record gives an empty part
        Inputs in = baseInputs(Sections::Qmx3820, BankNoOta);
        in.appImage = read.parts;
        RecordingSink log;
        const Result r = generate(in, fakeHooks(), log);
        QVERIFY2(r.status == 0, qPrintable(log.lines.join('\n') + messages.join('\n')));
        groups[n] = {{0x11002000, sectionBytes(Writer::SectionsFlash, false)},
                     {0x11010000, read.parts.last()->bytes()}};
        verifyImage(r.outputPath, groups[n]);
        ++n;
    }
    QCOMPARE(groups[0].last().bytes, groups[1].last().bytes);
    QVERIFY(groups[0].last().bytes.startsWith('\xAA'));
}

namespace {
QByteArray linearRecord(const char *upper) { return hexRecord(4, 0, QByteArray::fromHex(upper)); }
}  // namespace

// Files with address records that no data record follows, each beside the parts it gives as
// the text reads (an empty part at the record's value and the next line's address field),
// for the families whose tables list the application's parts.
void TestPackedGenerator::imagesOfAddressRecordsNoDataFollows_data()
{
    QTest::addColumn<int>("chip");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<HexPackList>("parts");
    const QByteArray xipBytes = pattern(8, 1), ramBytes = pattern(4, 2);
    const QByteArray xip = linearRecord("1102") + hexRecord(0, 0, xipBytes);
    for (const int chip : {int(Sections::Qmx3820), int(Sections::Qmx3860), int(Sections::Qmx3802)}) {
        // The application part at the family's run address, its table's entry.
        const quint32 run = runAddressFor(chip).toUInt(nullptr, 16);
        const QByteArray ram = linearRecord("1FFF") + hexRecord(0, quint16(run), ramBytes);
        // Address texts as the text gives them: four digits of the address record and four
        // of the next line's address field.
        const HexPackPtr xipPart = HexPackPtr::create(HexPack::fromBytes(QStringLiteral("11020000"), xipBytes));
        const HexPackPtr ramPart = HexPackPtr::create(HexPack::fromBytes(runAddressFor(chip), ramBytes));
        auto empty = [](const char *addr) { return makeHexPack(QStringLiteral("0"), QLatin1String(addr), QString()); };
        const QString model = baseInputs(chip, BankNoOta).modelNames[chip];
        QTest::newRow(qPrintable(model + ", after the last part"))
            << chip << xip + ram + linearRecord("1180") + hexEndRecord()
            << HexPackList{xipPart, ramPart, empty("11800000")};
        QTest::newRow(qPrintable(model + ", given twice"))
            << chip << linearRecord("1102") + xip + ram + hexEndRecord()
            << HexPackList{empty("11020000"), xipPart, ramPart};
        QTest::newRow(qPrintable(model + ", between two parts, in the application's window"))
            << chip << xip + linearRecord("1FFF") + ram + hexEndRecord()
            << HexPackList{xipPart, empty("1FFF0000"), ramPart};
    }
}

// The image built from such a file equals the image built from the parts the text gives,
// handed to the generator and the section writers without the reader: every empty part is
// an entry of its table, as in the image the chip tools made.
void TestPackedGenerator::imagesOfAddressRecordsNoDataFollows()
{
    QFETCH(int, chip);
    QFETCH(QByteArray, text);
    QFETCH(HexPackList, parts);
    {
        QFile f(path(QStringLiteral("app.hex")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(text), qint64(text.size()));
    }
    Inputs in = baseInputs(chip, BankNoOta);
    in.keyType = KeyNone;
    Sections::SectionInputs writer;
    writer.chipVersion = chip;
    writer.modeIndex = BankNoOta;
    writer.keyType = KeyNone;
    writer.flaAddrText = in.flaAddr;
    writer.runAddrText = runAddressFor(chip);

    QByteArray images[2];
    for (int fromText = 0; fromText < 2; ++fromText) {
        // fromText 0: what the reader gives; 1: the parts the text gives, no reader.
        const HexReadResult read = readHexFile(in.appPath);
        QVERIFY2(read.ok(), qPrintable(read.error));
        in.appImage = fromText ? parts : read.parts;
        Hooks h = fakeHooks();
        h.section = [&](const SectionCall &c) {
            HexPackList list = c.parts ? *c.parts : (fromText ? parts : readHexFile(c.path).parts);
            const Sections::SectionResult r = Sections::build(c.writer, list, writer);
            if (c.parts)
                *c.parts = list;
            return r;
        };
        RecordingSink log;
        const Result r = generate(in, h, log);
        QVERIFY2(r.status == 0, qPrintable(log.lines.join('\n') + messages.join('\n')));
        QFile out(r.outputPath);
        QVERIFY(out.open(QIODevice::ReadOnly));
        images[fromText] = out.readAll();
    }
    QCOMPARE(images[0], images[1]);
    // The table lists the empty part (the QMX3802's segment table lists the parts of the
    // application's window).
    const HexReadResult image = readHexBytes(images[0], QStringLiteral("image"));
    QVERIFY(image.ok());
    int listed = 0;
    for (const HexPackPtr &p : parts)
        listed += chip != Sections::Qmx3802 || p->getAddr().startsWith(QLatin1String("1FFF"), Qt::CaseInsensitive) ? 1 : 0;
    QCOMPARE(image.parts.first()->bytes().left(4), QByteArray::fromHex(QByteArray::number(listed, 16).rightJustified(2, '0') + "000000"));
}

void TestPackedGenerator::overlapTest()
{
    RecordingSink log;
    const QList<Range> list{{0x20, 0x30}};
    QVERIFY(!reportOverlap(list, {0x10, 0x20}, log));
    QVERIFY(log.lines.isEmpty());
    QVERIFY(reportOverlap(list, {0x10, 0x21}, log));
    QCOMPARE(log.lines, QStringList({QStringLiteral("error info:next segment 10 ---21"),
                                     QStringLiteral("error info:boot or app segment  20 ---30")}));
    QVERIFY(!reportOverlap(list, {0x30, 0x30}, log));  // an empty range at the end
    QVERIFY(reportOverlap(list, {0x25, 0x25}, log));   // an empty range inside
}

void TestPackedGenerator::keyPhase_data()
{
    QTest::addColumn<int>("chip");
    QTest::addColumn<int>("keyType");
    QTest::addColumn<bool>("ota");
    QTest::addColumn<QList<CfgPackRow>>("line");
    QTest::addColumn<QString>("pack");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("blockText");

    const QString key = QStringLiteral("00112233445566778899aabbccddeeff");
    const QString ota = QStringLiteral("ffeeddccbbaa99887766554433221100");
    const QString iv = QStringLiteral("41424344454647484950515253");
    const QList<CfgPackRow> a = {{"g_sec_key", "FFF0", "", key}, {"g_ota_sec_key", "FFF1", "", ota},
                                 {"iv", "", "", iv}, {"w", "2808", "", "1111111111111111"},
                                 {"w", "2810", "", "22"}, {"w", "2908", "", "33"}};
    const QString f = QStringLiteral("FFFFFFFF");
    QTest::newRow("3820 OTA, sec.csv") << 2 << int(KeySecMic) << true << a << "line.sec.csv" << ""
                                       << f + f + "1111111111111111" + "22" + f.repeated(50) + "33";
    QTest::newRow("3820, b.sec.csv makes no block") << 2 << int(KeySecMic) << false << a << "line.b.sec.csv" << ""
                                                    << "";
    QTest::newRow("key of 31 digits") << 2 << int(KeySecMic) << false
                                      << QList<CfgPackRow>{{"g_sec_key", "FFF0", "", key.left(31)}} << "x.sec.csv"
                                      << " Secret key is not valid!" << "";
    QTest::newRow("key that is not hex") << 2 << int(KeySecMic) << false
                                         << QList<CfgPackRow>{{"g_sec_key", "FFF0", "", key.left(31) + "g"}}
                                         << "x.sec.csv" << " Secret key is not valid!" << "";
    QTest::newRow("second key missing in OTA") << 2 << int(KeySecMic) << true
                                               << QList<CfgPackRow>{{"g_sec_key", "FFF0", "", key}} << "x.sec.csv"
                                               << " Secret key is not valid!" << "";
    QTest::newRow("3856: g_sec_key elsewhere is not the key")
        << 4 << int(KeySecMic) << false << QList<CfgPackRow>{{"g_sec_key", "FFF2", "", key}} << "x.sec.csv"
        << " Secret key is not valid!" << "";
    QTest::newRow("3830 CHIP_ID") << 5 << int(KeyChipId) << false
                                  << QList<CfgPackRow>{{"sec_key", "", "", "AA"}, {"iv", "", "", iv},
                                                       {"g_sec_key", "7", "", key}}
                                  << "x.sec.csv" << "" << "AA" + iv + f + f + key;
    QTest::newRow("3830 CHIP_ID short iv") << 5 << int(KeyChipId) << false
                                           << QList<CfgPackRow>{{"iv", "", "", iv.left(24)}, {"g_sec_key", "", "", key}}
                                           << "x.sec.csv" << " Error:The pack's iv is not 26 hex digits" << "";
}

void TestPackedGenerator::keyPhase()
{
    QFETCH(int, chip);
    QFETCH(int, keyType);
    QFETCH(bool, ota);
    QFETCH(QList<CfgPackRow>, line);
    QFETCH(QString, pack);
    QFETCH(QString, error);
    QFETCH(QString, blockText);
    const auto v = SecKeyPhase::variantFor(chip, keyType);
    QVERIFY(v != SecKeyPhase::Variant::None);
    const SecKeyPhase::Outcome o = SecKeyPhase::run(v, ota, line, pack, false);
    QCOMPARE(o.ok, error.isEmpty());
    QCOMPARE(o.error, error);
    if (!o.ok)
        return;
    QCOMPARE(o.secKey->toHex(), QByteArray("00112233445566778899aabbccddeeff"));
    QCOMPARE(o.secKeyText + o.otpKeyText, blockText);
    if (chip == 5) {
        QCOMPARE(*o.secIv, QByteArray("ABCDEFGHIPQRS"));
        QCOMPARE(*o.ivField, QStringLiteral("ABCDEFGHIPQRS"));
    }
}

// A resource that adds nothing is named, never dropped unseen; one larger than any chip
// holds is refused by its size (sparse here), before a byte of it is read or written.
void TestPackedGenerator::resourceOfNoDataOrTooLarge_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("sparseSize");
    QTest::addColumn<QString>("said");
    QTest::newRow("empty binary") << "empty.bin" << QByteArray() << qint64(0) << "Binary resource 0 holds no data (%1)";
    QTest::newRow("HEX of no data") << "nodata.hex" << QByteArray(":00000001FF\r\n") << qint64(0)
                                    << "Binary resource 0 holds no data (%1)";
    QTest::newRow("binary over 16 MiB") << "huge.bin" << QByteArray() << qint64((16 << 20) + 1)
                                        << "Binary resource 0 is too large (%1: 16777217 bytes, at most 16777216)";
}

void TestPackedGenerator::resourceOfNoDataOrTooLarge()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, sparseSize);
    QFETCH(QString, said);
    Inputs in = baseInputs(Sections::Qmx3820, BankNoOta);
    in.variant = Variant::Merge;
    in.appImage = {part(0x1FFF4800, pattern(0x40, 1))};
    writeHex(QStringLiteral("app.hex"), in.appImage);
    QFile f(path(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
    if (sparseSize > 0)
        QVERIFY(f.resize(sparseSize));
    f.close();
    in.rows[0] = {ResRes, f.fileName(), QStringLiteral("11060000")};
    RecordingSink log;
    const Result r = generate(in, fakeHooks(), log);
    QCOMPARE(r.status, 1);
    QVERIFY2(messages.contains(said.arg(QDir::toNativeSeparators(f.fileName()))), qPrintable(messages.join('\n')));
    QVERIFY(!QFile::exists(WholeFile::temporaryPath(outputPath(in))));
    QVERIFY(f.remove());
}

// A binary resource that another program rewrites at the same size while the build reads
// it (all 0x11, then all 0x22 after the first piece): the build holds no image of both
// contents, fails naming the file, and the earlier image stays.
void TestPackedGenerator::resourceRewrittenWhileRead()
{
    Inputs in = baseInputs(Sections::Qmx3820, BankNoOta);
    in.variant = Variant::Merge;
    in.appImage = {part(0x1FFF4800, pattern(0x40, 1))};
    writeHex(QStringLiteral("app.hex"), in.appImage);
    const int size = 8 << 20;
    QFile res(path(QStringLiteral("big.bin")));
    QVERIFY(res.open(QIODevice::WriteOnly));
    QCOMPARE(res.write(QByteArray(size, '\x11')), qint64(size));
    res.close();
    in.rows[0] = {ResRes, res.fileName(), QStringLiteral("11060000")};
    QFile earlier(outputPath(in));
    QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier\n") == 8);
    earlier.close();
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    int rewrites = 0;
    WholeFile::setReadHook([&](qint64) {
        if (rewrites++ > 0)
            return;
        QFile f(res.fileName());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QCOMPARE(f.write(QByteArray(size, '\x22')), qint64(size));
    });
    RecordingSink log;
    const Result r = generate(in, fakeHooks(), log);
    WholeFile::setReadHook(nullptr);
    QVERIFY(rewrites > 0);
    QCOMPARE(r.status, 1);
    const QString said = QStringLiteral(" Error:Cannot read %1: it changed while it was read")
                             .arg(QDir::toNativeSeparators(res.fileName()));
    QVERIFY2(log.lines.join('\n').contains(said), qPrintable(log.lines.join('\n')));
    QVERIFY2(messages.contains(QStringLiteral("Binary resource 0 open failed")), qPrintable(messages.join('\n')));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), files);
    QVERIFY(res.remove());
}

QTEST_GUILESS_MAIN(TestPackedGenerator)
#include "test_packed_generator.moc"
