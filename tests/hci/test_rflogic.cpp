// The widget-free halves of the RF pages: what a chosen entry puts in the table, the
// lines the table composes, and the quick RF command sequences with their checks.
#include <QtTest>

#include "hci/cmdcompose.h"
#include "hci/cmdtree.h"
#include "hci/quickrf.h"

using CmdCompose::Cell;
// Lets Qt's meta-type system carry Cell, and so the QList<Cell> columns of hciLines_data and
// testLines_data. Without it addColumn and QFETCH on those lists would not compile.
Q_DECLARE_METATYPE(CmdCompose::Cell)

namespace {

// Flattens table rows to name/length/value text joined by spaces, so one string comparison covers
// count, order and contents. A blank value shows as a trailing slash, as in "Peer/6B/". Row
// comments are left out and need a check of their own.
QString rows(const QList<CmdCompose::Row> &list)
{
    QStringList out;
    for (const CmdCompose::Row &r : list)
        out << r.name + '/' + r.length + '/' + r.value;
    return out.join(' ');
}

// Renders only the bytes of each step, as upper-case hex pairs. A plan with no steps gives an
// empty string, which is what the refused inputs expect.
QString hexSteps(const QuickRf::Plan &p)
{
    QStringList out;
    for (const QuickRf::Step &s : p.steps)
        out << QString::fromLatin1(s.bytes.toHex(' ').toUpper());
    return out.join(", ");
}

// Two-bit command codes as binary text, keyed by section name. Select puts the matching code in
// the CMD row, so "[Test_Transmitter_Command]" yields CMD/2bits/10.
const QMap<QString, QString> kCodes = {{"[Test_Setup_Command]", "00"},
                                       {"[Test_Receiver_Command]", "01"},
                                       {"[Test_Transmitter_Command]", "10"},
                                       {"[Test_End_Command]", "11"}};

}  // namespace

// Qt Test runs each private slot as a test and pairs it with the slot of the same name plus
// "_data", whose rows it replays one at a time. Column names are plain strings, so a renamed
// column must also be renamed in the matching QFETCH or QTEST.
class TestRfLogic : public QObject {
    Q_OBJECT
private slots:
    void selections_data();
    void selections();
    void descriptionsAreText();
    void olderLineFormat();
    void hciLines_data();
    void hciLines();
    void testLines_data();
    void testLines();
    void startSequences_data();
    void startSequences();
    void endSequencesAndReplies();
    void registers();
    void registerReplies_data();
    void registerReplies();
    void bitFields_data();
    void bitFields();
};

void TestRfLogic::selections_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("line");

    // The opcode joins both numbers of the record: 0x08 shifted left by 10 is 0x2000, plus 0x000A
    // gives 200A. The value 01 written for Enable is not carried over; its row starts blank.
    QTest::newRow("command") << "[Command]" << "Adv,LE,desc,0x000A,0x08,,\"Enable#1B#01\nPeer#6B#00\",,;" << ""
                             << int(CmdCompose::Kind::Hci) << "opCode/2B/200A Enable/1B/ Peer/6B/" << "";
    // The event code and sub-event code arrive filled in, while Num stays blank. The indexed entry
    // A[i] produces no row.
    QTest::newRow("event with sub-event") << "[Event]" << "Meta,LE,d,0x3E,0x02,,\"Subevent_Code#1B#02\nNum#1B#00\nA[i]#6B#00\",,;"
                                          << "" << int(CmdCompose::Kind::Hci)
                                          << "Event_Code/1B/3E Subevent_Code/1B/02 Num/1B/" << "";
    // The parent event supplies the outer rows and the command fills them: its opcode (0x03
    // shifted left by 10, plus 0x0003, is 0C03) replaces the 0000, and its own Status row takes
    // the place of Return_Parameter.
    QTest::newRow("command under the event that answers it")
        << "[Command Complete Event]" << "Reset,,d,0x0003,0x03,,,\"Status#1B#00\",;"
        << "Command Complete Event,,d,0x0E,,,\"Num#1B#01\nCommand_Opcode#2B#0000\nReturn_Parameter#0B#00\",,;"
        << int(CmdCompose::Kind::Hci) << "Event_Code/1B/0E Num/1B/ Command_Opcode/2B/0C03 Status/1B/" << "";
    // A status value is nothing to send.
    QTest::newRow("error code") << "[ErrorCode]" << "Success,,,0x00,;" << "" << int(CmdCompose::Kind::ErrorCode) << "value/1B/00" << "";
    // A script has no table rows; its line is already complete when chosen.
    QTest::newRow("quick script") << "[QuickScript]" << "Reset,uartf,01 02 03,;" << "" << int(CmdCompose::Kind::QuickScript)
                                  << "" << "uartf, 01 02 03 ";
    // Unlike the HCI commands, test entries keep the values from the record. The line holds only
    // its prefix until the rows are composed.
    QTest::newRow("test command") << "[Test_Transmitter_Command]" << "Tx,,\"F#00-27#ch\",,,,\"F#6bits#0C\nL#6bits#25\nP#2bits#01\",,;"
                                  << "" << int(CmdCompose::Kind::Test) << "CMD/2bits/10 F/6bits/0C L/6bits/25 P/2bits/01" << "uartf, ";
    // Single hex digits are widened to two and upper-cased: 0 becomes 00 and a becomes 0A.
    QTest::newRow("test event") << "[Test_Event]" << "St,,d,,,,\"EV#1bits#0\nResp#14bits#a\",,;" << ""
                                << int(CmdCompose::Kind::TestEvent) << "EV/1bits/00 Resp/14bits/0A" << "uartf, ";
}

