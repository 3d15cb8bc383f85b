// The command description file reader: records, sections, codes, parameter cells, the
// shapes of damaged files, and the lookups the decoders make.
#include <QtTest>

#include <QBuffer>
#include <QDir>

#include "hci/cmdtree.h"
#include "hci/sysfile.h"

namespace {

QString params(const QList<ParamField> &list)
{
    QStringList out;
    for (const ParamField &p : list)
        out << QStringLiteral("%1:%2").arg(p.name()).arg(p.byteLength());
    return out.join(QLatin1Char(' '));
}

// One line per record: type|name|code|subCode|params|returnParams.
QString summary(const CmdRecordList &records)
{
    QStringList out;
    for (const CmdRecord &r : records)
        out << QStringList{r.type(), r.name(), r.code(), r.subCode(), params(r.params()), params(r.returnParams())}.join(
                   QLatin1Char('|'));
    return out.join(QLatin1Char('\n'));
}

}  // namespace

class TestSysFile : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void recordsSpanLinesAndRewind();
    void lineEnds_data();
    void lineEnds();
    void oversizeEntriesNamed();
    void lookups();
    void shippedFilesLoad();
    void treeShape();
};

void TestSysFile::parse_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("records");

    QTest::newRow("command codes") << "Command Name,,,,;\n"
                                      "A,,,0x0001,0x01,,,,;\nB,,,3FF,3F,,,,;\nC,,,0x0003,0x03,,,\"Status#1B#00\",;\n"
                                   << "Command|A|0401|||\nCommand|B|FFFF|||\nCommand|C|0C03|||Status:1";
    QTest::newRow("OCF and OGF beyond their fields are refused") << "Command Name,;\nA,,,0x0400,0x01,;\nB,,,0x0001,0x40,;\nC,,,1,1,;\n"
                                                                  << "Command|C|0401|||";
    // One rule whatever the width: a hex number above the field is refused (not read as
    // 0, which would list it as 0C00); a text that is no hex number counts as 0.
    QTest::newRow("OCF and OGF beyond 32 and 64 bits are refused too")
        << "Command Name,;\nA,,,100000003,3,;\nB,,,0x10000000000000000003,3,;\nC,,,3,100000001,;\nD,,,ZZ,3,;\n"
        << "Command|D|0C00|||";
    QTest::newRow("event codes as two upper-case digits a byte")
        << "Event Name,;\nE1,,,0e,,,\"Num#1B#01\nCommand_Opcode#2B#0000\",,;\nE2,,,E,0x2,,,,;\nE3,,,0x3E,0x02,;\n"
        << "Event|E1|0E||Num:1 Command_Opcode:2|\nEvent|E2|0E|02||\nEvent|E3|3E|02||";
    QTest::newRow("only a first column opens a section")
        << "Command Name,;\nHCI_Remote,,Remote Name Request,0x0019,0x01,;\nRemote Name Request,,,0x0001,0x01,;\n"
        << "Command|HCI_Remote|0419|||\nCommand|Remote Name Request|0401|||";
    QTest::newRow("comments, unknown sections and records before a header")
        << "Early,,,0x0001,0x01,;\nCommand Name,;\n// HCI_Old,,,0x0002,0x01,;\nA,,,0x0003,0x01,;\n"
           "Other Name,;\nB,,,0x0004,0x01,;\nErrorCode Name,;\nSuccess,,,0x00,;\n"
        << "Command|A|0403|||\nErrorCode|Success|00|||";
    QTest::newRow("parameter lengths") << "Command Name,;\nA,,,1,1,,\"Handle#2B#0000\nLow#2b#00\nBare\n\nN#NB\",,;\n"
                                       << "Command|A|0401||Handle:2 Low:0 Bare:0 N:0|";
    // Lengths of 256 bytes up: no HCI packet carries them (the window would build an
    // editor that long). 255 is the most a parameter may take.
    QTest::newRow("parameters longer than a packet carries leave their entry out")
        << "Command Name,;\nA,,,1,1,,\"P#256B#00\",,;\nB,,,2,1,,,\"S#1B\nR#16000B\",;\nC,,,3,1,,\"P#2147483647B\",,;\n"
           "D,,,4,1,,\"P#99999999999999999999B\",,;\nF,,,6,1,,\"P#255B\nQ#xB\",,;\n"
           "Event Name,;\nG,,,0x3E,0x01,,\"Sub#1B#01\nData[i]#4294967296B#00\",,;\n"
        << "Command|F|0406||P:255 Q:0|";
    // The record's closing ";" is no part of the length written right before it.
    QTest::newRow("a length before the closing semicolon is judged as the reader keeps it")
        << "Command Name,;\nA,,,1,1,,\"P#300B\";\nB,,,2,1,,P#256B;\nC,,,3,1,,,\"S#1B\nR#300B\";\n"
           "D,,,4,1,,\"P#255B\";\n"
        << "Command|D|0404||P:255|";
    QTest::newRow("short records are completed with empty columns")
        << "Command Name,;\nA;\nB,,d,;\nErrorCode Name;\nSuccess;\nX,,,\n" << "Command|A|0000|||\nCommand|B|0000|||\nErrorCode|Success||||\nErrorCode|X||||";
    QTest::newRow("quick scripts and mesh entries")
        << "QuickScript Name,;\nReset,UARTF,01 0C03 00,;\nMESH_CMD Name,;\nNode reset,node_reset,Reset a node,;\n"
        << "|Reset||||\n|Node reset|node_reset|||";
    QTest::newRow("an unclosed last record is taken") << "Command Name,;\nA,,,0x0003,0x03,,,\"Status#1B#00\""
                                                      << "Command|A|0C03|||Status:1";
}

