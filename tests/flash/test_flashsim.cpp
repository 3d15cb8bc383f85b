// The flash writer end to end: the programming sequence, erases, writers, register
// lists, MAC, efuse reports and device utilities against the simulated boot loader,
// through the real QSerialPort code. Flash contents are compared byte for byte.
#include <QElapsedTimer>
#include <QtTest>

#include <QFile>
#include <QTemporaryDir>

#include "flash/deviceops.h"
#include "flash/eraser.h"
#include "flash/imagewriter.h"
#include "flash/progsequence.h"
#include "flash/regwriter.h"
#include "flashrig.h"

namespace {

// The position in this list is the model number used throughout the tests: 2 is QMX3820, 5 is
// QMX3830, 11 is QMX3800. init() copies it into the global list, so reordering it would change
// which model each test means.
const QStringList kModels = {"QMX3802", "QMX3812", "QMX3820", "QMX3822", "QMX3856", "QMX3830",
                             "QMX3860", "QMX3833", "QMX3836", "QMX3835", "QMX3810", "QMX3800"};

// Builds hooks that let each step succeed, so a test replaces just the one it is about. The
// counter is captured as a pointer, so the caller's int has to outlive the run.
SequenceHooks packedHooks(int *regWrites = nullptr)
{
    SequenceHooks h;
    h.readPacked = [](const QString &path) {
        const HexReadResult r = readHexFile(path);
        // A file that cannot be read becomes an empty list; that is how the sequence learns of it
        // and refuses the image.
        return r.ok() ? r.parts : HexPackList();
    };
    h.readPlain = h.readPacked;
    h.writeRegConfig = [regWrites] {
        if (regWrites)
            ++*regWrites;
        return 0;
    };
    h.verifyEfuse = [](const QString &) { return 0; };
    h.restoreBaud = [] { return 0; };
    h.checkTables = [] { return true; };
    return h;
}

// Input for a run that writes one image file. By default the sectors the image covers are erased
// first; tests that want the old flash contents kept pass Erase512k, with which the sequence
// erases nothing itself.
SequenceInput hexInput(const QString &path, int eraseType = EraseHexf)
{
    SequenceInput in;
    in.mode = QStringLiteral("HEX");
    in.portOpen = true;
    in.timeoutText = QStringLiteral("400");
    in.hexPath = path;
    in.eraseType = eraseType;
    return in;
}

}  // namespace

// Each test starts a FlashRig as one model, runs an operation over its link, then checks three
// things: the simulated chip's memory, the commands it received and the log lines. Faults are
// armed on the simulator by command prefix before the operation starts. The code under test shares
// global settings, which init() puts back before each test and each data row.
class TestFlashSim : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void writesPackedImage_data();
    void writesPackedImage();
    void writesOtpAndCheckedImages_data();
    void writesOtpAndCheckedImages();
    void refusedReadBackEndsAtOnce();
    void writesPlainHex();
    void writesImageTable();
    void writesMergedImage();
    void runsFromRam_data();
    void runsFromRam();
    void eraseTypes_data();
    void eraseTypes();
    void preserveErase();
    void unknownSizeErasesNothing();
    void registerListWithVerify();
    void registerReadBackDiffers();
    void macWrites();
    void sequenceWritesMacAfterImage();
    void efuseStateReport();
    void efuseStateFailedReadsAreFailures();
    void efuse3Report();
    void calibration();
    void dumpAndCopy();
    void dumpRetriesAreBounded();
    void fctSwitch();
    void unlockFlash();
    void deviceStepsEndOnLoss_data();
    void deviceStepsEndOnLoss();
    void faultsFail_data();
    void faultsFail();
    void refusedChecksLeaveChipAsItWas();
    void badTimeoutSendsNothing();

private:
    // One directory serves all tests and is removed with the object. Tests give their files
    // distinct names, so one test does not read an image left by another.
    QTemporaryDir dir;
};

// Puts the globals of the flash code back to known values. Without it, a shortened reply time-out
// or a split size set by one test would leak into the next.
void TestFlashSim::init()
{
    receiveBuf.clear();
    waitingReply = true;
    replyTimeout = 400;
    echoStripAlways = false;
    echoPending = false;
    echoByteCount = echoRounds = echoBytesSeen = 0;
    // Unknown until the chip check fills it in; an erase of the whole flash is refused while it is
    // 0.
    flashSize = 0;
    flashUnlocked = true;
    otp6vChip = false;
    otp6vState = false;
    chipVersionList = kModels;
    // The chip check loads the model's time-out from this table, so each model gets the short test
    // value. Empty splits leave the block size to the model's own rule.
    for (auto &row : chipSettings) {
        row.timeout = QStringLiteral("400");
        row.hexwriteSplit.clear();
        row.uartrunSplit.clear();
    }
    // The MAC register pair of model 2 in flash, low word first.
    macRegAddr = QStringLiteral("4000");
    macRegAddrHigh = QStringLiteral("4004");
}

// Qt Test also calls this after a failed test, so the flag set in init() does not stay on when a
// check returns early.
void TestFlashSim::cleanup() { waitingReply = false; }

void TestFlashSim::writesPackedImage_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("split");
    QTest::addColumn<int>("eraseType");
    QTest::newRow("3820 whole records, erase HEXF") << 2 << "" << int(EraseHexf);
    QTest::newRow("3822 1 KB blocks") << 3 << "1024" << int(EraseHexf);
    QTest::newRow("3860 line feeds") << 6 << "" << int(EraseHexf);
    // With Erase512k the sequence does not erase for the image, so this row covers a write into
    // flash that is already blank.
    QTest::newRow("3812 no erase") << 1 << "" << int(Erase512k);
}

void TestFlashSim::writesPackedImage()
{
    QFETCH(int, model);
    QFETCH(QString, split);
    QFETCH(int, eraseType);
    FlashRig rig;
    QVERIFY(rig.start(model));
    // Set after init() has cleared the splits; the row's value decides whether records go out
    // whole or in 1 KB blocks.
    chipSettings[size_t(model)].hexwriteSplit = split;
    // 0x1800 bytes end in the middle of a 4 KB sector, which lets the test tell erased from
    // written bytes there.
    const QByteArray a = testPattern(0x1800, 1), b = testPattern(0x344, 2);
    // Old data in the sectors the image covers: the erase must clear it first.
    if (eraseType == EraseHexf)
        rig.sim.setFlash(0x2000, QByteArray(0x3000, '\x5a'));
    // Addresses in the image carry the flash base 0x11000000, so 11002000 ends up at flash offset
    // 0x2000 and 11010000 at 0x10000.
    const QString path = writePackedImage(dir, QStringLiteral("img%1.hexf").arg(model),
                                          {{QStringLiteral("11002000"), a}, {QStringLiteral("11010000"), b}});
    QVERIFY(!path.isEmpty());
    int regs = 0;
    SequenceInput in = hexInput(path, eraseType);
    ProgrammingSequence seq(*rig.link, rig.log);
    QCOMPARE(seq.run(in, packedHooks(&regs)), 0);
    QCOMPARE(rig.sim.flash(0x2000, a.size()), a);
    QCOMPARE(rig.sim.flash(0x10000, b.size()), b);
    // The register list is written once for the run, not once per image part.
    QCOMPARE(regs, 1);
    QVERIFY(rig.log.has("Write images successfully!"));
    // The first part covers 0x2000 to 0x37ff, so sectors 0x2000 and 0x3000 are erased. The rest of
    // the second, from 0x3800, must read 0xff, while sector 0x4000 still holds the old 0x5a.
    if (eraseType == EraseHexf) {
        // Only the sectors the image covers are erased.
        QVERIFY(rig.sim.flash(0x3800, 0x800) == QByteArray(0x800, '\xff'));
        QVERIFY(rig.sim.flash(0x4000, 0x1000) == QByteArray(0x1000, '\x5a'));
    }
    const QStringList cmds = rig.sim.commands();
    // With a split of 0x400, the second block starts at 0x2400, while the last field keeps the
    // start address of the part. Without a split, one command carries all 0x1800 bytes.
    if (!split.isEmpty())
        QVERIFY(cmds.contains("cpbin c0 002400 400 11002000"));
    else
        QVERIFY(cmds.contains("cpbin c0 002000 1800 11002000"));
    // These three models get the flash controller set up before the write; model 1 is left out of
    // the check.
    if (model == 2 || model == 3 || model == 6) {
        QVERIFY(cmds.contains("spifs 0 1 3 0 "));
        QVERIFY(cmds.contains("sfmod 2 2 "));
    }
    // Only the QMX3860 has its DMA clock gate opened before the write.
    QCOMPARE(cmds.contains("subwr40000008 3 3 0 "), model == 6);
}

