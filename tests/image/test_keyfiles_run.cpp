// Key file generation as users reach it: the built program with -C (with -v, and against
// the simulated chip, whose model decides), and the window's slot for what only the
// window does (the line selection over several runs, a second run while one runs, a
// path edited after loading, keys.ini constants).
#include <QtTest>

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "app/console_result.h"
#include "app/velmora.h"
#include "app/wholefile.h"
#include "image/keyfiles.h"
#include "settings/checkversion.h"
#include "simchip.h"
#include "tests/console/toolprocess.h"
#include "tests/fulldisk.h"
#include "tests/image/owneronly.h"
#include "tests/killedwriter.h"
#include "tests/unreadable.h"
#include "tests/windowfixture.h"

namespace {

const QByteArray kPack3820 =
    "#efuse0,#sec_key,#sec_plaintext,#iv\r\n"
    "FFFFFF00-K,2808-M,2810-M,2830-M\r\n"
    "1234567812345679,00112233AABBCCDD,000102030405060708090a0b0c0d0e0f,01\r\n"
    "// second chip\r\n"
    "0000000100000000,8899AABB01020304,ffeeddccbbaa99887766554433221100,02\r\n"
    "2222222222222222,0011223344556677,00,03\r\n";

const QByteArray kPack3830 =
    "#sec_key,#chip_id\n1fff8098-M,1fff80a8-S\n00112233445566778899AABBCCDDEEFF,A1Z0123456789\n";

struct ToolRun {
    int exitCode = -1;
    QString out;
};

// The journal an interrupted pair left: the user's own, one others could have written, a link.
enum Journal { Own, Others, Link };

}  // namespace

class TestKeyFilesRun : public QObject, protected WindowFixture<> {
    Q_OBJECT

    ToolRun runTool(const QString &dir, const QStringList &args)
    {
        const ToolOutput o = runTebrix(dir, args);
        ToolRun r;
        r.exitCode = o.exitCode;
        r.out = QString(o.out).remove('\r');
        return r;
    }

    void load(const QString &pack, const QString &lines)
    {
        w->ui.cfgNumLine->setText(lines);
        w->ui.batchCfgLine->setText(path(pack));
        w->GetFlashCfgPack();
    }

private slots:
    void initTestCase()
    {
        writeFile("lot7.key.csv", kPack3820);
        writeFile("lot8.key.csv", kPack3820);
        writeFile("c30.key.csv", kPack3830);
        openWindow();
    }
    void cleanupTestCase() { closeWindow(); }

