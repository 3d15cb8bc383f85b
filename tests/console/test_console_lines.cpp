// The option set as users see it and the result lines as scripts read them.
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "app/console_options.h"
#include "app/console_result.h"
#include "app/globals.h"
#include "app/logtext.h"

// Pins the command-line interface from both ends: the help text and parsing of the options, and
// the exact JSON text that reports an outcome. Each parsing test builds its own ConsoleOptions, so
// no parse state carries over and the slots can run in any order. A slot whose name ends in _data
// fills a table, and Qt Test then runs the slot of the same name once per row. The help tests read
// the descriptions as data, so rewording an option's text can fail them just as a change to the
// parser can.
class TestConsoleLines : public QObject {
    Q_OBJECT

private slots:
    void helpListsEveryOptionInOrder()
    {
        ConsoleOptions options;
        // The list below has 35 entries, these 34 and the help entry at its end, so adding an
        // option means changing both the count and the list.
        QCOMPARE(options.options().size(), 34);
        const QString help = options.parser().helpText();
        QVERIFY(help.contains(ConsoleOptions::description()));
        const QStringList expected = {
            "-R, --Run <BaseRunAddress>", "-u, --uarts <UpdateBaudRate>", "-P, --Port <COMID>", "-c, --combine",
            "-b, --boot <bootDirectory>", "-p, --app <appDirectory>", "-B, --Bin <resDirectory>",
            "-A, --Addr <binaryStartAddr>", "-L, --Log <getLogFlag>", "-M, --Mode <deviceMode>",
            "-s, --send <sendWriteRegister>", "-E, --Enc <encryptMode>", "-w, --write <writeDirectory>",
            "-f, --config <configurationDirectory>", "-l, --line <configurationLine>", "-F, --Flag <SetFlag>",
            "-v, --version <SetChipVersion>", "--versionT", "-e, --erase <getEraseMode>", "-n, --new <upgradeAPP>",
            "-C, --Csv <getNewCsvFile>", "--dwc <DWCConn>", "--dwcF", "--dwctimeout <SetDwcTimeout>",
            "--mac <SetMacValue>", "--appAddr <SetAPPAddrValue>", "--generateHexf <generateHexfFile>",
            "--readFlash <readFlash>", "--LW <binsplit>", "-U, --unlock", "--dwcprint", "--efusecheck",
            "--cmd <cmdValue>", "--to <setTimeout>", "-h, --help"};
        int from = 0;
        for (const QString &entry : expected) {
            // The two leading spaces match an entry at its indent in the option list rather than a
            // mention inside a description. Searching on from the last hit makes order count: an
            // entry that is missing or stands too early gives -1, which fails the check below.
            const int at = help.indexOf(QStringLiteral("  ") + entry, from);
            QVERIFY2(at > from, qPrintable(entry));
            from = at;
        }
        QVERIFY(help.contains("sec-mic encryption"));
        QVERIFY(!help.contains("--version \n"));
    }

    // A help line names only options the parser takes and the program's own name: every
    // "-x" or "--name" in the descriptions parses as an option, and a value the examples
    // give after one is taken as its value.
    void helpNamesOnlyOptionsThatExist()
    {
        ConsoleOptions options;
        // The help names are put in by hand because the loop below adds only what options()
        // returns.
        QSet<QString> known{"h", "help", "?"};
        for (const QCommandLineOption &o : options.options())
            for (const QString &n : o.names())
                known.insert(n);
        QString text = ConsoleOptions::description();
        for (const QCommandLineOption &o : options.options())
            text += QLatin1Char('\n') + o.description();
        // A dash counts only at the start of the text or after whitespace or "(", so the hyphen in
        // "sec-mic" names no option. A letter must follow the dashes, so "-1" is passed over too.
        static const QRegularExpression word(QStringLiteral("(?:^|[\\s(])(--?)([A-Za-z][A-Za-z]*)"));
        int named = 0;
        for (auto m = word.globalMatch(text); m.hasNext(); ++named) {
            const auto hit = m.next();
            QVERIFY2(known.contains(hit.captured(2)), qPrintable(hit.captured(1) + hit.captured(2)));
        }
        // Without this lower bound, a pattern that matched nothing would skip the loop body and
        // the test would pass unchecked.
        QVERIFY(named > 5);
        for (const char *example : {"-B res.bin -A 70000", "-f 1.csv -l 2", "-A 0-1000", "-M NO"}) {
            QVERIFY2(text.contains(QLatin1String(example)), example);
            ConsoleOptions parsed;
            QVERIFY2(parsed.parse(QStringList{"tebrix"} + QString::fromLatin1(example).split(' ')), example);
            // A leftover word would mean that an option took no value: were -B a plain flag,
            // "res.bin" would end up here.
            QVERIFY2(parsed.parser().positionalArguments().isEmpty(), example);
        }
        for (const char *gone : {"Velmora.exe", "app.hexf", "directory of"})
            QVERIFY2(!text.contains(QLatin1String(gone)), gone);
        QVERIFY(text.contains("app_<model>_<CRC>.hexf"));
    }

