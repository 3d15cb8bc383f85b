// The console run against a recording stand-in for the window: which operations run in
// which order, which lines come out and which exit code ends the run.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "app/console_options.h"
#include "app/console_result.h"
#include "app/console_run.h"
#include "app/globals.h"
#include "fakehost.h"

namespace {

// Builds an expected result line with ConsoleResult::line itself, so a row states device, success
// flag, code and message and leaves the layout to that function. The device is an empty string in
// rows that give no -P.
QString R(const QString &dev, bool ok, int code, const QString &msg)
{
    return ConsoleResult::line(dev, ok, code, msg);
}

// The expected lines of a merge grow by concatenation: this head comes first, and the heads
// declared inside sequence_data add the lines of each check that passed. A changed message is
// therefore corrected in one place, and a row shows just the line that ends its run.
const QStringList kMergeHead = {"Merge option is set, ready to merge hex files", "Checking the merge mode"};
const QString kStars(31, QLatin1Char('*'));

}  // namespace

// Each test parses a command line, runs ConsoleRun against a fresh FakeHost and then compares what
// the host recorded: printed lines, calls in order and exit code. The data slots hold the cases as
// tables, and the slot of the same name without _data runs once per row. The files live in one
// temporary directory shared by all tests, while program-wide settings are globals that have to be
// reset between runs.
class TestConsoleRun : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // The directory's path differs from run to run, so the tables write %D for it and it is filled
    // in here, in arguments, expected lines and expected calls alike. The list is taken by value,
    // so the caller's stays as it was, and strings without %D pass through unchanged.
    QStringList expand(QStringList list) const
    {
        for (QString &s : list)
            s.replace(QLatin1String("%D"), dir.path());
        return list;
    }

    // Goes the way of a real start: parse the words, then run on the parser. The host comes from
    // the caller, who sets its outcomes beforehand and reads its records afterwards.
    int runWith(FakeHost &host, const QStringList &args)
    {
        ConsoleOptions options;
        // The word put in front stands where an argument list has the program's name, so the row's
        // own first word is read as an argument. A failed parse gives -100, which no row expects
        // as an exit code (they use 0, 1 and 2), so it can't pass for a refusal by the run.
        if (!options.parse(QStringList{"tebrix"} + args))
            return -100;
        return ConsoleRun(options.parser(), host).run();
    }