void TestSysFile::parse()
{
    QFETCH(QString, file);
    QFETCH(QString, records);
    QCOMPARE(summary(SysFile::ParseText(file.toUtf8())), records);
}

void TestSysFile::recordsSpanLinesAndRewind()
{
    QByteArray text("Event Name,;\r\nE,,desc,0x3E,0x01,,\"Subevent_Code#1B#01\r\nStatus#1B#00;\r\nHandle#2B#00\",,;\r\n");
    QBuffer buffer(&text);
    QVERIFY(buffer.open(QIODevice::ReadOnly | QIODevice::Text));
    // A line ending in ";" closes a record, also inside a quoted cell.
    const QStringList raw = SysFile::ReadRecords(buffer);
    QCOMPARE(raw.size(), 3);
    QVERIFY(raw.at(1).endsWith(QLatin1String("Status#1B#00;\n")));
    buffer.seek(0);
    const CmdRecordList r = SysFile::Parse(buffer);
    QCOMPARE(buffer.pos(), qint64(0));
    // The rest of the cell is a record of its own.
    QCOMPARE(summary(r), QStringLiteral("Event|E|3E|01|Subevent_Code:1 Status:1|\nEvent|Handle#2B#00||||"));
}

void TestSysFile::lineEnds_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("textMode");
    const QByteArray lf = "Command Name,;\nA,,,3,3,,\"P#1B\nQ#2B\",,;\nB,,,4,3,;\n";
    QTest::newRow("LF") << lf << true;
    QTest::newRow("CR LF") << QByteArray(lf).replace("\n", "\r\n") << true;
    QTest::newRow("CR alone") << QByteArray(lf).replace('\n', '\r') << true;
    QTest::newRow("CR alone, binary mode") << QByteArray(lf).replace('\n', '\r') << false;
    QTest::newRow("mixed, no end at the end") << QByteArray("Command Name,;\r\nA,,,3,3,,\"P#1B\rQ#2B\",,;\nB,,,4,3,;") << true;
}

void TestSysFile::lineEnds()
{
    // Every kind of line end ends a line: a file saved with CR alone has its entries.
    QFETCH(QByteArray, file);
    QFETCH(bool, textMode);
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly | (textMode ? QIODevice::Text : QIODevice::NotOpen)));
    QCOMPARE(summary(SysFile::Parse(buffer)), QStringLiteral("Command|A|0C03||P:1 Q:2|\nCommand|B|0C04|||"));
    QCOMPARE(buffer.isTextModeEnabled(), textMode);
    const QStringList raw = SysFile::ReadRecords(buffer);
    QCOMPARE(raw.size(), 3);
    QCOMPARE(raw.at(1), QStringLiteral("A,,,3,3,,\"P#1B\nQ#2B\",,;\n"));
}

