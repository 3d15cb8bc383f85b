// Command lines as a hurried user types them, through the built program: a slip ends the
// run with exit code 1 before the port opens, and its first error line names the option
// and the reason. With a port (the simulated chip) named, the chip hears nothing.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "simchip.h"
#include "tests/console/hextext.h"
#include "tests/console/toolprocess.h"

namespace {

// The first line of the run's own refusal: a plain error line or a failed result line.
QString firstErrorLine(const QString &text)
{
    // The loop variable is a copy, not a reference, because the carriage return is stripped from
    // it in place before it is tested and returned.
    for (QString line : text.split(QLatin1Char('\n'))) {
        line.remove(QLatin1Char('\r'));
        // Only the test is trimmed; the line comes back with its leading blank. The two
        // write-target rows therefore expect " Error: ..." with that blank, while the other rows
        // start at "Error". The second condition catches a refusal reported as a JSON result line,
        // which need not contain the word at its start.
        if (line.trimmed().startsWith(QLatin1String("Error")) || line.contains(QLatin1String("\"Status\":\"Fail\"")))
            return line;
    }
    // An empty result means standard output named no error; slips() takes that as the sign to look
    // for the parser's line on standard error.
    return QString();
}

// The parser's line on standard error ("tebrix: Missing value after '-P'.").
QString parserLine(const QString &err)
{
    // Lines before the prefixed one are skipped, so other text on standard error does not disturb
    // the comparison.
    for (const QString &line : err.split(QLatin1Char('\n'))) {
        // The prefix is 8 characters long with its blank, which is what mid(8) cuts off: "tebrix:
        // Unknown option 'W'." gives "Unknown option 'W'.".
        if (line.startsWith(QLatin1String("tebrix: ")))
            return line.mid(8).trimmed();
    }
    return QString();
}

// Text for a failed check: the exit code with both streams, since a refusal may stand on either.
QString dump(const ToolOutput &o)
{
    // Both streams go in through one two-argument arg() call, so a "%3" that happens to be in the
    // program's output is not taken for a placeholder.
    return QStringLiteral("exit %1\n--- stdout\n%2\n--- stderr\n%3").arg(o.exitCode).arg(o.out, o.err);
}

}  // namespace

// One temporary directory serves as the working directory of each run of the tool here. The rows
// name their files relative to it, and slips() checks that a refused run leaves its image names as
// they were, so a row can rely on the files of initTestCase().
class TestConsoleMistakes : public QObject {
    Q_OBJECT

    QTemporaryDir work;

    // A failed check in here returns from this helper only. The test is marked as failed, but its
    // caller goes on with the next statement.
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(work.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), qint64(bytes.size()));
    }