// The expected commands show how each model cuts the 0x1800 bytes. Model 5 sends 0x1000 and then
// the remaining 0x800 from 1fffa000, with the part's start address in the last field both times.
// Model 11 sends one block and then asks the chip for a checksum of the same range.
void TestFlashSim::writesOtpAndCheckedImages_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("addr");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("3830 OTP in 4 KB blocks")
        << 5 << "1fff9000"
        << QStringList{"subwr1fffc008 20 16 c ", "cpbin c0 1fff9000 1000 1FFF9000", "cpbin c0 1fffa000 800 1FFF9000"};
    QTest::newRow("3800 read-back check")
        << 11 << "00030000" << QStringList{"cpbin c0 00030000 1800 00030000", "mdump 00030000 1800 c"};
}

void TestFlashSim::writesOtpAndCheckedImages()
{
    QFETCH(int, model);
    QFETCH(QString, addr);
    FlashRig rig;
    QVERIFY(rig.start(model));
    const QByteArray a = testPattern(0x1800, 17);
    const QString path = writePackedImage(dir, QStringLiteral("otp%1.hexo").arg(model), {{addr, a}});
    SequenceHooks h = packedHooks();
    bool otpBox = false, lowWrite = false;
    QList<bool> supply;
    // The hooks only record what the sequence asks for, by reference into locals that outlive the
    // run.
    h.setOtpSelected = [&](bool on) { otpBox = on; };
    h.setLowWrite = [&](bool on) { lowWrite = on; };
    // The comma expression records the switch and then returns 0, which tells the sequence that
    // the supply did change.
    h.setOtp6v = [&](bool on) { return supply << on, 0; };
    SequenceInput in = hexInput(path, Erase512k);
    ProgrammingSequence seq(*rig.link, rig.log);
    QVERIFY2(seq.run(in, h) == 0, qPrintable(rig.log.all()));
    const quint32 at = addr.toUInt(nullptr, 16);
    // The image for model 5 lies at an address outside the flash, so it is looked up in the chip's
    // general memory.
    if (model == 5)
        QCOMPARE(rig.sim.memory(at, a.size()), a);
    else
        QCOMPARE(rig.sim.flash(at, a.size()), a);
    QVERIFY(otpBox);  // a ".hexo" image runs from OTP
    // Low write is asked for with model 5 and left off with model 11.
    QCOMPARE(lowWrite, model == 5);
    QCOMPARE(supply.isEmpty(), model < 8);  // models 8 to 11 switch the supply around records
    QFETCH(QStringList, expected);
    const QStringList cmds = rig.sim.commands();
    for (const QString &c : expected)
        QVERIFY2(cmds.contains(c), qPrintable(c + " not in " + cmds.join(" | ")));
}

// A refused read-back ends the write at once, named as refused: not after two time-outs
// as a time-out.
void TestFlashSim::refusedReadBackEndsAtOnce()
{
    FlashRig rig;
    // Model 11 is used because it checks each write with "mdump", the command refused below.
    QVERIFY(rig.start(11));
    const QString path = writePackedImage(dir, QStringLiteral("readback.hexo"), {{QStringLiteral("00030000"), testPattern(0x800, 18)}});
    SequenceHooks h = packedHooks();
    h.setOtpSelected = [](bool) {};
    h.setLowWrite = [](bool) {};
    h.setOtp6v = [](bool) { return 0; };
    SequenceInput in = hexInput(path, Erase512k);
    // A long time-out makes waiting visible: if the refusal were treated as silence, the run would
    // take far longer than the 15 seconds allowed below.
    in.timeoutText = QStringLiteral("30000");
    rig.sim.injectFault(QStringLiteral("mdump"), SimChip::Fault::ErReply);
    QElapsedTimer took;
    took.start();
    ProgrammingSequence seq(*rig.link, rig.log);
    QCOMPARE(seq.run(in, h), 1);
    QVERIFY2(took.elapsed() < 15000, qPrintable(QString::number(took.elapsed())));
    QVERIFY2(rig.log.lines.contains(" Error:Read back check (mdump) refused!"), qPrintable(rig.log.all()));
    // Guards the wording as well as the speed: a refusal must not be reported as a time-out.
    QVERIFY2(!rig.log.has("timeout") && !rig.log.has("timed out"), qPrintable(rig.log.all()));
}

// A plain image carries the addresses its code runs at, not flash addresses. The sequence has to
// choose the flash places itself and reports the first one, with its run address, through
// setPlainAddresses.
void TestFlashSim::writesPlainHex()
{
    FlashRig rig;
    QVERIFY(rig.start(1));
    const QByteArray main = testPattern(0x1100, 3), res = testPattern(0x200, 4);
    const QString path = writePackedImage(dir, QStringLiteral("plain.hex"),
                                          {{QStringLiteral("1fff4800"), main}, {QStringLiteral("20000000"), res}});
    QString start, run;
    SequenceHooks h = packedHooks();
    // Captures both addresses, so the test can compare what the user interface would show.
    h.setPlainAddresses = [&](const QString &s, const QString &r) { start = s, run = r; };
    SequenceInput in = hexInput(path);
    ProgrammingSequence seq(*rig.link, rig.log);
    QCOMPARE(seq.run(in, h), 0);
    QCOMPARE(start, QStringLiteral("9000"));
    QCOMPARE(run, QStringLiteral("1FFF4800"));
    // The first part at 0x9000; the second one page after the page that holds the first's end.
    QCOMPARE(rig.sim.flash(0x9000, main.size()), main);
    // The first part ends at 0x9000 + 0x1100 = 0xA100, in page 0xA000, so the second starts at
    // 0xB000.
    QCOMPARE(rig.sim.flash(0xB000, res.size()), res);
    // The fields are the block number, the flash offset, the length and the run address. The
    // number is 1 because the main part was block 0.
    QVERIFY(rig.sim.commands().contains("cpbin 1 b000 200 20000000"));

    // Other models take no plain image.
    FlashRig rig2;
    // The same file and hooks with model 2: the model alone causes the refusal.
    QVERIFY(rig2.start(2));
    SequenceInput in2 = hexInput(path);
    ProgrammingSequence seq2(*rig2.link, rig2.log);
    QCOMPARE(seq2.run(in2, h), 1);
    QVERIFY(rig2.log.has(" Error:Invalid hex input files"));
}