    // A word of the command line that is one of the options, as the run recognises a
    // value that was taken from the option after it.
    void optionWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("option");
        QTest::newRow("short") << "-w" << true;
        QTest::newRow("long") << "--write" << true;
        QTest::newRow("long with its value") << "--erase=1" << true;
        // Here the name is only the first letter, and the rest, "app.hex", is the value of -w.
        QTest::newRow("short with its value run together") << "-wapp.hex" << true;
        QTest::newRow("help") << "-h" << true;
        QTest::newRow("port path") << "/dev/ttyUSB0" << false;
        QTest::newRow("negative number") << "-1" << false;
        QTest::newRow("lone dash") << "-" << false;
        // Names are case-sensitive: the option is --Port, so the lower-case spelling is unknown.
        QTest::newRow("unknown long") << "--port" << false;
        QTest::newRow("interval") << "0-1000" << false;
        QTest::newRow("empty") << "" << false;
    }

    void optionWords()
    {
        QFETCH(QString, word);
        QTEST(ConsoleValues::isOptionWord(word), "option");
    }

    void parserErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("unknown short") << QStringList{"-x"};
        QTest::newRow("unknown long") << QStringList{"--port", "COM3"};
        QTest::newRow("port without value") << QStringList{"-P"};
        // --LW is the last word, so there is nothing left for it to take as its value.
        QTest::newRow("LW without value") << QStringList{"-w", "a.hexf", "--LW"};
        QTest::newRow("to without value") << QStringList{"--to"};
        // --dwcF is a plain flag, so a value attached with "=" is an error and is not ignored.
        QTest::newRow("flag given a value") << QStringList{"--dwcF=1"};
    }

    void parserErrors()
    {
        QFETCH(QStringList, args);
        ConsoleOptions options;
        // The first word stands for the program name and is not parsed as an argument, so every
        // list needs it in front.
        QVERIFY(!options.parse(QStringList{"tebrix"} + args));
        QVERIFY(!options.parser().errorText().isEmpty());
    }

    void values()
    {
        ConsoleOptions options;
        // Mixes repeated options, short and long spellings, and flags followed by a loose word. -c
        // and -U take no value, so "app.hex" and "x" become positional arguments, while the "1"
        // after --LW and the "7" after -n are consumed as values.
        QVERIFY(options.parse({"tebrix", "-P", "COM3", "-c", "app.hex", "-B", "a.bin", "-A", "70000", "-P", "COM5",
                               "--Bin", "b.hex", "-B", "c.bin", "-A", "80000", "-U", "x", "--LW", "1", "-n", "7"}));
        const QCommandLineParser &p = options.parser();
        // value() gives the last of the repeated values, so COM5 wins over COM3, while values()
        // keeps them all in command-line order, with -B and --Bin feeding one list.
        QCOMPARE(p.value("P"), QString("COM5"));
        QCOMPARE(p.values("B"), QStringList({"a.bin", "b.hex", "c.bin"}));
        QCOMPARE(p.values("A"), QStringList({"70000", "80000"}));
        QVERIFY(p.isSet("c"));
        QVERIFY(p.isSet("unlock"));
        QVERIFY(p.isSet("LW"));
        QVERIFY(p.isSet("new"));
        QCOMPARE(p.positionalArguments(), QStringList({"app.hex", "x"}));
        // An option that was not given reads as an empty string, so only isSet() can tell it from
        // one given an empty value.
        QCOMPARE(p.value("R"), QString());
    }

    void resultLines_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");

        QTest::newRow("port opened") << "COM3" << true << 1 << "Open serial port success"
                                     << "{\"Device\":\"COM3\",\"Status\":\"Success\",\"Code\":1,\"Message\":\"Open serial port success\"}";
        // With no port the Device key stays in the line with an empty value, so all four keys are
        // still there.
        QTest::newRow("csv missing, no port") << "" << false << 8 << "Csv file is not exist"
                                              << "{\"Device\":\"\",\"Status\":\"Fail\",\"Code\":8,\"Message\":\"Csv file is not exist\"}";
        // Forward slashes go out unescaped.
        QTest::newRow("device path") << "/dev/ttyUSB0" << true << 0 << "Cmd mode success"
                                     << "{\"Device\":\"/dev/ttyUSB0\",\"Status\":\"Success\",\"Code\":0,\"Message\":\"Cmd mode success\"}";
        QTest::newRow("windows path and quotes")
            << "\\\\.\\COM12" << false << 7 << "say \"hi\"\ttab\nline\x01"
            << "{\"Device\":\"\\\\\\\\.\\\\COM12\",\"Status\":\"Fail\",\"Code\":7,\"Message\":\"say \\\"hi\\\"\\ttab\\nline\\u0001\"}";
        QTest::newRow("non-ascii kept") << QString::fromUtf8("COM\u00e93") << true << 2 << QString::fromUtf8("\u00fc")
                                        << QString::fromUtf8("{\"Device\":\"COM\u00e93\",\"Status\":\"Success\",\"Code\":2,\"Message\":\"\u00fc\"}");
    }

    void resultLines()
    {
        QFETCH(QString, device);
        QFETCH(bool, ok);
        QFETCH(int, code);
        QFETCH(QString, message);
        const QString line = ConsoleResult::line(device, ok, code, message);
        // Comparing the raw text fixes key order and spacing, which the parsed object below cannot
        // show.
        QTEST(line, "expected");

        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &err);
        QCOMPARE(err.error, QJsonParseError::NoError);
        const QJsonObject o = doc.object();
        QCOMPARE(o.value("Device").toString(), device);
        QCOMPARE(o.value("Status").toString(), QString(ok ? "Success" : "Fail"));
        // The default of -1 makes a missing or non-numeric Code fail in every row; a default of 0
        // would pass unnoticed in the row whose code is 0.
        QCOMPARE(o.value("Code").toInt(-1), code);
        QCOMPARE(o.value("Message").toString(), message);
    }
};

// Nothing here needs a window, so the test runs without a GUI application object or a display.
QTEST_GUILESS_MAIN(TestConsoleLines)
#include "test_console_lines.moc"
