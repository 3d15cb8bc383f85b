// Project files and the settings file's keys, widget-free: round trips of every project
// kind in a temporary working folder, files as the Windows tool writes them (CR LF),
// the names a project may not have, and a write that fails leaving the old file.
#include <QtTest>

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <unistd.h>

#include "settings/configfile.h"
#include "settings/projectfile.h"
#include "filesizelimit.h"

using namespace projectfile;

namespace {

// Checks that projects and settings survive a write and a read, and that bad names, bad values and
// failed writes are refused. The round trips fill a data struct, write it, read it back through
// the same module, and then look at the file through plain QSettings, since a key misspelt the
// same way in writer and reader would pass the first comparison. Files go into a temporary working
// folder shared by the slots, each using its own project names, while the lookup and settings
// tests make folders of their own. This helper returns empty bytes for a file it cannot open, so
// comparisons against it need content known to be non-empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestProjectFile : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Kept so that the process can leave the temporary folder before m_dir removes it.
    QString m_oldCwd;

private slots:
    void initTestCase()
    {
        m_oldCwd = QDir::currentPath();
        // The path helpers are given only a project name, so the current folder decides where the
        // files land. This has to come before the first write.
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(m_oldCwd); }

    void imageProjectRoundTrip()
    {
        // Only some rows are filled, with gaps between them, to show that a row keeps its index
        // through the file and that untouched rows come back blank.
        ProjectData d;
        d.timeout = QStringLiteral("3500");
        d.eraseSize = 5;
        d.eraseAddress = QStringLiteral("12000");
        d.hexFile = QStringLiteral("/data/app one.hex");
        d.images.insert(0, {1, QStringLiteral("/data/a.bin"), QStringLiteral("400"), QStringLiteral("11000"),
                            QStringLiteral("1FFF4000")});
        // The comma and the semicolon have a meaning in an INI file. Unquoted, the comma would
        // split the path into a list and the semicolon would start a comment.
        d.images.insert(3, {0, QStringLiteral("/data/b,c;d.bin"), QString(), QStringLiteral("20000"), QString()});
        d.csvFile = QStringLiteral("/data/key.csv");
        // The comma makes this another value that QSettings would return as a list, not as text,
        // if it were written without quotes.
        d.cfgNum = QStringLiteral("1-5, 8");
        d.isRepeat = true;
        d.regs.insert(0, {QStringLiteral("3"), QString(), QString(), QString(), QStringLiteral("A1B2C3D4E5F6")});
        d.regs.insert(2, {QStringLiteral("2"), QString(), QString(), QStringLiteral("4000F000"), QStringLiteral("1")});
        // No address at all, which is different from an empty one: the reader must give back an
        // unset optional for this row.
        d.merge.insert(0, {0, QStringLiteral("/data/boot.hexf"), std::nullopt});
        d.merge.insert(2, {2, QStringLiteral("/data/x.bin"), QStringLiteral("30000")});
        d.bankAndFct = 4;
        d.encKeyType = 0;
        // Quote, equals sign, semicolon, comma, backslash and a trailing blank are the characters
        // an INI writer most easily loses or changes.
        d.encKeyIv = QStringLiteral("AB\"C=D;E,F\\G ");  // any 13 characters
        QString error;
        QVERIFY2(writeProject(imagePath(QStringLiteral("p1")), d, &error), qPrintable(error));

        bool exists = false;
        const ProjectData r = readProject(imagePath(QStringLiteral("p1")), false, &exists);
        QVERIFY(exists);
        QCOMPARE(r.timeout, d.timeout);
        QCOMPARE(r.eraseSize, d.eraseSize);
        QCOMPARE(r.eraseAddress, d.eraseAddress);
        QCOMPARE(r.hexFile, d.hexFile);
        QCOMPARE(r.images.size(), kTableRows);  // every row is written
        QCOMPARE(r.images.value(0).type, 1);
        QCOMPARE(r.images.value(0).runAddr, QStringLiteral("1FFF4000"));
        QCOMPARE(r.images.value(3).path, QStringLiteral("/data/b,c;d.bin"));
        QVERIFY(r.images.value(7).path.isEmpty());
        QCOMPARE(r.csvFile, d.csvFile);
        QCOMPARE(r.cfgNum, d.cfgNum);
        QCOMPARE(r.isRepeat, std::optional<bool>(true));
        QCOMPARE(r.regs.value(0).type(), 3);
        QCOMPARE(r.regs.value(0).value, QStringLiteral("A1B2C3D4E5F6"));
        QCOMPARE(r.regs.value(2).addr, QStringLiteral("4000F000"));
        // Row 5 was never set, yet its type reads back as "0" because unused rows are written with
        // defaults.
        QCOMPARE(r.regs.value(5).typeText, QStringLiteral("0"));
        QCOMPARE(r.merge.size(), kMergeRows);
        QCOMPARE(r.merge.value(2).hexType, std::optional<int>(2));
        QCOMPARE(r.merge.value(2).startAddr, std::optional<QString>(QStringLiteral("30000")));
        QVERIFY(!r.merge.value(0).startAddr);  // the boot row has no address
        QCOMPARE(r.bankAndFct, std::optional<int>(4));
        QCOMPARE(r.encKeyIv, d.encKeyIv);

        QSettings raw(imagePath(QStringLiteral("p1")), QSettings::IniFormat);
        // Pins the layout on disk. Array keys count from 1, so row 0 of the struct is imagelist/1,
        // and flags are stored as 1 instead of the word "true".
        QCOMPARE(raw.value(QStringLiteral("imagelist/size")).toInt(), 16);
        QCOMPARE(raw.value(QStringLiteral("imagelist/1/path")).toString(), QStringLiteral("/data/a.bin"));
        QCOMPARE(raw.value(QStringLiteral("is_repeat")).toString(), QStringLiteral("1"));
    }