// The image table takes a longer way than a hex file: the chipMap hook builds and judges a map of
// the rows, and the sequence hands that same map to writeImageTable. What was judged is therefore
// what is sent.
void TestFlashSim::writesImageTable()
{
    FlashRig rig;
    QVERIFY(rig.start(2));
    const QByteArray one = testPattern(0x900, 5), two = testPattern(0x4800, 6);
    QList<ImageTableRow> rows;
    int n = 0;
    for (const auto &img : {qMakePair(one, quint32(0x1000)), qMakePair(two, quint32(0x7000))}) {
        ++n;
        // Each row has its number, file name, kind, flash address, run address and the bytes
        // themselves; no file is read for it here.
        rows << ImageTableRow{n, QStringLiteral("row%1.bin").arg(n), QStringLiteral("cp"), img.second, 0x1fff4000,
                              img.first};
    }
    SequenceHooks h = packedHooks();
    // The rows go into the write's map, and the writer sends what the map placed.
    std::optional<chipmap::ChipMap> map;
    // Returns a pointer into the optional outside the lambda, so the map stays alive while
    // writeImageTable uses it. A null pointer reports that the map was judged unfit.
    h.chipMap = [&](const writemap::Sources &image) -> const chipmap::ChipMap * {
        writemap::Sources s = image;
        // The map needs the size to judge whether the rows fit: 0x80000 is 512 KB.
        s.flashSize = 0x80000;
        s.rows = rows;
        map = writemap::build(s);
        return map->judge().isEmpty() ? &*map : nullptr;
    };
    h.writeImageTable = [&](const chipmap::ChipMap &m) { return ImageWriter(*rig.link, rig.log).writeTable(m, rig.chip); };
    SequenceInput in = hexInput(QString());
    in.mode = QStringLiteral("IMG");
    ProgrammingSequence seq(*rig.link, rig.log);
    QCOMPARE(seq.run(in, h), 0);
    QCOMPARE(rig.sim.flash(0x1000, one.size()), one);
    QCOMPARE(rig.sim.flash(0x7000, two.size()), two);
    // The second row is cut at the 16 KB boundary; block numbers run over both rows.
    const QStringList cmds = rig.sim.commands();
    // Row two has 0x4800 bytes from 0x7000. The next multiple of 0x4000 is 0x8000, so 0x1000 bytes
    // go out first and 0x3800 after them. The run address is the same in both commands.
    QVERIFY(cmds.contains("cpbin 1 7000 1000 1fff4000"));
    QVERIFY(cmds.contains("cpbin 2 8000 3800 1fff4000"));

    // A refused table check writes nothing.
    rig.sim.clearLog();
    // The sequence asks this hook before it writes; false must end the run with 1.
    h.checkTables = [] { return false; };
    SequenceInput in2 = in;
    QCOMPARE(seq.run(in2, h), 1);
    QVERIFY(!rig.sim.commands().join(' ').contains("cpbin"));
}

// In merge mode the sequence has the image built first, works out its name from the application
// path and the model, then reads and writes it like any packed image.
void TestFlashSim::writesMergedImage()
{
    FlashRig rig;
    QVERIFY(rig.start(3));
    const QByteArray a = testPattern(0x2000, 7);
    const QString app = dir.filePath(QStringLiteral("app.hex"));
    SequenceHooks h = packedHooks();
    h.generateMerge = [&] {
        // The file name must be the one mergedImageName() gives for app.hex and model 3, or the
        // sequence would not find it. An empty path means the file could not be written; as a bool
        // it becomes 1, the hook's failure code.
        return writePackedImage(dir, QStringLiteral("app_QMX3822.hexf"), {{QStringLiteral("11020000"), a}}).isEmpty();
    };
    SequenceInput in = hexInput(QString());
    in.mode = QStringLiteral("HEX Merge");
    in.appHexPath = app;
    // Asks for the fct word to be written after the image; its result is the four zero bytes
    // checked at 0x2800.
    in.fctMode = 2;
    ProgrammingSequence seq(*rig.link, rig.log);
    QCOMPARE(seq.run(in, h), 0);
    QCOMPARE(rig.sim.flash(0x20000, a.size()), a);
    QVERIFY(rig.log.has("Write fct cmd successfully!"));
    QCOMPARE(rig.sim.flash(0x2800, 4), QByteArray(4, '\0'));

    // A failed build ends the run before anything is erased or written.
    rig.sim.clearLog();
    h.generateMerge = [] { return 1; };
    SequenceInput in2 = in;
    QCOMPARE(seq.run(in2, h), 1);
    QVERIFY(rig.log.has(" Error:Write images failed!"));
    // The merge has to fail before the erase, or a failed build would leave the chip without its
    // old image.
    QVERIFY(!rig.sim.commands().join(' ').contains("era4k"));
}

void TestFlashSim::runsFromRam_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("firstHeader");
    QTest::newRow("whole parts") << 2 << "uartbin 0 0 a00 1fff4000";
    QTest::newRow("blocks of 2 KB") << 5 << "uartbin 0 0 800 1fff4000";
}

// Loads code straight into RAM, without the programming sequence and without an erase. The 0xA00
// bytes are more than one 2 KB block, so model 5 needs 0x800 and then 0x200, while model 2 sends
// them in one go.
void TestFlashSim::runsFromRam()
{
    QFETCH(int, model);
    FlashRig rig;
    QVERIFY(rig.start(model));
    rig.chip = model;
    const QByteArray code = testPattern(0xA00, 8);
    HexPackList parts{HexPackPtr::create(HexPack::fromBytes(QStringLiteral("1fff4000"), code))};
    ImageWriteOptions o;
    o.model = model;
    ImageWriter w(*rig.link, rig.log);
    QCOMPARE(w.uartRun(parts, QStringLiteral("1FFF4000"), o), 0);
    // The joined result is compared, so a second block stored at the wrong offset would show.
    QCOMPARE(rig.sim.memory(0x1fff4000, code.size()), code);
    QFETCH(QString, firstHeader);
    QVERIFY(rig.sim.commands().contains(firstHeader));
}

// The last two columns bound the range that must read 0xff afterwards, with the end not included.
// Equal bounds mean that nothing may change.
void TestFlashSim::eraseTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("address");
    QTest::addColumn<quint32>("from");
    QTest::addColumn<quint32>("to");
    QTest::newRow("512k whole flash") << int(Erase512k) << "" << 0u << 0x80000u;
    // The 256k type without an address also clears the whole 512 KB of this chip.
    QTest::newRow("256k whole flash") << int(Erase256k) << "" << 0u << 0x80000u;
    QTest::newRow("4k") << int(Erase4k) << "3000" << 0x3000u << 0x4000u;
    QTest::newRow("32k") << int(Erase32k) << "8000" << 0x8000u << 0x10000u;
    QTest::newRow("64k") << int(Erase64k) << "10000" << 0x10000u << 0x20000u;
    QTest::newRow("HEXF leaves it to the write") << int(EraseHexf) << "" << 0u << 0u;
}