private slots:
    // Qt Test calls this once before the first test, and a failure here skips the tests. The files
    // exist so that a row fails for its intended slip and not for a missing file.
    void initTestCase()
    {
        QVERIFY(work.isValid());
        // 64 bytes at 0x11003000; portByTheNameTheToolPrints() writes this image and reads the
        // same bytes back at flash offset 0x3000.
        const QByteArray app = intelHex(0x11003000, QByteArray(64, '\x5a'));
        // The same bytes go under two extensions, so where one is accepted and the other refused,
        // the name's ending decides: -p takes app.hex and refuses app.hexf.
        writeFile("app.hex", app);
        writeFile("app.hexf", app);
        // A HEX resource carries its own addresses and a .bin has none. The rows on -B and -A need
        // one of each.
        writeFile("res.hex", intelHex(0x11020000, QByteArray(16, '\x6b')));
        writeFile("res.bin", QByteArray(16, '\x6c'));
        // Present on disk so that -w app.bin is refused for its kind; a missing file would give
        // the "does not exist" line instead.
        writeFile("app.bin", QByteArray(16, '\x6d'));
        // An earlier image under the name the merge's image had before its CRC went in.
        writeFile("app_QMX3820.hexf", intelHex(0x11003000, QByteArray(32, '\x11')));
    }

    // Each row holds one slip and the complete line expected for it. slips() compares for
    // equality, so a changed word, bracket or order of values in a message has to be changed here
    // too.
    void slips_data()
    {
        QTest::addColumn<QStringList>("args");  // "%P": the simulated chip's port
        QTest::addColumn<QString>("said");      // the first error line (standard error for the parser)

        // Spelled in the order the tool lists them, since the whole line is compared. 921600, the
        // rate the row below tries, is not among them.
        const QString rates = "1500000, 1000000, 500000, 250000, 115200, 76800, 38400, 9600";
        const QString modes = "SH, SN, DH, DN, NO, SLB";
        // %1 takes the option's name. The row with the port typed as -p spells out its own text
        // because that message carries an extra hint.
        const QString noPort = "Error: %1 works on the chip, and no port is given: name the chip's serial port with "
                               "-P, exiting the program";
        const QString appKinds = "a .hex, .ihex, .hex16, .ihex16, .hexe or .hexe16 application";
        // A merge with its mode and application in place, to which a row adds one slip. Mode NO is
        // used because SH would also ask for a boot loader with -b.
        const QStringList merge = {"-c", "-M", "NO", "-p", "app.hex"};

        // What each option is for.
        QTest::newRow("erase for an image without one")
            << QStringList{"-P", "%P", "-e", "1"}
            << "Error: -e 1 erases the sectors the image of -w covers, and no -w is given: nothing would be erased, "
               "exiting the program";
        QTest::newRow("write without a port") << QStringList{"-w", "app.hex"} << noPort.arg("-w");
        // Here -p takes the port's path as an application file, so the run has no port at all. The
        // row still contains %P, so the chip is started and its silence is checked as well.
        QTest::newRow("port typed as -p")
            << QStringList{"-p", "%P", "-e", "1", "-w", "app.hex"}
            << "Error: -w works on the chip, and no port is given: name the chip's serial port with -P (-p names the "
               "merge's application file), exiting the program";
        QTest::newRow("erase without a port") << QStringList{"-e", "0"} << noPort.arg("-e");
        QTest::newRow("command mode without a port") << QStringList{"-s", "4000"} << noPort.arg("-s");
        QTest::newRow("baud rate without a port") << QStringList{"-u", "115200"} << noPort.arg("-u");
        QTest::newRow("command without a port") << QStringList{"--cmd", "rdrev+"} << noPort.arg("--cmd");
        QTest::newRow("flash read without a port") << QStringList{"--readFlash", "11000000"} << noPort.arg("--readFlash");
        QTest::newRow("efuse check without a port") << QStringList{"--efusecheck"} << noPort.arg("--efusecheck");
        QTest::newRow("clock words without a port") << QStringList{"--dwc", "UXTL16"} << noPort.arg("--dwc");
        // The --mac value is well formed, so the missing -w is the only thing left to refuse.
        QTest::newRow("mac without a write")
            << QStringList{"-P", "%P", "--mac", "11004000+AABBCCDDEEFF"}
            << "Error: --mac is written with the image of -w, and no -w is given, exiting the program";
        QTest::newRow("key files without a pack")
            << QStringList{"-C", "3", "-v", "3820"}
            << "Error: -C makes the key files from a line of a pack, and no pack is given: name it with -f, exiting the "
               "program";

        // A value left out: the option before takes the next option as its value.
        QTest::newRow("port value left out")
            << QStringList{"-P", "-w", "app.hex"} << "Error: -P has no value: it took the option -w as its value, "
                                                     "exiting the program";
        // -e swallows -w, which leaves app.hex as a word without an option. That alone would be an
        // unknown argument, so the row also fixes which of the two is reported first.
        QTest::newRow("erase value left out")
            << QStringList{"-P", "%P", "-e", "-w", "app.hex"}
            << "Error: -e has no value: it took the option -w as its value, exiting the program";
        // The swallowed word is quoted whole, with its "=1", as it was typed.
        QTest::newRow("long option left without its value")
            << QStringList{"-P", "%P", "--write", "--erase=1"}
            << "Error: --write has no value: it took the option --erase=1 as its value, exiting the program";
        QTest::newRow("a second write target")
            << QStringList{"-P", "%P", "-w", "app.hexf", "-w", "app.hex"}
            << "Error: -w is given 2 times (app.hexf, app.hex), and it takes one value, exiting the program";
        // The expected text contains %P too; slips() puts the real port path into both the
        // arguments and the text.
        QTest::newRow("a second port") << QStringList{"-P", "%P", "-P", "COM3", "-s", "4000"}
                                       << "Error: -P is given 2 times (%P, COM3), and it takes one value, exiting the "
                                          "program";
        // The shared arguments already hold -M NO, so this adds the second one, and the message
        // lists the values in the order typed: NO, SH.
        QTest::newRow("a second merge mode")
            << merge + QStringList{"-M", "SH"}
            << "Error: -M is given 2 times (NO, SH), and it takes one value, exiting the program";
        // -R takes "1100", and "0000" is left over. The leftover word is what gets reported, not a
        // short run address.
        QTest::newRow("address typed with a blank")
            << QStringList{"-P", "%P", "-R", "1100", "0000", "-w", "app.hexf"}
            << "Error: Unknown argument \"0000\" (no option takes it: each value is one word right after its option), "
               "exiting the program";

        // Values, each with what its option takes.
        QTest::newRow("baud rate the link has not")
            << QStringList{"-P", "%P", "-u", "921600", "-w", "app.hexf"}
            << "Error: Invalid baud rate 921600 (-u: one of " + rates + "), exiting the program";
        QTest::newRow("erase mode 3")
            << QStringList{"-P", "%P", "-e", "3"}
            << "Error: Invalid erase mode 3 (-e 0: the set erase type, 1: the image's sectors, 2: all but the -A "
               "intervals), exiting the program";
        // Without any -A the message quotes an empty list, hence the "" in the expected line.
        QTest::newRow("erase keeping no interval")
            << QStringList{"-P", "%P", "-e", "2"}
            << "Error: Invalid erase intervals \"\" (-A start-end in hex, for -e 2): Please write the address interval "
               "to preserve, exiting the program";
        // The 12 hex digits are right; what is missing is the register address and the plus sign
        // before them.
        QTest::newRow("mac without its register")
            << QStringList{"-P", "%P", "-w", "app.hexf", "--mac", "AABBCCDDEEFF"}
            << "Error: Invalid mac value AABBCCDDEEFF, expected --mac <register address>+<12 hex digits>, exiting the "
               "program";
        QTest::newRow("run address with 0x and a separator")
            << QStringList{"-P", "%P", "-R", "0x1100_0000", "-w", "app.hexf"}
            << "Error: Invalid run address 0x1100_0000 (-R: a 32-bit hex address), exiting the program";
        QTest::newRow("time-out with a unit") << QStringList{"-P", "%P", "-s", "4000", "--to", "5s"}
                                              << "Error: Invalid timeout 5s (--to: wait rounds of 1 ms), exiting the "
                                                 "program";
        // -v takes the bare number, 3820, and not the name with its letters as the tool prints it
        // in file names.
        QTest::newRow("chip by its family name")
            << merge + QStringList{"-v", "QMX3820"}
            << "Error: Invalid chip version QMX3820 (-v: one of 3802, 3812, 3820, 3850, 3822, 3852, 3825, 3830, 3833), "
               "exiting the program";
        // UXTL is the beginning of the valid UXTL16, so the row also shows that a shortened word
        // is not completed.
        QTest::newRow("clock word misspelt")
            << QStringList{"-P", "%P", "--dwc", "UXTL"}
            << "Error: Invalid clock word UXTL (--dwc: one of UXTDWU, UXTL16, URC32M, UDLL48), exiting the program";
        QTest::newRow("log flag as a word") << QStringList{"-P", "%P", "-w", "app.hexf", "-L", "yes"}
                                            << "Error: Invalid value yes of -L (a hex number), exiting the program";
        // The fifth character is a capital letter O. The length of 8 is right, so only the check
        // of the digits can catch it.
        QTest::newRow("application address with a letter O")
            << merge + QStringList{"--appAddr", "1102O000"}
            << "Error: Invalid app address 1102O000 (--appAddr: a 32-bit hex address or NULL), exiting the program";

        // The merge's inputs.
        QTest::newRow("merge mode in lower case")
            << QStringList{"-c", "-M", "no", "-p", "app.hex"}
            << "Error: Input merge mode is invalid (-M no: one of " + modes + ", in capitals), exiting the program";
        // The arguments are written out because the shared merge list already has a mode.
        QTest::newRow("merge without a mode")
            << QStringList{"-c", "-p", "app.hex"}
            << "Error: Merge mode is not set (-c needs -M: one of " + modes + "), exiting the program";
        // SH is one of the listed modes, so the refusal comes from the missing -b and not from the
        // mode's name.
        QTest::newRow("merge mode that needs a boot loader")
            << QStringList{"-c", "-M", "SH", "-p", "app.hex"}
            << "Error: No input BOOT OTA file detected (-M SH merges a boot loader: name it with -b), exiting the program";
        QTest::newRow("merge without an application")
            << QStringList{"-c", "-M", "NO"}
            << "Error: No input APP file detected (-c merges an application: name it with -p), exiting the program";
        QTest::newRow("merge of a missing application")
            << QStringList{"-c", "-M", "NO", "-p", "nope.hex"}
            << "Error: The APP file is not exist (-p nope.hex), exiting the program";
        // The file exists and has the same content as app.hex; its ending alone makes it no
        // application.
        QTest::newRow("merge of a packed image")
            << QStringList{"-c", "-M", "NO", "-p", "app.hexf"}
            << "Error: Invalid APP file (-p app.hexf: " + appKinds + "), exiting the program";
        QTest::newRow("binary resource without its address")
            << merge + QStringList{"-B", "res.bin"}
            << "Error: Not enough input addresses (-B res.bin is a .bin file: give its address with -A), exiting the "
               "program";
        // One .bin and one address match in number, so the final "g" is the only thing wrong.
        QTest::newRow("resource address not hex")
            << merge + QStringList{"-B", "res.bin", "-A", "7000g"}
            << "Error: The input address is not a legal hexidecimal number (-A 7000g), exiting the program";
        // res.hex is no .bin file, so it uses up no address: zero are needed, one is given, and
        // 70000 is the surplus.
        QTest::newRow("address for a HEX resource")
            << merge + QStringList{"-B", "res.hex", "-A", "70000"}
            << "Error: Unknown input address detected (-A 70000: more -A addresses than .bin files of -B), exiting the "
               "program";
        // The address is supplied so that the missing file is what the run stumbles on. Resources
        // are counted from 1 in the message.
        QTest::newRow("missing resource")
            << merge + QStringList{"-B", "nope.bin", "-A", "70000"}
            << "Error: The resource file 1 is not exist (-B nope.bin), exiting the program";
        QTest::newRow("encryption mode by the cipher's name")
            << merge + QStringList{"-E", "aes"}
            << "Error: Invalid encryption mode (-E aes: chip, mic or iv_ and the IV), exiting the program";
        QTest::newRow("missing pack") << QStringList{"-f", "nope.csv", "-l", "2"}
                                      << "Error: The Config file is not exist (-f nope.csv), exiting the program";

        // The write's image.
        QTest::newRow("missing write target")
            << QStringList{"-P", "%P", "-w", "nope.hex"}
            << " Error: Write target file does not exist (-w nope.hex), exiting the program";
        QTest::newRow("write target of another kind")
            << QStringList{"-P", "%P", "-w", "app.bin"}
            << " Error: Invalid write target file (-w app.bin: a .hex, .hexf or .hexo image), exiting the program";
        // initTestCase() puts a file of exactly this name in the directory, so a check for
        // existence would pass and the earlier image would be the one written. The refusal has to
        // come from comparing the name with the one the merge would build.
        QTest::newRow("merge's image named without its CRC")
            << QStringList{"-c", "-M", "NO", "-p", "app.hex", "-w", "app_QMX3820.hexf", "-P", "%P"}
            << "Error: The merge writes its image as app_QMX3820_<CRC-32>.hexf, never as app_QMX3820.hexf: -w must "
               "name an existing image, not the one this run builds, exiting the program";
        // The same clash reached through --generateHexf, with the same earlier file present.
        QTest::newRow("generation's image named without its CRC")
            << QStringList{"--generateHexf", "app.hex", "-w", "app_QMX3820.hexf", "-P", "%P"}
            << "Error: The image generation writes its image as app_QMX3820_<CRC-32>.hexf, never as app_QMX3820.hexf: "
               "-w must name an existing image, not the one this run builds, exiting the program";

        // The parser's own lines, on standard error.
        QTest::newRow("option in lower case") << QStringList{"--port", "%P"} << "Unknown option 'port'.";
        QTest::newRow("write as a capital") << QStringList{"-P", "%P", "-W", "app.hex"} << "Unknown option 'W'.";
        // Nothing follows -P, so the parser itself reports it. With an option after it, as in the
        // rows above, the parser accepts that option as the value and the tool's own check has to
        // speak.
        QTest::newRow("port at the end") << QStringList{"-w", "app.hex", "-P"} << "Missing value after '-P'.";
        QTest::newRow("low write without a value")
            << QStringList{"-P", "%P", "-w", "app.hexf", "--LW"} << "Missing value after '--LW'.";
    }

    // The order matters: the chip must run before its port path can replace %P, and the listing of
    // images must be taken before the tool runs.
    void slips()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, said);
        SimChip chip;
        // Rows without %P get no chip, so the check of what the chip received is skipped for them.
        const bool port = args.contains("%P");
        if (port) {
            QVERIFY(chip.start());
            // Replaces inside each argument, so the placeholder may stand anywhere in the row.
            args.replaceInStrings("%P", chip.portPath());
            said.replace("%P", chip.portPath());
        }
        // The endings an image or a resource can have here; a log file the run may leave does not
        // count as something built.
        const QStringList images = {"*.hex", "*.hexf", "*.hexo", "*.bin"};
        const QStringList before = QDir(work.path()).entryList(images, QDir::Files);
        const ToolOutput o = runTebrix(work.path(), args);
        // Checked before the exit code, which tells nothing about a run that did not end.
        QVERIFY2(o.finished, qPrintable(dump(o)));
        QVERIFY2(o.exitCode == 1, qPrintable(dump(o)));
        const QString first = firstErrorLine(o.out);
        // Chooses the stream by what the run printed: with no error line on standard output the
        // parser must have refused, and its line is compared without the program's name.
        if (first.isEmpty())
            QVERIFY2(parserLine(o.err) == said, qPrintable(dump(o)));
        else
            QVERIFY2(first == said, qPrintable(dump(o)));
        // Refused before the port opened: nothing sent, nothing built or saved.
        QVERIFY2(!o.out.contains("Serial opened!!"), qPrintable(dump(o)));
        // The raw bytes are compared, so even an incomplete command sent to the chip would fail
        // the row.
        if (port)
            QCOMPARE(chip.received(), QByteArray());
        // entryList() returns the names sorted, so an image added, removed or renamed by the run
        // makes the lists differ.
        QCOMPARE(QDir(work.path()).entryList(images, QDir::Files), before);
    }

    // The name the tool prints as "Current port" for a port the system does not list
    // (a pseudo-terminal) opens that port: the run writes through it.
    void portByTheNameTheToolPrints()
    {
        SimChip chip;
        chip.setModel(0);  // QMX3802
        QVERIFY(chip.start());
        // The next step cuts off 5 characters unseen, so the path must really begin with "/dev/".
        QVERIFY(chip.portPath().startsWith("/dev/"));
        // For example "/dev/pts/4" becomes "pts/4", the short form the tool is then given in place
        // of the path.
        const QString shown = chip.portPath().mid(5);  // "pts/N"
        const ToolOutput o = runTebrix(work.path(), {"-P", shown, "-w", "app.hexf"});
        QVERIFY2(o.finished && o.exitCode == 0, qPrintable(dump(o)));
        QVERIFY2(o.out.contains("Current port: " + shown), qPrintable(dump(o)));
        QVERIFY2(o.out.contains("{\"Device\":\"" + shown + "\",\"Status\":\"Success\",\"Code\":1"), qPrintable(dump(o)));
        // Reading the flash proves that the short name led to this chip; the lines checked above
        // only show that the name was echoed. Address 0x11003000 of the image is offset 0x3000.
        QCOMPARE(chip.flash(0x3000, 64), QByteArray(64, '\x5a'));
    }

    // A name that leads to no port: the device step fails (exit code 2), and the line
    // says which name, naming -P, and what the system lists; a name with ".." does not
    // leave /dev.
    void portThatIsNone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a Windows name") << "COM3";
        // Put after "/dev/" this resolves to /tmp, which exists, so only a check that the name
        // stays inside /dev turns it down.
        QTest::newRow("out of /dev") << "pts/../../tmp";
        // Formed like a real name, but with a number that no open terminal is expected to have.
        QTest::newRow("a pseudo-terminal that is none") << "pts/999999";
    }

    // No chip is started, as no name here may lead to one. The command -s 4000 is valid, so the
    // exit code is 2 for the failed device step, not the 1 of a mistyped command line.
    void portThatIsNone()
    {
        QFETCH(QString, name);
        const ToolOutput o = runTebrix(work.path(), {"-P", name, "-s", "4000"});
        QVERIFY2(o.finished && o.exitCode == 2, qPrintable(dump(o)));
        // The compared text stops at "the system lists" because what follows depends on the ports
        // of the machine running the test.
        QVERIFY2(o.out.contains("Error Type: no serial port named \"" + name + "\" (-P; the system lists"),
                 qPrintable(dump(o)));
        QVERIFY2(!o.out.contains("Serial opened!!"), qPrintable(dump(o)));
    }

    // The README offers the simulated chip for trying the tool: its help is a usage text,
    // not a chip started on a terminal (standard input stays open, as from a shell).
    void simulatedChipHelp_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");  // on standard output, or standard error for a refusal
        QTest::newRow("help") << QStringList{"--help"} << 0 << "--model <N>";
        QTest::newRow("short help") << QStringList{"-h"} << 0 << "--baud <B>";
        QTest::newRow("misspelt option") << QStringList{"--modle", "3"} << 1 << "Unknown option 'modle'";
        // 12 is the first number past the allowed range of 0 to 11.
        QTest::newRow("model without a row") << QStringList{"--model", "12"} << 1 << "--model 12: a number from 0 to 11";
        QTest::newRow("baud rate as a word") << QStringList{"--baud", "fast"} << 1 << "--baud fast";
    }

    // Runs the simulator's own program, not the SimChip class, because its command line is what is
    // tested. Standard input is left open on purpose: closing it would end a chip started by
    // mistake and hide the error.
    void simulatedChipHelp()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QProcess p;
        p.start(QStringLiteral(SIMCHIP_EXE), args);
        QVERIFY(p.waitForStarted(10000));
        // A chip started would print its terminal and wait for standard input to close.
        const bool ended = p.waitForFinished(30000);
        // A process still running is killed and waited for before anything is checked, since a
        // failed check returns at once and would leave it behind. The verdict on "ended" comes
        // later, when the output can be shown with it.
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(ended, qPrintable(out + err));
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        // Help asked for belongs on standard output with code 0, a refusal on standard error with
        // code 1; text on the wrong stream fails the row.
        QVERIFY2((exitCode == 0 ? out : err).contains(said), qPrintable(out + err));
        // No terminal's path printed: no chip started.
        QVERIFY2(!out.contains(QRegularExpression("^/dev/\\S+$", QRegularExpression::MultilineOption)),
                 qPrintable(out));
    }
};

// Starts the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestConsoleMistakes)
#include "test_console_mistakes.moc"
