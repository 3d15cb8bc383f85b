// A NUL byte in a text file a console run reads: the run refuses the file naming it and
// the line, and nothing of it reaches the chip or the key files. Taken as a C string the
// text ended at the NUL, and the run went on with what came before it as if whole.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "simchip.h"
#include "tests/console/toolprocess.h"

namespace {

const QByteArray kPack3820 =
    "#efuse0,#sec_key,#sec_plaintext,#iv\n"
    "FFFFFF00-K,2808-M,2810-M,2830-M\n"
    "1234567812345679,00112233AABBCCDD,000102030405060708090a0b0c0d0e0f,01\n";

void writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions rights)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
    f.close();
    QVERIFY(f.setPermissions(rights));
}

}  // namespace

class TestConsoleNul : public QObject {
    Q_OBJECT

private slots:
    // "{dir}" and "{port}" in the arguments and the expected line stand for the run's
    // folder and the simulated chip's port.
    void nulByteRefusesTheFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        QTest::addColumn<int>("exitCode");
        // The copy's log is an input of the run: refused before the port opens.
        QTest::newRow("dump log copied into the chip")
            << "zVelmoraDump.log" << QByteArray("11002808 : DEADBEEF\n\0" "1100280C : 01020304\n", 41)
            << QStringList{"-P", "{port}", "--cmd", "vekcmd copy"}
            << " Error:Cannot read {dir}/zVelmoraDump.log: line 2 holds a NUL byte (no text file)" << 1;
        // The sec file's name in the journal of an interrupted key file pair.
        QTest::newRow("key pair journal")
            << "efuse_wr.csv.tebrix-journal"
            << QByteArray("tebrix key file pair 1\nlot7.sec.csv\0x\n8\nnew sec\n10\nnew efuse\n", 61)
            << QStringList{"-C", "4", "-f", "{dir}/lot7.key.csv", "-l", "1", "-v", "3820"}
            << " Error:[SEC File Generation] {dir}/efuse_wr.csv.tebrix-journal is no journal of a key file pair: "
               "remove it to go on"
            << 2;
    }
    void nulByteRefusesTheFile()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writeFile(dir.filePath("lot7.key.csv"), kPack3820, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        writeFile(dir.filePath(file), bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        SimChip chip;
        QVERIFY(chip.start());
        args.replaceInStrings("{port}", chip.portPath());
        args.replaceInStrings("{dir}", dir.path());
        says.replace("{dir}", dir.path());
        const ToolOutput o = runTebrix(dir.path(), args, 120000);
        QVERIFY(o.finished);
        const QStringList out = QString(o.out).remove('\r').split('\n');
        const QString text = QStringLiteral("exit %1\n%2").arg(o.exitCode).arg(out.join('\n'));
        QVERIFY2(o.exitCode == exitCode, qPrintable(text));
        QVERIFY2(out.contains(says), qPrintable(text));
        // Nothing of the file went anywhere: no word into the chip, no key file written,
        // the file itself left for the user to look at.
        QVERIFY2(chip.commands().filter(QRegularExpression("^wr")).isEmpty(), qPrintable(chip.commands().join('\n')));
        QVERIFY(!QFile::exists(dir.filePath("lot7.sec.csv")));
        QVERIFY(!QFile::exists(dir.filePath("efuse_wr.csv")));
        QFile kept(dir.filePath(file));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes);
    }
};

QTEST_GUILESS_MAIN(TestConsoleNul)
#include "test_console_nul.moc"