void TestFlashSim::eraseTypes()
{
    QFETCH(int, type);
    QFETCH(QString, address);
    QFETCH(quint32, from);
    QFETCH(quint32, to);
    FlashRig rig;
    QVERIFY(rig.start(2));
    // Detects the chip and so fills in flashSize, which init() set to 0. The erase below is given
    // that value.
    QCOMPARE(rig.link->checkChipVersion(), 0);
    QCOMPARE(flashSize, quint64(0x80000));
    // A pattern over the whole flash makes any sector erased by mistake visible, not just the
    // wanted ones.
    const QByteArray old = testPattern(0x80000, 9);
    rig.sim.setFlash(0, old);
    FlashEraser e(*rig.link, rig.log);
    QCOMPARE(e.eraseByType(type, address, flashSize), 0);
    QByteArray expect = old;
    // For 4k at 3000 this replaces 0x1000 bytes from 0x3000. For the HEXF row the length is 0, so
    // the expected contents equal the old ones.
    expect.replace(int(from), int(to - from), QByteArray(int(to - from), '\xff'));
    QVERIFY(rig.sim.flash(0, 0x80000) == expect);
}

// An erase of the whole chip needs its size. With 0 it must fail, both with and without an
// address, rather than assume a size.
void TestFlashSim::unknownSizeErasesNothing()
{
    FlashRig rig;
    QVERIFY(rig.start(2));
    const QByteArray old = testPattern(0x80000, 11);
    rig.sim.setFlash(0, old);
    FlashEraser e(*rig.link, rig.log);
    QCOMPARE(e.eraseByType(Erase512k, QString(), 0), 1);
    QCOMPARE(e.eraseByType(Erase256k, QStringLiteral("40000"), 0), 1);
    QVERIFY(rig.sim.flash(0, 0x80000) == old);
}

// Erases the flash around the intervals instead of inside them. The upper bound belongs to the
// interval: 0-1fff keeps 0x2000 bytes and 30000-30fff keeps 0x1000.
void TestFlashSim::preserveErase()
{
    FlashRig rig;
    QVERIFY(rig.start(2));
    const QByteArray old = testPattern(0x80000, 10);
    rig.sim.setFlash(0, old);
    FlashEraser e(*rig.link, rig.log);
    QCOMPARE(e.erasePreserving(QStringLiteral("0-1fff, 30000-30fff"), 0x80000), 0);
    QByteArray expect(0x80000, '\xff');
    expect.replace(0, 0x2000, old.left(0x2000));
    expect.replace(0x30000, 0x1000, old.mid(0x30000, 0x1000));
    QVERIFY(rig.sim.flash(0, 0x80000) == expect);
    // A log of its own shows that the message comes from the refused call and not from the erase
    // before it.
    RecordLog log;
    FlashEraser refuse(*rig.link, log);
    QCOMPARE(refuse.erasePreserving(QString(), 0x80000), 1);
    QVERIFY(log.has("Please write the address interval to preserve"));
}

