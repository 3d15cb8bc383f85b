// The built program against the simulated boot loader where the chip goes away, falls
// silent or is asked to keep part of its flash: loops that talk to the chip end on the
// loss or after a few unanswered words, a run that lost its chip fails with the loss as
// its last line, the copy takes only the user's own dump log, and the preserving erase
// keeps every interval it was given or erases nothing.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "simchip.h"
#include "tests/console/plantedfile.h"
#include "tests/console/toolprocess.h"

namespace {

const QString kLost = QStringLiteral(" Error: Serial port lost");
constexpr quint32 kFlashBytes = 0x80000;  // the simulated chip's capacity code 0x13

struct Run {
    int exitCode = -1;
    QStringList out;
    QString text() const { return QStringLiteral("exit %1\n%2").arg(exitCode).arg(out.join('\n')); }
};

Run runIn(const QString &dir, const QStringList &args)
{
    const ToolOutput o = runTebrix(dir, args, 120000);
    Run r;
    if (!o.finished)
        return r;
    r.exitCode = o.exitCode;
    QString text = o.out;
    text.remove(QLatin1Char('\r'));
    r.out = text.split(QLatin1Char('\n'));
    while (!r.out.isEmpty() && r.out.last().isEmpty())
        r.out.removeLast();
    return r;
}

// Every model's reply time-out, so a silent chip costs little per unanswered command.
void writeTimeouts(const QString &dir, int ms)
{
    QFile config(QDir(dir).filePath("config.ini"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[Timeout]\n");
    for (int i = 1; i <= 12; ++i)
        config.write(QByteArray::number(i) + "=" + QByteArray::number(ms) + "\n");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// A dump log of `words` words from flash offset 0x2800 on.
QByteArray dumpLog(int words)
{
    QByteArray log;
    for (int i = 0; i < words; ++i)
        log += QByteArray::number(0x11002800u + 4u * quint32(i), 16) + " : " +
               QByteArray::number(0xA5000000u + quint32(i), 16).toUpper() + "\n";
    return log;
}

int countStarting(const QStringList &lines, const QString &prefix)
{
    int n = 0;
    for (const QString &l : lines)
        n += l.startsWith(prefix);
    return n;
}

// A packed image of 64 bytes at flash offset 0x2000, for a write.
const QByteArray kImage = ":020000041100E9\r\n"
                          ":102000005A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A30\r\n"
                          ":102010005A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A20\r\n"
                          ":102020005A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A10\r\n"
                          ":102030005A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A00\r\n"
                          ":00000001FF\r\n";

}  // namespace

class TestConsoleLoss : public QObject {
    Q_OBJECT

private slots:
    // The chip gone at the 10th word of a dump or a copy: the loop ends there, the run
    // fails and names the loss last. The dump log holds the nine words read.
    void wordLoopsEndOnLoss_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("prefix");      // the chip's command of every word
        QTest::addColumn<QString>("perWord");     // a line each attempted word logs
        QTest::addColumn<int>("dumpLogLines");    // in the dump log afterwards
        QTest::newRow("dump") << "vekcmd dump 0 10000" << "rdreg" << " Error:dump read failed" << 9;
        QTest::newRow("copy") << "vekcmd copy" << "wrrsd" << "write address: 0x" << 2000;
    }

    void wordLoopsEndOnLoss()
    {
        QFETCH(QString, command);
        QFETCH(QString, prefix);
        QFETCH(QString, perWord);
        QFETCH(int, dumpLogLines);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString log = dir.filePath("zVelmoraDump.log");
        if (command.endsWith("copy"))
            writeFile(log, dumpLog(2000));
        SimChip chip;
        chip.injectFault(prefix, SimChip::Fault::Disconnect, 1, 9);
        QVERIFY(chip.start());
        const Run r = runIn(dir.path(), {"-P", chip.portPath(), "--cmd", command});
        QVERIFY2(r.exitCode == 2, qPrintable(r.text()));
        QVERIFY2(r.out.last() == kLost, qPrintable(r.text()));
        // The words before the loss, and the one it cut off: nothing after it.
        const int attempted = countStarting(r.out, perWord);
        QVERIFY2(attempted <= (command.endsWith("copy") ? 10 : 0), qPrintable(r.text()));
        QCOMPARE(chip.commands().filter(QRegularExpression("^" + prefix)).size(), 10);
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().count('\n'), dumpLogLines);
    }

    // A chip that answers nothing more ends the loop after a few unanswered words, not
    // one reply time-out (or three) for every word of the range.
    void wordLoopsEndOnSilence_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("sent");  // 3 answered, then 3 words unanswered at every try
        QTest::addColumn<QString>("stopLine");
        QTest::newRow("dump") << "vekcmd dump 0 10000" << "rdreg" << 3 + 3 * 3
                              << " Error:dump stopped: the chip answered none of the last 3 words";
        QTest::newRow("copy") << "vekcmd copy" << "wrrsd" << 3 + 3 * 2
                              << " Error:copy stopped: the chip took none of the last 3 words";
    }

