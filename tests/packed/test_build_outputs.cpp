// Builds that write several files take their names together: the HEX Merge page's
// packed image with its "_merge" file, the keyed image with its ".hexe", the OTA and OTAC
// images with the bin-to-HEX conversion and the 16 KB copy. On a disk with room for only
// some of them, every earlier file stays as it was and no temporary file is left; a
// derived name that leads to an input (by another spelling, a link or a second name) or to
// the console's "-w" image is refused before anything is written; and an encryption whose
// input is refused sends the chip nothing.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

#include "app/globals.h"
#include "app/velmora.h"
#include "image/intelhex.h"
#include "../app/capturedconsole.h"
#include "flashrig.h"
#include "keysini.h"
#include "partfixture.h"
#include "tests/console/toolprocess.h"
#include "tests/fulldisk.h"
#include "tests/windowfixture.h"

namespace {

QString chosenBootLoader;
QString chooseBootLoader() { return chosenBootLoader; }

using Files = QMap<QString, QByteArray>;

// Every file of the folder by name (the full disk's filler left out).
Files snapshot(const QString &dir)
{
    Files files;
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (name == QLatin1String(".filler"))
            continue;
        QFile f(dir + QLatin1Char('/') + name);
        files[name] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    return files;
}

void putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// Back to the files as they were: what is not there goes, what differs is put back.
void restore(const QString &dir, const Files &files)
{
    for (const QString &name : snapshot(dir).keys())
        if (!files.contains(name))
            QFile::remove(dir + QLatin1Char('/') + name);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        putFile(dir + QLatin1Char('/') + it.key(), it.value());
}

QString names(const Files &files)
{
    return QStringList(files.keys()).join(QLatin1Char(' '));
}

}  // namespace

class TestBuildOutputs : public QObject, protected WindowFixture<> {
    Q_OBJECT

    void setBootLoaderMerge(bool on)
    {
        QSettings s(kConfigFileName, QSettings::IniFormat);
        if (on)
            s.setValue("boot_loader", 2);
        else
            s.remove("boot_loader");
    }

    // The HEX Merge page for one of the builds, its files in `dir`, generation `gen`
    // giving other bytes than any other.
    void prepare(const QString &build, const QString &dir, int gen)
    {
        // Each generation larger than the one before: a file that takes its name frees less
        // than the next one needs.
        QVERIFY(writeHexPackFile(dir + "/app.hex", {part(0x1FFF4000, testPattern(0x1000 * (gen + 1), gen))}));
        putFile(dir + "/loader.hexf", ":0400000001020304F2\r\n:00000001FF\r\n");
        putFile(dir + "/res.bin", testPattern(0x1800 * (gen + 1), gen + 50));
        chosenBootLoader = dir + "/loader.hexf";
        w->chipVersion = 0;
        w->ui.BankBox->setCurrentText("No OTA");
        w->ui.encKeyTypeCombBox->setCurrentIndex(build == "keyed" ? 0 : 2);
        w->ui.encKeyLineEdit->setText("MyOwnIv-12345");
        w->ui.appHexFileLineEdit->setText(dir + "/app.hex");
        const bool ota = build == "OTA" || build == "OTAC";
        w->ui.hexTypeBox_4->setCurrentText(ota ? build : QStringLiteral("--"));
        w->ui.hexFileLineEdit_4->setText(ota ? dir + "/res.bin" : QString());
        w->ui.startAddrLineEdit_4->setText(ota ? QStringLiteral("11020000") : QString());
        setBootLoaderMerge(build == "merge");
    }

    void resetPage()
    {
        w->ui.hexTypeBox_4->setCurrentText("--");
        w->ui.hexTypeBox_9->setCurrentText("--");
        w->ui.encKeyTypeCombBox->setCurrentIndex(2);
        w->ui.BankBox->setCurrentText("No OTA");
        w->ui.bootHexFileLineEdit->clear();
        setBootLoaderMerge(false);
    }

    // An Intel-HEX image of one part, as a user's tool would write it.
    static QByteArray imageText(quint32 address, const QByteArray &data)
    {
        QByteArray text = hexRecord(4, 0, QByteArray::fromHex(QByteArray::number(address >> 16, 16).rightJustified(4, '0')));
        for (int at = 0; at < data.size(); at += 16)
            text += hexRecord(0, quint16(address + quint32(at)), data.mid(at, 16));
        return text + hexEndRecord();
    }

private slots:
    void initTestCase()
    {
        openWindow();
        w->bootLoaderChooser = chooseBootLoader;
        writeTestKeysIni(path("keys.ini"), kIvWalk);
    }

    void cleanupTestCase() { closeWindow(); }