// Writes a register table and a pack line in one go and reads the results back from the chip. The
// later parts check the refusals, which must happen before a command that could change the chip.
void TestFlashSim::registerListWithVerify()
{
    FlashRig rig;
    QVERIFY(rig.start(2));
    rig.chip = 2;
    const QString file = dir.filePath(QStringLiteral("words.bin"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Eight bytes make two register words, each with its lowest byte first: 01 02 03 04 becomes
    // 0x04030201 at 0x6000, and the rest goes to 0x6004.
    f.write(QByteArray::fromHex("0102030405060708"));
    f.close();
    // One row gives its value directly, the other names a file whose contents go out from the
    // given address on.
    const QList<RegTableRow> rows = {{"MT", QString(), "5000", "12345678"},
                                     {"AT", file, "6000", QString()}};
    // Pack line: a label, a MAC at 4000, an efuse key with odd parity, a two-word value.
    const QList<CfgPackRow> line = {{"id", QString(), QString(), "7"},
                                    {"mac", "4000", "K", "001122334455"},
                                    {"efuse0", "FFFFFF00", "K", "0000000100000000"},
                                    {"cfg", "7000", "M", "aabbccdd11223344"}};
    RegWriter w(*rig.link, rig.log);
    // The plan is worked out from the line before anything is sent; writeConfig() gets a pointer
    // to it, so it must live through the call.
    const packplan::PackPlan plan = packplan::plan(line, {2, false});
    const int written = w.writeConfig(rows, &plan, 2, false);
    QVERIFY2(written == 0, qPrintable(rig.log.all()));
    QCOMPARE(rig.sim.commands().first(), QStringLiteral("ufifo3 "));
    // Joins four flash bytes with the lowest first, the order in which the chip stores a word. The
    // casts through quint8 keep bytes from 0x80 up from being sign-extended.
    auto word = [&](quint32 off) {
        const QByteArray b = rig.sim.flash(off, 4);
        return quint32(quint8(b[0])) | quint32(quint8(b[1])) << 8 | quint32(quint8(b[2])) << 16 |
               quint32(quint8(b[3])) << 24;
    };
    QCOMPARE(word(0x5000), 0x12345678u);
    QCOMPARE(word(0x6000), 0x04030201u);
    QCOMPARE(word(0x6004), 0x08070605u);
    // The MAC 001122334455 is split as in writeMac(): its last eight digits go to 0x4000 and the
    // first four to 0x4004.
    QCOMPARE(word(0x4000), 0x22334455u);
    QCOMPARE(word(0x4004), 0x0011u);
    // The 16 digits of an M value are two words at consecutive addresses, in the order they are
    // written.
    QCOMPARE(word(0x7000), 0xaabbccddu);
    QCOMPARE(word(0x7004), 0x11223344u);
    // Digits 0 to 7 of the efuse key go to the first register of block 0 and digits 8 to 15 to the
    // second, so 0000000100000000 gives 1 and 0.
    QCOMPARE(rig.sim.reg(0x4000f160), 0x1u);
    QCOMPARE(rig.sim.reg(0x4000f164), 0x0u);
    QVERIFY(rig.log.has("efuse0 key write successfully"));

    // An efuse pair with even parity is refused before anything reaches the efuse.
    rig.sim.clearLog();
    const QList<CfgPackRow> bad = {{"efuse1", "FFFFFF01", "K", "0000000300000000"}};
    const packplan::PackPlan badPlan = packplan::plan(bad, {2, false});
    QCOMPARE(w.writeConfig({}, &badPlan, 2, false), 1);
    // Block 1 starts eight bytes after block 0, at 4000f168. Efuses cannot be set back, so the
    // address must not appear in the command list at all.
    QVERIFY(!rig.sim.commands().join(' ').contains("4000f168"));

    // Security pack key tags are skipped; an address that is no word address is refused
    // before the first command, from the table as from the pack.
    rig.sim.clearLog();
    const QList<CfgPackRow> tags = {{"g_sec_key", "FFF0", "M", "00112233445566778899aabbccddeeff"},
                                    {"g_ota_sec_key", "FFF1", "M", "00112233445566778899aabbccddeeff"}};
    const packplan::PackPlan tagPlan = packplan::plan(tags, {2, false});
    QCOMPARE(w.writeConfig({}, &tagPlan, 2, false), 0);
    QCOMPARE(rig.sim.commands(), QStringList{});
    // The first entry is valid and still must not be sent: the whole plan is checked first, and
    // 0x7002 leaves a remainder of 2 when divided by 4.
    const QList<CfgPackRow> odd = {{"cfg", "7000", "M", "aabbccdd"}, {"odd", "7002", "K", "11223344"}};
    const packplan::PackPlan oddPlan = packplan::plan(odd, {2, false});
    QCOMPARE(w.writeConfig({}, &oddPlan, 2, false), 1);
    QCOMPARE(w.writeConfig({{"MT", QString(), "5001", "12345678"}}, nullptr, 2, false), 1);
    QCOMPARE(rig.sim.commands(), QStringList{});
    QVERIFY(rig.log.has(" Error:Register address 0x7002 is not a word address (a multiple of 4)!"));
    QVERIFY(rig.log.has(" Error:Register address 0x5001 is not a word address (a multiple of 4)!"));
}

void TestFlashSim::registerReadBackDiffers()
{
    FlashRig rig;
    QVERIFY(rig.start(2));
    rig.chip = 2;
    // Flash programming only clears bits: 0x0f over 0xf0 reads back 0x00, not 0x0f.
    rig.sim.setFlash(0x5000, QByteArray::fromHex("f0f0f0f0"));
    RegWriter w(*rig.link, rig.log);
    // The value read back is 0xf0 & 0x0f = 0x00 in each byte, so the compare fails although the
    // chip accepted the write.
    QCOMPARE(w.writeConfig({{"MT", QString(), "5000", "0f0f0f0f"}}, nullptr, 2, false), 1);
    QVERIFY(rig.log.has("write address 0x5000 failed!"));
    // "#ER>>:" to a register write is a failure too.
    rig.log.clear();
    rig.sim.injectFault(QStringLiteral("wrrsd"), SimChip::Fault::ErReply, 2);
    QCOMPARE(w.writeConfig({{"MT", QString(), "5100", "1"}}, nullptr, 2, false), 1);
}

void TestFlashSim::macWrites()
{
    FlashRig rig;
    QVERIFY(rig.start(2));
    rig.chip = 2;
    RegWriter w(*rig.link, rig.log);
    QCOMPARE(w.writeMac(QStringLiteral("00:11:22:33:44:55"), "4000", "4004", false), 0);
    // Both words are stored with the lowest byte first: 0x22334455 as 55 44 33 22 and 0x00000011
    // as 11 00 00 00. The MAC therefore appears reversed, followed by two zero bytes.
    QCOMPARE(rig.sim.flash(0x4000, 8), QByteArray::fromHex("5544332211000000"));
    QVERIFY(rig.log.has("mac address write successfully"));
    const QStringList cmds = rig.sim.commands();
    // The order on the wire matters here: "ufifo3" first, then "etfsf" and at the end "etssf".
    QVERIFY(cmds.indexOf("etfsf ") > cmds.indexOf("ufifo3 "));
    QVERIFY(cmds.indexOf("etssf ") > cmds.indexOf("etfsf "));

    rig.sim.clearLog();
    // Five groups instead of six: refused on the text alone, before a command goes out.
    QCOMPARE(w.writeMac(QStringLiteral("00:11:22:33:44"), "4000", "4004", false), 1);
    QVERIFY(rig.log.has(" Error:MAC Address is not valid!"));
    QVERIFY(rig.sim.commands().isEmpty());

    // Refuses the last command of the write. The MAC counts as written only once that command is
    // accepted too.
    rig.sim.injectFault(QStringLiteral("etssf"), SimChip::Fault::ErReply);
    QCOMPARE(w.writeMac(QStringLiteral("001122334466"), "4000", "4004", false), 1);
    QVERIFY(rig.log.has(" write mac failed!"));
}

void TestFlashSim::sequenceWritesMacAfterImage()
{
    FlashRig rig;
    QVERIFY(rig.start(2));
    const QString path = writePackedImage(dir, QStringLiteral("mac.hexf"), {{QStringLiteral("11010000"), testPattern(64, 11)}});
    int bauds = 0;
    SequenceHooks h = packedHooks();
    // Counts the calls, to show that the baud rate is restored once after a complete run.
    h.restoreBaud = [&] { return ++bauds, 0; };
    SequenceInput in = hexInput(path);
    in.mac = QStringLiteral("a1b2c3d4e5f6");
    ProgrammingSequence seq(*rig.link, rig.log);
    QCOMPARE(seq.run(in, h), 0);
    // a1b2c3d4e5f6 splits into the low word c3d4e5f6 and the high word a1b2, each stored with its
    // lowest byte first.
    QCOMPARE(rig.sim.flash(0x4000, 8), QByteArray::fromHex("f6e5d4c3b2a10000"));
    QVERIFY(rig.log.has("Write MAC:0xa1b2c3d4e5f6 successfully!"));
    QCOMPARE(bauds, 1);

    // A failed image write skips the MAC.
    rig.sim.clearLog();
    // The first block header is refused, so the image fails while the chip itself still answers.
    rig.sim.injectFault(QStringLiteral("cpbin"), SimChip::Fault::ErReply);
    SequenceInput in2 = hexInput(path, Erase512k);
    in2.mac = QStringLiteral("a1b2c3d4e5f7");
    QCOMPARE(seq.run(in2, h), 1);
    // "etfsf" belongs to the MAC write; its absence shows that the step was not started. The baud
    // count stays at 1 as well, since the failed run ends before that hook.
    QVERIFY(!rig.sim.commands().contains("etfsf "));
    QCOMPARE(bauds, 1);
}

// Checks the report line by line. The lock register has one bit for each of blocks 1 to 3: 0x5 is
// binary 101, so blocks 1 and 3 are locked and block 2 is not.
void TestFlashSim::efuseStateReport()
{
    FlashRig rig;
    QVERIFY(rig.start(3));
    rig.sim.setReg(0x4000f180, 0x5);  // blocks 1 and 3 locked
    rig.sim.setReg(0x4000f160, 0x12345678);
    rig.sim.setReg(0x4000f164, 0x0);
    // Each block takes two registers of four bytes, so block 3 starts at 4000f160 + 3 * 8 =
    // 4000f178.
    rig.sim.setReg(0x4000f178, 0x1);
    rig.sim.setRevision(QStringLiteral("00"));
    DeviceOps ops(*rig.link, rig.log);
    QCOMPARE(ops.efuseStateReport(), 0);
    // The key blocks say whether they are used and locked, never what they hold.
    const QStringList expected = {"EFUSE LOCK Status: 00000005",
                                  "block: 0, data: an efuse key block, not shown", "block: 0, block used",
                                  "block: 1, data: an efuse key block, not shown", "block: 1, block unused",
                                  "block: 1, block locked",
                                  "block: 2, data: an efuse key block, not shown", "block: 2, block unused",
                                  "block: 3, data 1:00000001 data 2:00000000", "block: 3, block used",
                                  "block: 3, block locked", "rom_sec_boot:0"};
    // Keeps the lines of the report and drops what the chip detection logs, so that the comparison
    // can be exact, order included.
    QStringList reported;
    for (const QString &l : rig.log.lines)
        if (l.startsWith("EFUSE") || l.startsWith("block") || l.startsWith("rom_sec"))
            reported << l;
    QCOMPARE(reported, expected);
    // The key word of block 0 must not show up in the log in either byte order.
    QVERIFY2(!rig.log.all().contains("12345678") && !rig.log.all().contains("78563412"), qPrintable(rig.log.all()));

    // Other models: one line, nothing sent after the detection.
    FlashRig other;
    QVERIFY(other.start(1));
    DeviceOps ops2(*other.link, other.log);
    QCOMPARE(ops2.efuseStateReport(), 1);
    QVERIFY(other.log.has("efuse check option only for 3820 3822 3852"));
    QVERIFY(!other.sim.commands().join(' ').contains("4000f"));
}

void TestFlashSim::efuseStateFailedReadsAreFailures()
{
    FlashRig rig;
    QVERIFY(rig.start(2));
    // Shorter than the 400 of init(), because the test waits out unanswered reads.
    replyTimeout = 150;
    rig.sim.setReg(0x4000f180, 0x0);
    // The lock status read and the revision read get no answer.
    rig.sim.injectFault(QStringLiteral("rdreg4000f180"), SimChip::Fault::Silence);
    // The trailing space matters: the chip detection sends "rdrev+" and still has to get its
    // answer.
    rig.sim.injectFault(QStringLiteral("rdrev "), SimChip::Fault::Silence);
    DeviceOps ops(*rig.link, rig.log);
    QCOMPARE(ops.efuseStateReport(), 1);
    QVERIFY(rig.log.has(" Error:Read efuse lock status failed!"));
    // A failed read must not be turned into a statement about the locks.
    QVERIFY(!rig.log.has("block locked"));
}

void TestFlashSim::efuse3Report()
{
    FlashRig rig;
    QVERIFY(rig.start(2));
    // The most significant byte of the first word is B0. 0x06 sets bits 1 and 2, which is
    // manufacturer 3, and leaves the zigbee bit 3 clear.
    rig.sim.setReg(0x4000f178, 0x06000000);  // manufacturer 3, zigbee enabled
    // The lowest byte of the second word is B7, whose bit 4 is bit 8 * 7 + 4 = 60 of the record.
    rig.sim.setReg(0x4000f17c, 0x00000010);  // bit 60: pass flag bin 1
    DeviceOps ops(*rig.link, rig.log);
    QCOMPARE(ops.efuse3Report(), 0);
    QVERIFY(rig.log.has("manufactor: 3"));
    QVERIFY(rig.log.has("zigbee: enable"));
    QVERIFY(rig.log.has("pass flag: bin 1"));
    QVERIFY(rig.sim.commands().contains("subwr4000f054 19 19 1 "));

    rig.log.clear();
    replyTimeout = 150;
    // The first word still arrives. Half a record must not be decoded and shown with zeros for the
    // rest, so the heading has to be missing too.
    rig.sim.injectFault(QStringLiteral("rdreg4000f17c"), SimChip::Fault::Silence);
    QCOMPARE(ops.efuse3Report(), 1);
    QVERIFY(rig.log.has(" Error:Read efuse block 3 failed!"));
    QVERIFY(!rig.log.has("Efuse3 Infomation:"));
}

// Calibration reads the stored word, measures, writes the result and reads it back. A word that is
// no longer blank stops it at the first step, which makes a second run harmless.
void TestFlashSim::calibration()
{
    FlashRig rig;
    QVERIFY(rig.start(2));
    rig.chip = 2;
    rig.sim.setReg(0x4000f060, 0xabcd1234);
    DeviceOps ops(*rig.link, rig.log);
    QCOMPARE(ops.calibrateRc32m(300), 0);
    // The low half of the result register, 0x1234, is written twice as 0x12341234, so the lowest
    // byte comes first in flash: 34 12 34 12. The upper half, abcd, is dropped.
    QCOMPARE(rig.sim.flash(0x1818, 4), QByteArray::fromHex("34123412"));
    // The argument becomes the global reply time-out and stays set after the call.
    QCOMPARE(int(replyTimeout), 300);
    QVERIFY(rig.sim.commands().contains("subwr4000f018 8 8 1 "));
    QVERIFY(rig.sim.commands().contains("wrrsd11001818 12341234 "));
    QVERIFY(rig.log.has("RC32M calibrate successfully"));

    rig.sim.clearLog();
    rig.log.clear();
    QCOMPARE(ops.calibrateRc32m(300), 1);
    QVERIFY(rig.log.has("already calibrated"));
    QCOMPARE(rig.sim.commands().size(), 1);  // the read only

    // A refused step ends the calibration.
    rig.sim.setFlash(0x1818, QByteArray(4, '\xff'));
    // The stored word was blanked just above, or the run would stop at "already calibrated" and
    // not reach the refused command.
    rig.sim.injectFault(QStringLiteral("subwr4000f05c"), SimChip::Fault::ErReply);
    QCOMPARE(ops.calibrateRc32m(300), 1);
    QVERIFY(rig.log.has("calibrating,but Receive #ER!"));
    // The result is written after the measuring steps, so a refused step leaves the word blank and
    // the calibration can be tried again.
    QCOMPARE(rig.sim.flash(0x1818, 4), QByteArray(4, '\xff'));
}

// A dump goes to a text file with one word per line, and a copy writes such a file back to the
// addresses it names. The test makes the round trip first and then feeds the copy logs it has to
// refuse.
void TestFlashSim::dumpAndCopy()
{
    FlashRig rig;
    QVERIFY(rig.start(2));
    rig.chip = 2;
    const QByteArray words = testPattern(16, 12);
    rig.sim.setFlash(0x100, words);
    const QString log = dir.filePath(QStringLiteral("dump.log"));
    DeviceOps ops(*rig.link, rig.log);
    // The end address is not included: 0x100 to 0x110 is 16 bytes, four words and so four lines.
    QCOMPARE(ops.dump(QStringLiteral("100"), QStringLiteral("110"), log), 0);
    QFile f(log);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray dumped = f.readAll();
    const QStringList lines = QString::fromLatin1(dumped.constData(), dumped.size()).split('\n', Qt::SkipEmptyParts);
    f.close();
    QCOMPARE(lines.size(), 4);
    // Lines carry the full address with the flash base, so the copy needs no start address of its
    // own.
    QVERIFY(lines.at(1).startsWith(QStringLiteral("11000104 : ")));
    QCOMPARE(ops.dump(QStringLiteral("0"), QStringLiteral("6"), dir.filePath("odd.log")), 1);  // 2 words, (6-0)/4 = 1

    // Programming can only clear bits, so the flash is blanked before the words are written back;
    // this also shows that the copy wrote them.
    rig.sim.setFlash(0x100, QByteArray(16, '\xff'));
    QCOMPARE(ops.copy(log), 0);
    QCOMPARE(rig.sim.flash(0x100, 16), words);
    QCOMPARE(rig.chip, 2);  // the model the copy borrowed is given back
    QCOMPARE(ops.copy(dir.filePath("missing.log")), 1);
    // The line names the file it looked for.
    QVERIFY(rig.log.has("Copy Fail,can not find the dump log " + dir.filePath("missing.log")));

    // A line whose value is not a word would put its text into the chip's command line
    // ("12 er512" is a write and an erase): the log is refused before any word goes out.
    for (const QByteArray &bad : {QByteArray("11000108 : 12 er512\n"), QByteArray("11000108 : 0b0a\r0908\n"),
                                  QByteArray("1100 0108 : 0b0a0908\n"), QByteArray("11000108 : 0b0a09\n")}) {
        QFile edited(dir.filePath(QStringLiteral("edited.log")));
        QVERIFY(edited.open(QIODevice::WriteOnly));
        edited.write("11000100 : 03020100\n" + bad + "11000104 : 07060504\n");
        edited.close();
        rig.sim.setFlash(0x100, QByteArray(16, '\xff'));
        rig.sim.clearLog();
        rig.log.clear();
        QCOMPARE(ops.copy(edited.fileName()), 1);
        QVERIFY2(rig.log.has(QStringLiteral("Copy Fail, line 2 of the dump log is not")), qPrintable(rig.log.all()));
        QCOMPARE(rig.sim.commands(), QStringList{});
        QCOMPARE(rig.sim.flash(0x100, 16), QByteArray(16, '\xff'));
        QCOMPARE(rig.chip, 2);
    }
    // Over 2 GiB (sparse): Qt read it as empty, and a copy of nothing succeeded.
    QFile big(dir.filePath("big.log"));
    // 1 << 31 is 2147483648 bytes, the first size past the largest signed 32-bit number. The cast
    // to qint64 comes before the shift, which would overflow an int.
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(1) << 31));
    big.close();
    QCOMPARE(ops.copy(big.fileName()), 1);
    QVERIFY(rig.log.has("Cannot read " + QDir::toNativeSeparators(big.fileName()) + ": the file is too large"));
    // Removes the huge file at once instead of leaving it to the temporary directory.
    QVERIFY(big.remove());
}