void TestRfLogic::selections()
{
    QFETCH(QString, section);
    QFETCH(QString, record);
    QFETCH(QString, parent);
    QFETCH(int, kind);
    QFETCH(QString, rows);
    QFETCH(QString, line);
    const CmdCompose::Selection s = CmdCompose::Select(section, record, parent, kCodes, false);
    QCOMPARE(int(s.kind), kind);
    // The leading :: is needed because the fetched variable rows hides the helper function of the
    // same name.
    QCOMPARE(::rows(s.rows), rows);
    QCOMPARE(s.line, line);
}

void TestRfLogic::descriptionsAreText()
{
    // The record's descriptions hold markup characters, while commentHtml is itself HTML. They
    // must be escaped on the way in, or "<b>0</b>" would be rendered as bold instead of shown as
    // written.
    const CmdCompose::Selection s = CmdCompose::Select(
        "[Test_Receiver_Command]", "Rx,,\"F#<b>0</b>#ch & more\",,,,\"F#6bits#00\nL#6bits#00\",,;", "", kCodes, false);
    QVERIFY(s.commentHtml.contains("<td>&lt;b&gt;0&lt;/b&gt;</td><td>ch &amp; more</td>"));
    QVERIFY(!s.commentHtml.contains("<b>"));
}

void TestRfLogic::olderLineFormat()
{
    // Lines in square brackets open a section, with either kind of line end. HCI_Reset is the
    // first entry under its section yet is expected at index 1 of two children, so child order is
    // part of what is checked.
    const QList<CmdTreeNode> tree = CmdTree::BuildLineFormat(
        {"[HCI_CMD]\n", "cmdName:HCI_Reset, opCode:0x0C03, {}\n", "no name here\n", "[LE]\r\n",
         "cmdName:Adv_Enable, opCode:0x200A, {name:Enable, lenth:1, deVal:0x01, comment:on or off}\n"});
    QCOMPARE(tree.size(), 2);
    QCOMPARE(tree.at(0).text, QStringLiteral("[HCI_CMD]"));
    QCOMPARE(tree.at(0).children.size(), 2);
    QCOMPARE(tree.at(0).children.at(1).text, QStringLiteral("HCI_Reset"));
    QCOMPARE(tree.at(1).children.at(0).text, QStringLiteral("Adv_Enable"));

    // In this format the opcode row keeps its 0x prefix and has "-" for a length, but the composed
    // line drops the prefix. The line carries neither a packet type nor a length byte, unlike
    // those from ComposeHci.
    CmdCompose::Selection s = CmdCompose::SelectLineFormat(
        "cmdName:Adv_Enable, opCode:0x200A, {name:Enable, lenth:1, deVal:0x01, comment:on or off}\n");
    QCOMPARE(rows(s.rows), QStringLiteral("opCode/-/0x200A Enable/1/0x01"));
    QCOMPARE(s.rows.at(1).comment, QStringLiteral("on or off"));
    QCOMPARE(s.line, QStringLiteral("uartf, 200A 01 "));
    // Empty braces mean no parameters, so only the opcode follows the prefix.
    s = CmdCompose::SelectLineFormat("cmdName:HCI_Reset, opCode:0x0C03, {}");
    QCOMPARE(s.line, QStringLiteral("uartf, 0C03 "));
}

