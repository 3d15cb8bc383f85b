// The built program run as a user runs it: a separate process, options on the command
// line, the simulated boot loader on a pseudo-terminal as the chip. Checks standard
// output line by line, the exit code and what the chip holds afterwards.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/shardmain.h"

#include "app/console_result.h"
#include <sys/stat.h>
#include <unistd.h>
#include "simchip.h"
#include "tests/console/plantedfile.h"
#include "tests/console/hextext.h"
#include "tests/console/toolprocess.h"
#include "tests/efusepairs.h"

namespace {

QString R(const QString &dev, bool ok, int code, const QString &msg)
{
    return ConsoleResult::line(dev, ok, code, msg);
}

struct ToolRun {
    int exitCode = -1;
    QStringList out;
    QString err;
};

}  // namespace

class TestConsoleE2e : public QObject {
    Q_OBJECT

    QTemporaryDir work;

    QString path(const QString &name) const { return work.filePath(name); }

    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    ToolRun runTool(const QStringList &args, int timeoutMs = 60000) { return runToolIn(work.path(), args, timeoutMs); }

    // In a working folder of its own: its config.ini is the run's alone.
    ToolRun runToolIn(const QString &dir, const QStringList &args, int timeoutMs = 60000)
    {
        const ToolOutput o = runTebrix(dir, args, timeoutMs);
        ToolRun r;
        if (!o.finished) {
            r.err = QStringLiteral("did not finish");
            return r;
        }
        r.exitCode = o.exitCode;
        QString text = o.out;
        text.remove(QLatin1Char('\r'));
        r.out = text.split(QLatin1Char('\n'));
        if (!r.out.isEmpty() && r.out.last().isEmpty())
            r.out.removeLast();
        r.err = o.err;
        // Scripts parse every result line as JSON.
        for (const QString &line : r.out) {
            if (!line.startsWith(QLatin1String("{")))
                continue;
            QJsonParseError e;
            const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &e);
            if (e.error != QJsonParseError::NoError || doc.object().size() != 4)
                QTest::qFail(qPrintable(QStringLiteral("not a result line: ") + line), __FILE__, __LINE__);
        }
        return r;
    }

    // The lines appear in this order (other log lines may stand between them).
    static bool inOrder(const QStringList &out, const QStringList &lines, QString *missing)
    {
        int from = 0;
        for (const QString &line : lines) {
            const int at = out.indexOf(line, from);
            if (at < 0) {
                *missing = line;
                return false;
            }
            from = at + 1;
        }
        return true;
    }

    static QString dump(const ToolRun &r)
    {
        return QStringLiteral("exit %1\n--- stdout\n%2\n--- stderr\n%3").arg(r.exitCode).arg(r.out.join('\n'), r.err);
    }

    static int countResultLines(const QStringList &out)
    {
        int n = 0;
        for (const QString &l : out)
            n += l.startsWith(QLatin1String("{\"Device\""));
        return n;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        writeFile("app.hex", intelHex(0x11002000, QByteArray(64, '\x5a')));
        // At address 0: outside both address windows of the QMX3802, so no image is built.
        writeFile("nowhere.hex", intelHex(0, QByteArray(64, '\x5a')));
        writeFile("pack.txt", "x");
        writeFile("short.csv", "NAME,WORD\n,11005000-11005003\n");
        writeFile("empty.hex", QByteArray());
        writeFile("endonly.hex", ":00000001FF\r\n");
        writeFile("endonly.hexf", ":020000041100E9\r\n:00000001FF\r\n");
        writeFile("RES.HEX", intelHex(0x11010000, QByteArray(32, '\x6b')));
        writeFile("twice.hex", ":020000041101E8\r\n:020000041101E8\r\n:01000000AA55\r\n:00000001FF\r\n");
        for (int i = 0; i < 6; ++i)
            writeFile(QStringLiteral("r%1.hex").arg(i), intelHex(0x11020000 + 0x100 * quint32(i), QByteArray(16, char(i))));
        // Over 2 GiB, sparse: no disk space taken. Qt read such a file as empty, without an error.
        QFile big(path("big.hex"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(qint64(1) << 31));
        writeFile("lot.key.csv", "#efuse0,#sec_key,#sec_plaintext,#iv\r\nFFFFFF00-K,2808-M,2810-M,2830-M\r\n"
                                 "1234567812345679,00112233AABBCCDD,000102030405060708090a0b0c0d0e0f,01\r\n");
    }

    void badCommandLines_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("lines");  // in this order on standard output
        QTest::addColumn<QString>("stderrHas");
        QTest::addColumn<int>("exitCode");

        const QStringList head = {"", "Tool version: V3.1.0"};
        QTest::newRow("unknown option") << QStringList{"-x"} << QStringList{} << "Unknown option 'x'" << 1;
        QTest::newRow("unknown long option") << QStringList{"--port", "COM3"} << QStringList{} << "Unknown option"
                                             << 1;
        QTest::newRow("missing value") << QStringList{"-P"} << QStringList{} << "Missing value after '-P'" << 1;
        QTest::newRow("LW needs a value") << QStringList{"-w", "app.hexf", "--LW"} << QStringList{} << "Missing value"
                                          << 1;
        QTest::newRow("help") << QStringList{"-h"} << QStringList{"Options:"} << "" << 0;
        QTest::newRow("bare word") << QStringList{"hello"}
                                   << head
                                          + QStringList{"Error: Unknown argument \"hello\" (no option takes it: each value "
                                                        "is one word right after its option), exiting the program"}
                                   << ""
                                   << 1;
        QTest::newRow("version") << QStringList{"--versionT"} << head + QStringList{"version", "V3.1.0"} << "" << 0;
        // A port that is never opened: the files are judged before it.
        QTest::newRow("write target missing")
            << QStringList{"-P", "COM3", "-w", "none.hexf"}
            << head + QStringList{" Error: Write target file does not exist (-w none.hexf), exiting the program"} << ""
            << 1;
        QTest::newRow("write target missing, result line")
            << QStringList{"-L", "1", "-P", "COM3", "-w", "none.hexf"}
            << head + QStringList{"", R("COM3", false, 6, "Application file is not exist")} << "" << 1;
        QTest::newRow("write target suffix")
            << QStringList{"-P", "COM3", "-w", "pack.txt", "-L", "1"}
            << head + QStringList{"", R("COM3", false, 7, "Application file is invalid")} << "" << 1;
        QTest::newRow("write target of no data")
            << QStringList{"-P", "COM3", "-w", "endonly.hexf"}
            << head
                   + QStringList{" Error:endonly.hexf holds no data",
                                 " Error: Invalid write target file (-w endonly.hexf), exiting the program"}
            << "" << 1;
        QTest::newRow("csv missing, result line")
            << QStringList{"-f", "none.csv", "-L", "1"} << head + QStringList{"", R("", false, 8, "Csv file is not exist")}
            << "" << 1;
        QTest::newRow("csv suffix") << QStringList{"-f", "pack.txt"}
                                    << head + QStringList{"Error: Invalid Config file (-f pack.txt), exiting the program"}
                                    << "" << 1;
        QTest::newRow("csv pack unreadable")
            << QStringList{"-f", "short.csv", "-P", "COM3", "-w", "none.hexf"}
            << head
                   + QStringList{" Error:csv file line number must larger than 2! ",
                                 "Error: Invalid Config file (-f short.csv), exiting the program"}
            << "" << 1;
        QTest::newRow("baud rate unknown")
            << QStringList{"-u", "12345"}
            << head
                   + QStringList{"Error: Invalid baud rate 12345 (-u: one of 1500000, 1000000, 500000, 250000, 115200, "
                                 "76800, 38400, 9600), exiting the program"}
            << "" << 1;
        QTest::newRow("erase value not hex")
            << QStringList{"-e", "all"}
            << head
                   + QStringList{"Error: Invalid erase mode all (-e 0: the set erase type, 1: the image's sectors, 2: all "
                                 "but the -A intervals), exiting the program"}
            << "" << 1;
        QTest::newRow("OTA mode outside the list")
            << QStringList{"-C", "99", "-f", "lot.key.csv", "-l", "1", "-v", "3820"}
            << head + QStringList{"Error: Invalid OTA mode 99 (-C 0 to 6, the index in the OTA mode list), exiting the "
                                  "program"}
            << "" << 1;
        QTest::newRow("OTA mode not hex")
            << QStringList{"-C", "zz", "-f", "lot.key.csv", "-l", "1", "-v", "3820"}
            << head + QStringList{"Error: Invalid OTA mode zz (-C 0 to 6, the index in the OTA mode list), exiting the "
                                  "program"}
            << "" << 1;
        QTest::newRow("mac malformed")
            << QStringList{"--mac", "AABBCCDDEEFF", "-w", "app.hex"}
            << head
                   + QStringList{"Error: Invalid mac value AABBCCDDEEFF, expected --mac <register address>+<12 hex "
                                 "digits>, exiting the program"}
            << "" << 1;
        QTest::newRow("port that does not exist")
            << QStringList{"-P", "/dev/no-such-port-here", "-s", "4000"}
            << head + QStringList{" Error: Open serial port failed"} << "" << 2;
        QTest::newRow("merge without mode")
            << QStringList{"-c", "-p", "app.hex"}
            << head
                   + QStringList{"Merge option is set, ready to merge hex files", "Checking the merge mode",
                                 "Error: Merge mode is not set (-c needs -M: one of SH, SN, DH, DN, NO, SLB), exiting "
                                 "the program"}
            << "" << 1;
        QTest::newRow("merge that cannot be built")
            << QStringList{"-c", "-M", "NO", "-p", "nowhere.hex"}
            << head
                   + QStringList{"Check complete, now start merging the input files", QString(31, '*'), "",
                                 R("", false, 10, "Merge hex files failed")}
            << "" << 1;
        // Values that were read as 0 (or dropped) and built an image all the same.
        QTest::newRow("run address not hex")
            << QStringList{"-R", "zz"}
            << head + QStringList{"Error: Invalid run address zz (-R: a 32-bit hex address), exiting the program"} << ""
            << 1;
        QTest::newRow("run address above 32 bits")
            << QStringList{"-R", "123456789", "--generateHexf", "app.hex"}
            << head
                   + QStringList{"Error: Invalid run address 123456789 (-R: a 32-bit hex address), exiting the program"}
            << "" << 1;
        QTest::newRow("app address not hex")
            << QStringList{"-c", "-M", "NO", "-p", "app.hex", "--appAddr", "zz"}
            << head
                   + QStringList{"Error: Invalid app address zz (--appAddr: a 32-bit hex address or NULL), exiting the "
                                 "program"}
            << "" << 1;
        QTest::newRow("app address above 32 bits, SLB OTA")
            << QStringList{"-c", "-M", "SLB", "-b", "app.hex", "-p", "app.hex", "-v", "3820", "--appAddr", "123456789"}
            << head
                   + QStringList{"Error: Invalid app address 123456789 (--appAddr: a 32-bit hex address or NULL), "
                                 "exiting the program"}
            << "" << 1;
        QTest::newRow("log flag not hex")
            << QStringList{"-L", "on", "-P", "COM3", "-w", "none.hexf"}
            << head + QStringList{"Error: Invalid value on of -L (a hex number), exiting the program"} << "" << 1;
        QTest::newRow("partition flag not hex")
            << QStringList{"-c", "-M", "NO", "-p", "app.hex", "-E", "mic", "-F", "zz"}
            << head + QStringList{"Error: Invalid value zz of -F (a hex number), exiting the program"} << "" << 1;
        QTest::newRow("six resources")
            << QStringList{"-c", "-M", "NO", "-p", "app.hex", "-B", "r0.hex", "-B", "r1.hex", "-B", "r2.hex", "-B",
                           "r3.hex", "-B", "r4.hex", "-B", "r5.hex"}
            << head + QStringList{"Error: 6 resource files given (-B), a merge takes at most 5, exiting the program"}
            << "" << 1;
        QTest::newRow("five resources")
            << QStringList{"-c", "-M", "NO", "-p", "app.hex", "-B", "r0.hex", "-B", "r1.hex", "-B", "r2.hex", "-B",
                           "r3.hex", "-B", "r4.hex"}
            << head + QStringList{"[HEXF Generation]::DONE !!!"} << "" << 0;
        QTest::newRow("extended-address record given twice")
            << QStringList{"-c", "-M", "NO", "-p", "twice.hex", "-v", "3820"}
            << head + QStringList{"[HEXF Generation]::DONE !!!"} << "" << 0;
        QTest::newRow("resource suffix in capitals")
            << QStringList{"-c", "-M", "NO", "-p", "app.hex", "-B", "RES.HEX"}
            << head + QStringList{"[HEXF Generation]::DONE !!!"} << "" << 0;
        // An application that holds no data builds no image.
        const QStringList appHead = {"Merge option is set, ready to merge hex files", "Checking APP file"};
        QTest::newRow("empty application")
            << QStringList{"-c", "-M", "NO", "-p", "empty.hex", "-v", "3802"}
            << head + appHead
                   + QStringList{" Error:empty.hex holds no data",
                                 "Error: Invalid APP file (-p empty.hex: a .hex, .ihex, .hex16, .ihex16, .hexe or "
                                 ".hexe16 application), exiting the program"}
            << "" << 1;
        QTest::newRow("application of an end record alone")
            << QStringList{"-c", "-M", "NO", "-p", "endonly.hex", "-v", "3830"}
            << head + appHead
                   + QStringList{" Error:endonly.hex holds no data",
                                 "Error: Invalid APP file (-p endonly.hex: a .hex, .ihex, .hex16, .ihex16, .hexe or "
                                 ".hexe16 application), exiting the program"}
            << "" << 1;
        QTest::newRow("application over 2 GiB")
            << QStringList{"-c", "-M", "NO", "-p", "big.hex", "-v", "3802"}
            << head + appHead
                   + QStringList{" Error:Cannot read big.hex: the file is too large (2147483648 bytes, at most 100663296)",
                                 "Error: Invalid APP file (-p big.hex: a .hex, .ihex, .hex16, .ihex16, .hexe or .hexe16 "
                                 "application), exiting the program"}
            << "" << 1;
        QTest::newRow("boot loader of no data")
            << QStringList{"-c", "-M", "SH", "-b", "endonly.hex", "-p", "app.hex", "-v", "3820"}
            << head
                   + QStringList{" Error:endonly.hex holds no data",
                                 "Error: Invalid BOOT OTA file (-b endonly.hex: a .hex or .ihex boot loader), exiting the "
                                 "program"}
            << "" << 1;
        QTest::newRow("generation of an empty application")
            << QStringList{"--generateHexf", "empty.hex"}
            << head
                   + QStringList{" Error:empty.hex holds no data",
                                 "Error: Invalid APP file (--generateHexf empty.hex), exiting the program"}
            << "" << 1;
        QTest::newRow("generation that cannot be built")
            << QStringList{"--generateHexf", "nowhere.hex"}
            << head + QStringList{"", R("", false, 11, "Generate hexf file failed")} << "" << 1;
    }

    void badCommandLines()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, lines);
        QFETCH(QString, stderrHas);
        QFETCH(int, exitCode);

        const QStringList images = {"*.hexf", "*.hexo"};
        const QStringList before = QDir(work.path()).entryList(images, QDir::Files);
        const ToolRun r = runTool(args);
        QString missing;
        QVERIFY2(inOrder(r.out, lines, &missing), qPrintable(missing + "\n" + dump(r)));
        QVERIFY2(r.err.contains(stderrHas), qPrintable(dump(r)));
        QVERIFY2(r.exitCode == exitCode, qPrintable(dump(r)));
        if (exitCode != 0)  // a refused or failed run builds no image
            QCOMPARE(QDir(work.path()).entryList(images, QDir::Files), before);
        if (exitCode != 0 && lines.isEmpty())
            QVERIFY2(r.out.join("").isEmpty(), qPrintable(dump(r)));  // the parser ends it before the run
        QVERIFY2(!r.out.contains(QStringLiteral("Serial opened!! ")), qPrintable(dump(r)));
        for (const QString &l : r.out)
            if (l.startsWith(QLatin1String("{\"Device\"")))
                QVERIFY2(lines.contains(l), qPrintable(dump(r)));
    }

    void helpText()
    {
        const ToolRun r = runTool({"--help"});
        QCOMPARE(r.exitCode, 0);
        const QString text = r.out.join('\n');
        for (const char *entry : {"-R, --Run <BaseRunAddress>", "--versionT", "--LW <binsplit>", "--to <setTimeout>",
                                  "-U, --unlock", "This console application can be used to combine"})
            QVERIFY2(text.contains(QLatin1String(entry)), entry);
    }

    void openAndCommandMode()
    {
        SimChip chip;
        QVERIFY(chip.start());
        const QString port = chip.portPath();
        const ToolRun r = runTool({"-s", "4000", "-P", port});
        QString missing;
        QVERIFY2(inOrder(r.out,
                         {"", "Tool version: V3.1.0", R(port, true, 1, "Open serial port success"), "",
                          R(port, true, 0, "Cmd mode success")},
                         &missing),
                 qPrintable(missing + "\n" + dump(r)));
        QVERIFY2(r.exitCode == 0, qPrintable(dump(r)));
        QVERIFY2(chip.commands().filter(QStringLiteral("rdreg")).size() == 1, qPrintable(chip.commands().join('|')));
    }

    // A device path with a quote and a backslash (a link to the chip's port): the result
    // lines stay valid JSON and name the port as given.
    void oddPortNameInResultLines()
    {
        SimChip chip;
        QVERIFY(chip.start());
        const QString link = path(QStringLiteral("tty\"chip\"\\1"));
        QVERIFY(QFile::link(chip.portPath(), link));
        const ToolRun r = runTool({"-P", link, "-s", "4000"});
        QFile::remove(link);
        QVERIFY2(r.exitCode == 0, qPrintable(dump(r)));
        const QString escaped = QString(link).replace("\\", "\\\\").replace("\"", "\\\"");
        QString missing;
        QVERIFY2(inOrder(r.out,
                         {"{\"Device\":\"" + escaped + "\",\"Status\":\"Success\",\"Code\":1,\"Message\":\"Open serial port success\"}",
                          "{\"Device\":\"" + escaped + "\",\"Status\":\"Success\",\"Code\":0,\"Message\":\"Cmd mode success\"}"},
                         &missing),
                 qPrintable(missing + "\n" + dump(r)));
    }

    void commandModeRefused()
    {
        SimChip chip;
        QVERIFY(chip.start());
        chip.injectFault(QStringLiteral("rdreg"), SimChip::Fault::ErReply, 10);
        const QString port = chip.portPath();
        const ToolRun r = runTool({"-P", port, "-s", "4000", "-e", "0"});
        QString missing;
        QVERIFY2(inOrder(r.out, {R(port, true, 1, "Open serial port success"), "", " Error: Cmd mode failed"}, &missing),
                 qPrintable(missing + "\n" + dump(r)));
        QVERIFY2(r.exitCode == 2, qPrintable(dump(r)));
        QCOMPARE(countResultLines(r.out), 1);
        QVERIFY(chip.commands().filter(QRegularExpression("^er")).isEmpty());
    }

    // --to is the reply wait in 1 ms rounds; above 65535 it counts as 65535, as the
    // window's time-out field does (70000 must not become 4464 rounds).
    void replyTimeout_data()
    {
        QTest::addColumn<QString>("rounds");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("shorter than the chip") << "100" << 2;
        QTest::newRow("70000 clamped") << "70000" << 0;
        QTest::newRow("65536 is no zero wait") << "65536" << 0;
    }

    void replyTimeout()
    {
        QFETCH(QString, rounds);
        SimChip chip;
        chip.setReplyDelayMs(400);
        QVERIFY(chip.start());
        const ToolRun r = runTool({"-P", chip.portPath(), "--to", rounds, "-s", "4000"});
        QTEST(r.exitCode, "exitCode");
    }

    void unknownBaudTouchesNothing()
    {
        SimChip chip;
        QVERIFY(chip.start());
        const ToolRun r = runTool({"-P", chip.portPath(), "-u", "115201"});
        QVERIFY2(r.exitCode == 1, qPrintable(dump(r)));
        QCOMPARE(countResultLines(r.out), 0);
        QVERIFY(chip.received().isEmpty());
    }

    void changeBaudRate_data()
    {
        QTest::addColumn<int>("model");
        QTest::newRow("3820") << 2;
        // The oldest boot loader refuses "rdrev+": that refusal at the new rate is its answer.
        QTest::newRow("3802") << 0;
    }

    void changeBaudRate()
    {
        QFETCH(int, model);
        SimChip chip;
        chip.setModel(model);
        QVERIFY(chip.start());
        const QString port = chip.portPath();
        const ToolRun r = runTool({"-P", port, "-u", "500000", "-s", "4000"});
        QVERIFY2(r.exitCode == 0, qPrintable(dump(r)));
        QString missing;
        QVERIFY2(inOrder(r.out, {R(port, true, 1, "Open serial port success"), R(port, true, 0, "Cmd mode success")},
                         &missing),
                 qPrintable(missing + "\n" + dump(r)));
        QVERIFY2(chip.commands().contains(QStringLiteral("uarts500000 ")), qPrintable(chip.commands().join('|')));
        // The command-mode check after the switch ran at the new rate.
        QCOMPARE(chip.baud(), 500000);
    }

    // A chip that does not follow the change ends the run as a failed device step, with
    // the link back at the rate the chip still has: for the models with the clock-word
    // step and for the others alike.
    void changeBaudRateRefused_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("fault");  // SimChip::Fault on "uarts"; None: answers, stays
        const int refused = int(SimChip::Fault::ErReply), silent = int(SimChip::Fault::Silence);
        const int stays = int(SimChip::Fault::None);
        QTest::newRow("3820 refuses") << 2 << refused;
        QTest::newRow("3820 silent") << 2 << silent;
        QTest::newRow("3830 refuses") << 5 << refused;
        QTest::newRow("3830 silent") << 5 << silent;
        QTest::newRow("3830 answers but stays") << 5 << stays;
        QTest::newRow("3802 refuses") << 0 << refused;
        QTest::newRow("3802 answers but stays") << 0 << stays;
    }

    void changeBaudRateRefused()
    {
        QFETCH(int, model);
        QFETCH(int, fault);
        SimChip chip;
        chip.setModel(model);
        QVERIFY(chip.start());
        if (fault == int(SimChip::Fault::None))
            chip.addCommand("uarts", [](SimChip &, const QString &) { return QByteArray("\r\n#OK>>:"); });
        else
            chip.injectFault(QStringLiteral("uarts"), SimChip::Fault(fault), 10);
        const QString port = chip.portPath();
        const ToolRun r = runTool({"-P", port, "-u", "1000000", "--cmd", "rdreg4000 "});
        QVERIFY2(r.out.contains(QStringLiteral(" Error: Update baud rate failed")), qPrintable(dump(r)));
        QVERIFY2(!r.out.contains(QStringLiteral("Baud rate modified successfully")), qPrintable(dump(r)));
        QVERIFY2(r.out.contains(QStringLiteral("Current baudRate: 115200")), qPrintable(dump(r)));
        QVERIFY2(r.exitCode == 2, qPrintable(dump(r)));
        QVERIFY(chip.commands().filter(QStringLiteral("rdreg")).isEmpty());
        QCOMPARE(chip.baud(), 115200);
    }

    void clockWordConnection_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("waitsForWords");  // the chip waits for clock words
        QTest::newRow("UXTDWU") << "UXTDWU" << true;
    }

    void clockWordConnection()
    {
        QFETCH(QString, word);
        QFETCH(bool, waitsForWords);
        SimChip chip;
        chip.setClockWordMode(waitsForWords, 3);
        QVERIFY(chip.start());
        const QString port = chip.portPath();
        const ToolRun r = runTool({"-P", port, "--dwc", word, "--dwctimeout", "4000", "-s", "4000"});
        QString missing;
        QVERIFY2(inOrder(r.out, {"", R(port, true, 1, "Open serial port success"), R(port, true, 0, "Cmd mode success")},
                         &missing),
                 qPrintable(missing + "\n" + dump(r)));
        QVERIFY2(r.exitCode == 0, qPrintable(dump(r)));
        QVERIFY(chip.received().count(word.toLatin1()) >= 3);
    }

    void singleWireClockWord()
    {
        // A single-wire link echoes every byte: the wiring test must see the echo of its own
        // word although the single-wire option strips echoes everywhere else.
        SimChip chip;
        chip.setEcho(true);
        chip.setClockWordMode(true, 3);
        QVERIFY(chip.start());
        const QString port = chip.portPath();
        const ToolRun r = runTool({"-P", port, "--dwc", "UXTL16", "--dwctimeout", "4000", "-s", "4000"});
        QString missing;
        QVERIFY2(inOrder(r.out, {"", R(port, true, 1, "Open serial port success"), R(port, true, 0, "Cmd mode success")},
                         &missing),
                 qPrintable(missing + "\n" + dump(r)));
        QVERIFY2(r.exitCode == 0, qPrintable(dump(r)));
    }

    void clockWordTimeout()
    {
        SimChip chip;
        chip.setClockWordMode(true, 1000000);
        QVERIFY(chip.start());
        const ToolRun r = runTool({"-P", chip.portPath(), "--dwc", "URC32M", "--dwctimeout", "500"});
        QVERIFY2(r.out.contains(QStringLiteral(" Error: Open serial port failed")), qPrintable(dump(r)));
        QVERIFY2(r.exitCode == 2, qPrintable(dump(r)));
    }

    void sendCommand()
    {
        SimChip chip;
        QVERIFY(chip.start());
        chip.setReg(0x40000010, 0x12345678);
        const ToolRun r = runTool({"-P", chip.portPath(), "--cmd", "rdreg40000010 "});
        QVERIFY2(r.exitCode == 0, qPrintable(dump(r)));
        QVERIFY2(chip.commands().contains(QStringLiteral("rdreg40000010 ")), qPrintable(chip.commands().join('|')));
        QVERIFY2(r.out.join('\n').contains(QStringLiteral("12345678"), Qt::CaseInsensitive), qPrintable(dump(r)));
    }

    // A chip's reply holding a line break and a result line of its own: the lines that log
    // the reply show them escaped, so standard output holds the tool's result lines only.
    void chipReplyForgesNoLine()
    {
        const QByteArray forged = R("COM9", true, 0, "forged").toLatin1();
        SimChip chip;
        QVERIFY(chip.start());
        chip.addCommand("rdreg", [forged](SimChip &, const QString &) {
            return QByteArray("\r\n=0x12345678\x1b[2K\r\n") + forged + "\r\n#OK>>:";
        });
        const QString port = chip.portPath();
        const ToolRun r = runTool({"-P", port, "--cmd", "rdreg40000010 "});
        QVERIFY2(!r.out.contains(QString::fromLatin1(forged)), qPrintable(dump(r)));
        QStringList own;
        for (const QString &l : r.out)
            if (l.startsWith(QLatin1Char('{')))
                own << l;
        QVERIFY2(own == QStringList{R(port, true, 1, "Open serial port success")}, qPrintable(dump(r)));
        // The reply comes in bursts, each an entry of its own: together they show it escaped.
        QVERIFY2(r.out.join("").contains("=0x12345678\\x1b[2K\\r\\n"), qPrintable(dump(r)));
        QVERIFY2(!r.out.join('\n').contains(QChar(0x1b)), qPrintable(dump(r)));
    }

    // A model name in config.ini that holds a line break and a result line is not taken:
    // the image keeps the model's own name, and no line of standard output is forged.
    void configModelNameForgesNoLine()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QFile::copy(path("app.hex"), dir.filePath("app.hex")));
        const QString forged = R("COM9", true, 0, "forged");
        {
            QSettings s(dir.filePath("config.ini"), QSettings::IniFormat);
            s.setValue("ChipVersion/1", "QMX3802\r\n" + forged);
            s.setValue("ChipVersion/2", "../QMX3812");
        }
        const ToolOutput o = runTebrix(dir.path(), {"-c", "-M", "NO", "-p", "app.hex", "-v", "3802"}, 60000);
        QVERIFY(o.finished);
        QString text = o.out;
        QVERIFY2(!text.contains('\r'), qPrintable(text));
        const QStringList out = text.split('\n');
        QVERIFY2(!out.contains(forged), qPrintable(text));
        for (const QString &l : out)
            QVERIFY2(!l.startsWith('{'), qPrintable(text));
        QCOMPARE(o.exitCode, 0);
        const QStringList images = QDir(dir.path()).entryList({"*.hexf"}, QDir::Files);
        QCOMPARE(images.size(), 1);
        QVERIFY2(images.first().startsWith("app_QMX3802_"), qPrintable(images.join(',')));
    }

    void readFlash()
    {
        SimChip chip;
        QVERIFY(chip.start());
        chip.setFlash(0x100, QByteArray::fromHex("78563412"));
        const ToolRun r = runTool({"-P", chip.portPath(), "--readFlash", "11000100"});
        QVERIFY2(r.exitCode == 0, qPrintable(dump(r)));
        const QString text = r.out.join('\n');
        QVERIFY2(text.contains(QStringLiteral("flash address: ")), qPrintable(dump(r)));
        QVERIFY2(text.contains(QStringLiteral("12345678"), Qt::CaseInsensitive), qPrintable(dump(r)));
    }

    // Flash only clears bits: an image reads back whole from sectors that held other
    // data only when -e 1 made the write erase the sectors it covers first. The README's
    // first example is the application row: the .hex is built into its image and written.
    void writeOverOldContents_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<quint32>("address");
        QTest::newRow("packed image") << "img.hexf" << 0x11002000u;
        QTest::newRow("application") << "fresh.hex" << 0x11003000u;
    }

    void writeOverOldContents()
    {
        QFETCH(QString, file);
        QFETCH(quint32, address);
        SimChip chip;
        QVERIFY(chip.start());
        QByteArray data(1024, '\0');
        for (char &c : data)
            c = char(QRandomGenerator::global()->bounded(256));
        writeFile(file, intelHex(address, data));
        const quint32 offset = address - 0x11000000u;
        chip.setFlash(offset, QByteArray(0x1000, '\0'));
        const QString port = chip.portPath();
        const ToolRun r = runTool({"-P", port, "-e", "1", "-w", path(file)});
        QVERIFY2(r.exitCode == 0, qPrintable(dump(r)));
        QCOMPARE(chip.flash(offset, data.size()).toHex(), data.toHex());
    }

    // A write with a MAC and the register list of a CSV pack line: the image, the
    // pack's register word and the MAC all land in the chip.
    void writeWithMacAndRegisterList()
    {
        SimChip chip;
        QVERIFY(chip.start());
        const QByteArray data(256, '\x11');
        writeFile("mac.hexf", intelHex(0x11003000, data));
        writeFile("regs.csv", "NAME,WORD\n,11005000-11005003\ndev1,00000000\ndev2,12345678\n");
        const ToolRun r = runTool({"-P", chip.portPath(), "-f", path("regs.csv"), "-l", "2", "-w", path("mac.hexf"),
                                   "--mac", "11004000+AABBCCDDEEFF"});
        QVERIFY2(r.exitCode == 0, qPrintable(dump(r)));
        QCOMPARE(chip.flash(0x3000, data.size()), data);
        QVERIFY2(r.out.contains(QStringLiteral("Write mac successfully!")), qPrintable(dump(r)));
        // Low four bytes at the given register, high two bytes four above it (words are
        // little-endian in the chip's flash window).
        QCOMPARE(chip.flash(0x4000, 8).toHex(), QByteArray("ffeeddccbbaa0000"));
        QCOMPARE(chip.flash(0x5000, 4).toHex(), QByteArray("78563412"));
    }

    void writeRefusedBlock()
    {
        SimChip chip;
        QVERIFY(chip.start());
        chip.injectFault(QStringLiteral("block"), SimChip::Fault::BadChecksum, 100);
        writeFile("bad.hexf", intelHex(0x11002000, QByteArray(256, '\x22')));
        const ToolRun r = runTool({"-P", chip.portPath(), "-w", path("bad.hexf"), "--cmd", "rdreg4000 "});
        QVERIFY2(r.exitCode == 2, qPrintable(dump(r)));
        QVERIFY(chip.commands().filter(QStringLiteral("rdreg4000")).isEmpty());
    }

    // Where the window would ask whether the image runs from flash or OTP, the console
    // cannot: the run is refused once the chip has said its model, before the rate
    // change, and nothing reaches the chip.
    void writeThatWouldAsk()
    {
        SimChip chip;
        chip.setModel(8);
        QVERIFY(chip.start());
        writeFile("ask.hexf", intelHex(0x11002000, QByteArray(256, '\x33')));
        const ToolRun r = runTool({"-P", chip.portPath(), "-u", "115200", "-w", path("ask.hexf"), "--cmd", "rdreg4000 "},
                                  30000);
        QVERIFY2(r.exitCode == 1, qPrintable(dump(r)));
        QVERIFY2(chip.commands().filter(QRegularExpression("^(?!rdrev\\+)")).isEmpty(), qPrintable(dump(r)));
        QCOMPARE(chip.blocksAccepted(), 0);
        QVERIFY(chip.commands().filter(QStringLiteral("rdreg4000")).isEmpty());
    }

    void eraseKeepingIntervals()
    {
        SimChip chip;
        chip.setFlashSize(64 * 1024);
        QVERIFY(chip.start());
        chip.setFlash(0x0000, QByteArray(0x2000, '\0'));
        chip.setFlash(0x4000, QByteArray(0x1000, '\0'));
        const QString port = chip.portPath();
        const ToolRun r = runTool({"-P", port, "-e", "2", "-A", "0-2000"});
        QString missing;
        QVERIFY2(inOrder(r.out, {R(port, true, 1, "Open serial port success"), "", R(port, true, 2, "Erase success")},
                         &missing),
                 qPrintable(missing + "\n" + dump(r)));
        QVERIFY2(r.exitCode == 0, qPrintable(dump(r)));
        QCOMPARE(chip.flash(0x0000, 0x2000), QByteArray(0x2000, '\0'));
        QCOMPARE(chip.flash(0x4000, 0x1000), QByteArray(0x1000, '\xff'));
    }

    void eraseRefused()
    {
        SimChip chip;
        QVERIFY(chip.start());
        chip.injectFault(QStringLiteral("er"), SimChip::Fault::ErReply, 1000);
        chip.injectFault(QStringLiteral("era"), SimChip::Fault::ErReply, 1000);
        const QString port = chip.portPath();
        const ToolRun r = runTool({"-P", port, "-e", "2", "-A", "0-2000", "-u", "500000"});
        QVERIFY2(r.out.contains(QStringLiteral(" Error: Erase failed")), qPrintable(dump(r)));
        QVERIFY2(r.exitCode == 2, qPrintable(dump(r)));
        QVERIFY(chip.commands().filter(QStringLiteral("uarts")).isEmpty());
    }

    // Values that are not what their option claims end the run before the port opens.
    void refusedValuesTouchNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("flash address") << QStringList{"--readFlash", "zz"};
        QTest::newRow("erase type") << QStringList{"-e", "3"};
        QTest::newRow("erase above 32 bits") << QStringList{"-e", "1FFFFFFFF"};
        QTest::newRow("register") << QStringList{"-s", "zzzz"};
        QTest::newRow("time-out") << QStringList{"--to", "abc", "-s", "4000"};
        QTest::newRow("chip digits") << QStringList{"-v", "3856", "-c", "-M", "NO", "-p", "app.hex"};
        QTest::newRow("clock word") << QStringList{"--dwc", "URCDWU", "-s", "4000"};
        QTest::newRow("dwc time-out 0") << QStringList{"--dwc", "UXTDWU", "--dwctimeout", "0"};
        QTest::newRow("dwc time-out text") << QStringList{"--dwc", "UXTDWU", "--dwctimeout", "later"};
        QTest::newRow("word that is no option") << QStringList{"-s", "4000", "erase"};
        QTest::newRow("run address") << QStringList{"-R", "zz", "-s", "4000"};
        QTest::newRow("app address") << QStringList{"--appAddr", "zz", "-c", "-M", "NO", "-p", "app.hex"};
        QTest::newRow("app address above 32 bits")
            << QStringList{"--appAddr", "123456789", "-c", "-M", "NO", "-p", "app.hex"};
        QTest::newRow("erase intervals") << QStringList{"-e", "2", "-A", "zz"};
        QTest::newRow("erase intervals missing") << QStringList{"-e", "2", "-s", "4000"};
        QTest::newRow("six resources") << QStringList{"-c", "-M", "NO", "-p", "app.hex", "-B", "r0.hex", "-B", "r1.hex",
                                                      "-B", "r2.hex", "-B", "r3.hex", "-B", "r4.hex", "-B", "r5.hex"};
    }

    void refusedValuesTouchNothing()
    {
        QFETCH(QStringList, args);
        SimChip chip;
        QVERIFY(chip.start());
        const ToolRun r = runTool(QStringList{"-P", chip.portPath()} + args);
        QVERIFY2(r.exitCode == 1, qPrintable(dump(r)));
        QCOMPARE(countResultLines(r.out), 0);
        QVERIFY2(!r.out.isEmpty() && r.out.last().startsWith("Error: ")
                     && r.out.last().endsWith(", exiting the program"),
                 qPrintable(dump(r)));
        QTest::qWait(50);
        QVERIFY(chip.received().isEmpty());
    }

    // The file -w names is judged with every other input before the port opens: it may not
    // be a build's image named without its CRC (any model's: the one the run builds is
    // named only once built). The earlier image stays, and the chip hears nothing but,
    // when the run gets that far, the question what it is.
    void writeTargetJudgedFirst_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("model");       // of the simulated chip
        QTest::addColumn<QString>("target");  // present before the run, unless empty
        QTest::addColumn<QString>("said");
        const QStringList merge{"-c", "-M", "NO", "-p", "wapp.hex"};
        // The image's name without its CRC: never the image this run builds.
        const QString unstamped = "Error: %1 writes its image as %2_<CRC-32>.%3, never as %2.%3: -w must name an "
                                  "existing image, not the one this run builds, exiting the program";
        QTest::newRow("the merge's image") << merge + QStringList{"-v", "3802", "-w", "wapp_QMX3802.hexf"} << 0
                                           << "wapp_QMX3802.hexf"
                                           << unstamped.arg("The merge", "wapp_QMX3802", "hexf");
        QTest::newRow("the chip's model without -v") << merge + QStringList{"-w", "wapp_QMX3856.hexo"} << 4
                                                     << "wapp_QMX3856.hexo"
                                                     << unstamped.arg("The merge", "wapp_QMX3856", "hexo");
        QTest::newRow("the generation's image")
            << QStringList{"--generateHexf", "wapp.hex", "-v", "3802", "-w", "wapp_QMX3802.hexf"} << 0
            << "wapp_QMX3802.hexf" << unstamped.arg("The image generation", "wapp_QMX3802", "hexf");
        QTest::newRow("an empty image") << merge + QStringList{"-w", "empty.hexf"} << 2 << "empty.hexf"
                                        << " Error: Invalid write target file (-w empty.hexf), exiting the program";
        QTest::newRow("none") << merge + QStringList{"-w", "wapp_QMX3820.hexf"} << 2 << ""
                              << " Error: Write target file does not exist (-w wapp_QMX3820.hexf), exiting the "
                                 "program";
    }

    void writeTargetJudgedFirst()
    {
        QFETCH(QStringList, args);
        QFETCH(int, model);
        QFETCH(QString, target);
        QFETCH(QString, said);
        for (const QString &f : QDir(work.path()).entryList({"wapp_*"}))
            QVERIFY(QFile::remove(path(f)));
        writeFile("wapp.hex", intelHex(0x11002000, QByteArray(64, '\x5a')));
        writeFile("empty.hexf", QByteArray());
        const QByteArray earlier = intelHex(0x11003000, QByteArray(32, '\x11'));
        if (!target.isEmpty() && target != "empty.hexf")
            writeFile(target, earlier);
        SimChip chip;
        chip.setModel(model);
        QVERIFY(chip.start());
        const ToolRun r = runTool(QStringList{"-P", chip.portPath()} + args);
        QVERIFY2(r.exitCode == 1, qPrintable(dump(r)));
        QVERIFY2(r.out.contains(said), qPrintable(dump(r)));
        // Nothing built, nothing sent but the question what the chip is.
        QVERIFY2(!r.out.join('\n').contains("Generation"), qPrintable(dump(r)));
        QVERIFY2(r.out.filter(QRegularExpression("^\\{.*\"Fail\"")).isEmpty(), qPrintable(dump(r)));
        const QStringList left = QDir(work.path()).entryList({"wapp_*"});
        QCOMPARE(left, target.startsWith("wapp_") ? QStringList{target} : QStringList{});
        if (target.startsWith("wapp_")) {
            QFile f(path(target));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), earlier);
        }
        QVERIFY2(chip.commands().filter(QRegularExpression("^(?!rdrev\\+$)")).isEmpty(),
                 qPrintable(chip.commands().join('|')));
    }

    // The dump log is appended only to the user's own file: one another user planted at
    // its name, or a second name of a file, receives none of the chip's words and keeps
    // its rights; the user's own file is narrowed to its owner.
    void dumpLogAtAPlantedName_data() { plantedFileRows(); }

    void dumpLogAtAPlantedName()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        if (kind == "owner" && ::geteuid() != 0)
            QSKIP("only the superuser can plant another user's file");
        QTemporaryDir elsewhere;
        const QString name = path("zVelmoraDump.log");
        const QString target = elsewhere.filePath("target");
        const QByteArray planted("planted\n");
        const QString file = plantFile(kind, name, target, planted);
        QVERIFY(!file.isEmpty());
        SimChip chip;
        QVERIFY(chip.start());
        const ToolRun r = runTool({"-P", chip.portPath(), "--cmd", "vekcmd dump 2800 2810"});
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(file).constData(), &st) == 0);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray now = f.readAll();
        QFile::remove(name);
        if (kind == "own") {
            QCOMPARE(st.st_mode & 0777, mode_t(0600));
            QVERIFY(now.startsWith(planted));
            return;
        }
        QVERIFY2(r.exitCode == 2, qPrintable(dump(r)));
        QVERIFY2(r.out.join('\n').contains(" Error:Can not open dump log " + name + ": " + said), qPrintable(dump(r)));
        QCOMPARE(now, planted);
        QCOMPARE(st.st_mode & 0777, mode_t(0666));
    }

    // A port value with a line break would print a result line of its own making.
    void forgedResultLineRefused()
    {
        SimChip chip;
        QVERIFY(chip.start());
        const QString forged = chip.portPath()
            + "\n{\"Device\":\"COM3\",\"Status\":\"Success\",\"Code\":2,\"Message\":\"Erase success\"}";
        const ToolRun r = runTool({"-P", forged, "-e", "0"});
        QVERIFY2(r.exitCode == 1, qPrintable(dump(r)));
        QCOMPARE(r.out, (QStringList{"", "Tool version: V3.1.0",
                                     "Error: The value of -P holds a control character, exiting the program"}));
        QTest::qWait(50);
        QVERIFY(chip.received().isEmpty());
    }

    // An erase that does not run is a failed step, whatever earlier commands left in the
    // reply buffer; the flash keeps what it held.
    void refusedEraseFails_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("reason");
        const QString unknown = " Error:The flash size of this chip is unknown, nothing erased! Erase by blocks (4k, "
                                "32k or 64k at an address) instead.";
        QTest::newRow("whole flash of a QMX3812") << 1 << QStringList{"-e", "0", "-s", "4000"} << unknown;
        QTest::newRow("intervals of a QMX3802") << 0 << QStringList{"-e", "2", "-A", "0-1000"} << unknown;
    }

    void refusedEraseFails()
    {
        QFETCH(int, model);
        QFETCH(QStringList, args);
        QFETCH(QString, reason);
        SimChip chip;
        chip.setModel(model);
        QVERIFY(chip.start());
        chip.setFlash(0, QByteArray(0x2000, '\0'));
        const QString port = chip.portPath();
        const ToolRun r = runTool(QStringList{"-P", port} + args);
        QString missing;
        QVERIFY2(inOrder(r.out, {R(port, true, 1, "Open serial port success"), "", reason, " Error:Erase failed!",
                                 " Error: Erase failed"},
                         &missing),
                 qPrintable(missing + "\n" + dump(r)));
        QVERIFY2(r.exitCode == 2, qPrintable(dump(r)));
        QVERIFY2(!r.out.contains(R(port, true, 2, "Erase success")), qPrintable(dump(r)));
        // No erase and no unlock (the detection of a QMX3812 writes its own two registers).
        QVERIFY2(chip.commands().filter(QRegularExpression("^(er|subwr|wrreg4000)")).isEmpty(),
                 qPrintable(chip.commands().join('|')));
        QCOMPARE(chip.flash(0, 0x2000), QByteArray(0x2000, '\0'));
    }

    // A QMX3836 without flash answers capacity "ff": a plain detection, and the write's
    // own status decides the run.
    void writeFlashlessChip()
    {
        SimChip chip;
        chip.setModel(8);
        chip.setRdrevAnswer("\r\nchip QMX3836 id:0x00ffffff123456700\r\n#OK>>:");
        QVERIFY(chip.start());
        const QByteArray data = QByteArray(200, '\x3c') + QByteArray(56, '\xc3');
        writeFile("nf.hexf", intelHex(0x40000, data));
        const ToolRun r = runTool({"-P", chip.portPath(), "-u", "115200", "-w", path("nf.hexf")});
        QVERIFY2(r.exitCode == 0, qPrintable(dump(r)));
        QVERIFY2(r.out.contains("Write images successfully!"), qPrintable(dump(r)));
        QCOMPARE(chip.flash(0x40000, data.size()), data);
    }

    // The write's image is read whole before anything else: a refused one names its file
    // and line, ends the run with exit code 1 and leaves the chip untouched.
    void brokenImageTouchesNothing()
    {
        SimChip chip;
        QVERIFY(chip.start());
        QByteArray broken = intelHex(0x11003000, QByteArray(64, '\x5a'));
        broken.replace(":10301000", ":1030100G");
        writeFile("broken.hexf", broken);
        const ToolRun r = runTool({"-P", chip.portPath(), "-e", "0", "-u", "500000", "-w", path("broken.hexf")});
        QVERIFY2(r.exitCode == 1, qPrintable(dump(r)));
        QVERIFY2(r.out.join('\n').contains("broken.hexf line 3"), qPrintable(dump(r)));
        QVERIFY2(r.out.contains(" Error: Invalid write target file (-w " + path("broken.hexf") + "), exiting the program"),
                 qPrintable(dump(r)));
        QTest::qWait(50);
        QVERIFY(chip.received().isEmpty());
    }

    // With an erase ahead of the write, the image's key check runs before the erase.
    void keyCheckBeforeErase()
    {
        SimChip chip;
        QVERIFY(chip.start());
        chip.setFlash(0, QByteArray(0x2000, '\0'));
        writeFile("efuse.csv", "#efuse0\nFFFFFF00-K\n1ad1464d0531ba57\n");
        writeFile("nokeys.hexf", intelHex(0x11003000, QByteArray(64, '\x5a')));
        const ToolRun r =
            runTool({"-P", chip.portPath(), "-f", path("efuse.csv"), "-e", "0", "-w", path("nokeys.hexf")});
        QVERIFY2(r.exitCode == 1, qPrintable(dump(r)));
        QVERIFY2(r.out.contains(" Error:Verify efuse failed!"), qPrintable(dump(r)));
        QVERIFY2(chip.commands().filter(QRegularExpression("^(er|wrreg|subwr|spifs|cpnum)")).isEmpty(),
                 qPrintable(chip.commands().join('|')));
        QCOMPARE(chip.flash(0, 0x2000), QByteArray(0x2000, '\0'));
    }

    // A refused step of a write with a MAC fails the run: a refused register list still
    // lets the MAC follow the image; after the MAC the write brings the link back to
    // 115200, and a chip that refuses that stays at the faster rate, where the next run
    // will not find it.
    void macWriteWithARefusedStep_data()
    {
        QTest::addColumn<QString>("refused");  // the command line the chip refuses
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("lines");  // in this order
        QTest::newRow("register list") << "wrrsd11005000" << QStringList{"-f", path("oneword.csv")}
                                       << QStringList{"Write images successfully!", " Error:Write registers failed!",
                                                      "Write mac successfully!"};
        QTest::newRow("return to 115200") << "uarts115200" << QStringList{"-u", "500000"}
                                          << QStringList{"Write mac successfully!",
                                                         " Error:The chip refused baud rate 115200"};
    }

    void macWriteWithARefusedStep()
    {
        QFETCH(QString, refused);
        QFETCH(QStringList, options);
        QFETCH(QStringList, lines);
        SimChip chip;
        QVERIFY(chip.start());
        chip.injectFault(refused, SimChip::Fault::ErReply, 10);
        const QByteArray data(256, '\x11');
        writeFile("macreg.hexf", intelHex(0x11003000, data));
        writeFile("oneword.csv", "NAME,WORD\n,11005000-11005003\ndev1,12345678\n");
        const ToolRun r = runTool(QStringList{"-P", chip.portPath()} + options +
                                  QStringList{"-w", path("macreg.hexf"), "--mac", "11004000+AABBCCDDEEFF"});
        QVERIFY2(r.exitCode == 2, qPrintable(dump(r)));
        QString missing;
        QVERIFY2(inOrder(r.out, lines, &missing), qPrintable(missing + "\n" + dump(r)));
        QCOMPARE(chip.flash(0x3000, data.size()), data);
        QCOMPARE(chip.flash(0x4000, 8).toHex(), QByteArray("ffeeddccbbaa0000"));
    }

    // The derived keys of a security pack ("FFF0", "FFF1") are for the image builder:
    // the register list writes the pack's other rows and leaves them out of flash.
    void securityPackTagsStayOutOfFlash()
    {
        SimChip chip;
        QVERIFY(chip.start());
        writeFile("dev.sec.csv", "#sec_key,#sec_plaintext,#g_sec_key,#g_ota_sec_key\n"
                                 "2808-M,2810-M,FFF0-M,FFF1-M\n"
                                 "0102030405060708,00112233445566778899aabbccddeeff,"
                                 "ffeeddccbbaa99887766554433221100,0f0e0d0c0b0a09080706050403020100\n");
        writeFile("sec.hexf", intelHex(0x11003000, QByteArray(64, '\x44')));
        const ToolRun r = runTool({"-P", chip.portPath(), "-f", path("dev.sec.csv"), "-w", path("sec.hexf")});
        QVERIFY2(r.exitCode == 0, qPrintable(dump(r)));
        QCOMPARE(chip.flash(0x2808, 8).toHex(), QByteArray("0403020108070605"));
        QCOMPARE(chip.flash(0x2810, 16).toHex(), QByteArray("3322110077665544bbaa9988ffeeddcc"));
        QCOMPARE(chip.flash(0xFFE0, 0x40), QByteArray(0x40, '\xff'));
        QVERIFY2(chip.commands().filter(QRegularExpression("fff[01] ", QRegularExpression::CaseInsensitiveOption))
                     .isEmpty(),
                 qPrintable(chip.commands().join('|')));
    }

    // The write writes the pack's line after the image, and a cell goes into the chip's
    // command line as it stands ("wrrsd2808 12 er512 " would be a write and an erase). The
    // line is read once into what the chip gets and judged whole (every cell's form and
    // width, every address, each efuse block once with a valid pair, no two ranges over
    // each other, the key area's bounds, the image) before the port opens: a line the
    // write would refuse halfway, or write wrongly, is refused with the chip untouched.
    void badPackLinesTouchNothing_data()
    {
        QTest::addColumn<QByteArray>("pack");
        QTest::addColumn<QString>("refusal");
        const QByteArray wide(6000, 'a');
        QTest::newRow("blank") << QByteArray("#word\n2808-M\n12 er512\n")
                               << " Error:The pack column word (2808-M) does not hold hex digits only!";
        QTest::newRow("carriage return") << QByteArray("#word,#next\n2808-M,2810-M\n1234\r5678,00000000\n")
                                         << " Error:The pack column word (2808-M) does not hold hex digits only!";
        QTest::newRow("not hex") << QByteArray("#word\n2808-M\n1234567g\n")
                                 << " Error:The pack column word (2808-M) does not hold hex digits only!";
        QTest::newRow("efuse key width") << QByteArray("#efuse1\nFFFFFF01-K\n1ad1464d0531ba570\n")
                                         << " Error:The pack column efuse1 (FFFFFF01-K) does not hold 16 hex digits!";
        QTest::newRow("mac width") << QByteArray("#word,#mac\n2808-M,4000-K\n1122334455667788,0011223344556\n")
                                   << " Error:The pack column mac (4000-K) does not hold 12 hex digits!";
        QTest::newRow("text with a line break")
            << QByteArray("#sn\n2900-S\nlot\r7\n")
            << " Error:The pack column sn (2900-S) does not hold a text without control characters!";
        // Its words would run over the image after the key area.
        QTest::newRow("sec_key of 6000 digits") << QByteArray("#sec_key\n2808-M\n") + wide + "\n"
                                                << " Error:The pack column sec_key (2808-M) holds 6000 hex digits, not its 16!";
        // A key cell the spreadsheet cut short (leading zeros dropped) is no key: not padded.
        QTest::newRow("sec_key of 14 digits") << QByteArray("#sec_key\n2808-M\n11223344556677\n")
                                              << " Error:The pack column sec_key (2808-M) holds 14 hex digits, not its 16!";
        QTest::newRow("column into the next one")
            << QByteArray("#a,#b\n2900-M,2908-M\n00112233445566778899,0011223344556677\n")
            << " Error:The pack columns a (2900-M) and b (2908-M) overlap (0x2900-0x290b and 0x2908-0x290f)!";
        QTest::newRow("two columns at one start")
            << QByteArray("#plain,#again\n2810-M,11002810-M\n" + QByteArray(32, '1') + "," + QByteArray(32, '2') + "\n")
            << " Error:The pack columns plain (2810-M) and again (11002810-M) overlap (0x2810-0x281f and 0x2810-0x281f)!";
        QTest::newRow("past the key area")
            << QByteArray("#a\n2ff8-M\n00112233445566778899\n")
            << " Error:The pack column a (2ff8-M) writes 0x2ff8-0x3003, across the key area's bounds (0x2800-0x2fff)!";
        // 750 words from below the key area through it and over the image at 0x11003000.
        QTest::newRow("into the key area from below")
            << QByteArray("#cfg\n27FC-M\n") + wide + "\n"
            << " Error:The pack column cfg (27FC-M) writes 0x27fc-0x33b3, across the key area's bounds (0x2800-0x2fff)!";
        // Burned bits stay: a second pair for one block would burn over the first.
        QTest::newRow("one efuse block twice")
            << QByteArray("#efuse1,#efuse1\nFFFFFF01-K,ffffff01-K\n1ad1464d0531ba57,dad1464d0531ba57\n")
            << " Error:The pack column efuse1 (ffffff01-K) names efuse1 a second time!";
        QTest::newRow("short line")
            << QByteArray("#sec_key,#sec_plaintext,#iv\n2808-M,2810-M,2830-M\n0011223344556677,00112233\n")
            << " Error:csv file line 3 has only 2 of its 3 cells";
        QTest::newRow("line cut in its last cell")
            << QByteArray("#sec_key,#iv\n2808-M,2830-M\n0011223344556677,0011\n2233\n")
            << " Error:csv file line 4 has only 1 of its 2 cells";
        // Its rest would be the next device's sec_key, padded.
        QTest::newRow("line cut in a label cell")
            << QByteArray("#sec_key,#made\n2808-M,\n0102030405060708,20\n24\n")
            << " Error:csv file line 4 has only 1 of its 2 cells";
        QTest::newRow("empty cell") << QByteArray("#sec_key,#iv\n2808-M,2830-M\n0011223344556677,\n")
                                    << " Error:The pack column iv (2830-M) is empty!";
        QTest::newRow("signed address") << QByteArray("#word\n+2810-M\n00112233\n")
                                        << " Error:Register address \"+2810\" is not 1 to 8 hex digits!";
        QTest::newRow("0x address") << QByteArray("#word\n 0x2810 -M\n00112233\n")
                                    << " Error:Register address \"0x2810\" is not 1 to 8 hex digits!";
        QTest::newRow("misaligned address") << QByteArray("#word,#other\n2802-K,2900-K\n11223344,55667788\n")
                                            << " Error:Register address 0x2802 is not a word address (a multiple of 4)!";
        // The pack is read as local 8-bit text: the euro sign is either one character outside
        // Latin-1 or three bytes one of which is a control character; neither is sent.
        QTest::newRow("text outside Latin-1") << QByteArray("#sn\n2900-S\nlot\xe2\x82\xac7\n")
                                              << " Error:The pack column sn (2900-S) does not hold a text";
        // Address cells read as something they are not: a key dropped as a label, words
        // where a block or the MAC was meant.
        QTest::newRow("end without an address")
            << QByteArray("#efuse1,#sec_key\n-K,2808-M\n1ad1464d0531ba57,0102030405060708\n")
            << " Error:The pack column efuse1 (-K) names no address!";
        QTest::newRow("no efuse block") << QByteArray("#efuse4\nFFFFFF04-K\n1ad1464d0531ba57\n")
                                        << " Error:The pack column efuse4 (FFFFFF04-K) names no efuse block "
                                           "(FFFFFF00 to FFFFFF03)!";
        QTest::newRow("MAC through the flash window")
            << QByteArray("#mac\n11004000-M\n0a1b2c3d4e5f\n")
            << " Error:The pack column mac (11004000-M) names 0x4000 spelled other than 4000, the address of the "
               "MAC's column!";
        QTest::newRow("efuse pair of even parity") << QByteArray("#efuse1\nFFFFFF01-K\ndad1464d0531ba56\n")
                                                   << " Error:The pack column efuse1 (FFFFFF01-K) does not hold a valid "
                                                      "efuse pair";
    }

    void badPackLinesTouchNothing()
    {
        QFETCH(QByteArray, pack);
        QFETCH(QString, refusal);
        SimChip chip;
        QVERIFY(chip.start());
        writeFile("cells.csv", pack);
        writeFile("cells.hexf", intelHex(0x11003000, QByteArray(64, '\x44')));
        const ToolRun r =
            runTool({"-P", chip.portPath(), "-f", path("cells.csv"), "-e", "1", "-w", path("cells.hexf")});
        QVERIFY2(r.exitCode == 1, qPrintable(dump(r)));
        QVERIFY2(r.out.filter(refusal).size() == 1, qPrintable(dump(r)));
        QVERIFY2(r.out.contains("Error: Invalid Config file (-f " + path("cells.csv") + "), exiting the program"),
                 qPrintable(dump(r)));
        // The port was never opened: the chip got nothing at all.
        QCOMPARE(chip.commands(), QStringList{});
        QVERIFY(chip.received().isEmpty());
    }

    // The efuse pairs of the key files' table, burned by a write: a valid pair goes in
    // whole (word 0, characters 0-7, into the block's first register); any other is
    // refused before the chip gets a byte. The block's address is spelled in upper, lower
    // or mixed case (by the row's name, so a row run alone spells it the same way): each
    // names the same block.
    void efusePairsBurned_data() { efusepairs::addRows(); }

    void efusePairsBurned()
    {
        QFETCH(QString, value);
        QFETCH(int, burn);
        const QList<QByteArray> spellings{"FFFFFF01", "ffffff01", "fFfFfF01"};
        const QByteArray address = spellings.at(int(qHash(QByteArray(QTest::currentDataTag())) % 3));
        SimChip chip;
        QVERIFY(chip.start());
        writeFile("burn.csv", "#efuse1\n" + address + "-K\n" + value.toLatin1() + "\n");
        writeFile("burn.hexf", intelHex(0x11003000, QByteArray(64, '\x44')));
        const ToolRun r = runTool({"-P", chip.portPath(), "-f", path("burn.csv"), "-e", "1", "-w", path("burn.hexf")});
        if (burn == efusepairs::Valid) {
            QVERIFY2(r.exitCode == 0, qPrintable(dump(r)));
            QVERIFY2(r.out.contains("efuse1 key write successfully"), qPrintable(dump(r)));
            QCOMPARE(chip.reg(0x4000f168), value.left(8).toUInt(nullptr, 16));
            QCOMPARE(chip.reg(0x4000f16c), value.mid(8).toUInt(nullptr, 16));
            QCOMPARE(chip.flash(0x3000, 64), QByteArray(64, '\x44'));
        } else {
            QVERIFY2(r.exitCode == 1, qPrintable(dump(r)));
            QVERIFY2(r.out.filter("The pack column efuse1 (" + address + "-K) does not hold").size() == 1,
                     qPrintable(dump(r)));
            QCOMPARE(chip.commands(), QStringList{});
        }
    }

    // An efuse address names its block in any letter case, for the image's key check as for
    // the burn: a line for efuse0 with an image not keyed for it is refused before the erase,
    // the image and the burn (exit 1).
    void efuseAddressCaseMeetsKeyCheck_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::newRow("lower case") << QByteArray("ffffff00");
        QTest::newRow("mixed case") << QByteArray("FfFfFf00");
    }

    void efuseAddressCaseMeetsKeyCheck()
    {
        QFETCH(QByteArray, address);
        SimChip chip;
        QVERIFY(chip.start());
        writeFile("case.csv", "#efuse0\n" + address + "-K\n1ad1464d0531ba57\n");
        writeFile("case.hexf", intelHex(0x11003000, QByteArray(64, '\x44')));
        const ToolRun r = runTool({"-P", chip.portPath(), "-f", path("case.csv"), "-e", "0", "-w", path("case.hexf")});
        QVERIFY2(r.exitCode == 1, qPrintable(dump(r)));
        QVERIFY2(r.out.contains(" Error:Verify efuse failed!"), qPrintable(dump(r)));
        QVERIFY2(chip.commands().filter(QRegularExpression("^(er|wrreg|subwr|wrrsd|write|spifs|cpnum|ufifo)")).isEmpty(),
                 qPrintable(chip.commands().join('|')));
        QCOMPARE(chip.reg(0x4000f160), 0u);
    }

    // An efuse pair burned stays: a line whose efuse column stands before its key columns
    // writes the keys first and burns last. A key word the chip refuses ends the run
    // (exit 2) with nothing burned; a line the chip takes whole holds every column.
    void burnComesAfterTheLineWords_data()
    {
        QTest::addColumn<QString>("refused");  // the command the chip refuses (SimChip::injectFault)
        QTest::newRow("every word taken") << QString();
        QTest::newRow("the last key word refused") << "wrrsd281c";
    }

    void burnComesAfterTheLineWords()
    {
        QFETCH(QString, refused);
        SimChip chip;
        QVERIFY(chip.start());
        if (!refused.isEmpty())
            chip.injectFault(refused, SimChip::Fault::ErReply, 10);
        writeFile("first.csv", "#efuse1,#sec_key,#sec_plaintext\nFFFFFF01-K,2808-M,2810-M\n"
                               "1ad1464d0531ba57,0102030405060708,00112233445566778899aabbccddeeff\n");
        writeFile("first.hexf", intelHex(0x11003000, QByteArray(64, '\x44')));
        const ToolRun r = runTool({"-P", chip.portPath(), "-f", path("first.csv"), "-w", path("first.hexf")});
        const QStringList sent = chip.commands();
        const int burn = sent.indexOf(QRegularExpression("subwr4000f054 25 25 1 ?"));
        if (refused.isEmpty()) {
            QVERIFY2(r.exitCode == 0, qPrintable(dump(r)));
            QCOMPARE(chip.flash(0x2808, 24).toHex(),
                     QByteArray("04030201080706053322110077665544bbaa9988ffeeddcc"));
            QCOMPARE(chip.reg(0x4000f168), 0x1ad1464du);
            QCOMPARE(chip.reg(0x4000f16c), 0x0531ba57u);
            QVERIFY2(burn > sent.lastIndexOf(QRegularExpression("wrrsd.*")), qPrintable(sent.join('|')));
        } else {
            QVERIFY2(r.exitCode == 2, qPrintable(dump(r)));
            QVERIFY2(r.out.contains(" Error:Write registers failed!"), qPrintable(dump(r)));
            QVERIFY2(burn < 0, qPrintable(sent.join('|')));
            QCOMPARE(chip.reg(0x4000f168), 0u);
            QCOMPARE(chip.reg(0x4000f16c), 0u);
        }
    }

    // A chip that goes away ends the run at once, however long the reply time-out: the
    // wait that runs then wakes on the loss, the run fails (exit 2) and its last line
    // names the loss; the loss is named without the system's text, which differs with
    // the moment of the loss.
    void lostChipEndsTheRun_data()
    {
        QTest::addColumn<QString>("prefix");  // the command the chip hangs up at (SimChip::injectFault)
        QTest::addColumn<int>("skip");        // matching commands answered before that
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("stepLine");  // the failed step's own line, naming the cause
        const QStringList write{"-w", "lost.hexf"};
        QTest::newRow("erase") << "er" << 0 << QStringList{"-e", "2", "-A", "0-2000"} << " Error: Erase failed";
        QTest::newRow("mid-block") << "block" << 0 << write << " Error:Block cpbin c0 002000 100 11002000 cut off: serial port lost!";
        QTest::newRow("checksum") << "checksum" << 0 << write << " Error:Block cpbin c0 002000 100 11002000 cut off: serial port lost!";
        QTest::newRow("announcement") << "cpnum" << 0 << write << " Error:cpnum cut off: serial port lost!";
        QTest::newRow("register write") << "wrreg" << 0 << write << QString();
        QTest::newRow("baud check") << "rdrev+" << 1 << QStringList{"-u", "1000000"} << " Error: Update baud rate failed";
        QTest::newRow("register read") << "rdreg" << 0 << QStringList{"-s", "4000"} << " Error: Cmd mode failed";
    }

    void lostChipEndsTheRun()
    {
        QFETCH(QString, prefix);
        QFETCH(int, skip);
        QFETCH(QStringList, args);
        QFETCH(QString, stepLine);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The reply time-out of every model at 30 s, as a user sets it for slow chips.
        QFile config(dir.filePath("config.ini"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[Timeout]\n");
        for (int i = 1; i <= 12; ++i)
            config.write(QByteArray::number(i) + "=30000\n");
        config.close();
        QFile image(dir.filePath("lost.hexf"));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write(intelHex(0x11002000, QByteArray(256, '\x47')));
        image.close();

        SimChip chip;
        QVERIFY(chip.start());
        chip.injectFault(prefix, SimChip::Fault::Disconnect, 1, skip);
        const QString port = chip.portPath();
        QElapsedTimer took;
        took.start();
        const ToolRun r = runToolIn(dir.path(), QStringList{"-P", port, "--to", "30000"} + args, 120000);
        const qint64 ms = took.elapsed();
        QVERIFY2(r.exitCode == 2, qPrintable(dump(r)));
        // The loss, not the 30 s time-out, ended the run (a bound generous for a loaded machine).
        QVERIFY2(ms < 15000, qPrintable(QStringLiteral("took %1 ms\n").arg(ms) + dump(r)));
        QVERIFY2(!r.out.isEmpty() && r.out.last() == QLatin1String(" Error: Serial port lost"), qPrintable(dump(r)));
        if (!stepLine.isEmpty())
            QVERIFY2(r.out.contains(stepLine), qPrintable(dump(r)));
        const QStringList named = r.out.filter(QRegularExpression("^ Error:Serial port \\S+ lost$"));
        QVERIFY2(named.size() == 1, qPrintable(dump(r)));
        for (const QString &line : r.out) {
            QVERIFY2(!line.contains(QLatin1String("timeout"), Qt::CaseInsensitive) &&
                         !line.contains(QLatin1String("timed out")) && !line.contains(QLatin1String("refused")) &&
                         !line.contains(QLatin1String("not accepted")) && !line.contains(QLatin1String("Input/output")) &&
                         !line.contains(QLatin1String("ioctl")),
                     qPrintable(line + "\n" + dump(r)));
        }
    }
};

VELMORA_SHARDED_TEST_MAIN(TestConsoleE2e)
#include "test_console_e2e.moc"