void TestFlashSim::dumpRetriesAreBounded()
{
    FlashRig rig;
    QVERIFY(rig.start(2));
    // Each try waits out this time, so a small value keeps the repeated tries short.
    replyTimeout = 60;
    // Of the two words in the range, the first is answered and the second stays silent for more
    // tries than the dump makes. The dump must give up by itself after kDumpReadTries reads of
    // that word.
    rig.sim.injectFault(QStringLiteral("rdreg11000004"), SimChip::Fault::Silence, 100);
    DeviceOps ops(*rig.link, rig.log);
    QCOMPARE(ops.dump(QStringLiteral("0"), QStringLiteral("8"), dir.filePath("retry.log")), 1);
    QCOMPARE(rig.sim.commands().count(QStringLiteral("rdreg11000004 ")), DeviceOps::kDumpReadTries);
}

void TestFlashSim::fctSwitch()
{
    FlashRig rig;
    QVERIFY(rig.start(2));
    DeviceOps ops(*rig.link, rig.log);
    QCOMPARE(ops.changeFctMode(), 0);
    QVERIFY(rig.log.has("Send fct cmd successfully!"));
    // 11002800 is flash offset 0x2800, the word that writesMergedImage() finds set to zero.
    rig.sim.injectFault(QStringLiteral("write11002800"), SimChip::Fault::ErReply);
    QCOMPARE(ops.changeFctMode(), 1);
    QVERIFY(rig.log.has("Send fct cmd failed!"));

    FlashRig other;
    // Model 4 has no such switch: the call fails after the detection, without sending the write.
    QVERIFY(other.start(4));
    DeviceOps ops2(*other.link, other.log);
    QCOMPARE(ops2.changeFctMode(), 1);
    QVERIFY(!other.sim.commands().join(' ').contains("write11002800"));
}