    void sequenceProjectRoundTrip()
    {
        ProjectData d;
        // Selects which set of keys is written. The reader is told the kind separately, through
        // its second argument, and the two have to agree.
        d.sequence = true;
        d.timeout = QStringLiteral("4000");
        d.seq.insert(0, {QStringLiteral("p1"), QStringLiteral("3"), QStringLiteral("100")});
        d.seq.insert(1, {QString(), QStringLiteral("9"), QString()});  // no project: not written
        d.seq.insert(2, {QStringLiteral("p2"), QStringLiteral("1"), QStringLiteral("0")});
        QString error;
        QVERIFY(writeProject(imagePath(QStringLiteral("quorvex_seq1")), d, &error));
        QSettings raw(imagePath(QStringLiteral("quorvex_seq1")), QSettings::IniFormat);
        // The size still counts the skipped row, so the third row stays at seqlist/3 and is not
        // moved up into the gap. On reading, row 1 comes back blank and its loop count of 9 is
        // gone.
        QCOMPARE(raw.value(QStringLiteral("seqlist/size")).toInt(), 3);
        QVERIFY(!raw.contains(QStringLiteral("seqlist/2/file")));
        // A sequence project carries none of the image page's keys.
        QVERIFY(!raw.contains(QStringLiteral("hexfile")));

        const ProjectData r = readProject(imagePath(QStringLiteral("quorvex_seq1")), true);
        QCOMPARE(r.seq.size(), 3);
        QCOMPARE(r.seq.value(0).file, QStringLiteral("p1"));
        QCOMPARE(r.seq.value(0).delay, QStringLiteral("100"));
        QVERIFY(r.seq.value(1).file.isEmpty() && r.seq.value(1).loop.isEmpty());
        QCOMPARE(r.seq.value(2).file, QStringLiteral("p2"));
        // A sequence project holds no OTA mode or IV choice: loading it must not set them.
        QVERIFY(!r.bankAndFct && !r.encKeyType && !r.encKeyIv);
    }

    void multiProjectRoundTrip()
    {
        MultiData d;
        d.timeout = QStringLiteral("abc");  // not a number: stored as 0
        d.hexFile = QStringLiteral("/data/m.hex");
        d.baudRate = 3;
        d.stopBits = 1;
        d.parity = 2;
        // Row 0 has no port here, like row 2, but the two are treated differently on loading.
        d.rows.insert(0, {QString(), QStringLiteral("4000"), QStringLiteral("1"), QString(), QString()});
        d.rows.insert(1, {QStringLiteral("/dev/pts/7"), QStringLiteral("4004"), QStringLiteral("2"), QString(), QString()});
        d.rows.insert(2, {QString(), QStringLiteral("5000"), QStringLiteral("3"), QString(), QString()});
        QString error;
        QVERIFY(writeMulti(multiPath(QStringLiteral("line1")), d, &error));
        QSettings raw(multiPath(QStringLiteral("line1")), QSettings::IniFormat);
        // The size is the full table, not the three rows filled above.
        QCOMPARE(raw.value(QStringLiteral("configlist/size")).toInt(), kMultiRows);
        // Row 0's port is left out of the file altogether, not stored as an empty string.
        QVERIFY(!raw.contains(QStringLiteral("configlist/1/port")));
        QCOMPARE(raw.value(QStringLiteral("timeout")).toString(), QStringLiteral("0"));

        const MultiData r = readMulti(multiPath(QStringLiteral("line1")));
        QCOMPARE(r.baudRate, std::optional<int>(3));
        QCOMPARE(r.parity, std::optional<int>(2));
        QCOMPARE(r.rows.value(1).port, QStringLiteral("/dev/pts/7"));
        // Row 0 is restored without a port, unlike the later rows, where the port decides whether
        // the row is loaded.
        QCOMPARE(r.rows.value(0).addr0, QStringLiteral("4000"));
        QVERIFY(!r.rows.contains(2));  // a row without a port is not restored
    }