void TestRfLogic::hciLines_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QList<Cell>>("cells");
    QTest::addColumn<QString>("line");

    // The first cell is the opcode and is not counted in the length, hence 00 here.
    QTest::newRow("no parameters") << "01" << QList<Cell>{{"0C03", "2B"}} << "uartf, 01 0C03 00 ";
    // The length byte is inserted after the opcode and counts bytes, not cells: 2 + 1 = 03.
    QTest::newRow("two-byte and one-byte values") << "01" << QList<Cell>{{"200A", "2B"}, {"1234", "2B"}, {"05", "1B"}}
                                                  << "uartf, 01 200A 03 1234 05 ";
    // Padding is on the left to the cell's declared width: C03 becomes 0C03, blank becomes 00, and
    // 40 in two bytes becomes 0040. The length, 1 + 2 = 03, follows the widths rather than the
    // text typed.
    QTest::newRow("blank and short values are padded") << "01" << QList<Cell>{{"C03", "2B"}, {"", "1B"}, {"40", "2B"}}
                                                       << "uartf, 01 0C03 03 00 0040 ";
    // With a one-byte code first, the length still covers what comes after it: 1 + 5 = 06.
    QTest::newRow("linked length") << "04" << QList<Cell>{{"3E", "1B"}, {"05", "1B"}, {"AB", "5B"}}
                                   << "uartf, 04 3E 06 05 00000000AB ";
    // The largest length one byte can hold: 255 blank bytes become 510 zero digits behind FF.
    QTest::newRow("255 bytes") << "01" << QList<Cell>{{"2008", "2B"}, {"", "255B"}} << "uartf, 01 2008 FF " + QString(510, '0') + " ";
}

void TestRfLogic::hciLines()
{
    QFETCH(QString, type);
    QFETCH(QList<Cell>, cells);
    QFETCH(QString, line);
    const CmdCompose::Composed c = CmdCompose::ComposeHci(type, cells);
    QCOMPARE(c.error, QString());
    QCOMPARE(c.line, line);
    // Above 255 bytes no length byte can say it: refused.
    cells << Cell{"", "1B"};
    // The extra cell matters only for the row already at 255 bytes, recognised by FF in its
    // expected line. There it makes 256.
    if (line.contains(" FF "))
        QVERIFY(!CmdCompose::ComposeHci(type, cells).error.isEmpty());
}

void TestRfLogic::testLines_data()
{
    QTest::addColumn<QList<Cell>>("cells");
    QTest::addColumn<QString>("line");
    // The fields are packed from the top bit down as 2 + 6 + 6 + 2. Two-bit cells are read as
    // binary and six-bit cells as hex: 10 with 001100 is 8C, then 100101 with 01 is 95.
    QTest::newRow("transmitter") << QList<Cell>{{"10", "2bits"}, {"0C", "6bits"}, {"25", "6bits"}, {"01", "2bits"}} << "uartf, 8C 95 ";
    // Without a fourth cell the lowest two bits are zero: 000001 followed by 00 is 04.
    QTest::newRow("three rows") << QList<Cell>{{"00", "2bits"}, {"02", "6bits"}, {"01", "6bits"}} << "uartf, 02 04 ";
    // A channel too wide for its field must not reach the command bits (C0 is Test End).
    QTest::newRow("channel 40 masked") << QList<Cell>{{"10", "2bits"}, {"40", "6bits"}, {"25", "6bits"}, {"00", "2bits"}}
                                       << "uartf, 80 94 ";
    // When the length text says nothing usable, the position decides the width. 01 with 111111
    // gives 7F, and 111111 with 11 gives FF, each FF having been cut to six bits.
    QTest::newRow("widths from unknown length texts") << QList<Cell>{{"01", "-"}, {"FF", "-"}, {"FF", ""}, {"11", "?"}}
                                                      << "uartf, 7F FF ";
}