void TestFlashSim::unlockFlash()
{
    FlashRig rig;
    QVERIFY(rig.start(2));
    // Sets bits in the register that holds the efuse enables, so that the zero read further down
    // is the work of unlockFlash().
    rig.sim.setReg(0x4000f054, 0x00ff0000);
    DeviceOps ops(*rig.link, rig.log);
    QVERIFY(ops.unlockFlash());
    const QStringList cmds = rig.sim.commands();
    QVERIFY(cmds.contains("wrreg4000c890 6000001 "));  // write enable before the status write
    QVERIFY(cmds.indexOf("wrreg4000c894 0 ") > cmds.indexOf("wrreg4000c890 6000001 "));
    QCOMPARE(rig.sim.reg(0x4000f054), 0u);  // efuse enables cleared
    QVERIFY(rig.log.has("Unlock flash successfully!"));

    rig.log.clear();
    // A refused status write has to make the whole unlock fail, not just log a line.
    rig.sim.injectFault(QStringLiteral("wrreg4000c894"), SimChip::Fault::ErReply);
    QVERIFY(!ops.unlockFlash());
    QVERIFY(rig.log.has(" Error:Unlock flash failed"));
}

// A chip gone at any step of a device operation: the operation fails, the loss is named
// once and is the last line; no step's own failure line (a read that "failed", a chip
// "not in cmd mode") follows it, and nothing more is sent.
void TestFlashSim::deviceStepsEndOnLoss_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("prefix");  // the command the chip hangs up at
    QTest::addColumn<int>("skip");        // matching commands let through first
    QTest::newRow("efuse block 3, first word") << "efuse3" << "rdreg4000f178" << 0;
    QTest::newRow("efuse block 3, second word") << "efuse3" << "rdreg4000f17c" << 0;
    QTest::newRow("efuse block 3, the model") << "efuse3" << "rdrev+" << 0;
    QTest::newRow("efuse state, the model") << "efusestate" << "rdrev+" << 0;
    QTest::newRow("calibration word") << "calibrate" << "rdreg11001818" << 0;
    QTest::newRow("calibration result") << "calibrate" << "rdreg4000f060" << 0;
    // The word at 0x1818 is read twice with the same command, before and after the write. Letting
    // one match through puts the hang-up on the second read.
    QTest::newRow("calibration read back") << "calibrate" << "rdreg11001818" << 1;
    QTest::newRow("flash word") << "flashword" << "rdreg" << 0;
    QTest::newRow("fct switch, the model") << "fct" << "rdrev+" << 0;
    QTest::newRow("fct switch, the word") << "fct" << "write11002800" << 0;
    QTest::newRow("unlock, the model") << "unlock" << "rdrev+" << 0;
    QTest::newRow("unlock, a status word") << "unlock" << "wrreg4000c894" << 0;
}

void TestFlashSim::deviceStepsEndOnLoss()
{
    QFETCH(QString, op);
    QFETCH(QString, prefix);
    QFETCH(int, skip);
    FlashRig rig;
    QVERIFY(rig.start(2));
    rig.chip = 2;
    rig.sim.setFlash(0x1818, QByteArray(4, '\xff'));  // not calibrated yet
    // Armed for one hang-up, after "skip" matching commands have been answered.
    rig.sim.injectFault(prefix, SimChip::Fault::Disconnect, 1, skip);
    DeviceOps ops(*rig.link, rig.log);
    // The operations report failure in two ways: most return a non-zero int, while unlockFlash()
    // returns false. Both are reduced to one flag.
    bool failed = false;
    if (op == QLatin1String("efuse3"))
        failed = ops.efuse3Report() != 0;
    else if (op == QLatin1String("efusestate"))
        failed = ops.efuseStateReport() != 0;
    else if (op == QLatin1String("calibrate"))
        failed = ops.calibrateRc32m(400) != 0;
    else if (op == QLatin1String("flashword"))
        failed = ops.flashWordRead(QStringLiteral("11000100")) != 0;
    else if (op == QLatin1String("fct"))
        failed = ops.changeFctMode() != 0;
    else
        failed = !ops.unlockFlash();
    QVERIFY2(failed, qPrintable(rig.log.all()));
    // Anchored at both ends, so it matches the whole line; the port name in the middle depends on
    // the system.
    const QRegularExpression loss(QStringLiteral("^ Error:Serial port \\S+ lost$"));
    QCOMPARE(rig.log.lines.filter(loss).size(), 1);
    // As the last line, it shows that the operation stopped there and added no second explanation.
    QVERIFY2(loss.match(rig.log.lines.last()).hasMatch(), qPrintable(rig.log.all()));
    const QStringList sent = rig.sim.commands();
    // The command that met the hang-up is the last one the chip saw; a later one would mean the
    // operation went on after the loss.
    QVERIFY2(sent.last().startsWith(prefix), qPrintable(sent.join('|')));
}