void TestSysFile::oversizeEntriesNamed()
{
    // The line named is the parameter's own, also deep in a cell and after CR line ends.
    QByteArray file("Command Name,;\r"
                    "Fine,,,1,1,,\"A#1B\r\nB#2B\",,;\r"
                    "Wide,,,2,1,,\"\n\nA#1B\nB#100000000B#00\",\"S#1B\",;\n"
                    "// Hidden,,,3,1,,\"P#300B\",,;\n"
                    "Ret,,,\n4,1,,\"A#1B\",\"S#1B\nR#0x1000B\",;\n"
                    "Event Name,;\n"
                    "Command Complete Event,,,0x0E,,,\"N#1B\nP#256B\",,;\n");
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly | QIODevice::Text));
    const QList<SysFile::FileRecord> records = SysFile::ReadFileRecords(buffer);
    QCOMPARE(records.size(), 7);
    QCOMPARE(records.at(2).line, 4);
    QCOMPARE(SysFile::OversizeEntries(records, QStringLiteral("dir/x.csv")),
             QStringList({"dir/x.csv line 7: the parameter B of 100000000B is longer than an HCI packet carries (255 "
                          "bytes): Wide is left out",
                          "dir/x.csv line 11: the parameter R of 1000B is longer than an HCI packet carries (255 bytes): "
                          "Ret is left out",
                          "dir/x.csv line 14: the parameter P of 256B is longer than an HCI packet carries (255 bytes): "
                          "Command Complete Event is left out"}));
    // Neither the record list nor the tree holds them.
    buffer.seek(0);
    QCOMPARE(summary(SysFile::Parse(buffer)), QStringLiteral("Command|Fine|0401||A:1 B:2|"));
    const QList<CmdTreeNode> tree =
        CmdTree::Build(SysFile::ReadRecords(buffer), {QStringLiteral("Command Complete Event")});
    QCOMPARE(tree.size(), 2);
    QCOMPARE(tree.at(0).children.size(), 1);
    QCOMPARE(tree.at(1).children.size(), 0);
}

void TestSysFile::lookups()
{
    const CmdRecordList r = SysFile::ParseText(
        "Event Name,;\nMeta,,,0x3E,,,\"Subevent_Code#1B#00\",,;\nAdv,,,0x3E,0x02,,\"Subevent_Code#1B#00\nNum#1B#00\n"
        "Addr[i]#6B#00\nLen[I]#1B#00\nData[i]#0B#00\",,;\nStatusEv,,,0x0F,,,\"status#1B#00\nCOMMAND_OPCODE#2B#00\",,;\n"
        "ErrorCode Name,;\nSuccess,,,0x00,;\nMESH_X Name,;\nMesh 0C03,0C03,,;\nCommand Name,;\nReset,,,0x0003,0x03,;\n");
    // Command lookups search command records only; an empty code matches nothing.
    QCOMPARE(SysFile::FindCommand(r, "0C03")->name(), QStringLiteral("Reset"));
    QVERIFY(!SysFile::FindCommand(r, ""));
    QVERIFY(!SysFile::FindErrorCode(r, ""));
    QVERIFY(!SysFile::FindEvent(r, "", ""));
    QCOMPARE(SysFile::FindErrorCode(r, "00")->name(), QStringLiteral("Success"));
    // A record without a sub-code placed first answers for every sub-event.
    QCOMPARE(SysFile::FindEvent(r, "3E", "02")->name(), QStringLiteral("Meta"));
    const CmdRecord &adv = r.at(1);
    QCOMPARE(SysFile::FindRepeatCountIndex(adv), 1);
    const QList<ParamField> members = SysFile::GetRepeatedParams(adv);
    QCOMPARE(params(members), QStringLiteral("Addr[i]:6 Len[I]:1 Data[i]:0"));
    QCOMPARE(SysFile::FindLengthParamIndex(members), 1);
    QCOMPARE(SysFile::FindRepeatCountIndex(r.at(0)), -1);
    // The names with a meaning are compared without regard to case.
    QVERIFY(r.at(2).params().at(0).isStatus());
    QVERIFY(r.at(2).params().at(1).isCommandOpcode());
}