void TestRfLogic::testLines()
{
    QFETCH(QList<Cell>, cells);
    QFETCH(QString, line);
    QCOMPARE(CmdCompose::ComposeTest(cells).line, line);
    // Two cells are too few and must give an error; three are the fewest accepted here.
    QVERIFY(!CmdCompose::ComposeTest(cells.mid(0, 2)).error.isEmpty());
}

void TestRfLogic::startSequences_data()
{
    QTest::addColumn<QStringList>("in");  // phy, mode, channel, length, packet, tp, foff, xtal, power
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("error");

    // Channel and XTAL are decimal, length and power hex. The offset goes out as (offset + 200) /
    // 20 shifted left by 2: 0 gives 10, so 28. XTAL 16 and power A are shifted likewise, to 40 and
    // 28. The last step packs like a test line: 10 with channel 12 is 8C, length 25 with packet 0
    // is 94.
    QTest::newRow("TX burst") << QStringList{"BLE 1M", "TX_BURST_TEST", "12", "25", "0", "0", "0", "16", "A"}
                              << "00 00, C0 00, 02 04, 3B 00, 3A 28, 3C 40, 3D 28, 8C 94" << "";
    // A single tone ends in 3F with the channel shifted left by 2, so 5 gives 14. The lowest
    // offset, -200, encodes as 00.
    QTest::newRow("single tone, not BLE") << QStringList{"ZigBee", "TX_Single Tone", "5", "25", "0", "14", "-200", "0", "3F"}
                                          << "00 00, C0 00, 02 80, 3B 28, 3A 00, 3C 00, 3D FC, 3F 14" << "";
    // Modulation uses the same channel shift behind 3E: 39 becomes 9C. Offset 200 and XTAL 31 are
    // the upper limits, giving 50 and 7C.
    QTest::newRow("modulation") << QStringList{"BLE 2M", "TX_Modulation", "39", "0", "0", "0", "200", "31", "0"}
                                << "00 00, C0 00, 02 08, 3B 00, 3A 50, 3C 7C, 3D 00, 3E 9C" << "";
    // Receive plans skip the XTAL and power steps, so those inputs may be blank. The offset
    // division truncates: -190 gives 10 / 20 = 0, hence 00.
    QTest::newRow("RX burst") << QStringList{"BLE 125K", "RX_BURST_TEST", "0", "25", "0", "", "-190", "", ""}
                              << "02 0C, 3A 00, 40 94" << "";
    // Packet 3 fills the low two bits, turning 94 into 97. This mode adds a closing FF 10 after
    // the receiver command.
    QTest::newRow("RX auto") << QStringList{"BLE 500K", "RX_AUTO", "3", "25", "3", "", "20", "", ""}
                             << "02 10, 3A 2C, 43 97, FF 10" << "";
    QTest::newRow("channel 99 refused") << QStringList{"BLE 1M", "TX_BURST_TEST", "99", "25", "0", "0", "0", "16", "A"}
                                        << "" << "Channel \"99\" is out of range 0 to 39";
    // The channel limit depends on the PHY: 16 would pass for BLE but not here.
    QTest::newRow("channel 16 outside BLE") << QStringList{"ZigBee", "RX_BURST_TEST", "16", "25", "0", "", "0", "", ""}
                                            << "" << "Channel \"16\" is out of range 0 to 15";
    // Power is parsed as hex, and its message gives the limit in hex too.
    QTest::newRow("power 100 refused") << QStringList{"BLE 1M", "TX_BURST_TEST", "1", "25", "0", "0", "0", "16", "100"}
                                       << "" << "TX power \"100\" is out of range 0 to 3F";
    QTest::newRow("XTAL 32 refused") << QStringList{"BLE 1M", "TX_BURST_TEST", "1", "25", "0", "0", "0", "32", "1"}
                                     << "" << "XTAL capacitance \"32\" is out of range 0 to 31";
    QTest::newRow("offset beyond 200") << QStringList{"BLE 1M", "RX_BURST_TEST", "1", "25", "0", "", "220", "", ""}
                                       << "" << "Frequency offset \"220\" is out of range -200 to 200";
    // Text that does not parse gets the same message as a number outside the range.
    QTest::newRow("length not hex") << QStringList{"BLE 1M", "RX_BURST_TEST", "1", "xy", "0", "", "0", "", ""}
                                    << "" << "Length \"xy\" is out of range 0 to 3F";
    // An empty mode is not an error; it gives a plan with nothing to send.
    QTest::newRow("no test mode") << QStringList{"BLE 1M", "", "1", "25", "0", "0", "0", "0", "0"} << "" << "";
}