void TestFlashSim::faultsFail_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("fault");
    // True where the chip fails before block data has been stored, so the old flash contents must
    // be complete afterwards.
    QTest::addColumn<bool>("beforeBlocks");
    QTest::addColumn<QString>("line");  // the step's failure line: one wording per cause
    // The image is 0x2000 bytes at flash offset 0x2000 and goes out as one block, so each block
    // failure names the same command.
    const QString block = QStringLiteral(" Error:Block cpbin c0 002000 2000 11002000");
    QTest::newRow("announcement refused") << "cpnum" << int(SimChip::Fault::ErReply) << true << " Error:cpnum refused!";
    QTest::newRow("announcement silent") << "cpnum" << int(SimChip::Fault::Silence) << true << " Error:cpnum timed out!";
    QTest::newRow("announcement hung up")
        << "cpnum" << int(SimChip::Fault::Disconnect) << true << " Error:cpnum cut off: serial port lost!";
    QTest::newRow("header refused") << "cpbin" << int(SimChip::Fault::ErReply) << true
                                    << " Error:Block header cpbin c0 002000 2000 11002000 refused!";
    QTest::newRow("header silent") << "cpbin" << int(SimChip::Fault::Silence) << true
                                   << " Error:Block header cpbin c0 002000 2000 11002000 timed out!";
    QTest::newRow("set-up refused") << "spifs" << int(SimChip::Fault::ErReply) << true << " Error:Spif config failed!";
    QTest::newRow("flash reset silent") << "wrreg4000c890" << int(SimChip::Fault::Silence) << true
                                        << " Error:Receive #OK or #ER timeout!";
    // The block arrives but its checksum does not match: the chip refuses it, and it must be
    // reported as refused, not as a time-out.
    QTest::newRow("checksum refused") << "block" << int(SimChip::Fault::BadChecksum) << false << block + " refused!";
    QTest::newRow("checksum never answered") << "checksum" << int(SimChip::Fault::Silence) << false
                                             << block + " timed out!";
    QTest::newRow("disconnect mid-image") << "block" << int(SimChip::Fault::Disconnect) << false
                                          << block + " cut off: serial port lost!";
    QTest::newRow("disconnect at the checksum") << "checksum" << int(SimChip::Fault::Disconnect) << false
                                                << block + " cut off: serial port lost!";
}

void TestFlashSim::faultsFail()
{
    QFETCH(QString, prefix);
    QFETCH(int, fault);
    QFETCH(bool, beforeBlocks);
    QFETCH(QString, line);
    FlashRig rig;
    QVERIFY(rig.start(2));
    const QByteArray old = testPattern(0x3000, 13);
    rig.sim.setFlash(0x2000, old);
    const QString path = writePackedImage(dir, QStringLiteral("fault.hexf"), {{QStringLiteral("11002000"), testPattern(0x2000, 14)}});
    SequenceInput in = hexInput(path, Erase512k);  // no erase: the chip keeps what it had
    in.timeoutText = QStringLiteral("150");
    // The fault travels through the table as an int and is turned back into the enum here.
    rig.sim.injectFault(prefix, SimChip::Fault(fault));
    int regs = 0;
    ProgrammingSequence seq(*rig.link, rig.log);
    QCOMPARE(seq.run(in, packedHooks(&regs)), 1);
    // After a failed image the register list must not be written.
    QCOMPARE(regs, 0);
    QVERIFY(!rig.log.has("Write images successfully!"));
    QVERIFY2(rig.log.lines.contains(line), qPrintable(rig.log.all()));
    // No other cause is named beside the real one.
    const bool lost = fault == int(SimChip::Fault::Disconnect);
    const bool silent = fault == int(SimChip::Fault::Silence);
    // These comparisons work both ways: the word for a cause has to appear with that cause and
    // must be missing with the others.
    QCOMPARE(rig.log.has(" lost"), lost);
    QCOMPARE(rig.log.has("timeout") || rig.log.has("timed out"), silent);
    // Texts from the serial port layer or the operating system must not reach the user beside the
    // named cause.
    QVERIFY2(!rig.log.has("not accepted") && !rig.log.has("Input/output") && !rig.log.has("ioctl"),
             qPrintable(rig.log.all()));
    // For faults during or after the block data, part of the image may already be in flash, so its
    // contents are not compared.
    if (beforeBlocks)
        QVERIFY(rig.sim.flash(0x2000, old.size()) == old);
}

void TestFlashSim::refusedChecksLeaveChipAsItWas()
{
    FlashRig rig;
    QVERIFY(rig.start(3));
    const QByteArray old = testPattern(0x4000, 15);
    rig.sim.setFlash(0x2000, old);
    const QString path = writePackedImage(dir, QStringLiteral("keyed.hexf"), {{QStringLiteral("11002000"), testPattern(0x1000, 16)}});
    SequenceHooks h = packedHooks();
    // The key check says no. It has to run before the erase, or a refused image would cost the
    // chip its old contents.
    h.verifyEfuse = [](const QString &) { return 1; };
    SequenceInput in = hexInput(path, EraseHexf);
    ProgrammingSequence seq(*rig.link, rig.log);
    QCOMPARE(seq.run(in, h), 1);
    QVERIFY(rig.log.has(" Error:Verify efuse failed!"));
    // Only the chip check went out: no flash reset, controller, "spifs"/"sfmod" or erase.
    QCOMPARE(rig.sim.commands(), QStringList{"rdrev+"});
    QVERIFY(rig.sim.flash(0x2000, old.size()) == old);

    // An image file that cannot be read is refused before the set-up and the erase too.
    QFile bad(dir.filePath("broken.hexf"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // "ZZ" is not hex, so the reader reports failure and the hook hands the sequence an empty
    // list.
    bad.write(":10000000ZZ\n");
    bad.close();
    rig.sim.clearLog();
    SequenceInput in2 = hexInput(bad.fileName(), EraseHexf);
    QCOMPARE(seq.run(in2, packedHooks()), 1);
    QVERIFY(rig.log.has(" Error:The HEXF file is not valid."));
    QCOMPARE(rig.sim.commands(), QStringList{"rdrev+"});
}

void TestFlashSim::badTimeoutSendsNothing()
{
    FlashRig rig;
    QVERIFY(rig.start(2));
    // An empty field and one with letters, both refused by the time-out parser. The image file
    // does not exist, but the expected error is the time-out's.
    for (const QString &t : {QString(), QStringLiteral("abc")}) {
        SequenceInput in = hexInput(QStringLiteral("x.hexf"));
        in.timeoutText = t;
        ProgrammingSequence seq(*rig.link, rig.log);
        QCOMPARE(seq.run(in, packedHooks()), 1);
    }
    // Runs the event loop for 50 ms, so that a command still on its way would reach the simulator
    // before the list is compared. One "rdrev+" per run makes the two expected.
    QTest::qWait(50);
    // The field is read once the chip check has loaded the model's time-out into it: only
    // that check reaches the chip.
    QCOMPARE(rig.sim.commands(), QStringList({"rdrev+", "rdrev+"}));
    QVERIFY(rig.log.has(" Error:Timeout value is not valid!"));
}

// A main() with QCoreApplication and no display. QSerialPort and qWait() need its event handling.
QTEST_GUILESS_MAIN(TestFlashSim)
#include "test_flashsim.moc"