    void windowsFilesLoad()
    {
        const QString fx = QStringLiteral(SETTINGS_FIXTURES "/windows_image.ini");
        // Guards the fixture itself: if a checkout turned its line ends into plain LF, the rest of
        // this test would pass without testing CR LF.
        QVERIFY(readAll(fx).contains("\r\n"));
        const ProjectData d = readProject(fx, false);
        QCOMPARE(d.timeout, std::optional<QString>(QStringLiteral("3000")));
        QCOMPARE(d.eraseSize, std::optional<int>(4));
        QCOMPARE(d.hexFile, std::optional<QString>(QStringLiteral("C:/work/app.hex")));
        QCOMPARE(d.images.value(0).path, QStringLiteral("C:/work/image one.bin"));
        QCOMPARE(d.images.value(0).type, 1);
        QCOMPARE(d.regs.value(0).type(), 3);
        QCOMPARE(d.regs.value(1).addr, QStringLiteral("4000F000"));
        QCOMPARE(d.merge.value(1).startAddr, std::optional<QString>(QStringLiteral("11000")));
        QCOMPARE(d.isRepeat, std::optional<bool>(true));
        QCOMPARE(d.encKeyIv, std::optional<QString>(QStringLiteral("A1B2C3D4E5F6G")));
        // Text with a comma must come back as one string from these files too.
        QCOMPARE(d.cfgNum, std::optional<QString>(QStringLiteral("1-5, 8")));

        const ProjectData s = readProject(QStringLiteral(SETTINGS_FIXTURES "/quorvex_seq_windows.ini"), true);
        QCOMPARE(s.seq.size(), 3);
        QCOMPARE(s.seq.value(2).file, QStringLiteral("projB"));

        const MultiData m = readMulti(QStringLiteral(SETTINGS_FIXTURES "/windows.multi.ini"));
        QCOMPARE(m.rows.value(1).port, QStringLiteral("COM3"));
        QCOMPARE(m.rows.value(1).val0, QStringLiteral("22"));
        QCOMPARE(m.parity, std::optional<int>(1));
        // The rule that a later row needs a port holds for files from the Windows tool as well.
        QVERIFY(!m.rows.contains(2));
    }

