// The built program started as a script starts it, with a config.ini it cannot take as
// settings beside it: a FIFO, a link to a device, a NUL byte inside, a file over the
// limit or one it may not read ends the run at once, before any option is judged, with a
// line naming the file and the reason (exit 1). No chip is needed: each run ends before a
// port would open.
#include <QtTest>

#include <QTemporaryDir>
#include <sys/stat.h>

#include "app/wholefile.h"
#include "tests/console/hextext.h"
#include "tests/console/toolprocess.h"
#include "tests/unreadable.h"

namespace {

QString dump(const ToolOutput &r)
{
    return QStringLiteral("finished %1, exit %2\n--- out\n%3\n--- err\n%4")
        .arg(r.finished).arg(r.exitCode).arg(r.out, r.err);
}

}  // namespace

class TestConsoleReaders : public QObject {
    Q_OBJECT

private slots:
    void unreadableConfigEndsTheRun_data();
    void unreadableConfigEndsTheRun();
    void configTheUserMayNotReadIsLeftAlone_data();
    void configTheUserMayNotReadIsLeftAlone();
};

void TestConsoleReaders::unreadableConfigEndsTheRun_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("fifo") << "fifo" << "it is not a regular file";
    QTest::newRow("link to /dev/zero") << "link to /dev/zero" << "it is not a regular file";
    QTest::newRow("nul byte") << "nul byte" << "line 2 holds a NUL byte";
    QTest::newRow("over its limit") << "over its limit" << "the file is too large";
}

void TestConsoleReaders::unreadableConfigEndsTheRun()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath("config.ini");
    if (kind == "fifo") {
        // No writer ever comes: a program that waits for one is killed at the time-out
        // (finished is then false), so the suite never hangs.
        QCOMPARE(::mkfifo(QFile::encodeName(config).constData(), 0600), 0);
    } else if (kind == "link to /dev/zero") {
        QVERIFY(QFile::link("/dev/zero", config));
    } else {
        QFile f(config);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == "nul byte")
            QVERIFY(f.write(QByteArray("[General]\nstart_flash_addr=9000\0\n", 33)) == 33);
        else
            QVERIFY(f.resize(ReadLimit::kSettings + 1));  // sparse
    }
    // An option that would be refused too: the settings are judged first.
    const ToolOutput r = runTebrix(dir.path(), {"-P", dir.filePath("no-port"), "-u", "nine"});
    QVERIFY2(r.finished && r.exitCode == 1, qPrintable(dump(r)));
    const QString line = "Cannot read config.ini: " + reason;
    QVERIFY2(r.out.contains("Error: The settings file could not be written (Cannot write config.ini: " + line),
             qPrintable(dump(r)));
    QVERIFY2(!r.out.contains("nine"), qPrintable(dump(r)));
}

void TestConsoleReaders::configTheUserMayNotReadIsLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("another account's, mode 0600") << "another account's";
    QTest::newRow("mode 000") << "mode 000";
}

// A config.ini made earlier under another account, or one of mode 000, is the user's
// file, not a missing one: a build that would go on from the defaults ends at once
// (exit 1) naming the file and the reason, nothing is built, and the file keeps its bytes,
// its owner and its rights.
void TestConsoleReaders::configTheUserMayNotReadIsLeftAlone()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString skip;
    const QStringList wrapper = Unreadable::toolWrapper(&skip);
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    const QString config = dir.filePath("config.ini");
    const QByteArray text = "[General]\nboot_loader=1\n[Mine]\nlot=7\n";
    {
        QFile f(config);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
        QFile app(dir.filePath("app.hex"));
        QVERIFY(app.open(QIODevice::WriteOnly));
        app.write(intelHex(0x1FFF4800, QByteArray(64, '\x5A')));
    }
    if (!Unreadable::make(kind, config, &skip))
        QSKIP(qPrintable(skip));
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(config).constData(), &before), 0);

    const ToolOutput r = runTebrix(dir.path(), {"-c", "-M", "NO", "-p", "app.hex", "-v", "3820"}, 60000, wrapper);
    QVERIFY2(r.finished && r.exitCode == 1, qPrintable(dump(r)));
    QVERIFY2(r.out.contains("Error: The settings file could not be written (Cannot write config.ini: Cannot read "
                            "config.ini: " + Unreadable::reason() + ")"),
             qPrintable(dump(r)));
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(config).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_mode, before.st_mode);
    if (!Unreadable::asRoot())  // root reads it as it is
        QCOMPARE(::chmod(QFile::encodeName(config).constData(), 0600), 0);
    QFile f(config);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), text);
    QCOMPARE(QDir(dir.path()).entryList({"app_*", "*.tebrix-tmp"}, QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestConsoleReaders)
#include "test_console_readers.moc"