void TestRfLogic::startSequences()
{
    QFETCH(QStringList, in);
    QFETCH(QString, steps);
    QFETCH(QString, error);
    // Aggregate initialisation goes by position, so each row needs nine strings in the order of
    // the QuickRf::Inputs members, blanks included.
    const QuickRf::Inputs i{in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7], in[8]};
    const QuickRf::Plan p = QuickRf::StartSequence(i);
    QCOMPARE(p.error, error);
    QCOMPARE(hexSteps(p), steps);
}

void TestRfLogic::endSequencesAndReplies()
{
    // The end sequence depends on the mode alone. It opens with Test End, C0 00, and the follow-up
    // steps differ per mode.
    QCOMPARE(hexSteps(QuickRf::EndSequence("TX_Single Tone")), QStringLiteral("C0 00, FF 04"));
    QCOMPARE(hexSteps(QuickRf::EndSequence("RX_BURST_TEST")), QStringLiteral("C0 00, FF 00, FF 08, FF 0C"));
    QCOMPARE(hexSteps(QuickRf::EndSequence("RX_AUTO")), QStringLiteral("C0 00"));
    int v = 0;
    // The set top bit marks a packet count and is removed from the value: 8005 gives 5.
    QVERIFY(QuickRf::ReplyValue(QuickRf::Result::Count, QByteArray::fromHex("8005"), &v));
    QCOMPARE(v, 5);
    // A status event is no packet count.
    QVERIFY(!QuickRf::ReplyValue(QuickRf::Result::Count, QByteArray::fromHex("0000"), &v));
    QVERIFY(QuickRf::ReplyValue(QuickRf::Result::Foff, QByteArray::fromHex("8200"), &v));
    QCOMPARE(v, 0);
    // RSSI is returned negated: 3C is 60, so -60. Unlike a count, it is accepted without the top
    // bit.
    QVERIFY(QuickRf::ReplyValue(QuickRf::Result::Rssi, QByteArray::fromHex("003C"), &v));
    QCOMPARE(v, -60);
    QVERIFY(!QuickRf::ReplyValue(QuickRf::Result::Tpcal, QByteArray(), &v));
}

void TestRfLogic::registers()
{
    quint32 v = 0;
    // Surrounding blanks and one 0x prefix are tolerated, and digits are hex even without the
    // prefix, so "100" is 256.
    QVERIFY(QuickRf::ParseRegWord(" 0x40000100 ", &v));
    QCOMPARE(v, 0x40000100u);
    QVERIFY(QuickRf::ParseRegWord("100", &v));
    QCOMPARE(v, 0x100u);
    // Blank text, a prefix without digits, more than eight digits, inner spaces and a doubled
    // prefix must all be refused. The text itself is passed on as the failure message.
    for (const char *bad : {"", " ", "0x", "123456789", "40 00", "g1", "0x0x1"})
        QVERIFY2(!QuickRf::ParseRegWord(bad, &v), bad);
    // Address and value go out high byte first after the two-byte head, 01 for a read and 02 for a
    // write. toHex gives lower case, so the expected text is lower case as well.
    QCOMPARE(QuickRf::RegReadCommand(0x40000100).toHex(' '), QByteArray("fe 01 40 00 01 00"));
    QCOMPARE(QuickRf::RegWriteCommand(0x100, 0xA0000000).toHex(' '), QByteArray("fe 02 00 00 01 00 a0 00 00 00"));
}