    // The same build on a disk with less and less room: each run either writes every new
    // file, or leaves every earlier one byte for byte and no temporary file.
    void buildsOnAFullDisk_data()
    {
        QTest::addColumn<QString>("build");
        QTest::addColumn<QStringList>("outputs");  // what a build writes, name patterns
        QTest::newRow("image and merge") << "merge" << QStringList{"app_QMX3802_????????.hexf", "app_QMX3802_merge.hexf"};
        QTest::newRow("keyed image") << "keyed" << QStringList{"app_QMX3802.hexe", "app_QMX3802_????????.hexf"};
        QTest::newRow("OTA") << "OTA" << QStringList{"res.hex", "res_QMX3820.hex16", "res.ota.bin"};
        QTest::newRow("OTAC") << "OTAC" << QStringList{"res.hex", "res_QMX3820.hex16", "res.otac.bin"};
    }

    void buildsOnAFullDisk()
    {
        QFETCH(QString, build);
        QFETCH(QStringList, outputs);
        FullDisk disk(4 * 1024 * 1024);
        if (!disk.available())
            QSKIP(qPrintable(disk.skipReason()));
        const QString dir = disk.path();
        prepare(build, dir, 1);
        {
            CapturedConsole console;
            QVERIFY2(w->doGenerateHexfMergeFile() == 0, console.text().constData());
        }
        prepare(build, dir, 2);
        const Files earlier = snapshot(dir);
        for (const QString &pattern : outputs)
            QVERIFY2(!QDir(dir).entryList({pattern}, QDir::Files).isEmpty(), qPrintable(pattern + ": " + names(earlier)));
        {
            CapturedConsole console;
            QVERIFY2(w->doGenerateHexfMergeFile() == 0, console.text().constData());
        }
        const Files fresh = snapshot(dir);
        QCOMPARE(fresh.size(), earlier.size() + (outputs.join(' ').contains('?') ? 1 : 0));
        qint64 total = 0;
        for (const QByteArray &bytes : fresh)
            total += bytes.size();
        int failed = 0;
        for (qint64 leave = 0; leave <= total + 64 * 1024; leave += 8 * 1024) {
            restore(dir, earlier);
            prepare(build, dir, 2);
            QVERIFY(disk.fill(leave));
            CapturedConsole console;
            const int r = w->doGenerateHexfMergeFile();
            disk.release();
            const Files now = snapshot(dir);
            const QByteArray said = console.text();
            if (r == 0) {
                // Every output new (a keyed image's IV is drawn afresh: its bytes are its own).
                QVERIFY2(now.size() == fresh.size(), qPrintable(QStringLiteral("%1 bytes free: written, but %2, not %3")
                                                                    .arg(leave).arg(names(now), names(fresh))));
                for (const QString &pattern : outputs) {
                    const QStringList matching = QDir(dir).entryList({pattern}, QDir::Files);
                    bool renewed = false;
                    for (const QString &name : matching)
                        renewed |= now[name] != earlier.value(name);
                    QVERIFY2(renewed, qPrintable(QStringLiteral("%1 bytes free: written, but %2 as it was").arg(leave).arg(pattern)));
                }
                continue;
            }
            ++failed;
            QVERIFY2(said.contains(" Error:"), said.constData());
            QVERIFY2(now == earlier, qPrintable(QStringLiteral("%1 bytes free: refused, but %2, not the earlier %3\n%4")
                                                    .arg(leave).arg(names(now), names(earlier), QString::fromUtf8(said))));
        }
        QVERIFY(failed > 0);
        restore(dir, {});
        resetPage();
    }

    // A copy the build makes may not replace a file the build reads, however it is named:
    // the build stops before anything takes its name, and leaves nothing behind.
    void derivedNamesReplaceNoInput_data()
    {
        QTest::addColumn<QString>("app");   // the application field
        QTest::addColumn<QString>("row2");  // resource row 2
        QTest::addColumn<QString>("said");
        QTest::newRow("application field, another spelling")
            << "sub/../res_QMX3820.hex16" << "" << "sub/../res_QMX3820.hex16, an input of the build";
        QTest::newRow("application field, a link") << "copy16.hex16" << "" << "would replace";
        QTest::newRow("application field, a second name") << "hard16.hex16" << "" << "would replace";
        QTest::newRow("resource row 2") << "app.hex" << "res_QMX3820.hex16" << "an input of the build";
        QTest::newRow("resource row 2 through a folder link") << "app.hex" << "here/res_QMX3820.hex16"
                                                              << "an input of the build";
    }

    void derivedNamesReplaceNoInput()
    {
        QFETCH(QString, app);
        QFETCH(QString, row2);
        QFETCH(QString, said);
        QTemporaryDir tmp;
        const QString dir = tmp.path();
        prepare("OTA", dir, 3);
        QVERIFY(QDir(dir).mkdir("sub"));
        QVERIFY(QFile::link(dir, dir + "/here"));
        QVERIFY(writeHexPackFile(dir + "/res_QMX3820.hex16", {part(0x11030000, testPattern(0x40, 4))}));
        QVERIFY(QFile::link(dir + "/res_QMX3820.hex16", dir + "/copy16.hex16"));
        QVERIFY(::link(QFile::encodeName(dir + "/res_QMX3820.hex16").constData(),
                       QFile::encodeName(dir + "/hard16.hex16").constData()) == 0);
        w->ui.appHexFileLineEdit->setText(dir + "/" + app);
        w->ui.hexTypeBox_9->setCurrentText(row2.isEmpty() ? "--" : "RES");
        w->ui.hexFileLineEdit_9->setText(row2.isEmpty() ? QString() : dir + "/" + row2);
        w->ui.startAddrLineEdit_9->clear();
        const Files before = snapshot(dir);
        CapturedConsole console;
        QCOMPARE(w->doGenerateHexfMergeFile(), 1);
        const QByteArray out = console.text();
        QVERIFY2(out.contains(said.toUtf8()), out.constData());
        QCOMPARE(names(snapshot(dir)), names(before));
        QVERIFY(snapshot(dir) == before);
        QCOMPARE(w->ui.appHexFileLineEdit->text(), dir + "/" + app);
        resetPage();
    }