    void wordLoopsEndOnSilence()
    {
        QFETCH(QString, command);
        QFETCH(QString, prefix);
        QFETCH(int, sent);
        QFETCH(QString, stopLine);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writeTimeouts(dir.path(), 100);
        if (command.endsWith("copy"))
            writeFile(dir.filePath("zVelmoraDump.log"), dumpLog(2000));
        SimChip chip;
        chip.injectFault(prefix, SimChip::Fault::Silence, 100000, 3);
        QVERIFY(chip.start());
        const Run r = runIn(dir.path(), {"-P", chip.portPath(), "--to", "100", "--cmd", command});
        QVERIFY2(r.exitCode == 2, qPrintable(r.text()));
        QVERIFY2(r.out.contains(stopLine), qPrintable(r.text()));
        QVERIFY2(!r.out.contains(kLost), qPrintable(r.text()));
        QCOMPARE(chip.commands().filter(QRegularExpression("^" + prefix)).size(), sent);
    }

    // The copy writes into the chip only a dump log that is the user's own file under one
    // name: one planted at its name (another user's, a link, a second name) sends nothing.
    void copyTakesOnlyTheUsersOwnLog_data() { plantedFileRows(); }

    void copyTakesOnlyTheUsersOwnLog()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        if (kind == "owner" && ::geteuid() != 0)
            QSKIP("only the superuser can plant another user's file");
        QTemporaryDir dir, elsewhere;
        QVERIFY(dir.isValid() && elsewhere.isValid());
        const QString name = dir.filePath("zVelmoraDump.log");
        const QString target = elsewhere.filePath("target");
        QVERIFY(!plantFile(kind, name, target, "11002808 : DEADBEEF\n").isEmpty());
        SimChip chip;
        QVERIFY(chip.start());
        const Run r = runIn(dir.path(), {"-P", chip.portPath(), "--cmd", "vekcmd copy"});
        const QStringList written = chip.commands().filter(QRegularExpression("^wrrsd"));
        if (said.isEmpty()) {
            QVERIFY2(r.exitCode == 0 && r.out.contains("vek copy successfully"), qPrintable(r.text()));
            QCOMPARE(written.size(), 1);
            QCOMPARE(chip.flash(0x2808, 4), QByteArray::fromHex("EFBEADDE"));
            return;
        }
        // Judged with the run's other inputs: refused before the port opens.
        QVERIFY2(r.exitCode == 1, qPrintable(r.text()));
        QVERIFY2(r.out.contains(" Error:Cannot read " + name + ": " + said), qPrintable(r.text()));
        QVERIFY2(!r.out.contains("vek copy successfully"), qPrintable(r.text()));
        QVERIFY2(chip.received().isEmpty(), qPrintable(chip.commands().join('\n')));
    }

    // The preserving erase on a chip whose flash holds data: every kept interval keeps its
    // bytes and the rest is erased, or, when an interval is none the erase can keep (an
    // address of the flash window, a range past the flash), nothing is erased at all.
    void preservingEraseKeepsWhatItWasGiven_data()
    {
        QTest::addColumn<QStringList>("intervals");  // -A values
        QTest::addColumn<bool>("erases");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");
        QTest::newRow("kept intervals") << QStringList{"4000-4fff", "10000-1ffff"} << true << 0 << QString();
        QTest::newRow("one unaligned byte") << QStringList{"7ffff-7ffff"} << true << 0 << QString();
        QTest::newRow("flash window form")
            << QStringList{"11004000-11004fff"} << false << 1
            << "Error: Invalid erase intervals \"11004000-11004fff\" (-A start-end in hex, for -e 2): Preserve interval "
               "11004000-11004fff is an address of a flash window, not an offset in the flash (which starts at 0), "
               "exiting the program";
        QTest::newRow("past the flash") << QStringList{"80000-80fff"} << false << 2
                                        << " Error:Preserve interval 80000-80fff lies outside the flash (0-7ffff)";
        QTest::newRow("one of two past the flash")
            << QStringList{"4000-4fff", "7f000-80fff"} << false << 2
            << " Error:Preserve interval 7f000-80fff lies outside the flash (0-7ffff)";
    }

    void preservingEraseKeepsWhatItWasGiven()
    {
        QFETCH(QStringList, intervals);
        QFETCH(bool, erases);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QByteArray before(int(kFlashBytes), '\0');
        for (int i = 0; i < before.size(); ++i)
            before[i] = char((i * 7 + (i >> 12)) & 0x7F);
        SimChip chip;
        chip.setFlash(0, before);
        QVERIFY(chip.start());
        QStringList args{"-P", chip.portPath(), "-e", "2"};
        QList<QPair<quint32, quint32>> keep;
        for (const QString &iv : intervals) {
            args << "-A" << iv;
            keep.append({iv.section('-', 0, 0).toUInt(nullptr, 16), iv.section('-', 1, 1).toUInt(nullptr, 16)});
        }
        const Run r = runIn(dir.path(), args);
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.text()));
        if (!line.isEmpty())
            QVERIFY2(r.out.contains(line), qPrintable(r.text()));
        // The erase works in 4 KB sectors: one an interval touches is kept whole.
        QByteArray expected = before;
        if (erases) {
            for (quint32 s = 0; s < kFlashBytes; s += 0x1000) {
                bool kept = false;
                for (const auto &k : keep)
                    kept = kept || (k.first <= s + 0xFFF && k.second >= s);
                if (!kept)
                    expected.replace(int(s), 0x1000, QByteArray(0x1000, char(0xFF)));
            }
        } else {
            // Nothing is sent to a chip that cannot be erased as asked, not even the unlock.
            const QStringList sent = chip.commands().filter(QRegularExpression("^(er|era[0-9]|wrreg)"));
            QVERIFY2(sent.isEmpty(), qPrintable(sent.join('\n')));
        }
        const QByteArray after = chip.flash(0, int(kFlashBytes));
        for (quint32 a = 0; a < kFlashBytes; a += 0x1000)
            QVERIFY2(after.mid(int(a), 0x1000) == expected.mid(int(a), 0x1000),
                     qPrintable(QStringLiteral("sector %1 differs\n").arg(a, 0, 16) + r.text()));
    }

    // What a loss (or a refusal) leaves in the log: its own words, no line of another
    // cause, and no success line after it.
    void linesAroundALoss_data()
    {
        QTest::addColumn<QString>("prefix");  // the command the fault hits
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("skip");
        QTest::addColumn<bool>("clockWords");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("wrongLine");  // a line of another cause, or a success, after the loss (or none)
        QTest::addColumn<QString>("line");       // the run's own line for it
        QTest::addColumn<bool>("lost");
        QTest::addColumn<int>("model");  // SimChip::setModel
        QTest::newRow("rate change after the answer")
            << "uarts" << int(SimChip::Fault::AnswerThenHangUp) << 0 << false << QStringList{"-u", "1000000"}
            << "The port refused the baud rate" << " Error: Update baud rate failed" << true << 2;
        QTest::newRow("#ER to the new-rate check")
            << "rdrev+" << int(SimChip::Fault::ErReply) << 1 << false << QStringList{"-u", "1000000"}
            << "Receive #OK or #ER timeout!" << " Error:The chip refused the check at baud rate 1000000 (#ER)" << false << 2;
        QTest::newRow("efuse key check before a write")
            << "rdrev+" << int(SimChip::Fault::AnswerThenHangUp) << 0 << false << QStringList{"-w", "keys.hexf"}
            << "Verify efuse success!" << QString() << true << 2;
        QTest::newRow("command line answered, then gone")
            << "rdreg" << int(SimChip::Fault::AnswerThenHangUp) << 0 << false << QStringList{"--cmd", "rdreg4000"}
            << QString() << QString() << true << 2;
        QTest::newRow("efuse state report")
            << "rdreg" << int(SimChip::Fault::Disconnect) << 0 << false << QStringList{"--efusecheck"}
            << "Read " << QString() << true << 2;
        QTest::newRow("register set-up of a QMX3818")
            << "wrreg" << int(SimChip::Fault::Disconnect) << 0 << false << QStringList{"--efusecheck"}
            << "init failed!" << QString() << true << 1;
        QTest::newRow("clock-word connection")
            << "rdrev+" << int(SimChip::Fault::Disconnect) << 0 << true
            << QStringList{"--dwc", "UXTDWU", "--dwctimeout", "4000"} << "Open serial port success"
            << " Error: Open serial port failed" << true << 2;
    }

    void linesAroundALoss()
    {
        QFETCH(QString, prefix);
        QFETCH(int, fault);
        QFETCH(int, skip);
        QFETCH(bool, clockWords);
        QFETCH(QStringList, args);
        QFETCH(QString, wrongLine);
        QFETCH(QString, line);
        QFETCH(bool, lost);
        QFETCH(int, model);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writeFile(dir.filePath("keys.hexf"), kImage);
        SimChip chip;
        chip.setModel(model);
        chip.setClockWordMode(clockWords, 3);
        chip.injectFault(prefix, SimChip::Fault(fault), 1, skip);
        QVERIFY(chip.start());
        const Run r = runIn(dir.path(), QStringList{"-P", chip.portPath()} + args);
        QVERIFY2(r.exitCode == 2, qPrintable(r.text()));
        if (!line.isEmpty())
            QVERIFY2(r.out.contains(line), qPrintable(r.text()));
        const int lossAt = r.out.indexOf(QRegularExpression("^ Error:Serial port \\S+ lost$"));
        QCOMPARE(lossAt >= 0, lost);
        QVERIFY2(lost == (r.out.last() == kLost), qPrintable(r.text()));
        QVERIFY2(r.out.count(kLost) == (lost ? 1 : 0), qPrintable(r.text()));  // named once
        for (int i = qMax(0, lossAt); i < r.out.size() && !wrongLine.isEmpty(); ++i)
            QVERIFY2(!r.out.at(i).contains(wrongLine), qPrintable(r.text()));
    }
};

QTEST_GUILESS_MAIN(TestConsoleLoss)
#include "test_console_loss.moc"