void TestRfLogic::registerReplies_data()
{
    using Kind = QuickRf::RegReply::Kind;
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("kind");
    QTest::addColumn<quint32>("value");
    // A value reply is the head fe 01 followed by four bytes, high byte first.
    QTest::newRow("value") << QByteArray::fromHex("fe0112345678") << int(Kind::Value) << 0x12345678u;
    // Bytes that read as text are a value behind the binary head.
    QTest::newRow("text-like value") << QByteArray::fromHex("fe012345523e") << int(Kind::Value) << 0x2345523eu;
    QTest::newRow("refusal") << QByteArray("#ER>>:") << int(Kind::Refused) << 0u;
    QTest::newRow("refusal after a line end") << QByteArray("\r\n#ER>") << int(Kind::Refused) << 0u;
    // A text reply other than a refusal is kept apart from one: it brings no value, but the read
    // was not rejected.
    QTest::newRow("verdict, no value") << QByteArray("\r\n#OK>") << int(Kind::NoValue) << 0u;
    QTest::newRow("bare prompt") << QByteArray("\r\n>>:\r\n") << int(Kind::NoValue) << 0u;
    QTest::newRow("line ends only") << QByteArray("\r\n\r\n\r\n") << int(Kind::NoValue) << 0u;
    // The head is right but only one of four value bytes came, so no partial value may be
    // reported.
    QTest::newRow("short") << QByteArray::fromHex("fe0112") << int(Kind::NoValue) << 0u;
}

void TestRfLogic::registerReplies()
{
    QFETCH(QByteArray, reply);
    const QuickRf::RegReply r = QuickRf::RegReadReply(reply);
    // QTEST compares directly with the named column, and the types must match, hence the cast to
    // int. The value is checked for every kind, so it must be 0 when none was received.
    QTEST(int(r.kind), "kind");
    QTEST(r.value, "value");
}

void TestRfLogic::bitFields_data()
{
    QTest::addColumn<quint32>("current");
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("low");
    QTest::addColumn<quint32>("field");
    // Sixty-four bits wide, so that -1 stays distinct from every 32-bit register value, FFFFFFFF
    // included.
    QTest::addColumn<qint64>("result");  // -1: refused
    // Only bits 7 to 4 change: the low byte FF becomes 5F and the rest of the word is kept.
    QTest::newRow("middle") << 0xFFFFFFFFu << 7 << 4 << 5u << qint64(0xFFFFFF5F);
    QTest::newRow("top") << 0u << 31 << 28 << 0xAu << qint64(0xA0000000);
    // A field of 32 bits is the edge case for building the mask, as shifting a 32-bit one by 32 is
    // undefined in C++.
    QTest::newRow("whole word") << 0x12345678u << 31 << 0 << 0xCAFEF00Du << qint64(0xCAFEF00D);
    QTest::newRow("one bit") << 0u << 0 << 0 << 1u << qint64(1);
    // 15 hex needs five bits and the field has four. It is refused, not masked as an oversized
    // channel is in a test line.
    QTest::newRow("value wider than the field") << 0u << 7 << 4 << 0x15u << qint64(-1);
    QTest::newRow("high below low") << 0u << 3 << 4 << 0u << qint64(-1);
    QTest::newRow("beyond bit 31") << 0u << 32 << 0 << 0u << qint64(-1);
    QTest::newRow("negative low") << 0u << 3 << -1 << 0u << qint64(-1);
}

void TestRfLogic::bitFields()
{
    QFETCH(quint32, current);
    QFETCH(int, high);
    QFETCH(int, low);
    QFETCH(quint32, field);
    QFETCH(qint64, result);
    quint32 out = 0;
    QString error;
    const bool ok = QuickRf::FieldWrite(current, high, low, field, &out, &error);
    QCOMPARE(ok, result >= 0);
    // The error text must be set exactly when the write is refused, never alongside a result.
    QCOMPARE(error.isEmpty(), ok);
    if (ok)
        QCOMPARE(qint64(out), result);
}

// Builds a main function with a QCoreApplication, so the tests run without a display. The moc
// include after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestRfLogic)
#include "test_rflogic.moc"