private slots:
    // Qt Test calls this once, before the first test. The files have to exist on disk because the
    // run looks for them itself: the rows with a missing file expect its message without any
    // checkImageFile call for that path.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The names carry the cases: pairs that differ in the case of the suffix, suffixes an
        // option refuses, and names a build would give its own image. No file called none may be
        // added here, since the rows for missing files rely on its absence.
        for (const char *name : {"app.hex", "boot.hex", "res.bin", "res.BIN", "res.HEX", "other.hex", "pack.csv",
                                 "pack.txt", "app.hexf", "image.HEXF", "app.hexe", "app.txt", "app_QMX3802.hexf",
                                 "app_QMX3802_merge.hexf", "app_QMX3830.hexf"}) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The content is the Intel HEX end-of-file record in all of them, .csv and .bin
            // included. Rows tell files apart by name and suffix, and a bad content is played by
            // the host's scripted result instead.
            f.write(":00000001FF\n");
        }
    }

    // Qt Test finds this slot by its name and calls it before each test function and each data
    // row. The run stores option values in globals, so without the reset a row would start with
    // the settings of the row before it. programWideValues also calls it by hand between its runs.
    void init()
    {
        consoleLog = false;
        consolePort.clear();
        replyTimeout = 4000;
        // Starts as true on purpose: programWideValues expects false after a run without -U, which
        // proves something just because the run has to clear the flag itself.
        flashUnlocked = true;
        echoStripAlways = false;
        dwcPrint = false;
        dwcTimeout = 5000;
        macRegAddr = "4000";
        macRegAddrHigh = "4004";
        // The mic row of mergeInputs reads these after its run. With all three cleared here, a
        // flag found set there can only come from that run's -F.
        partFlagGiven = partFlag0 = partFlag1 = false;
    }

    // Each row gives a command line, the one outcome that goes wrong, the printed lines, the host
    // calls in order and the exit code. In these rows 1 ends a run whose input, judgement or build
    // failed, and 2 one where the port or a chip operation failed.
    void sequence_data()
    {
        QTest::addColumn<QStringList>("args");
        // At most one word, matched literally in sequence(). An empty string leaves every outcome
        // a success, and so does a word that sequence() does not know, so a new word needs its
        // line there too.
        QTest::addColumn<QString>("script");  // outcomes the fake chip gives
        QTest::addColumn<QStringList>("lines");  // after the empty line and the version line
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("exitCode");

        const QString portOk = R("COM3", true, 1, "Open serial port success");

        // A run address alone starts no operation: no host call, no line after the version, exit
        // code 0.
        QTest::newRow("nothing to do") << QStringList{"-R", "1000"} << "" << QStringList{} << QStringList{} << 0;
        // NULL is a word --appAddr accepts although it is not hex; refusedValues has the words it
        // turns away. Nothing is set on the host for it either, as the empty call list shows.
        QTest::newRow("app address none") << QStringList{"--appAddr", "NULL", "-L", "0"} << "" << QStringList{}
                                          << QStringList{} << 0;
        QTest::newRow("bare word")
            << QStringList{"hello"} << ""
            << QStringList{"Error: Unknown argument \"hello\" (no option takes it: each value is one word right after "
                           "its option), exiting the program"}
            << QStringList{} << 1;
        // The port opens first although -s stands before -P on the command line: the run has its
        // own order of steps. The empty line before the result belongs to the expected output,
        // because the lines are compared one by one.
        QTest::newRow("port and cmd mode")
            << QStringList{"-s", "4000", "-P", "COM3"} << ""
            << QStringList{portOk, "", R("COM3", true, 0, "Cmd mode success")}
            << QStringList{"openPort(COM3)", "sendReadReg(4000)"} << 0;
        // The script is empty, so the failure hangs on the name COM9 alone. The register read that
        // -s asks for is not reached, but the log is still saved.
        QTest::newRow("port missing opens nothing else")
            << QStringList{"-P", "COM9", "-s", "4000"} << "" << QStringList{" Error: Open serial port failed"}
            << QStringList{"openPort(COM9)", "saveLog"} << 2;
        // The failed reply ends the run with 2 before the erase of -e 0, so no erase may show up
        // among the calls.
        QTest::newRow("cmd mode fails")
            << QStringList{"-P", "COM3", "-s", "4000", "-e", "0"} << "reply"
            << QStringList{portOk, "", " Error: Cmd mode failed"}
            << QStringList{"openPort(COM3)", "sendReadReg(4000)", "saveLog"} << 2;
        // An erase with nothing to write needs neither identify nor judgeRunMap. A successful run
        // of this kind does not save the log, unlike the rows that write an image.
        QTest::newRow("erase window settings")
            << QStringList{"-P", "COM3", "-e", "0"} << ""
            << QStringList{portOk, "", R("COM3", true, 2, "Erase success")}
            << QStringList{"openPort(COM3)", "erase"} << 0;
        // Judged by the erase's own status, whatever the chip answered before it.
        QTest::newRow("erase fails")
            << QStringList{"-P", "COM3", "-e", "0", "-w", "%D/app.hexf"} << "erase"
            << QStringList{portOk, "", " Error: Erase failed"}
            << QStringList{"checkImageFile(%D/app.hexf)", "openPort(COM3)", "identify", "judgeRunMap", "erase",
                           "saveLog"}
            << 2;
        // The intervals are judged with the other arguments, so the run ends with an empty call
        // list and the port is not opened.
        QTest::newRow("erase keeping intervals that are none")
            << QStringList{"-P", "COM3", "-e", "2", "-A", "xyz"} << ""
            << QStringList{"Error: Invalid erase intervals \"xyz\" (-A start-end in hex, for -e 2): not valid: xyz, "
                           "exiting the program"}
            << QStringList{} << 1;
        // The order is the point here. The pack line and the image are judged before the port
        // opens, but the keys only after identify. When they fail, neither the erase nor
        // changeBaud has been recorded, so the chip keeps its content and its speed. The empty
        // first argument of loadCfgLine stands for the -l that was not given.
        QTest::newRow("key check refuses before the erase and the baud change")
            << QStringList{"-P", "COM3", "-e", "0", "-u", "1000000", "-f", "%D/pack.csv", "-w", "%D/app.hexf", "-L",
                           "1"}
            << "keys" << QStringList{portOk, "", R("COM3", false, 7, "Application file is invalid")}
            << QStringList{"loadCfgLine(,%D/pack.csv)", "checkImageFile(%D/app.hexf)", "checkPackLine",
                           "openPort(COM3)", "identify", "checkWriteKeys(%D/app.hexf)", "saveLog"}
            << 1;
        // With -L 1 the refusal is an empty line and a result line with code 9. The device reads
        // COM3 because -P names it, although the port was not opened.
        QTest::newRow("pack line refused before the port opens")
            << QStringList{"-P", "COM3", "-e", "0", "-f", "%D/pack.csv", "-w", "%D/app.hexf", "-L", "1"} << "packline"
            << QStringList{"", R("COM3", false, 9, "Csv file is invalid")}
            << QStringList{"loadCfgLine(,%D/pack.csv)", "checkImageFile(%D/app.hexf)", "checkPackLine", "saveLog"}
            << 1;
        // checkPackLine and checkWriteKeys belong to a write with -f; the rows that give -w
        // without -f expect neither. The key check sits between identify and judgeRunMap, so it
        // too comes before any change to the chip.
        QTest::newRow("write with a pack passes its key check")
            << QStringList{"-P", "COM3", "-f", "%D/pack.csv", "-w", "%D/app.hexf"} << "" << QStringList{portOk}
            << QStringList{"loadCfgLine(,%D/pack.csv)", "checkImageFile(%D/app.hexf)", "checkPackLine",
                           "openPort(COM3)", "identify", "checkWriteKeys(%D/app.hexf)", "judgeRunMap",
                           "writeHexf(,%D/app.hexf)", "saveLog"}
            << 0;
        // The file exists with a fitting suffix, so the refusal comes from checkImageFile. Some
        // messages begin with a space, as this one does, and the exact comparison makes that space
        // part of what is tested.
        QTest::newRow("unreadable write target touches nothing")
            << QStringList{"-P", "COM3", "-e", "0", "-u", "1000000", "-w", "%D/app.hexf"} << "target"
            << QStringList{" Error: Invalid write target file (-w %D/app.hexf), exiting the program"}
            << QStringList{"checkImageFile(%D/app.hexf)", "saveLog"} << 1;
        // Repeated -A options reach the host as one string joined by plus signs: 0-1000 and
        // 5000-6000 become 0-1000+5000-6000.
        QTest::newRow("erase keeping intervals")
            << QStringList{"-P", "COM3", "-e", "2", "-A", "0-1000", "-A", "5000-6000"} << ""
            << QStringList{portOk, "", R("COM3", true, 2, "Erase success")}
            << QStringList{"openPort(COM3)", "eraseAt(0-1000+5000-6000)"} << 0;
        // With a write, -e 1 is no erase step of its own: it selects the erase type between the
        // map's judgement and the write. It leaves an empty line in the output but no erase
        // result.
        QTest::newRow("erase type for the write")
            << QStringList{"-e", "1", "-P", "COM3", "-w", "%D/app.hexf"} << "" << QStringList{portOk, ""}
            << QStringList{"checkImageFile(%D/app.hexf)", "openPort(COM3)", "identify", "judgeRunMap",
                           "selectEraseType1", "writeHexf(,%D/app.hexf)", "saveLog"}
            << 0;
        QTest::newRow("erase value not hex")
            << QStringList{"-P", "COM3", "-e", "xyz"} << ""
            << QStringList{"Error: Invalid erase mode xyz (-e 0: the set erase type, 1: the image's sectors, 2: all but "
                           "the -A intervals), exiting the program"}
            << QStringList{} << 1;
        // 12345 is a proper number and still refused, since -u takes only the listed rates. The
        // host is not asked, so the port stays closed.
        QTest::newRow("baud rate unknown")
            << QStringList{"-P", "COM3", "-u", "12345"} << ""
            << QStringList{"Error: Invalid baud rate 12345 (-u: one of 1500000, 1000000, 500000, 250000, 115200, 76800, 38400, 9600), exiting the program"}
            << QStringList{} << 1;
        // UXTL16 is a valid word for --dwc, and this row keeps it from being accepted for -u as
        // well.
        QTest::newRow("baud rate clock word")
            << QStringList{"-P", "COM3", "-u", "UXTL16"} << ""
            << QStringList{"Error: Invalid baud rate UXTL16 (-u: one of 1500000, 1000000, 500000, 250000, 115200, 76800, 38400, 9600), exiting the program"}
            << QStringList{} << 1;
        // Unlike the erase, the baud change prints no empty line before its error, and a
        // successful change prints nothing at all, as the next row shows.
        QTest::newRow("baud change fails")
            << QStringList{"-P", "COM3", "-u", "1000000"} << "baud"
            << QStringList{portOk, " Error: Update baud rate failed"}
            << QStringList{"openPort(COM3)", "changeBaud(1000000)", "saveLog"} << 2;
        // The command goes through as one value with its comma, blank and quotes intact. It is
        // checked before the port opens and sent after the baud change. The host does not report
        // it as writing, so the run skips identify and judgeRunMap.
        QTest::newRow("baud change")
            << QStringList{"-P", "COM3", "-u", "1000000", "--cmd", "UARTA, \"rdrev+\""} << "" << QStringList{portOk}
            << QStringList{"checkCommand(UARTA, \"rdrev+\")", "openPort(COM3)", "changeBaud(1000000)",
                           "writeCmd(UARTA, \"rdrev+\")"}
            << 0;
        // The value of --mac is split at the plus sign. The host's write call gets the twelve
        // digits and the run address of -R, while the register address goes into the globals that
        // programWideValues checks.
        QTest::newRow("write packed image with mac")
            << QStringList{"-P", "COM3", "-w", "%D/app.hexf", "--mac", "11004000+AABBCCDDEEFF", "-R", "11002000"}
            << "" << QStringList{portOk}
            << QStringList{"checkImageFile(%D/app.hexf)", "openPort(COM3)", "identify", "judgeRunMap",
                           "writeWithMac(11002000,%D/app.hexf,AABBCCDDEEFF)", "saveLog"}
            << 0;
        // A plain .hex is built before the map is judged and written after it. setLowWrite is
        // expected twice, once ahead of the build and once ahead of the write, so both steps have
        // the setting of --LW in force.
        QTest::newRow("write hex as merge app")
            << QStringList{"-P", "COM3", "-w", "%D/app.hex", "--LW", "1"} << "" << QStringList{portOk}
            << QStringList{"checkImageFile(%D/app.hex)", "openPort(COM3)", "identify", "setLowWrite",
                           "buildWriteImage(,%D/app.hex)", "judgeRunMap", "setLowWrite", "writeHex(,%D/app.hex)",
                           "saveLog"}
            << 0;
        // --mac goes only with the write of a packed image alone: with any other write (or
        // none) it would be dropped while the run reports success.
        QTest::newRow("mac with a plain image")
            << QStringList{"-P", "COM3", "-e", "0", "-w", "%D/app.hex", "--mac", "4000+AABBCCDDEEFF"} << ""
            << QStringList{"Error: --mac would not be written: the write of a plain Intel-HEX image (-w .hex) writes "
                           "no MAC, exiting the program"}
            << QStringList{"checkImageFile(%D/app.hex)"} << 1;
        // A valid MAC value is still refused when no -w would carry it, and the erase of -e 0 is
        // not done either.
        QTest::newRow("mac without a write")
            << QStringList{"-P", "COM3", "-e", "0", "--mac", "4000+AABBCCDDEEFF"} << ""
            << QStringList{"Error: --mac is written with the image of -w, and no -w is given, exiting the program"}
            << QStringList{} << 1;
        // The map of the run's writes is the last judgement before the chip is changed.
        QTest::newRow("map refused before the erase")
            << QStringList{"-P", "COM3", "-e", "0", "-u", "1000000", "-w", "%D/app.hexf"} << "map"
            << QStringList{portOk, "Error: The run's writes do not fit the chip, exiting the program"}
            << QStringList{"checkImageFile(%D/app.hexf)", "openPort(COM3)", "identify", "judgeRunMap", "saveLog"}
            << 1;
        // The command's inputs are judged with the other inputs; a copy's words are mapped.
        QTest::newRow("command refused before the port opens")
            << QStringList{"-P", "COM3", "-e", "0", "--cmd", "vekcmd copy"} << "command"
            << QStringList{"Error: The command \"vekcmd copy\" cannot run (--cmd), exiting the program"}
            << QStringList{"checkCommand(vekcmd copy)"} << 1;
        // Here the host reports that the command writes, which sets commandWrites. That alone
        // brings in identify and judgeRunMap before the erase although there is no -w, while the
        // plain command in the baud change row goes without both.
        QTest::newRow("copied words mapped before the erase")
            << QStringList{"-P", "COM3", "-e", "2", "-A", "0-fff", "--cmd", "vekcmd copy"} << "copies"
            << QStringList{portOk, "", R("COM3", true, 2, "Erase success")}
            << QStringList{"checkCommand(vekcmd copy)", "openPort(COM3)", "identify", "judgeRunMap", "eraseAt(0-fff)",
                           "writeCmd(vekcmd copy)"}
            << 0;
        // The image a plain Intel-HEX write sends is built for the identified chip before
        // the erase and the baud change; a build that fails leaves the chip as it was.
        QTest::newRow("write hex built before the erase")
            << QStringList{"-P", "COM3", "-e", "0", "-u", "1000000", "-w", "%D/app.hex"} << ""
            << QStringList{portOk, "", R("COM3", true, 2, "Erase success")}
            << QStringList{"checkImageFile(%D/app.hex)", "openPort(COM3)", "identify", "buildWriteImage(,%D/app.hex)",
                           "judgeRunMap", "erase", "changeBaud(1000000)", "writeHex(,%D/app.hex)", "saveLog"}
            << 0;
        // The message is the same as for an unreadable target, but the calls differ: this failure
        // needs the identified chip, so the port is already open when it shows. Neither the erase
        // nor the baud change follows.
        QTest::newRow("write hex that cannot be built touches nothing")
            << QStringList{"-P", "COM3", "-e", "0", "-u", "1000000", "-w", "%D/app.hex"} << "build"
            << QStringList{portOk, " Error: Invalid write target file (-w %D/app.hex), exiting the program"}
            << QStringList{"checkImageFile(%D/app.hex)", "openPort(COM3)", "identify", "buildWriteImage(,%D/app.hex)",
                           "saveLog"}
            << 1;
        // Without an identity the run can't judge its writes, so it stops with 2, the code for a
        // chip that failed, rather than 1 for a refused input.
        QTest::newRow("chip that does not say what it is")
            << QStringList{"-P", "COM3", "-e", "0", "-w", "%D/app.hexf"} << "identify"
            << QStringList{portOk, " Error: Chip identification failed"}
            << QStringList{"checkImageFile(%D/app.hexf)", "openPort(COM3)", "identify", "saveLog"} << 2;
        // A failed write ends the run: the flash read of --readFlash is not among the calls. The
        // console gets no error line from the run, just exit code 2.
        QTest::newRow("write fails")
            << QStringList{"-P", "COM3", "-w", "%D/app.hexf", "--readFlash", "11000000"} << "write"
            << QStringList{portOk}
            << QStringList{"checkImageFile(%D/app.hexf)", "openPort(COM3)", "identify", "judgeRunMap",
                           "writeHexf(,%D/app.hexf)", "saveLog"}
            << 2;
        // The missing file is noticed by the run itself, before checkImageFile, so saving the log
        // is the only host call.
        QTest::newRow("write target missing")
            << QStringList{"-P", "COM3", "-w", "%D/none.hexf"} << ""
            << QStringList{" Error: Write target file does not exist (-w %D/none.hexf), exiting the program"}
            << QStringList{"saveLog"} << 1;
        // The same refusal as in the row before, now as code 6. -L stands first here and last in
        // other rows, and its place makes no difference.
        QTest::newRow("write target missing, result line")
            << QStringList{"-L", "1", "-P", "COM3", "-w", "%D/none.hexf"} << ""
            << QStringList{"", R("COM3", false, 6, "Application file is not exist")} << QStringList{"saveLog"} << 1;
        QTest::newRow("write target suffix case")
            << QStringList{"-P", "COM3", "-w", "%D/image.HEXF"} << "" << QStringList{portOk}
            << QStringList{"checkImageFile(%D/image.HEXF)", "openPort(COM3)", "identify", "judgeRunMap",
                           "writeHexf(,%D/image.HEXF)", "saveLog"}
            << 0;
        // A wrong suffix on an existing file gives code 7, a missing file code 6. Neither reaches
        // checkImageFile.
        QTest::newRow("write target invalid, result line")
            << QStringList{"-L", "1", "-P", "COM3", "-w", "%D/app.txt"} << ""
            << QStringList{"", R("COM3", false, 7, "Application file is invalid")} << QStringList{"saveLog"} << 1;
        // No -P is given, so the device in the result line is empty. In contrast to a bad write
        // target, a bad -f file ends the run without saving the log.
        QTest::newRow("csv missing, result line")
            << QStringList{"-f", "%D/none.csv", "-L", "1"} << ""
            << QStringList{"", R("", false, 8, "Csv file is not exist")} << QStringList{} << 1;
        QTest::newRow("csv missing")
            << QStringList{"-f", "%D/none.csv"} << ""
            << QStringList{"Error: The Config file is not exist (-f %D/none.csv), exiting the program"} << QStringList{}
            << 1;
        // pack.txt exists, so its suffix alone makes it code 9 instead of the 8 for a missing
        // file, and loadCfgLine is not called.
        QTest::newRow("csv invalid, result line")
            << QStringList{"-f", "%D/pack.txt", "-L", "1"} << ""
            << QStringList{"", R("", false, 9, "Csv file is invalid")} << QStringList{} << 1;
        // The pack line is loaded before the key file is generated from the same -f. No port is
        // needed for this.
        QTest::newRow("csv and key files")
            << QStringList{"-f", "%D/pack.csv", "-l", "2", "-C", "2"} << "" << QStringList{}
            << QStringList{"loadCfgLine(2,%D/pack.csv)", "generateCsv(2,%D/pack.csv,2)"} << 0;
        QTest::newRow("mac without register")
            << QStringList{"-P", "COM3", "--mac", "AABBCCDDEEFF"} << ""
            << QStringList{"Error: Invalid mac value AABBCCDDEEFF, expected --mac <register address>+<12 hex digits>, "
                           "exiting the program"}
            << QStringList{} << 1;
        // The register address 4000 is fine here; AABB has four hex digits where twelve are
        // required.
        QTest::newRow("mac too short")
            << QStringList{"--mac", "4000+AABB", "-w", "%D/app.hexf"} << ""
            << QStringList{"Error: Invalid mac value 4000+AABB, expected --mac <register address>+<12 hex digits>, "
                           "exiting the program"}
            << QStringList{} << 1;
        // 4001 is valid hex but leaves a remainder of 1 when divided by 4, so it can't be the
        // address of a 32-bit word.
        QTest::newRow("mac register not a word address")
            << QStringList{"-P", "COM3", "--mac", "4001+AABBCCDDEEFF"} << ""
            << QStringList{"Error: Invalid mac value 4001+AABBCCDDEEFF, expected --mac <register address>+<12 hex digits>, "
                           "exiting the program"}
            << QStringList{} << 1;
        QTest::newRow("mac register not hex")
            << QStringList{"--mac", "zz+AA:BB:CC:DD:EE:FF", "-w", "%D/app.hexf"} << ""
            << QStringList{"Error: Invalid mac value zz+AA:BB:CC:DD:EE:FF, expected --mac <register address>+<12 hex "
                           "digits>, exiting the program"}
            << QStringList{} << 1;
        // With --dwc the port is opened by dwcConnect, and openPort is not expected as well. The
        // empty line comes before the port's success line here, not after it.
        QTest::newRow("dwc connect")
            << QStringList{"-P", "COM3", "--dwc", "UXTL16", "--dwctimeout", "2000", "--efusecheck"} << ""
            << QStringList{"", portOk} << QStringList{"dwcConnect(COM3,UXTL16)", "efuseCheck"} << 0;
        QTest::newRow("dwc to missing port")
            << QStringList{"-P", "COM9", "--dwc", "URC32M"} << ""
            << QStringList{"", " Error: Open serial port failed"} << QStringList{"dwcConnect(COM9,URC32M)", "saveLog"}
            << 2;
        // Built for the chip's model, not -v's; a failed build comes before anything
        // that changes the chip.
        QTest::newRow("generation fails")
            << QStringList{"--generateHexf", "%D/app.hex", "-v", "3820", "-R", "11002000", "-P", "COM3"} << "generate"
            << QStringList{portOk, "", R("COM3", false, 11, "Generate hexf file failed")}
            << QStringList{"checkImageFile(%D/app.hex)", "openPort(COM3)", "identify",
                           "generateHexf(11002000,%D/app.hex)", "saveLog"}
            << 1;
        // Without a port there is no chip to identify, so the model of -v is set before the
        // generation. In the row above, with -P, the same -v leads to no setChipVersion call.
        QTest::newRow("generation without a chip for -v")
            << QStringList{"--generateHexf", "%D/app.hex", "-v", "3820"} << "generate"
            << QStringList{"", R("", false, 11, "Generate hexf file failed")}
            << QStringList{"checkImageFile(%D/app.hex)", "setChipVersion(3820)", "generateHexf(,%D/app.hex)",
                           "saveLog"}
            << 1;
        // The two lines of --versionT come on top of the version line that sequence() expects for
        // every row.
        QTest::newRow("version text")
            << QStringList{"--versionT"} << "" << QStringList{"version", "V3.1.0"} << QStringList{} << 0;
        // The word later also makes the loader of the pack fail. The run ends there with 1: the
        // image is not checked and the port not opened.
        QTest::newRow("csv pack refused by the loader")
            << QStringList{"-f", "%D/pack.csv", "-w", "%D/app.hexf", "-P", "COM3"} << "later"
            << QStringList{"Error: Invalid Config file (-f %D/pack.csv), exiting the program"}
            << QStringList{"loadCfgLine(,%D/pack.csv)"} << 1;
        // Once the port is open, these steps no longer stop one another: the efuse check fails,
        // yet the command and the flash read still run, and the failure shows in exit code 2. The
        // calls follow the run's order, not that of the arguments.
        QTest::newRow("later steps run, failure counts")
            << QStringList{"-P", "COM3", "--cmd", "x", "--readFlash", "11000000", "--efusecheck", "--versionT"}
            << "later" << QStringList{portOk, "version", "V3.1.0"}
            << QStringList{"checkCommand(x)", "openPort(COM3)", "efuseCheck", "writeCmd(x)", "readFlash(11000000)"}
            << 2;
        // The unlock is expected ahead of the port, so it is in force before any chip operation.
        QTest::newRow("unlock before write")
            << QStringList{"-U", "-P", "COM3"} << "" << QStringList{portOk}
            << QStringList{"forceUnlock", "openPort(COM3)"} << 0;

        // Merge input checks, in their order; the first failure ends the run.
        QTest::newRow("merge without mode")
            << QStringList{"-c"} << "" << kMergeHead
                   + QStringList{"Error: Merge mode is not set (-c needs -M: one of SH, SN, DH, DN, NO, SLB), exiting the program"}
            << QStringList{} << 1;
        // The merge mode has to be in capitals. The encryption mode is not that strict:
        // mergeInputs passes CHIP and MIC in capitals while the message of the encryption row
        // lists them in small letters.
        QTest::newRow("merge mode case")
            << QStringList{"-c", "-M", "sh"} << ""
            << kMergeHead
                   + QStringList{"Error: Input merge mode is invalid (-M sh: one of SH, SN, DH, DN, NO, SLB, in capitals), exiting "
                                 "the program"}
            << QStringList{} << 1;
        // The application is given and valid, but the boot loader is checked first, so the missing
        // -b is what gets reported.
        QTest::newRow("merge without boot")
            << QStringList{"-c", "-M", "SH", "-p", "%D/app.hex"} << ""
            << kMergeHead
                   + QStringList{"Checking OTA Boot file", "Error: No input BOOT OTA file detected (-M SH merges a boot "
                                                           "loader: name it with -b), exiting the program"}
            << QStringList{} << 1;
        QTest::newRow("merge boot missing")
            << QStringList{"-c", "-M", "DN", "-b", "%D/none.hex"} << ""
            << kMergeHead
                   + QStringList{"Checking OTA Boot file",
                                 "Error: The BOOT OTA file is not exist (-b %D/none.hex), exiting the program"}
            << QStringList{} << 1;
        // res.bin exists, so this row reaches the suffix check that follows the check for
        // existence.
        QTest::newRow("merge boot suffix")
            << QStringList{"-c", "-M", "DN", "-b", "%D/res.bin"} << ""
            << kMergeHead
                   + QStringList{"Checking OTA Boot file", "Error: Invalid BOOT OTA file (-b %D/res.bin: a .hex or .ihex "
                                                           "boot loader), exiting the program"}
            << QStringList{} << 1;
        // With -M NO the boot check is replaced by a line that says it is skipped. Rows that are
        // about later checks use this mode so that they need no boot file.
        const QStringList noOtaHead = kMergeHead + QStringList{"No OTA mode is set, skipping the check of OTA Boot file",
                                                               "Checking APP file"};
        QTest::newRow("merge without app")
            << QStringList{"-c", "-M", "NO"} << ""
            << noOtaHead
                   + QStringList{"Error: No input APP file detected (-c merges an application: name it with -p), "
                                 "exiting the program"}
            << QStringList{} << 1;
        QTest::newRow("merge app missing")
            << QStringList{"-c", "-M", "NO", "-p", "%D/none.hex"} << ""
            << noOtaHead + QStringList{"Error: The APP file is not exist (-p %D/none.hex), exiting the program"}
            << QStringList{} << 1;
        QTest::newRow("merge app suffix")
            << QStringList{"-c", "-M", "NO", "-p", "%D/app.txt"} << ""
            << noOtaHead
                   + QStringList{"Error: Invalid APP file (-p %D/app.txt: a .hex, .ihex, .hex16, .ihex16, .hexe or "
                                 ".hexe16 application), exiting the program"}
            << QStringList{} << 1;
        // Expected once the application has passed and at least one -B is given. Without -B the
        // lines of encHead take its place.
        const QStringList resHead = noOtaHead + QStringList{"Checking the binary resource files and addresses"};
        // Resources are handled one after the other and counted from 1 in the message. The first
        // takes the address 1 and passes checkResourceFile. The second lacks both its file and an
        // address, and the missing file is what gets reported.
        QTest::newRow("merge resource missing")
            << QStringList{"-c", "-M", "NO", "-p", "%D/app.hex", "-B", "%D/res.bin", "-B", "%D/none.bin", "-A", "1"}
            << "" << resHead + QStringList{"Error: The resource file 2 is not exist (-B %D/none.bin), exiting the program"}
            << QStringList{"checkImageFile(%D/app.hex)", "checkResourceFile(%D/res.bin)"} << 1;
        // A .bin file carries no address of its own, so it needs an -A. This is settled before
        // checkResourceFile, which is why that call is absent.
        QTest::newRow("merge resource without address")
            << QStringList{"-c", "-M", "NO", "-p", "%D/app.hex", "-B", "%D/res.bin"} << ""
            << resHead
                   + QStringList{"Error: Not enough input addresses (-B %D/res.bin is a .bin file: give its address "
                                 "with -A), exiting the program"}
            << QStringList{"checkImageFile(%D/app.hex)"} << 1;
        // The g makes 7g000 no hex number. The address is judged before the host looks at the
        // resource it belongs to.
        QTest::newRow("merge resource address not hex")
            << QStringList{"-c", "-M", "NO", "-p", "%D/app.hex", "-B", "%D/res.bin", "-A", "7g000"} << ""
            << resHead
                   + QStringList{"Error: The input address is not a legal hexidecimal number (-A 7g000), exiting the "
                                 "program"}
            << QStringList{"checkImageFile(%D/app.hex)"} << 1;
        // One rule for a suffix's case: "res.HEX" is a HEX resource as "res.BIN" is a binary.
        QTest::newRow("merge resource suffix case")
            << QStringList{"-c", "-M", "NO", "-p", "%D/app.hex", "-B", "%D/res.HEX", "-B", "%D/res.BIN", "-A", "70000"}
            << ""
            << resHead
                   + QStringList{"No encryption mode is set, set the encryption mode to no encrypt",
                                 "Check complete, now start merging the input files", kStars}
            << QStringList{"checkImageFile(%D/app.hex)", "checkResourceFile(%D/res.HEX)", "checkResourceFile(%D/res.BIN)",
                           "merge"}
            << 0;
        // A resource the build would refuse or drop is refused with the other inputs.
        QTest::newRow("merge resource refused before the port opens")
            << QStringList{"-c", "-M", "NO", "-p", "%D/app.hex", "-B", "%D/res.HEX", "-P", "COM3", "-e", "0"}
            << "resource"
            << resHead + QStringList{"Error: Invalid binary resource file 1 (-B %D/res.HEX), exiting the program"}
            << QStringList{"checkImageFile(%D/app.hex)", "checkResourceFile(%D/res.HEX)"} << 1;
        // pack.txt has no -A either, but its suffix is judged first, so the message is about the
        // file's type.
        QTest::newRow("merge resource suffix")
            << QStringList{"-c", "-M", "NO", "-p", "%D/app.hex", "-B", "%D/pack.txt"} << ""
            << resHead
                   + QStringList{"Error: Invalid binary resource input file (-B %D/pack.txt: a .bin or .hex file), "
                                 "exiting the program"}
            << QStringList{"checkImageFile(%D/app.hex)"} << 1;
        // res.bin uses up 70000 and passes its check. 80000 then has no .bin left to go with and
        // is refused, where ignoring it would hide a forgotten -B.
        QTest::newRow("merge address left over")
            << QStringList{"-c", "-M", "NO", "-p", "%D/app.hex", "-B", "%D/res.bin", "-A", "70000", "-A", "80000"}
            << ""
            << resHead
                   + QStringList{"Error: Unknown input address detected (-A 80000: more -A addresses than .bin files of "
                                 "-B), exiting the program"}
            << QStringList{"checkImageFile(%D/app.hex)", "checkResourceFile(%D/res.bin)"} << 1;
        const QStringList encHead =
            noOtaHead + QStringList{"No binary resource is set, skipping the check of binary resource file"};
        // The encryption mode is judged after the application and the resources, so checkImageFile
        // has already been called when aes is refused.
        QTest::newRow("merge encryption mode")
            << QStringList{"-c", "-M", "NO", "-p", "%D/app.hex", "-E", "aes"} << ""
            << encHead
                   + QStringList{"Checking the encryption mode",
                                 "Error: Invalid encryption mode (-E aes: chip, mic or iv_ and the IV), exiting the program"}
            << QStringList{"checkImageFile(%D/app.hex)"} << 1;
        const QStringList doneHead =
            encHead + QStringList{"No encryption mode is set, set the encryption mode to no encrypt",
                                  "Check complete, now start merging the input files", kStars};
        // With -c a missing -f file is reported as plain text even though -L 1 is given, while the
        // row without a merge expects the result line with code 8. It is also found later, after
        // the encryption mode.
        QTest::newRow("merge csv missing")
            << QStringList{"-c", "-M", "NO", "-p", "%D/app.hex", "-f", "%D/none.csv", "-L", "1"} << ""
            << encHead
                   + QStringList{"No encryption mode is set, set the encryption mode to no encrypt",
                                 "Error: The Config file is not exist (-f %D/none.csv), exiting the program"}
            << QStringList{"checkImageFile(%D/app.hex)"} << 1;
        // Three points meet here. The missing boot file does no harm because mode NO ignores -b.
        // The -v has no call of its own since the chip is identified. The application address is
        // set before the merge. The map is judged after the merge, when the builds are done, and
        // still before the write.
        QTest::newRow("merge and write")
            << QStringList{"-c", "-M", "NO", "-p", "%D/app.hex", "-b", "%D/none.hex", "-P", "COM3", "-v", "3822",
                           "--appAddr", "11020000", "-w", "%D/app.hexf"}
            << ""
            << encHead
                   + QStringList{"No encryption mode is set, set the encryption mode to no encrypt", portOk,
                                 "Check complete, now start merging the input files", kStars}
            << QStringList{"checkImageFile(%D/app.hex)", "checkImageFile(%D/app.hexf)", "openPort(COM3)", "identify",
                           "setAppAddr(11020000)", "merge", "judgeRunMap", "writeHexf(,%D/app.hexf)", "saveLog"}
            << 0;
        // All merge inputs are valid and both files are checked, yet the port stays closed: the
        // combination of -c and --mac is refused on its own.
        QTest::newRow("mac after a merge")
            << QStringList{"-c", "-M", "NO", "-p", "%D/app.hex", "-P", "COM3", "-w", "%D/app.hexf", "--mac",
                           "4000+AABBCCDDEEFF"}
            << ""
            << encHead
                   + QStringList{"No encryption mode is set, set the encryption mode to no encrypt",
                                 "Error: --mac would not be written: the write after a merge (-c) writes no MAC, "
                                 "exiting the program"}
            << QStringList{"checkImageFile(%D/app.hex)", "checkImageFile(%D/app.hexf)"} << 1;
        // The start lines and the stars are already printed when the merge fails, so the result
        // line with code 10 follows them. Neither the map nor the write is reached, and the chip
        // is left as it was.
        QTest::newRow("merge fails")
            << QStringList{"-c", "-M", "NO", "-p", "%D/app.hex", "-w", "%D/app.hexf", "-P", "COM3"} << "merge"
            << encHead
                   + QStringList{"No encryption mode is set, set the encryption mode to no encrypt", portOk,
                                 "Check complete, now start merging the input files", kStars, "",
                                 R("COM3", false, 10, "Merge hex files failed")}
            << QStringList{"checkImageFile(%D/app.hex)", "checkImageFile(%D/app.hexf)", "openPort(COM3)", "identify",
                           "merge", "saveLog"}
            << 1;
        // The write's file is an input of the run: judged before the port opens, and no
        // build may replace it, nor may it name the image a build writes only under its CRC.
        const QStringList checkedHead =
            encHead + QStringList{"No encryption mode is set, set the encryption mode to no encrypt"};
        // The image's name without its CRC, for any model, is judged before the port opens.
        const QStringList unstamped = {
            "Error: The merge writes its image as %D/app_QMX3830_<CRC-32>.hexf, never as %D/app_QMX3830.hexf: -w must "
            "name an existing image, not the one this run builds, exiting the program",
            " Error: Invalid write target file (-w %D/app_QMX3830.hexf), exiting the program"};
        // The -v says 3802 while the file carries 3830, which shows that the name is refused for a
        // model other than the chosen one. Both lines of unstamped are expected, first the reason
        // and then the general refusal of -w.
        QTest::newRow("write target named as the merge's image without its CRC")
            << QStringList{"-c", "-M", "NO", "-p", "%D/app.hex", "-v", "3802", "-w", "%D/app_QMX3830.hexf", "-P",
                           "COM3"}
            << "" << checkedHead + unstamped
            << QStringList{"checkImageFile(%D/app.hex)", "checkImageFile(%D/app_QMX3830.hexf)", "saveLog"} << 1;
        // The files a build replaces are the chip's model's (the fake chip is a QMX3802),
        // judged once it has said what it is.
        QTest::newRow("merge would replace the write target")
            << QStringList{"-c", "-M", "NO", "-p", "%D/app.hex", "-w", "%D/app_QMX3802_merge.hexf", "-P", "COM3"} << ""
            << checkedHead
                   + QStringList{portOk,
                                 "Error: The merge would replace %D/app_QMX3802_merge.hexf, the file -w writes, "
                                 "exiting the program",
                                 " Error: Invalid write target file (-w %D/app_QMX3802_merge.hexf), exiting the program"}
            << QStringList{"checkImageFile(%D/app.hex)", "checkImageFile(%D/app_QMX3802_merge.hexf)", "openPort(COM3)",
                           "identify", "saveLog"}
            << 1;
        // The same rule as for the merge, reached through --generateHexf. The name clashes only
        // with the model identify reports, so the port has been opened, but generateHexf is not
        // called.
        QTest::newRow("generation would replace the write target")
            << QStringList{"--generateHexf", "%D/app.hex", "-w", "%D/app_QMX3802_merge.hexf", "-P", "COM3"} << ""
            << QStringList{portOk,
                           "Error: The image generation would replace %D/app_QMX3802_merge.hexf, the file -w writes, "
                           "exiting the program",
                           " Error: Invalid write target file (-w %D/app_QMX3802_merge.hexf), exiting the program"}
            << QStringList{"checkImageFile(%D/app.hex)", "checkImageFile(%D/app_QMX3802_merge.hexf)", "openPort(COM3)",
                           "identify", "saveLog"}
            << 1;
        // The missing target is found while the inputs are checked, so no merge is started whose
        // result could not be written.
        QTest::newRow("merge with a write target refused")
            << QStringList{"-c", "-M", "NO", "-p", "%D/app.hex", "-w", "%D/none.hexf", "-P", "COM3"} << ""
            << checkedHead + QStringList{" Error: Write target file does not exist (-w %D/none.hexf), exiting the program"}
            << QStringList{"checkImageFile(%D/app.hex)", "saveLog"} << 1;
    }

    // Runs one row of the table. The printed lines are compared first, and a failing QCOMPARE
    // leaves the function, so a row with wrong output reports neither its calls nor its exit code.
    void sequence()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, script);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, calls);
        QFETCH(int, exitCode);

        FakeHost host;
        // Each comparison gives 0 or 1, and 0 is the host's success. One script word thus makes
        // one result fail and leaves the others good. commandWrites is the exception: it is no
        // failure but tells that the command writes words.
        host.replyResult = script == "reply";
        host.eraseResult = script == "erase";
        host.targetResult = script == "target";
        host.keysResult = script == "keys";
        host.packLineResult = script == "packline";
        host.baudResult = script == "baud";
        host.writeResult = script == "write";
        host.mergeResult = script == "merge";
        host.generateResult = script == "generate";
        host.laterResult = script == "later";
        host.resourceResult = script == "resource";
        host.identifyResult = script == "identify";
        host.buildResult = script == "build";
        host.mapResult = script == "map";
        host.commandResult = script == "command";
        host.commandWrites = script == "copies";
        const int rc = runWith(host, expand(args));
        // The empty line and the version line open the output of every run in the table and are
        // added here, so the rows leave them out.
        QCOMPARE(host.out, QStringList({"", "Tool version: V3.1.0"}) + expand(lines));
        QCOMPARE(host.calls, expand(calls));
        QCOMPARE(rc, exitCode);
    }

    // The map is given everything the run writes beside the image, and the builds' files
    // take their names only once it held.
    void mapOfTheRunsWrites_data()
    {
        // The same command line runs with the map accepted and with it refused. An accepted map
        // means one commit and exit code 0, a refused one no commit and 1.
        QTest::addColumn<int>("mapResult");
        QTest::addColumn<int>("commits");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("taken") << 0 << 1 << 0;
        QTest::newRow("refused") << 1 << 0 << 1;
    }

    // Uses one command line that combines a generated image, an erase with kept intervals, a write
    // with a MAC and a command that writes, so each of them has to turn up in the map the host
    // receives.
    void mapOfTheRunsWrites()
    {
        QFETCH(int, mapResult);
        QFETCH(int, commits);
        QFETCH(int, exitCode);
        FakeHost host;
        host.mapResult = mapResult;
        host.commandWrites = true;
        const int rc = runWith(host, expand({"-P", "COM3", "--generateHexf", "%D/app.hex", "-e", "2", "-A", "0-fff",
                                             "-A", "8000-8fff", "-w", "%D/app.hexf", "--mac", "11004000+AABBCCDDEEFF",
                                             "--cmd", "vekcmd copy"}));
        QCOMPARE(rc, exitCode);
        // What the host was given is checked in both rows: judgeRunMap has to be handed the full
        // map before it can refuse it, so these values don't depend on its answer.
        QCOMPARE(host.lastMap.writePath, expand({"%D/app.hexf"}).first());
        QCOMPARE(host.lastMap.macAddress, QStringLiteral("11004000"));
        QCOMPARE(host.lastMap.mac, QStringLiteral("AABBCCDDEEFF"));
        QCOMPARE(host.lastMap.eraseMode, 2);
        QCOMPARE(host.lastMap.keptIntervals, QStringLiteral("0-fff+8000-8fff"));
        QVERIFY(host.lastMap.commandWrites);
        // Separates building from committing. generateHexf runs before the judgement in both rows,
        // but a refused map must leave the built files without their final names.
        QCOMPARE(host.commits, commits);
        // Nothing that changes the chip before the map.
        const int judged = host.calls.indexOf("judgeRunMap");
        // indexOf gives -1 for a call that is missing, so this strict comparison can't hold unless
        // judgeRunMap was recorded. The loop below relies on that.
        QVERIFY(judged > host.calls.indexOf(expand({"generateHexf(,%D/app.hex)"}).first()));
        // With the map accepted both calls must come after the judgement. With it refused they
        // must be absent: their index is then -1, which is not greater than judged, and the
        // comparison with mapResult == 0 agrees in both rows.
        for (const QString &change : {"eraseAt(0-fff+8000-8fff)", "writeWithMac(,%D/app.hexf,AABBCCDDEEFF)"})
            QCOMPARE(host.calls.indexOf(expand({change}).first()) > judged, mapResult == 0);
    }

    // Settings the start-up could not write: the run would use what the file does not
    // hold, and the next run would read it stale. Nothing starts.
    void startupSettingsNotWritten()
    {
        FakeHost host;
        // A text in startup stands for the reason why the settings could not be written. It has to
        // appear inside the run's error line, and the valid port and erase arguments must lead to
        // no call.
        host.startup = "Cannot write config.ini: No space left on device";
        const int rc = runWith(host, {"-P", "COM3", "-e", "0"});
        QCOMPARE(host.out, (QStringList{"", "Tool version: V3.1.0",
                                        "Error: The settings file could not be written (Cannot write config.ini: No "
                                        "space left on device), exiting the program"}));
        QVERIFY(host.calls.isEmpty());
        QCOMPARE(rc, 1);
    }

    // Values that are not what their option claims: refused before any step, the chip
    // and the files untouched.
    void refusedValues_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("line");
        const QString e = QStringLiteral(" (-e 0: the set erase type, 1: the image's sectors, 2: all but the -A intervals)");
        QTest::newRow("flash address") << QStringList{"--readFlash", "zz"}
                                       << "Error: Invalid flash address zz (--readFlash: a 32-bit hex address), exiting the program";
        // 100000000 in hex is 2 to the power of 32, the first value that no longer fits in 32
        // bits.
        QTest::newRow("flash address above 32 bits") << QStringList{"--readFlash", "100000000"}
                                                     << "Error: Invalid flash address 100000000 (--readFlash: a 32-bit hex "
                                                        "address), exiting the program";
        QTest::newRow("time-out") << QStringList{"--to", "abc"}
                                  << "Error: Invalid timeout abc (--to: wait rounds of 1 ms), exiting the program";
        QTest::newRow("register") << QStringList{"-s", "zzzz"}
                                  << "Error: Invalid register address zzzz (-s: a 32-bit hex address), exiting the program";
        // Cut to 32 bits this value would be 0, a valid mode, and the run would erase. The row
        // makes sure that the size is judged before the value is used.
        QTest::newRow("erase above 32 bits") << QStringList{"-e", "100000000"}
                                             << "Error: Invalid erase mode 100000000" + e + ", exiting the program";
        QTest::newRow("erase type 3") << QStringList{"-e", "3"} << "Error: Invalid erase mode 3" + e + ", exiting the program";
        // F is a legal hex digit, so it passes as a number and has to fail against the list of
        // modes.
        QTest::newRow("erase type F") << QStringList{"-e", "F"} << "Error: Invalid erase mode F" + e + ", exiting the program";
        const QString ota = QStringLiteral(" (-C 0 to 6, the index in the OTA mode list), exiting the program");
        QTest::newRow("OTA mode not hex") << QStringList{"-C", "zz", "-f", "a.key.csv", "-l", "1"}
                                          << "Error: Invalid OTA mode zz" + ota;
        QTest::newRow("OTA mode outside the list") << QStringList{"-C", "99", "-f", "a.key.csv", "-l", "1"}
                                                   << "Error: Invalid OTA mode 99" + ota;
        // The list ends at 6, so 7 is the nearest value outside it.
        QTest::newRow("OTA mode 7") << QStringList{"-C", "7"} << "Error: Invalid OTA mode 7" + ota;
        // Four digits are not enough, the number has to be in the list. The -c brings no merge
        // lines into the output, so the value is refused before the merge checks begin.
        QTest::newRow("chip digits")
            << QStringList{"-v", "3856", "-c"}
            << "Error: Invalid chip version 3856 (-v: one of 3802, 3812, 3820, 3850, 3822, 3852, 3825, 3830, 3833), "
               "exiting the program";
        QTest::newRow("clock word") << QStringList{"-P", "COM3", "--dwc", "URCDWU"}
                                    << "Error: Invalid clock word URCDWU (--dwc: one of UXTDWU, UXTL16, URC32M, UDLL48), "
                                       "exiting the program";
        QTest::newRow("dwc timeout 0") << QStringList{"-P", "COM3", "--dwc", "UXTDWU", "--dwctimeout", "0"}
                                       << "Error: Invalid dwc timeout 0 (--dwctimeout: milliseconds, above 0), exiting the program";
        QTest::newRow("dwc timeout text") << QStringList{"--dwctimeout", "soon"}
                                          << "Error: Invalid dwc timeout soon (--dwctimeout: milliseconds, above 0), exiting the program";
        // 4294967295 fits an unsigned 32-bit number but is beyond the int maximum of 2147483647.
        // Squeezed into an int it would usually become -1, which is no usable time.
        QTest::newRow("dwc timeout beyond int") << QStringList{"--dwctimeout", "4294967295"}
                                                << "Error: Invalid dwc timeout 4294967295 (--dwctimeout: milliseconds, above 0), "
                                                   "exiting the program";
        // Addresses and flags a word would have been read as 0 for; a sixth resource had no row.
        QTest::newRow("run address not hex") << QStringList{"-R", "zz", "-P", "COM3", "-w", "app.hex"}
                                             << "Error: Invalid run address zz (-R: a 32-bit hex address), exiting the program";
        QTest::newRow("run address above 32 bits") << QStringList{"-R", "123456789"}
                                                   << "Error: Invalid run address 123456789 (-R: a 32-bit hex address), exiting the "
                                                      "program";
        const QString appAddr = QStringLiteral(" (--appAddr: a 32-bit hex address or NULL), exiting the program");
        QTest::newRow("app address not hex") << QStringList{"--appAddr", "zz", "-c", "-M", "SLB"}
                                             << "Error: Invalid app address zz" + appAddr;
        QTest::newRow("app address above 32 bits") << QStringList{"--appAddr", "123456789"}
                                                   << "Error: Invalid app address 123456789" + appAddr;
        QTest::newRow("log flag not hex") << QStringList{"-L", "yes"}
                                          << "Error: Invalid value yes of -L (a hex number), exiting the program";
        // The merge needs more than it is given here, yet the complaint is about -F alone, since
        // the values of options come before the inputs of the merge.
        QTest::newRow("partition flag not hex") << QStringList{"-F", "one", "-c", "-M", "NO", "-E", "mic"}
                                                << "Error: Invalid value one of -F (a hex number), exiting the program";
        // Gives r0.hex to r5.hex, six names for files that do not exist. The count is refused
        // before any of them is looked for.
        QStringList sixResources{"-c", "-M", "NO", "-p", "app.hex"};
        for (int i = 0; i < 6; ++i)
            sixResources << "-B" << QStringLiteral("r%1.hex").arg(i);
        QTest::newRow("six resources") << sixResources
                                       << "Error: 6 resource files given (-B), a merge takes at most 5, exiting the program";
        QTest::newRow("word that is no option") << QStringList{"-P", "COM3", "erase"}
                                                << "Error: Unknown argument \"erase\" (no option takes it: each value "
                                                   "is one word right after its option), exiting the program";
        // Printed as it stands, the part after the line break would look like a result line of its
        // own, reporting success. The expected message therefore names the option but does not
        // repeat the value.
        const QString forged = QStringLiteral("COM3\n{\"Device\":\"COM3\",\"Status\":\"Success\",\"Code\":1}");
        QTest::newRow("line break in a value")
            << QStringList{"-P", forged, "-s", "4000"}
            << "Error: The value of -P holds a control character, exiting the program";
        // The escape sequence would clear many terminals if it were echoed. An option without a
        // short form is named by its long one.
        QTest::newRow("escape in a long option")
            << QStringList{"--cmd", "rdreg\x1b[2J"}
            << "Error: The value of --cmd holds a control character, exiting the program";
        // A word that belongs to no option can't be named after one, so the message speaks of an
        // argument. It also comes instead of the unknown argument message, which would quote the
        // word.
        QTest::newRow("carriage return in a word") << QStringList{"x\rFAKE"}
                                                   << "Error: An argument holds a control character, exiting the program";
    }

    // The whole output is compared, so a second complaint or a step that had begun would fail the
    // row, as would any host call.
    void refusedValues()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, line);
        FakeHost host;
        QCOMPARE(runWith(host, args), 1);
        QCOMPARE(host.out, (QStringList{"", "Tool version: V3.1.0", line}));
        QCOMPARE(host.calls, QStringList{});
    }

    // Checks the options whose values end up in globals and not in a host call. The three runs
    // share one test function, so the reset between them has to be made by hand.
    void programWideValues()
    {
        FakeHost host;
        QCOMPARE(runWith(host, {"--to", "70000", "-U", "--dwcprint", "--dwcF", "-P", "COM3", "--dwc", "UXTDWU",
                                "--dwctimeout", "2500", "-w", dir.filePath("app.hexf"), "--mac",
                                "11004000+AABBCCDDEEFF"}),
                 0);
        QCOMPARE(int(replyTimeout), 65535);  // clamped as the window's field is
        QVERIFY(dwcPrint);
        QVERIFY(echoStripAlways);
        QCOMPARE(dwcTimeout, 2500);
        QCOMPARE(consolePort, QString("COM3"));
        QCOMPARE(macRegAddr, QString("11004000"));
        // The second register is the next 32-bit word: 11004000 plus 4 gives 11004004, derived
        // from the one address that --mac carries.
        QCOMPARE(macRegAddrHigh, QString("11004004"));

        // Qt Test calls init() before the function, not between these runs. Without this call the
        // next run would start from the values of the first.
        init();
        FakeHost host2;
        QCOMPARE(runWith(host2, {"-L", "1", "-e", "1", "-P", "COM3", "-w", dir.filePath("app.hexf")}), 0);
        QVERIFY(consoleLog);
        QVERIFY(!flashUnlocked);
        init();
        FakeHost host3;
        // 2 is a valid hex number, so -L accepts it and the run ends with 0, but it does not
        // switch the result lines on as 1 does.
        QCOMPARE(runWith(host3, {"-L", "2"}), 0);
        QVERIFY(!consoleLog);
    }

    // Describes what reaches the merge: the arguments that follow -c and -p, and the fields
    // ConsoleMergeInputs must hold afterwards.
    void mergeInputs_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("deviceMode");
        QTest::addColumn<QString>("bootPath");
        QTest::addColumn<QStringList>("resFiles");
        QTest::addColumn<QStringList>("resAddrs");
        QTest::addColumn<int>("encMode");
        QTest::addColumn<QString>("iv");

        // The two address options go to the .bin files in order, whatever the case of the suffix,
        // and the .hex between them gets an empty string. Files and addresses thus stay parallel:
        // res.bin has 70000, other.hex none, res.BIN 0. A given 0 is a real address, not a missing
        // one. Mode 5 is the place of SLB in the list SH, SN, DH, DN, NO, SLB, counted from 0.
        QTest::newRow("resources in order")
            << QStringList{"-M", "SLB", "-b", "%D/boot.hex", "-B", "%D/res.bin", "-B", "%D/other.hex", "-B",
                           "%D/res.BIN", "-A", "70000", "-A", "0"}
            << 5 << "%D/boot.hex" << QStringList{"%D/res.bin", "%D/other.hex", "%D/res.BIN"}
            << QStringList{"70000", "", "0"} << 0 << "";
        // The boot file exists and is named, but mode NO must leave the path empty.
        QTest::newRow("no ota ignores boot")
            << QStringList{"-M", "NO", "-b", "%D/boot.hex", "-E", "CHIP"} << 4 << "" << QStringList{} << QStringList{}
            << 1 << "";
        // The IV is brought to 13 characters: abcd has 4, so nine zeros are appended.
        QTest::newRow("short iv padded")
            << QStringList{"-M", "SN", "-b", "%D/boot.hex", "-E", "iv_abcd"} << 1 << "%D/boot.hex" << QStringList{}
            << QStringList{} << 2 << "abcd000000000";
        // The first 13 of 16 characters are kept, so def is dropped. The prefix is accepted in
        // capitals too and is not part of the IV.
        QTest::newRow("long iv cut")
            << QStringList{"-M", "DH", "-b", "%D/boot.hex", "-E", "IV_0123456789abcdef"} << 2 << "%D/boot.hex"
            << QStringList{} << QStringList{} << 2 << "0123456789abc";
        QTest::newRow("mic") << QStringList{"-M", "NO", "-E", "MIC", "-F", "1"} << 4 << "" << QStringList{}
                             << QStringList{} << 3 << "";
    }

    // The run has to succeed first, since lastMerge is only worth comparing after a merge. The
    // application is a .hexe here, which also shows that this suffix passes the check for -p.
    void mergeInputs()
    {
        QFETCH(QStringList, args);
        FakeHost host;
        QCOMPARE(runWith(host, expand(QStringList{"-c", "-p", "%D/app.hexe"} + args)), 0);
        QCOMPARE(host.calls.count("merge"), 1);
        const ConsoleMergeInputs &in = host.lastMerge;
        // QTEST compares with the column of that name directly. The path columns hold %D and are
        // fetched and expanded first instead.
        QTEST(in.deviceMode, "deviceMode");
        QFETCH(QString, bootPath);
        QCOMPARE(in.bootPath, expand({bootPath}).first());
        QCOMPARE(in.appPath, dir.filePath("app.hexe"));
        QFETCH(QStringList, resFiles);
        QCOMPARE(in.resourceFiles, expand(resFiles));
        QTEST(in.resourceAddrs, "resAddrs");
        QTEST(in.encryptMode, "encMode");
        QTEST(in.ivText, "iv");
        // The partition flags are not fields of the merge inputs but globals, so the mic row, the
        // one with -F, checks them here: 1 must set partFlag1, leave partFlag0 clear and record
        // that the option was given.
        if (in.encryptMode == 3) {
            QVERIFY(partFlagGiven);
            QVERIFY(partFlag1);
            QVERIFY(!partFlag0);
        }
    }
};

// The guiless variant creates a QCoreApplication, so the test needs no display. The moc file has
// to be included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestConsoleRun)
#include "test_console_run.moc"