    // refuseName returns the reason as text, and an empty result means that the name is accepted.
    // The accepted rows matter as much as the refused ones, since they keep the rules from growing
    // too broad.
    void refusedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        QTest::newRow("plain") << "app" << false;
        QTest::newRow("sequence") << "quorvex_seq_a" << false;
        QTest::newRow("dots inside") << "v1.2" << false;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("slash") << "a/b" << true;
        QTest::newRow("backslash") << "a\\b" << true;
        QTest::newRow("parent") << "..x" << true;
        QTest::newRow("ini") << "a.ini" << true;
        // The ending is refused in any case and anywhere in the name, not just at its end.
        QTest::newRow("INI") << "a.INI.b" << true;
        // A project called line.multi would be saved as line.multi.ini and then be taken for the
        // multi-port project "line".
        QTest::newRow("multi") << "line.multi" << true;
        QTest::newRow("Multi") << "line.Multi" << true;
        // What Windows cannot hold in a file name.
        for (const char *c : {":", "?", "*", "|", "<", ">", "\""})
            QTest::newRow(c) << QStringLiteral("a%1b").arg(QLatin1String(c)) << true;
        QTest::newRow("control") << "a\tb" << true;
        // Windows drops trailing dots and blanks from file names, so such a project would be
        // stored under a different name.
        QTest::newRow("trailing dot") << "proj." << true;
        QTest::newRow("trailing blank") << "proj " << true;
        QTest::newRow("device") << "CON" << true;
        // Windows reserves device names even when a suffix follows, so the part before the first
        // dot is what counts.
        QTest::newRow("device, any case and suffix") << "com1.line" << true;
        QTest::newRow("blank inside") << "line one" << false;
        // The reserved serial names have a single digit, so COM10 is an ordinary file name. The
        // same goes for a longer word that merely begins with a device name.
        QTest::newRow("like a device") << "COM10" << false;
        QTest::newRow("starts like a device") << "console" << false;
    }
    void refusedNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, refused);
        QCOMPARE(!refuseName(name).isEmpty(), refused);
    }

    void listsAndCaseFreeLookup()
    {
        QTemporaryDir dir;
        // p.ini and P.ini have to exist side by side, which takes a file system that tells case
        // apart.
        for (const char *f : {"b.ini", "a.ini", "c.multi.ini", "x.y.multi.ini", "note.txt", "D.INI", "E.MULTI.INI",
                              "p.ini", "P.ini"}) {
            QFile file(dir.filePath(QLatin1String(f)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Capitals sort before small letters, the ending is matched in any case, and neither the
        // multi-port files nor note.txt appear. Of x.y.multi.ini only the last two parts are cut,
        // leaving x.y in the other list.
        QCOMPARE(imageNames(dir.path()), (QStringList{"D", "P", "a", "b", "p"}));
        QCOMPARE(multiNames(dir.path()), (QStringList{"E", "c", "x.y"}));
        QCOMPARE(findImage(dir.path(), QStringLiteral("A")), dir.filePath("a.ini"));
        QCOMPARE(findImage(dir.path(), QStringLiteral("d")), dir.filePath("D.INI"));
        QCOMPARE(findImage(dir.path(), QStringLiteral("p")), dir.filePath("p.ini"));  // the exact spelling first
        QCOMPARE(findImage(dir.path(), QStringLiteral("P")), dir.filePath("P.ini"));
        QVERIFY(findImage(dir.path(), QStringLiteral("c")).isEmpty());  // a multi-port project
        // The file c.multi.ini exists, but spelling out its middle part must not open it as an
        // image project.
        QVERIFY(findImage(dir.path(), QStringLiteral("c.multi")).isEmpty());
        QCOMPARE(findMulti(dir.path(), QStringLiteral("e")), dir.filePath("E.MULTI.INI"));
        QCOMPARE(findMulti(dir.path(), QStringLiteral("X.Y")), dir.filePath("x.y.multi.ini"));
        // The separation works the other way too: a.ini is an image project and stays hidden from
        // this lookup.
        QVERIFY(findMulti(dir.path(), QStringLiteral("a")).isEmpty());
    }

    void failedWriteKeepsOldFile()
    {
        ProjectData d;
        d.timeout = QStringLiteral("1");
        QString error;
        const QString path = imagePath(QStringLiteral("keep"));
        QVERIFY(writeProject(path, d, &error));
        const QByteArray before = readAll(path);
        // The file must be larger than the limit used below, otherwise the second write would fit
        // and nothing would fail.
        QVERIFY(before.size() > 64);

        d.timeout = QStringLiteral("2");
        {
            // The limit applies to the whole process, so it is confined to this block and lifted
            // before the checks that follow.
            FileSizeLimit full(64);
            QVERIFY(!writeProject(path, d, &error));
        }
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(path), before);
        // The failed attempt may not leave a partial or temporary file beside the old one.
        QCOMPARE(QDir(folder()).entryList(QDir::Files).filter(QStringLiteral("keep")), QStringList{"keep.ini"});

        // A folder the program may not write into (when not running as root).
        if (geteuid() != 0) {
            // Takes away the right to create files in the folder but keeps reading and entering
            // it, so the old file can still be compared. Root ignores these bits, hence the
            // condition.
            QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner);
            QVERIFY(!writeProject(path, d, &error));
            // Later slots and the removal of the temporary folder need to write here again.
            QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QCOMPARE(readAll(path), before);
        }
        // After both failures the same path must accept a normal write, which shows that nothing
        // was left locked or half replaced.
        QVERIFY(writeProject(path, d, &error));
        QCOMPARE(readProject(path, false).timeout, std::optional<QString>(QStringLiteral("2")));
    }

    void replacedFileHoldsOnlyNewKeys()
    {
        const QString path = imagePath(QStringLiteral("repl"));
        QSettings old(path, QSettings::IniFormat);
        old.setValue(QStringLiteral("stale"), 1);
        // Puts the stale key on disk before the project is written. It also leaves this object
        // with nothing pending, so its destructor will not write the key back afterwards.
        old.sync();
        ProjectData d;
        d.sequence = true;
        QString error;
        QVERIFY(writeProject(path, d, &error));
        QVERIFY(!readAll(path).contains("stale"));
    }

    void settingsFileRules()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config.ini"));
        // The second name is blank on purpose: it has to reach the file as an empty ChipVersion/2,
        // since keys count from 1.
        const QStringList models = {"A", "", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"};
        configfile::Values v = configfile::load(path, models);  // no file: defaults
        QCOMPARE(v.startFlashAddr, QStringLiteral("10000"));
        QVERIFY(v.logAutoSave);
        QCOMPARE(v.otp6vPin, 1);
        QCOMPARE(v.timeouts.value(0), QStringLiteral("4000"));
        QVERIFY(v.hexSplits.value(0).isEmpty());

        {
            // The inner block matters: the destructor writes the values out, so load below finds
            // them on disk.
            QSettings s(path, QSettings::IniFormat);
            s.setValue(QStringLiteral("ap_state"), 2);
            s.setValue(QStringLiteral("otp6v_pin"), 21);
            s.setValue(QStringLiteral("log_auto_save"), QStringLiteral("true"));
            // Key 3 is list index 2. The value is above 65535 and must be cut to that limit;
            // keeping just the low 16 bits would give 70000 - 65536 = 4464, a plausible but wrong
            // timeout.
            s.setValue(QStringLiteral("Timeout/3"), 70000);
            s.setValue(QStringLiteral("stale"), 1);
        }
        v = configfile::load(path, models);
        QVERIFY(v.apState);
        QCOMPARE(v.otp6vPin, 1);  // out of range falls back to the first pin
        QVERIFY(v.logAutoSave);
        // Values that load has repaired must pass the same check that typed ones face.
        QVERIFY(configfile::check(v).isEmpty());
        QCOMPARE(v.timeouts.value(2), QStringLiteral("65535"));  // clamped, not masked
        QString error;
        QVERIFY(configfile::save(path, v, &error));
        QSettings s(path, QSettings::IniFormat);
        // The exact count shows that the stale key is gone and that every setting was written. It
        // has to be raised whenever a setting is added.
        QCOMPARE(s.allKeys().size(), 59);
        // The two flags are stored differently: this one is 2 when set, while log_auto_save is
        // read from "true" but written back as 1.
        QCOMPARE(s.value(QStringLiteral("ap_state")).toInt(), 2);
        QCOMPARE(s.value(QStringLiteral("log_auto_save")).toString(), QStringLiteral("1"));
        QCOMPARE(s.value(QStringLiteral("ChipVersion/2")).toString(), QString());
        QCOMPARE(s.value(QStringLiteral("Timeout/3")).toString(), QStringLiteral("65535"));
    }

    // Each row spoils a single field of otherwise valid settings, so a refusal can only come from
    // that field.
    void settingsFileRefusals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("start address") << "start" << "12G00";
        // An empty run address is an error, not a request for the default.
        QTest::newRow("run address") << "run" << "";
        QTest::newRow("timeout text") << "timeout" << "fast";
        // Zero is refused although an empty split, the default of the first one, is allowed.
        QTest::newRow("split zero") << "split" << "0";
        QTest::newRow("split text") << "split" << "4k";
    }
    void settingsFileRefusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QStringList models;
        for (int i = 0; i < 12; ++i)
            models << QStringLiteral("M");
        // No such file exists in the working folder, so this yields the defaults.
        configfile::Values v = configfile::load(QStringLiteral("none.ini"), models);
        // Without this baseline, defaults that were already invalid would make every row below
        // pass.
        QVERIFY(configfile::check(v).isEmpty());
        if (field == QLatin1String("start"))
            v.startFlashAddr = value;
        else if (field == QLatin1String("run"))
            v.baseRunAddr = value;
        else if (field == QLatin1String("timeout"))
            v.timeouts[4] = value;
        else
            v.hexSplits[4] = value;
        QVERIFY(!configfile::check(v).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestProjectFile)
#include "test_projectfile.moc"
