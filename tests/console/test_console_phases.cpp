// A console run in its order, the built program against the simulated chip: the inputs
// that can be judged alone are judged before the port opens; the chip is asked what it
// is; everything that depends on its model is judged and built next; only then is the
// chip erased, switched, written or burned. A refusal on the way leaves the chip with
// nothing after the question and every file as it was.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/shardmain.h"
#include <sys/stat.h>
#include <unistd.h>

#include "simchip.h"
#include "tests/console/hextext.h"
#include "tests/console/snapshot.h"
#include "tests/console/toolprocess.h"
#include "tests/fulldisk.h"

namespace {

bool onlyAskedWhatItIs(const QStringList &commands)
{
    for (const QString &c : commands)
        if (c != QLatin1String("rdrev+"))
            return false;
    return true;
}

}  // namespace

class TestConsolePhases : public QObject {
    Q_OBJECT

    QTemporaryDir work;

    QString path(const QString &name) const { return work.filePath(name); }
    static void writeWhole(const QString &filePath, const QByteArray &bytes)
    {
        QFile f(filePath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), qint64(bytes.size()));
    }
    void writeFile(const QString &name, const QByteArray &bytes) { writeWhole(path(name), bytes); }
    void sparseFile(const QString &name, qint64 size)
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(size));
    }
    static QString dump(const ToolOutput &r, const SimChip &chip)
    {
        return QStringLiteral("exit %1\n--- stdout\n%2\n--- stderr\n%3\n--- chip\n%4")
            .arg(r.exitCode)
            .arg(r.out, r.err, chip.commands().join('|'));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        QVERIFY(QDir(work.path()).mkdir("sub"));
        const QByteArray app = intelHex(0x11003000, QByteArray(64, '\x5a'));
        writeFile("ok.hexf", intelHex(0x11003000, QByteArray(64, '\x3c')));
        writeFile("app.hex", app);
        writeFile("self.hex", app);
        writeFile("far.hex", intelHex(0x30000000, QByteArray(64, '\x5a')));
        writeFile("endonly.hex", ":00000001FF\r\n");
        writeFile("endonly.hexf", ":020000041100E9\r\n:00000001FF\r\n");
        writeFile("empty.hex", QByteArray());
        writeFile("empty.bin", QByteArray());
        QByteArray broken = app;
        broken.replace(":10301000", ":1030100G");
        writeFile("broken.hex", broken);
        writeFile("res.bin", QByteArray(16, '\x77'));
        // Over the HEX reader's limit and over the whole-file reader's: sparse, no disk taken.
        sparseFile("big.hexf", qint64(100) << 20);
        sparseFile("big.bin", (qint64(2) << 30) + 16);
        for (const char *fifo : {"fifo.hex", "fifo.hexf", "fifo.bin"})
            QVERIFY(::mkfifo(QFile::encodeName(path(fifo)).constData(), 0600) == 0);
        // Earlier outputs of the builds for the chip (a QMX3820), and other names of them.
        writeFile("app_QMX3820.hexf", intelHex(0x11003000, QByteArray(32, '\x11')));
        writeFile("app_QMX3820_merge.hexf", intelHex(0x11003000, QByteArray(32, '\x22')));
        QVERIFY(QFile::link("app_QMX3820.hexf", path("link.hexf")));
        // The name the plain write's image would take leads to the write's own file.
        QVERIFY(QFile::link("self.hex", path("self_QMX3820.hexf")));
        writeFile("burn.csv", "#efuse1\nFFFFFF01-K\n1ad1464d0531ba57\n");
        // Where writes land on the chip (a QMX3820 of 64 KB): a packed image's part in no
        // window and one past the flash, a pack MAC, a pack word over the plain write's image.
        writeFile("far.hexf", intelHex(0x30000000, QByteArray(64, '\x3c')));
        writeFile("past.hexf", intelHex(0x1100ff00, QByteArray(0x200, '\x3c')));
        writeFile("mac.csv", "#mac\n4000-K\na1b2c3d4e5f6\n");
        writeFile("overimg.csv", "#cfg\n11003010-M\n11223344\n");
        writeFile("low.hexf", intelHex(0x11001800, QByteArray(64, '\x3c')));  // where the RC32M word goes
    }

    // Each way an input can be refused, met with the steps that cannot be undone (each
    // way with two of them in turn, the fault that erased for nothing with all of them).
    void refusedBeforeAnythingChanges_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("beforePort");  // refused before the port opens: the chip hears nothing

        struct Way {
            const char *name;
            QStringList args;
            bool beforePort;
        };
        const QStringList merge{"-c", "-M", "NO", "-p", "app.hex"};
        const QList<Way> ways = {
            {"write image of no data", {"-w", "endonly.hexf"}, true},
            {"write image a FIFO", {"-w", "fifo.hexf"}, true},
            {"write image over the limit", {"-w", "big.hexf"}, true},
            {"plain write of no data", {"-w", "endonly.hex"}, true},
            {"plain write a FIFO", {"-w", "fifo.hex"}, true},
            {"plain write whose image name leads to it", {"-w", "self.hex"}, false},
            {"merge application with a part in no window", {"-c", "-M", "NO", "-p", "far.hex"}, false},
            {"merge application a FIFO", {"-c", "-M", "NO", "-p", "fifo.hex"}, true},
            {"merge boot loader of no data", {"-c", "-M", "SH", "-b", "endonly.hex", "-p", "app.hex"}, true},
            {"resource binary empty", merge + QStringList{"-B", "empty.bin", "-A", "11040000"}, true},
            {"resource binary over the limit", merge + QStringList{"-B", "big.bin", "-A", "11040000"}, true},
            {"resource binary a FIFO", merge + QStringList{"-B", "fifo.bin", "-A", "11040000"}, true},
            {"resource HEX empty", merge + QStringList{"-B", "empty.hex"}, true},
            {"resource HEX of no data", merge + QStringList{"-B", "endonly.hex"}, true},
            {"resource HEX with a bad record", merge + QStringList{"-B", "broken.hex"}, true},
            {"generation with a part in no window", {"--generateHexf", "far.hex"}, false},
            // The builds' images named without their CRC, which the builds never write.
            {"write target the merge's image by another spelling", merge + QStringList{"-w", "sub/../app_QMX3820.hexf"},
             true},
            {"write target a link to the merge's image", merge + QStringList{"-w", "link.hexf"}, true},
            {"write target the generation's image", {"--generateHexf", "app.hex", "-w", "app_QMX3820.hexf"}, true},
            // Where the run's writes land, judged on the chip's map before the first change.
            {"packed image part in no window", {"-w", "far.hexf"}, false},
            {"packed image part past the flash", {"-w", "past.hexf"}, false},
            {"--mac with a plain write", {"-w", "app.hex", "--mac", "11004000+a1b2c3d4e5f6"}, true},
            {"--mac over the image", {"-w", "ok.hexf", "--mac", "11003000+a1b2c3d4e5f6"}, false},
            {"--mac in no region", {"-w", "ok.hexf", "--mac", "30000000+a1b2c3d4e5f6"}, false},
            {"--mac across the flash's end", {"-w", "ok.hexf", "--mac", "1100fffc+a1b2c3d4e5f6"}, false},
            {"--mac beside the pack's MAC", {"-w", "ok.hexf", "-f", "mac.csv", "-l", "1", "--mac", "11005000+a1b2c3d4e5f6"},
             false},
            // Judgements after a build: what the build made keeps its name only once they held.
            {"pack word over the built image", {"-f", "overimg.csv", "-l", "1", "-w", "app.hex"}, false},
            {"merge, then a plain write in no window", merge + QStringList{"-w", "far.hex"}, false},
            {"generation, then an erase interval past the flash",
             {"--generateHexf", "app.hex", "-e", "2", "-A", "0-1ffff"}, false},
            {"plain write, then an erase interval past the flash", {"-w", "app.hex", "-e", "2", "-A", "0-1ffff"}, false},
            {"generation, then a packed image in no window", {"--generateHexf", "app.hex", "-w", "far.hexf"}, false},
            // The inputs of the command run after the write.
            {"calibration word over the image", {"-w", "low.hexf", "--cmd", "vekcmd RC32Mcalib"}, false},
            {"dump range that is no hex", {"--cmd", "vekcmd dump 0 xyz"}, true},
            {"command that is none", {"--cmd", "vekcmd dumpall"}, true},
        };
        const QList<QPair<const char *, QStringList>> steps = {
            {"-e 0", {"-e", "0"}},
            {"-e 1", {"-e", "1", "-w", "ok.hexf"}},
            {"-e 2", {"-e", "2", "-A", "0-1000"}},
            {"efuse line", {"-f", "burn.csv", "-w", "ok.hexf"}},
            {"write", {"-w", "ok.hexf"}},
        };
        auto addRow = [&](const Way &way, const QPair<const char *, QStringList> &step) {
            const QStringList args = way.args;
            // The step's options the way gives itself are the way's.
            QStringList extra = step.second;
            for (const char *option : {"-w", "-f", "-e", "-A"}) {
                const int at = extra.indexOf(QLatin1String(option));
                const bool taken = args.contains(QLatin1String(option)) || (option[1] == 'A' && args.contains("-e"));
                if (at >= 0 && taken)
                    extra.erase(extra.begin() + at, extra.begin() + at + 2);
            }
            QTest::addRow("%s, %s", way.name, step.first) << args + extra << way.beforePort;
        };
        // -A gives the merge its resource addresses and -e 2 its intervals: a merge, which
        // would refuse the intervals as addresses, meets the next step instead.
        auto stepFor = [&](const Way &way, int k) {
            const auto &step = steps[k % steps.size()];
            return way.args.contains("-c") && step.second.contains("-A") ? steps[(k + 1) % steps.size()] : step;
        };
        for (int i = 0; i < ways.size(); ++i) {
            addRow(ways[i], stepFor(ways[i], i));
            addRow(ways[i], stepFor(ways[i], i + 2));
        }
        const Way erasedForNothing{"plain write with a part in no window", {"-w", "far.hex"}, false};
        for (const auto &step : steps)
            addRow(erasedForNothing, step);
    }

    void refusedBeforeAnythingChanges()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, beforePort);
        SimChip chip;
        chip.setModel(2, 0x10);  // a QMX3820 that reports its 64 KB
        chip.setFlashSize(64 * 1024);
        QVERIFY(chip.start());
        chip.setFlash(0, QByteArray(0x4000, '\0'));
        const QMap<QString, QByteArray> before = snapshot(work.path());
        const ToolOutput r = runTebrix(work.path(), QStringList{"-P", chip.portPath(), "-u", "500000"} + args);
        QVERIFY2(r.finished && r.exitCode == 1, qPrintable(dump(r, chip)));
        if (beforePort)
            QVERIFY2(chip.received().isEmpty(), qPrintable(dump(r, chip)));
        else
            QVERIFY2(onlyAskedWhatItIs(chip.commands()), qPrintable(dump(r, chip)));
        QCOMPARE(chip.flash(0, 0x4000), QByteArray(0x4000, '\0'));
        QCOMPARE(chip.reg(0x4000f168), 0u);
        const QMap<QString, QByteArray> after = snapshot(work.path());
        QCOMPARE(after.keys(), before.keys());
        for (auto it = before.begin(); it != before.end(); ++it)
            QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
    }

    // The dump log a copy writes back is an input of the run: read and judged before the
    // port opens, its words mapped with the image's. A log the copy refuses, a missing one
    // (named by its own name), or words over the image leave the chip as it was; a log
    // beside the image is written after it.
    void dumpLogJudgedFirst_data()
    {
        QTest::addColumn<QByteArray>("log");  // empty: none
        QTest::addColumn<bool>("beforePort");
        QTest::addColumn<QString>("says");
        QTest::addColumn<bool>("written");
        QTest::newRow("no log") << QByteArray() << true << "Copy Fail,can not find the dump log %1/zVelmoraDump.log"
                                << false;
        QTest::newRow("a line that is no word") << QByteArray("11020000 : 01020304\n11020004 : XYZ\n") << true
                                                << "line 2 of the dump log is not" << false;
        QTest::newRow("words over the image") << QByteArray("1100303c : 01020304\n11003040 : 05060708\n") << false
                                              << "The dump log's words at 0x1100303c-0x11003043 writes flash" << false;
        QTest::newRow("words beside the image") << QByteArray("11003040 : 01020304\n11003044 : 05060708\n") << false
                                                << "vek copy successfully" << true;
    }

    void dumpLogJudgedFirst()
    {
        QFETCH(QByteArray, log);
        QFETCH(bool, beforePort);
        QFETCH(QString, says);
        QFETCH(bool, written);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray image(64, '\x3c');  // 0x11003000-0x1100303f
        writeWhole(dir.filePath("ok.hexf"), intelHex(0x11003000, image));
        if (!log.isEmpty())
            writeWhole(dir.filePath("zVelmoraDump.log"), log);
        SimChip chip;
        chip.setModel(2, 0x10);
        chip.setFlashSize(64 * 1024);
        QVERIFY(chip.start());
        const QMap<QString, QByteArray> before = snapshot(dir.path());
        const ToolOutput r = runTebrix(dir.path(), {"-P", chip.portPath(), "-e", "0", "-u", "500000", "-w", "ok.hexf",
                                                    "--cmd", "vekcmd copy"});
        QVERIFY2(r.finished, qPrintable(dump(r, chip)));
        QVERIFY2(r.out.contains(says.arg(dir.path())), qPrintable(dump(r, chip)));
        if (written) {
            QVERIFY2(r.exitCode == 0, qPrintable(dump(r, chip)));
            QCOMPARE(chip.flash(0x3000, image.size()), image);
            QCOMPARE(chip.flash(0x3040, 8), QByteArray::fromHex("0403020108070605"));
            return;
        }
        QVERIFY2(r.exitCode == 1, qPrintable(dump(r, chip)));
        if (beforePort)
            QVERIFY2(chip.received().isEmpty(), qPrintable(dump(r, chip)));
        else
            QVERIFY2(onlyAskedWhatItIs(chip.commands()), qPrintable(dump(r, chip)));
        QCOMPARE(chip.flash(0, 0x10000), QByteArray(0x10000, '\xff'));
        QCOMPARE(snapshot(dir.path()), before);
    }

    // The plain write's image is built for the chip before the erase and the rate change,
    // and the write sends that image: the erase, the switch and the application all land.
    void plainWriteBuiltBeforeTheErase()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile app(dir.filePath("fresh.hex"));
        QVERIFY(app.open(QIODevice::WriteOnly));
        const QByteArray data(256, '\x6e');
        app.write(intelHex(0x11003000, data));
        app.close();
        SimChip chip;
        chip.setFlashSize(64 * 1024);
        QVERIFY(chip.start());
        chip.setFlash(0x8000, QByteArray(0x1000, '\0'));
        const ToolOutput r = runTebrix(dir.path(), {"-P", chip.portPath(), "-e", "0", "-u", "500000", "-w", app.fileName()});
        QVERIFY2(r.finished && r.exitCode == 0, qPrintable(dump(r, chip)));
        QVERIFY2(r.out.indexOf("[HEXF Generation]") < r.out.indexOf("Erase success"), qPrintable(dump(r, chip)));
        QCOMPARE(chip.flash(0x8000, 0x1000), QByteArray(0x1000, '\xff'));
        QCOMPARE(chip.flash(0x3000, data.size()), data);
        QVERIFY(QFileInfo::exists(dir.filePath("fresh_QMX3820.hexf")));
    }

    // The image a plain Intel-HEX write becomes is known only once built; a pack column
    // over one of its parts is refused then, before the erase, and a column beside the
    // image is written after it.
    void packLineAgainstTheBuiltImage_data()
    {
        QTest::addColumn<QByteArray>("pack");
        QTest::addColumn<bool>("refused");
        QTest::newRow("over the image") << QByteArray("#cfg\n11003010-M\n11223344\n") << true;
        QTest::newRow("over its last word") << QByteArray("#cfg\n30fc-M\n11223344\n") << true;
        QTest::newRow("beside it") << QByteArray("#cfg\n3100-M\n11223344\n") << false;
    }

    void packLineAgainstTheBuiltImage()
    {
        QFETCH(QByteArray, pack);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray data(256, '\x6e');  // 0x11003000-0x110030ff
        writeWhole(dir.filePath("fresh.hex"), intelHex(0x11003000, data));
        writeWhole(dir.filePath("line.csv"), pack);
        SimChip chip;
        chip.setFlashSize(64 * 1024);
        QVERIFY(chip.start());
        const ToolOutput r = runTebrix(dir.path(), {"-P", chip.portPath(), "-f", "line.csv", "-l", "1", "-e", "1",
                                                    "-w", "fresh.hex"});
        QVERIFY(r.finished);
        if (refused) {
            QVERIFY2(r.exitCode == 1, qPrintable(dump(r, chip)));
            QVERIFY2(r.out.contains("over the image's part"), qPrintable(dump(r, chip)));
            QVERIFY2(onlyAskedWhatItIs(chip.commands()), qPrintable(dump(r, chip)));
            QCOMPARE(chip.flash(0x3000, data.size()), QByteArray(data.size(), '\xff'));
        } else {
            QVERIFY2(r.exitCode == 0, qPrintable(dump(r, chip)));
            QCOMPARE(chip.flash(0x3000, data.size()), data);
            QCOMPARE(chip.flash(0x3100, 4), QByteArray::fromHex("44332211"));
        }
    }

    // On a full disk the plain write's image cannot be built: the run stops before the
    // erase and the rate change, and the earlier image of that name stays whole.
    void plainWriteOnAFullDisk()
    {
        FullDisk disk;
        if (!disk.available())
            QSKIP(qPrintable(disk.skipReason()));
        QTemporaryDir cwd;
        QVERIFY(cwd.isValid());
        QVERIFY(runTebrix(cwd.path(), {"--versionT"}).exitCode == 0);  // its settings file, written while there is room
        const QByteArray earlier = intelHex(0x11003000, QByteArray(32, '\x11'));
        writeWhole(disk.file("fresh.hex"), intelHex(0x11003000, QByteArray(4096, '\x6e')));
        writeWhole(disk.file("fresh_QMX3820.hexf"), earlier);
        SimChip chip;
        chip.setFlashSize(64 * 1024);
        QVERIFY(chip.start());
        chip.setFlash(0, QByteArray(0x8000, '\0'));
        QVERIFY(disk.fill());
        const ToolOutput r = runTebrix(cwd.path(), {"-P", chip.portPath(), "-e", "2", "-A", "0-1000", "-u", "500000",
                                                    "-w", disk.file("fresh.hex")});
        disk.release();
        QVERIFY2(r.finished && r.exitCode == 1, qPrintable(dump(r, chip)));
        QVERIFY2(r.out.contains("Cannot write " + disk.file("fresh_QMX3820.hexf")), qPrintable(dump(r, chip)));
        QVERIFY2(onlyAskedWhatItIs(chip.commands()), qPrintable(dump(r, chip)));
        QCOMPARE(chip.flash(0, 0x8000), QByteArray(0x8000, '\0'));
        QFile f(disk.file("fresh_QMX3820.hexf"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), earlier);
    }

    // A chip of another model than -v names: the merge is built for the chip, so its names
    // are the chip's, and the file -w names is the chip's image without the CRC the merge
    // puts in its name: an earlier image, never the one the run builds. The run stops
    // before the merge; the earlier image stays as it was.
    void mergeForTheChipNotForV()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        auto write = [&dir](const QString &name, const QByteArray &bytes) {
            QFile f(dir.filePath(name));
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        const QByteArray earlier = intelHex(0x11003000, QByteArray(32, '\x11'));
        QVERIFY(write("app.hex", intelHex(0x11003000, QByteArray(64, '\x5a'))));
        QVERIFY(write("app_QMX3802.hexf", earlier));
        SimChip chip;
        chip.setModel(0);  // QMX3802
        QVERIFY(chip.start());
        const ToolOutput r = runTebrix(dir.path(), {"-c", "-M", "NO", "-p", "app.hex", "-v", "3820", "-w",
                                                    "app_QMX3802.hexf", "-P", chip.portPath()});
        QVERIFY2(r.finished && r.exitCode == 1, qPrintable(dump(r, chip)));
        QVERIFY2(r.out.contains("Error: The merge writes its image as app_QMX3802_<CRC-32>.hexf, never as "
                                "app_QMX3802.hexf: -w must name an existing image, not the one this run builds, "
                                "exiting the program"),
                 qPrintable(dump(r, chip)));
        QVERIFY2(onlyAskedWhatItIs(chip.commands()), qPrintable(dump(r, chip)));
        QFile f(dir.filePath("app_QMX3802.hexf"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), earlier);
        QCOMPARE(QDir(dir.path()).entryList({"app_*"}), QStringList{"app_QMX3802.hexf"});
    }

    // A write alone (no erase, no rate change before it) asks the chip what it is before
    // it decides where the image runs: a QMX3856 image's OTP part at 0x1FFF8000 goes to
    // OTP after its set-up, never into flash at 0xFF8000.
    void otpPartGoesToOtp()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile image(dir.filePath("otp.hexf"));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write(intelHex(0x1FFF8000, QByteArray(256, '\x4d')));
        image.close();
        SimChip chip;
        chip.setModel(4);  // QMX3856
        chip.setFlashSize(16 * 1024 * 1024);
        QVERIFY(chip.start());
        const ToolOutput r = runTebrix(dir.path(), {"-P", chip.portPath(), "-w", image.fileName()});
        QVERIFY2(r.finished && r.exitCode == 0, qPrintable(dump(r, chip)));
        const QStringList sent = chip.commands();
        QVERIFY2(!sent.filter(QRegularExpression("^subwr1fffc008 ")).isEmpty(), qPrintable(dump(r, chip)));
        QVERIFY2(!sent.filter(QRegularExpression("^cpbin c0 1fff8000 ")).isEmpty(), qPrintable(dump(r, chip)));
        QCOMPARE(chip.flash(0xFF8000, 256), QByteArray(256, '\xff'));
    }
};

VELMORA_SHARDED_TEST_MAIN(TestConsolePhases)
#include "test_console_phases.moc"