    // -C with -v: the files beside the pack, owner-only; the second data line (after a
    // comment line) is line 2.
    void consoleWithModelOption()
    {
        QTemporaryDir dir;
        QVERIFY(QFile::copy(path("lot7.key.csv"), dir.filePath("lot7.key.csv")));
        const ToolRun r = runTool(dir.path(), {"-C", "4", "-f", dir.filePath("lot7.key.csv"), "-l", "2", "-v", "3820"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
        QVERIFY2(r.out.contains("[SEC File Generation] Success: " + dir.filePath("lot7.sec.csv") + " !!!"),
                 qPrintable(r.out));
        QFile efuse(dir.filePath("efuse_wr.csv"));
        QVERIFY(efuse.open(QIODevice::ReadOnly));
        QCOMPARE(efuse.readAll(), QByteArray("#efuse0\nFFFFFF00-K\n0000000100000000\t\n"));
        QVERIFY(ownerOnly(dir.filePath("lot7.sec.csv")));
        QVERIFY(ownerOnly(dir.filePath("efuse_wr.csv")));
        // The keys never reach the output.
        QVERIFY(!r.out.contains("8899AABB", Qt::CaseInsensitive));
    }

    // On a full disk the run fails with the reason, and the keys of the previous run stay
    // whole: small files like these once became empty while the run said "Success".
    void consoleOnFullDisk()
    {
        FullDisk disk;
        if (!disk.available())
            QSKIP(qPrintable(disk.skipReason()));
        QVERIFY(QFile::copy(path("lot8.key.csv"), disk.file("lot8.key.csv")));
        const QStringList args{"-C", "0", "-f", disk.file("lot8.key.csv"), "-v", "3820", "-l"};
        ToolRun r = runTool(disk.path(), QStringList(args) << "1");
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
        auto bytes = [](const QString &file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray sec = bytes(disk.file("lot8.sec.csv")), efuse = bytes(disk.file("efuse_wr.csv"));
        QVERIFY(!sec.isEmpty() && !efuse.isEmpty());

        QVERIFY(disk.fill());
        r = runTool(disk.path(), QStringList(args) << "2");
        disk.release();
        QVERIFY2(r.exitCode == 2, qPrintable(r.out));
        QVERIFY2(r.out.contains(" Error:[SEC File Generation] Cannot write " + disk.file("lot8.sec.csv") + ": "),
                 qPrintable(r.out));
        QVERIFY2(r.out.contains(ConsoleResult::line("", false, ConsoleResult::KeyFilesFailed, "Generate key files failed")),
                 qPrintable(r.out));
        QVERIFY2(!r.out.contains("Success"), qPrintable(r.out));
        QCOMPARE(bytes(disk.file("lot8.sec.csv")), sec);
        QCOMPARE(bytes(disk.file("efuse_wr.csv")), efuse);
    }

    // Links planted at both key files' names: GenKey replaces the names, the files they
    // point to stay as they were (and keep their rights).
    void consoleWithLinksAtTheKeyFiles()
    {
        QTemporaryDir dir, elsewhere;
        QVERIFY(QFile::copy(path("lot7.key.csv"), dir.filePath("lot7.key.csv")));
        for (const QString &name : {QStringLiteral("lot7.sec.csv"), QStringLiteral("efuse_wr.csv")}) {
            QFile victim(elsewhere.filePath(name));
            QVERIFY(victim.open(QIODevice::WriteOnly));
            victim.write("not yours\n");
            victim.close();
            QVERIFY(QFile::link(victim.fileName(), dir.filePath(name)));
        }
        const ToolRun r = runTool(dir.path(), {"-C", "4", "-f", dir.filePath("lot7.key.csv"), "-l", "2", "-v", "3820"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
        for (const QString &name : {QStringLiteral("lot7.sec.csv"), QStringLiteral("efuse_wr.csv")}) {
            QFile victim(elsewhere.filePath(name));
            QVERIFY(victim.open(QIODevice::ReadOnly));
            QCOMPARE(victim.readAll(), QByteArray("not yours\n"));
            QVERIFY(victim.permissions() & QFileDevice::ReadOther);
            QVERIFY(!QFileInfo(dir.filePath(name)).isSymLink());
            QVERIFY(ownerOnly(dir.filePath(name)));
        }
        QFile efuse(dir.filePath("efuse_wr.csv"));
        QVERIFY(efuse.open(QIODevice::ReadOnly));
        QCOMPARE(efuse.readAll(), QByteArray("#efuse0\nFFFFFF00-K\n0000000100000000\t\n"));
    }

    // A run killed between the two renames left a journal: the next run completes that
    // pair first and says so; then it writes its own.
    void consoleCompletesAnInterruptedPair()
    {
        QTemporaryDir dir;
        QVERIFY(QFile::copy(path("lot7.key.csv"), dir.filePath("lot7.key.csv")));
        const ToolRun first = runTool(dir.path(), {"-C", "4", "-f", dir.filePath("lot7.key.csv"), "-l", "1", "-v", "3820"});
        QVERIFY2(first.exitCode == 0, qPrintable(first.out));
        // The state such a kill leaves: the new sec file in place, the efuse file the old
        // one, and the journal holding the new pair.
        QFile journal(dir.filePath("efuse_wr.csv.tebrix-journal"));
        QVERIFY(journal.open(QIODevice::WriteOnly));
        journal.write("tebrix key file pair 1\nlot7.sec.csv\n8\nnew sec\n10\nnew efuse\n");
        journal.close();
        // One that others could have written is not taken: the run stops and says why.
        const ToolRun refused = runTool(dir.path(), {"-C", "4", "-f", dir.filePath("lot7.key.csv"), "-l", "2", "-v", "3820"});
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.out.contains(" Error:[SEC File Generation] " + dir.filePath("efuse_wr.csv.tebrix-journal")
                                      + " is not the user's own owner-only journal: remove it to go on"),
                 qPrintable(refused.out));
        QVERIFY(journal.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const ToolRun next = runTool(dir.path(), {"-C", "4", "-f", dir.filePath("lot7.key.csv"), "-l", "2", "-v", "3820"});
        QVERIFY2(next.exitCode == 0, qPrintable(next.out));
        const int completed = next.out.indexOf("[SEC File Generation] completed the key file pair "
                                               + dir.filePath("lot7.sec.csv") + " and " + dir.filePath("efuse_wr.csv")
                                               + " that an interrupted run left half replaced");
        QVERIFY2(completed >= 0, qPrintable(next.out));
        QVERIFY(completed < next.out.indexOf("[SEC File Generation] Success"));
        QFile efuse(dir.filePath("efuse_wr.csv"));
        QVERIFY(efuse.open(QIODevice::ReadOnly));
        QCOMPARE(efuse.readAll(), QByteArray("#efuse0\nFFFFFF00-K\n0000000100000000\t\n"));
        QVERIFY(!journal.exists());
        for (const QString &name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(!name.contains("tebrix"), qPrintable(name));
        QVERIFY(ownerOnly(dir.filePath("efuse_wr.csv")));
    }

    // Runs that read either key file (a build or a write with -f) meet the pair a killed
    // key generation left half replaced (the sec file of line 2, the efuse file of line 1,
    // the journal): they complete it first, as the key generation does, or refuse naming
    // the journal (one others could have written, or a symbolic link put at its name, which
    // is neither followed nor taken away as if there were no journal); never read one file
    // of each line.
    void readersCompleteAnInterruptedPair_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<int>("journalKind");
        QTest::newRow("sec file") << "lot7.sec.csv" << int(Own);
        QTest::newRow("efuse file") << "efuse_wr.csv" << int(Own);
        QTest::newRow("journal not the user's own") << "lot7.sec.csv" << int(Others);
        QTest::newRow("journal a link, sec file") << "lot7.sec.csv" << int(Link);
        QTest::newRow("journal a link, efuse file") << "efuse_wr.csv" << int(Link);
    }
    void readersCompleteAnInterruptedPair()
    {
        QFETCH(QString, read);
        QFETCH(int, journalKind);
        const bool ownJournal = journalKind == Own;
        QTemporaryDir dir, elsewhere;
        QVERIFY(QFile::copy(path("lot7.key.csv"), dir.filePath("lot7.key.csv")));
        const auto fileText = [&dir](const QString &name) {
            QFile f(dir.filePath(name));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const auto genKey = [&](const char *line) {
            const ToolRun r = runTool(dir.path(), {"-C", "4", "-f", dir.filePath("lot7.key.csv"), "-l", line, "-v", "3820"});
            QVERIFY2(r.exitCode == 0, qPrintable(r.out));
        };
        genKey("2");
        const QByteArray newSec = fileText("lot7.sec.csv"), newEfuse = fileText("efuse_wr.csv");
        genKey("1");
        const QByteArray oldEfuse = fileText("efuse_wr.csv");
        QVERIFY(newEfuse != oldEfuse);
        // Killed between the renames: the new sec file in place, the old efuse file.
        {
            QFile sec(dir.filePath("lot7.sec.csv"));
            QVERIFY(sec.open(QIODevice::WriteOnly));
            sec.write(newSec);
            // A link's target is a whole journal of the user's own: only the link is wrong.
            QFile journal(journalKind == Link ? elsewhere.filePath("journal") : dir.filePath("efuse_wr.csv.tebrix-journal"));
            QVERIFY(journal.open(QIODevice::WriteOnly));
            journal.write("tebrix key file pair 1\nlot7.sec.csv\n" + QByteArray::number(newSec.size()) + "\n" + newSec
                          + QByteArray::number(newEfuse.size()) + "\n" + newEfuse);
            journal.close();
            QVERIFY(journal.setPermissions(journalKind != Others ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                 : QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                       | QFileDevice::ReadGroup));
            if (journalKind == Link)
                QVERIFY(QFile::link(journal.fileName(), dir.filePath("efuse_wr.csv.tebrix-journal")));
        }
        const ToolRun r = runTool(dir.path(), {"-f", dir.filePath(read), "-l", "1"});
        const QString journalPath = dir.filePath("efuse_wr.csv.tebrix-journal");
        if (ownJournal) {
            QVERIFY2(r.exitCode == 0, qPrintable(r.out));
            QVERIFY2(r.out.contains("[SEC File Generation] completed the key file pair " + dir.filePath("lot7.sec.csv")
                                    + " and " + dir.filePath("efuse_wr.csv")),
                     qPrintable(r.out));
            QCOMPARE(fileText("efuse_wr.csv"), newEfuse);
            QCOMPARE(fileText("lot7.sec.csv"), newSec);
            QVERIFY(!QFile::exists(journalPath));
        } else {
            QVERIFY2(r.exitCode == 1, qPrintable(r.out));
            QVERIFY2(r.out.contains(" Error:" + dir.filePath(read) + " is not read: ") && r.out.contains(journalPath),
                     qPrintable(r.out));
            QCOMPARE(fileText("efuse_wr.csv"), oldEfuse);
            QCOMPARE(fileText("lot7.sec.csv"), newSec);
            QVERIFY(QFileInfo(journalPath).isSymLink() == (journalKind == Link));
            QVERIFY(QFileInfo::exists(journalPath));
        }
        if (journalKind == Link) {
            QVERIFY2(r.out.contains(journalPath + " is a symbolic link, no journal of a key file pair: remove it to go on"),
                     qPrintable(r.out));
            // The key generation refuses it alike, before it writes a pair of its own.
            const ToolRun gen = runTool(dir.path(), {"-C", "4", "-f", dir.filePath("lot7.key.csv"), "-l", "2", "-v", "3820"});
            QCOMPARE(gen.exitCode, 2);
            QVERIFY2(gen.out.contains(" Error:[SEC File Generation] " + journalPath + " is a symbolic link"), qPrintable(gen.out));
            QCOMPARE(fileText("efuse_wr.csv"), oldEfuse);
            QVERIFY(QFileInfo(journalPath).isSymLink());
        }
    }

    // A key generation killed before its journal was in place left new key files under
    // their temporary names (owner-only, a line's keys). The next run that reads a key file
    // with -f, also one that reads the efuse file and so knows no sec file's name, removes
    // them all and says so; the earlier pair stays as it was.
    void interruptedGenerationLeavesNoKeys_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("pack");
        QTest::addColumn<int>("killAt");  // the writer's step: 4 per staged file, then the journal's 5
        QTest::newRow("efuse file, the sec file staged") << "efuse_wr.csv" << "lot7" << 5;
        QTest::newRow("efuse file, both staged") << "efuse_wr.csv" << "lot7" << 9;
        QTest::newRow("efuse file, the journal not yet named") << "efuse_wr.csv" << "lot7" << 13;
        QTest::newRow("sec file, another pack's interrupted") << "lot7.sec.csv" << "lot8" << 9;
    }
    void interruptedGenerationLeavesNoKeys()
    {
        QFETCH(QString, read);
        QFETCH(QString, pack);
        QFETCH(int, killAt);
        QTemporaryDir dir;
        QVERIFY(QFile::copy(path("lot7.key.csv"), dir.filePath("lot7.key.csv")));
        const ToolRun gen = runTool(dir.path(), {"-C", "4", "-f", dir.filePath("lot7.key.csv"), "-l", "1", "-v", "3820"});
        QVERIFY2(gen.exitCode == 0, qPrintable(gen.out));
        const auto fileText = [&dir](const QString &name) {
            QFile f(dir.filePath(name));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray sec = fileText("lot7.sec.csv"), efuse = fileText("efuse_wr.csv");
        QVERIFY(!sec.isEmpty() && !efuse.isEmpty());

        // The key generation's writer, killed at the step.
        QVERIFY(killedAtStep(killAt, [&] {
            QString error;
            KeyFiles::writeFiles(dir.filePath(pack + ".sec.csv"), "#sec_key\n2808-M\n8899aabb01020304\n",
                                 dir.filePath("efuse_wr.csv"), "#efuse0\nFFFFFF00-K\n0000000100000000\t\n", &error);
        }));
        const QStringList left = QDir(dir.path()).entryList({"*.tebrix-tmp"}, QDir::Files | QDir::Hidden);
        QVERIFY2(left.contains(pack + ".sec.csv.tebrix-tmp"), qPrintable(left.join(' ')));

        const ToolRun r = runTool(dir.path(), {"-f", dir.filePath(read), "-l", "1"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
        QVERIFY2(r.out.contains("[SEC File Generation] removed the unfinished new key files of an interrupted run ("),
                 qPrintable(r.out));
        QVERIFY2(r.out.contains(dir.filePath(pack + ".sec.csv.tebrix-tmp")), qPrintable(r.out));
        for (const QString &name : QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            QVERIFY2(!name.contains("tebrix"), qPrintable(name));
        QCOMPARE(fileText("lot7.sec.csv"), sec);
        QCOMPARE(fileText("efuse_wr.csv"), efuse);
    }

    // No chip and no usable model, or no such line: a Fail result line and exit code 2,
    // and nothing written.
    void consoleFailures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        QTest::newRow("no model known") << QStringList{"-C", "4", "-l", "1"}
                                        << " Error:[SEC File Generation] chip model QMX3802 has no key files!";
        QTest::newRow("model without key files") << QStringList{"-C", "4", "-l", "1", "-v", "3812"}
                                                 << "chip model QMX3812 has no key files!";
        QTest::newRow("efuse key of even parity") << QStringList{"-C", "4", "-l", "3", "-v", "3822"}
                                                  << "efuse0 key is not even value!!!";
    }
    void consoleFailures()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        QTemporaryDir dir;
        QVERIFY(QFile::copy(path("lot7.key.csv"), dir.filePath("lot7.key.csv")));
        const ToolRun r = runTool(dir.path(), args << "-f" << dir.filePath("lot7.key.csv"));
        QVERIFY2(r.exitCode == 2, qPrintable(r.out));
        QVERIFY2(r.out.contains(says), qPrintable(r.out));
        QVERIFY2(r.out.contains(ConsoleResult::line("", false, ConsoleResult::KeyFilesFailed, "Generate key files failed")),
                 qPrintable(r.out));
        QVERIFY(!QFile::exists(dir.filePath("lot7.sec.csv")));
        QVERIFY(!QFile::exists(dir.filePath("efuse_wr.csv")));
    }

    // Against the simulated chip the chip's model decides: a QMX3830 gets its sec file
    // with the opkey pair, whatever -v says.
    void consoleAgainstChip()
    {
        SimChip chip;
        QVERIFY(chip.start());
        chip.setModel(5);
        QTemporaryDir dir;
        QVERIFY(QFile::copy(path("c30.key.csv"), dir.filePath("c30.key.csv")));
        QFile keys(dir.filePath("keys.ini"));
        QVERIFY(keys.open(QIODevice::WriteOnly));
        keys.write("[key_files]\nqmx3830_plaintext=a5a5a5a5ffffffff3333333344444444\n"
                   "opkey_c1=0x00010000\nopkey_c2=0x5A5A0000\n");
        keys.close();
        const ToolRun r = runTool(dir.path(), {"-P", chip.portPath(), "-s", "4000", "-C", "4", "-f",
                                               dir.filePath("c30.key.csv"), "-l", "1", "-v", "3820"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
        QFile sec(dir.filePath("c30.sec.csv"));
        QVERIFY(sec.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = sec.readAll().split('\n');
        QCOMPARE(lines.value(0), QByteArray("#sec_key,#g_sec_key,#iv,#opkey_aa,#opkey_bb,"));
        QCOMPARE(lines.value(2).split(',').value(2), QByteArray("41315A30313233343536373839"));
        QVERIFY(!QFile::exists(dir.filePath("efuse_wr.csv")));
    }

    // The selection walks 1 then 3; at its end the next run stops with a message.
    void selectionOverRuns()
    {
        w->chipVersion = 2;
        load("lot7.key.csv", "1,3");
        w->ui.flaReChkBox->setChecked(false);
        QCOMPARE(w->getHarrowenKey(), 0);
        QVERIFY(readFile("lot7.sec.csv").contains("00112233aabbccdd"));
        QCOMPARE(w->getHarrowenKey(), 1);  // line 3 has an even efuse pair
        QVERIFY(logged("efuse0 key is not even value!!!"));
        QVERIFY(readFile("lot7.sec.csv").contains("00112233aabbccdd"));
        QCOMPARE(w->getHarrowenKey(), 1);
        QVERIFY(logged("no key pack line left"));
    }

    // A selection that names no line of the pack serves no line (not line 1 again).
    void selectionNamesNoLine()
    {
        w->chipVersion = 2;
        QFile::remove(path("lot7.sec.csv"));
        load("lot7.key.csv", "7");
        QCOMPARE(w->getHarrowenKey(), 1);
        QVERIFY(logged("the line selection names no line of the key pack!"));
        QVERIFY(!QFile::exists(path("lot7.sec.csv")));
    }

    // A second run started while one waits is refused; a path that names another pack
    // than the loaded one is refused.
    void guards()
    {
        w->chipVersion = 3;
        load("lot7.key.csv", "");
        int second = -1;
        QTimer::singleShot(0, w, [&] { second = w->getHarrowenKey(); });
        QCOMPARE(w->getHarrowenKey(), 0);
        QCOMPARE(second, 1);
        QVERIFY(logged("a key file generation is already running!"));

        w->ui.batchCfgLine->setText(path("lot8.key.csv"));
        QFile::remove(path("lot8.sec.csv"));
        QCOMPARE(w->getHarrowenKey(), 1);
        QVERIFY(logged("the key pack in the path field is not the loaded one"));
        QVERIFY(!QFile::exists(path("lot8.sec.csv")));

        w->ui.batchCfgLine->setText(path("lot7.KEY.csv"));
        QCOMPARE(w->getHarrowenKey(), 1);
        QVERIFY(logged("[SEC File Generation] Fail: key file is not valid!!!"));
    }

    // GenKey without a chip asks for the model; the files follow the one named there.
    void genKeyAsksForTheModel()
    {
        w->chipVersion = 0;
        load("lot7.key.csv", "");
        QFile::remove(path("lot7.sec.csv"));
        w->GenerateKey();
        QPointer<CheckVersion> dlg = w->checkVersionDlg;
        QVERIFY(dlg);
        QVERIFY(!QFile::exists(path("lot7.sec.csv")));
        const QList<QCheckBox *> boxes = dlg->findChildren<QCheckBox *>();
        QVERIFY(boxes.size() > 3);
        QTest::mouseClick(boxes.at(3), Qt::LeftButton);  // QMX3822
        QPushButton *ok = nullptr;
        for (QPushButton *b : dlg->findChildren<QPushButton *>())
            ok = b->isEnabled() ? b : ok;
        QVERIFY(ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(w->chipVersion, 3);
        QVERIFY(readFile("lot7.sec.csv").startsWith("#sec_key,#sec_plaintext,"));
        QVERIFY(logged("===QMX3822==="));
    }

    // The QMX3856 key half comes from keys.ini; without it the run names the key.
    void constantsFromKeySettings()
    {
        writeFile("k56.key.csv", "#sec_key,#iv\n2808-S,2820-M\n00112233AABBCCDD,01\n");
        QFile::remove(path("keys.ini"));
        w->chipVersion = 4;
        load("k56.key.csv", "");
        QCOMPARE(w->getHarrowenKey(), 1);
        QVERIFY(logged("key_files/qmx3856_key_half"));
        QVERIFY(!QFile::exists(path("k56.sec.csv")));
        QSettings s(path("keys.ini"), QSettings::IniFormat);
        s.setValue("key_files/qmx3856_key_half", "0123456789abcdef");
        s.setValue("key_files/qmx3856_plaintext", "5a5a5a5a000000001111111122222222");
        s.sync();
        load("k56.key.csv", "");
        QCOMPARE(w->getHarrowenKey(), 0);
        QVERIFY(readFile("k56.sec.csv").startsWith("#sec_key,#sec_mic,#iv,#g_sec_key\n2808-M,2810-M,2820-M,FFF0-M\n"));
    }

    // The pack is read again for its efuse1 column; one that holds a NUL by then is
    // refused naming the line, not judged by the text before the NUL.
    void packWithNulSinceLoading()
    {
        w->chipVersion = 2;
        writeFile("nul.key.csv", kPack3820);
        load("nul.key.csv", "");
        QByteArray broken = kPack3820;
        broken.insert(broken.indexOf("1234"), '\0');
        writeFile("nul.key.csv", broken);
        QCOMPARE(w->getHarrowenKey(), 1);
        QVERIFY2(logged(" Error:[SEC File Generation] Cannot read " + path("nul.key.csv")
                        + ": line 3 holds a NUL byte (no text file)"),
                 qPrintable(logText().right(500)));
        QVERIFY(!QFile::exists(path("nul.sec.csv")));
    }

    // A pack that declares efuse1 and cannot be read again by the time the keys are made
    // (the user may no longer read it, or it is gone) is refused naming it and the reason:
    // taken as declaring no efuse1, it once gave a pair without the second key, and success.
    void packUnreadableSinceLoading_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("mode 000") << "mode 000" << Unreadable::reason();
        QTest::newRow("gone") << "gone" << "No such file or directory";
    }
    void packUnreadableSinceLoading()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        w->chipVersion = 2;
        const QString pack = path("two.key.csv");
        writeFile("two.key.csv", "#efuse0,#efuse1,#sec_key,#sec_plaintext,#iv,#ota_sec_key,#ota_plaintext\n"
                                 "FFFFFF00-K,FFFFFF01-K,2808-M,2810-M,2830-M,2908-M,2910-M\n"
                                 "1234567812345679,1234567812345679,00112233AABBCCDD,000102030405060708090a0b0c0d0e0f,"
                                 "01,8899AABB01020304,ffeeddccbbaa99887766554433221100\n");
        load("two.key.csv", "");
        QString skip;
        if (kind == "gone")
            QVERIFY(QFile::remove(pack));
        else if (!Unreadable::make(kind, pack, &skip))
            QSKIP(qPrintable(skip));
        {
            const Unreadable::NoReadOverride asAnyUser;
            QVERIFY(asAnyUser.ok());
            QCOMPARE(w->getHarrowenKey(), 1);
        }
        QVERIFY2(logged(" Error:[SEC File Generation] Cannot read " + pack + ": " + reason),
                 qPrintable(logText().right(500)));
        QVERIFY(!QFile::exists(path("two.sec.csv")));
        QVERIFY(!QFile::exists(path("efuse_wr.csv")) || !readFile("efuse_wr.csv").contains("efuse1"));
        QFile::remove(pack);
    }
};

QTEST_MAIN(TestKeyFilesRun)
#include "test_keyfiles_run.moc"