    // The console's merge with the boot image and the application one file, however
    // spelled, and with "-w" naming the CRC name this build gives a file of other bytes:
    // refused, the files as they were, nothing left behind.
    void consoleBuildRefuses_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("-b is -p by another spelling")
            << QStringList{"-c", "-M", "SH", "-b", "./app.hex", "-p", "app.hex", "-v", "3820"} << 1
            << "are one file";
        QTest::newRow("-b is a link to -p")
            << QStringList{"-c", "-M", "DH", "-b", "boot.hex", "-p", "app.hex", "-v", "3820"} << 1 << "are one file";
        QTest::newRow("-w is the CRC name, other bytes")
            << QStringList{"-c", "-M", "NO", "-p", "app.hex", "-v", "3802", "-w", "CRCNAME"} << 1
            << "the file -w writes";
    }

    void consoleBuildRefuses()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QTemporaryDir tmp;
        const QString dir = tmp.path();
        putFile(dir + "/app.hex", imageText(0x11002000, testPattern(0x40, 6)));
        QVERIFY(QFile::link(dir + "/app.hex", dir + "/boot.hex"));
        const int crcAt = args.indexOf("CRCNAME");
        if (crcAt >= 0) {
            // The name this build gives its image, from a build of the same input elsewhere.
            QTemporaryDir other;
            QVERIFY(QFile::copy(dir + "/app.hex", other.filePath("app.hex")));
            const ToolOutput first = runTebrix(other.path(), QStringList(args.mid(0, crcAt - 1)));
            QVERIFY2(first.finished && first.exitCode == 0, qPrintable(first.out + first.err));
            const QStringList built = QDir(other.path()).entryList({"app_QMX3802_????????.hexf"});
            QCOMPARE(built.size(), 1);
            args[crcAt] = built.first();
            // The file under that name was edited since: its bytes no longer give its CRC.
            putFile(dir + "/" + built.first(), imageText(0x11002000, testPattern(0x40, 7)));
        }
        SimChip chip;
        chip.setModel(Chip::Qmx3802);
        QVERIFY(chip.start());
        const Files before = snapshot(dir);
        const ToolOutput o = runTebrix(dir, QStringList{"-P", chip.portPath()} + args);
        QVERIFY(o.finished);
        QVERIFY2(o.exitCode == exitCode, qPrintable(QStringLiteral("exit %1\n%2").arg(o.exitCode).arg(o.out + o.err)));
        QVERIFY2(o.out.contains(said), qPrintable(o.out));
        Files after = snapshot(dir);
        after.remove("config.ini");  // the tool's own settings
        after.remove("keys.ini");
        QCOMPARE(names(after), names(before));
        QVERIFY(after == before);
    }

    // An encryption on the window's page judges its input before it names the chip: the
    // model that answers "3818" is set up by register writes, which a refused run must not
    // have sent.
    void encryptionJudgesItsInputFirst_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<bool>("sent");
        QTest::newRow("no HEX") << QByteArray("not an image\n") << false;
        QTest::newRow("no data") << hexEndRecord() << false;
        QTest::newRow("an image") << imageText(0x11002000, testPattern(0x40, 8)) << true;
    }

    void encryptionJudgesItsInputFirst()
    {
        QFETCH(QByteArray, image);
        QFETCH(bool, sent);
        FlashRig rig;
        QVERIFY(rig.startOn(w->serialPort, Chip::Qmx3812, 115200));
        writeFile("enc.hex", image);
        w->chipVersion = Chip::Qmx3812;
        w->ui.BankBox->setCurrentText("No OTA");
        w->ui.encKeyTypeCombBox->setCurrentIndex(0);
        w->ui.encKeyLineEdit->setEnabled(true);
        w->ui.encKeyLineEdit->setText("MyOwnIv-12345");
        w->ui.appHexFileLineEdit->setText(path("enc.hex"));
        CapturedConsole console;
        w->doHexAesEncTrigger();
        w->serialPort.close();
        const QStringList commands = rig.sim.commands();
        QVERIFY2(commands.isEmpty() != sent, qPrintable(commands.join(" | ") + "\n" + console.text()));
        if (sent)
            QVERIFY2(commands.first().startsWith("rdrev+"), qPrintable(commands.join(" | ")));
        resetPage();
    }
};

QTEST_MAIN(TestBuildOutputs)
#include "test_build_outputs.moc"