void TestSysFile::shippedFilesLoad()
{
    const QDir dir(QStringLiteral(CMDEVTLIST_DIR));
    QFile core(dir.filePath(QStringLiteral("HCI_LE_Core.csv")));
    QVERIFY(core.open(QIODevice::ReadOnly | QIODevice::Text));
    const CmdRecordList r = SysFile::Parse(core);
    QCOMPARE(SysFile::FindCommand(r, "0C03")->name(), QStringLiteral("HCI_Reset"));
    QCOMPARE(SysFile::FindCommand(r, "200A")->name(), QStringLiteral("HCI_LE_Set_Advertising_Enable"));
    QCOMPARE(SysFile::FindEvent(r, "0E", "01")->name(), QStringLiteral("Command Complete Event"));
    QCOMPARE(SysFile::FindEvent(r, "3E", "02")->name(), QStringLiteral("LE Advertising Report Event"));
    QCOMPARE(SysFile::FindErrorCode(r, "0C")->name(), QStringLiteral("Command Disallowed"));
    // Every code is defined once.
    QSet<QString> keys;
    for (const CmdRecord &c : r)
        if (!c.type().isEmpty()) {
            const QString key = c.type() + c.code() + c.subCode();
            QVERIFY2(!keys.contains(key), qPrintable(c.name()));
            keys.insert(key);
        }
    // Every status code the Core specification assigns (0x2B, 0x31 and 0x33 are reserved)
    // is named, so no status a controller sends is shown as a bare number.
    for (int code = 0; code <= 0x45; ++code)
        if (code != 0x2B && code != 0x31 && code != 0x33)
            QVERIFY2(SysFile::FindErrorCode(r, QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper()),
                     qPrintable(QString::number(code, 16)));
    QFile dtm(dir.filePath(QStringLiteral("DTM_Test.csv")));
    QVERIFY(dtm.open(QIODevice::ReadOnly | QIODevice::Text));
    const QList<CmdTreeNode> tree = CmdTree::Build(SysFile::ReadRecords(dtm), {});
    QStringList sections;
    for (const CmdTreeNode &n : tree)
        sections << n.text + QLatin1Char('=') + QString::number(n.children.size());
    QCOMPARE(sections.join(' '), QStringLiteral("[Test_Setup_Command]=1 [Test_Receiver_Command]=1 "
                                               "[Test_Transmitter_Command]=1 [Test_End_Command]=1 [Test_Event]=2"));
}

void TestSysFile::treeShape()
{
    const QByteArray file =
        "Orphan,,,1,1,;\nCommand Name,;\n"
        "Reset,,,0x0003,0x03,,,\"Status#1B#00\",;\nDisc,,see http://x,0x0006,0x01,,\"H#2B#00\",\"\",;\n"
        "Quit,,,0x0007,0x01,,\"H#2B#00\",;\n"
        "TooWide,,,0x0400,0x01,,,\"Status#1B#00\",;\n"
        "// hidden,,,1,1,;\nEvent Name,;\nCommand Complete Event,,,0x0E,,,\"N#1B#01\",,;\n"
        "Command Status Event,,,0x0F,,,,,;\nDisconnection,,,0x05,,,,,;\n";
    QBuffer b;
    b.setData(file);
    b.open(QIODevice::ReadOnly | QIODevice::Text);
    const QList<CmdTreeNode> tree =
        CmdTree::Build(SysFile::ReadRecords(b), {QStringLiteral("Command Complete Event"), QStringLiteral("Command Status Event")});
    QStringList shape;
    for (const CmdTreeNode &n : tree) {
        QStringList kids;
        for (const CmdTreeNode &k : n.children)
            kids << k.text;
        shape << n.text + QLatin1Char('(') + kids.join(',') + QLatin1Char(')');
    }
    // A "//" inside a description is no comment; a first-column "//" is. A command whose
    // OCF does not fit its ten bits is not offered, as the reader leaves it out. The ";"
    // closing a record is no return parameter.
    QCOMPARE(shape.join(' '), QStringLiteral("[Command](Reset,Disc,Quit) [Event](Disconnection) "
                                             "[Command Complete Event](Reset) [Command Status Event](Disc,Quit)"));
    QVERIFY(tree.at(2).data.startsWith(QLatin1String("Command Complete Event")));
}

QTEST_GUILESS_MAIN(TestSysFile)
#include "test_sysfile.moc"
