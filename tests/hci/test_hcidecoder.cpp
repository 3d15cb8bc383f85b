// The HCI and Direct Test Mode decoders: exact texts for each packet kind, damaged and
// incomplete packets, a long mixed stream fed in pieces, and tshark's reading of the same
// packets as an independent check.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "hci/hcidecoder.h"
#include "hci/sysfile.h"
#include "link/ringbuffer.h"
#include "tests/hci/paramlines.h"

namespace {

// The records the tables decode with.
const QByteArray kFixture =
    "Command Name,;\n"
    "HCI_Reset,,Reset the controller,0x0003,0x03,,,\"Status#1B#00\",;\n"
    "LE_Set_Advertising_Enable,LE,Start or stop advertising,0x000A,0x08,,\"Advertising_Enable#1B#01\",\"Status#1B#00\",;\n"
    "HCI_Read_BD_ADDR,,Read the address,0x0009,0x04,,,\"Status#1B#00\nBD_ADDR#6B#00\",;\n"
    "Event Name,;\n"
    "Command Complete Event,,Reply to a command,0x0E,,,\"Num_HCI_Command_Packets#1B#01\nCommand_Opcode#2B#0000\","
    ",;\n"
    "Overflow,,No parameters,0x1A,,,,,;\n"
    "Completed,,Counted with two bytes,0x13,,,\"Num_Handles#2B#00\nHandle[i]#2B#00\",,;\n"
    "LE Advertising Report,LE,Advertising seen,0x3E,0x02,,\"Subevent_Code#1B#02\nNum_Reports#1B#01\nAddress[i]#6B#00\n"
    "Data_Length[i]#1B#00\nData[i]#0B#00\",,;\n"
    "Zero Group,LE,Members of no length,0x3E,0x07,,\"Sub#1B#07\nNum#4B#00\nData[i]#0B#00\",,;\n"
    "ErrorCode Name,;\nSuccess,,,0x00,;\nCommand Disallowed,,,0x0C,;\n";

// Entries that list far more parameters than any packet has bytes.
QByteArray hugeEntries()
{
    // ParamLines leaves no line break after its last entry, so the closing quote can follow
    // directly, while a line written in front of it brings its own "\n". The opcodes follow from
    // the two code columns: 0x3F << 10 | 0x0005 is FC05 for Many_Zero, and 0x0006 gives FC06.
    return "Command Name,;\nMany_Zero,,,0x0005,0x3F,,\"" + ParamLines("Z", "", 20000, "0B") +
           "\",,;\nMany_Returns,,,0x0006,0x3F,,,\"Status#1B#00\n" + ParamLines("R", "", 20000, "0B") +
           "\",;\nEvent Name,;\nNothing,,,0x1B,,,\"" + ParamLines("Z", "", 20000, "0B") +
           "\",,;\nHuge Group,,,0x3E,0x08,,\"Sub#1B#08\nNum#1B#00\nLen[i]#1B#00\nData[i]#0B#00\n" +
           ParamLines("M", "[i]", 19998, "0B") + "\",,;\n";
}

// One log line as the decoder lays it out. The label is padded on the left up to the width, and a
// longer label is kept whole. Byte values carry a trailing space ("01 "), so the callers write it
// into the value. Lines of a command's return parameters use width 41.
QString L(const QString &label, const QString &value, int width = 34)
{
    return label.rightJustified(width) + QStringLiteral(": ") + value + QLatin1Char('\n');
}

// The log as the window writes it: "#" starts an entry, "!" marks error text.
QString render(const HciDecoder::Result &r)
{
    // Neighbouring pieces without a mark run together here, so a comparison checks the text, the
    // order and the marks, but not where one plain piece ends and the next begins.
    QString out;
    for (const HciDecoder::Piece &p : r.pieces)
        out += QString(p.newEntry ? "#" : "") + QString(p.error ? "!" : "") + p.text;
    return out;
}

// The first lines of a packet whose record was found, up to its code. "#" belongs to the start of
// the entry, so this goes at the very front of an expected text.
QString header(const QString &type, const QString &name, const QString &code)
{
    return QStringLiteral("#") + L("Data_Type", type) + L("Data_Name", name) + L("Data_Code", code);
}

QByteArray hex(const char *digits) { return QByteArray::fromHex(digits); }

}  // namespace

// packets(), incomplete() and dtm() each run once for every row of their _data() slot. All tests
// but dtm() and tsharkAgrees() decode with the one record list made in initTestCase(), which they
// just read, so their order does not matter.
class TestHciDecoder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void packets_data();
    void packets();
    void options();
    void incomplete_data();
    void incomplete();
    void tooLongForTheRing();
    void dtm_data();
    void dtm();
    void mixedStreamKeepsSync();
    void tsharkAgrees();

private:
    CmdRecordList records;
};

void TestHciDecoder::initTestCase()
{
    // Both texts are parsed as one file: the second "Command Name" and "Event Name" lines open
    // their sections again after the error codes.
    records = SysFile::ParseText(kFixture + hugeEntries());
    // Ten records come from kFixture (three commands, five events, two error codes) and four from
    // hugeEntries(). A failure here stops the whole run, because the expected texts below mean
    // nothing without these records. A new fixture entry changes this number.
    QCOMPARE(records.size(), 14);
}

void TestHciDecoder::packets_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // How many bytes the decoder takes off the front. Several rows append bytes of a next packet,
    // which must not be counted.
    QTest::addColumn<int>("consumed");

    const QString complete = header("Event", "Command Complete Event", "0E");
    // The bytes 03 0C are opcode 0C03, low byte first, which leads to HCI_Reset. Its return
    // parameters supply the Status line, and the value 00 is printed as the name of error code
    // 0x00. Taken: 3 header bytes + 4 = 7.
    QTest::newRow("command complete with status")
        << hex("040e0401030c00") << complete + L("Data_Length", "04 ") + L("Num_HCI_Command_Packets", "01 ") +
                                        L("Command_Opcode", "03 0C ") + L("Status", "Success", 41)
        << 7;
    // The length 0A covers 1 + 2 + 1 + 6 bytes, so 13 are taken and the last one, FF, stays for
    // the next call.
    QTest::newRow("command complete with return parameters")
        << hex("040e0a01091000112233445566ff")
        << complete + L("Data_Length", "0A ") + L("Num_HCI_Command_Packets", "01 ") + L("Command_Opcode", "09 10 ") +
               L("Status", "Success", 41) + L("BD_ADDR", "11 22 33 44 55 66 ", 41)
        << 13;
    // Without a command record there is no layout for the bytes behind the opcode: the status byte
    // gets no line but still counts as taken.
    QTest::newRow("command complete of an unknown opcode")
        << hex("040e0401ffff00") << complete + L("Data_Length", "04 ") + L("Num_HCI_Command_Packets", "01 ") +
                                        L("Command_Opcode", "FF FF ") +
                                        "!OpCode has error!\nCan not find the corresponding command!\n"
        << 7;
    // No opcode: nothing is looked up and no status is made up.
    QTest::newRow("command complete without parameters")
        << hex("040e00") << complete + L("Data_Length", "00 ") + L("Num_HCI_Command_Packets", "") +
                                L("Command_Opcode", "") + "!OpCode has error!\nCan not find the corresponding command!\n"
        << 3;
    // The error piece comes before the parameter lines, and no Status line is printed for a value
    // that has no record.
    QTest::newRow("unknown status value")
        << hex("040e0401030c77") << complete + "!ErrorCode has error!\nCan not find the corresponding error type!\n" +
                                        L("Data_Length", "04 ") + L("Num_HCI_Command_Packets", "01 ") + L("Command_Opcode", "03 0C ")
        << 7;
    // The two bytes behind the command belong to an event. The record has return parameters but no
    // command parameters, so not even a Data_Length line is expected.
    QTest::newRow("command without parameters takes its own length")
        << hex("01030c00040e") << header("Command", "HCI_Reset", "0C03") << 4;
    QTest::newRow("command with parameters")
        << hex("010a200101") << header("Command", "LE_Set_Advertising_Enable", "200A") + L("Data_Length", "01 ") +
                                    L("Advertising_Enable", "01 ")
        << 5;
    // The packet's length byte decides what is taken, not the record: the listed parameter is
    // shown empty, and no byte is borrowed from what follows.
    QTest::newRow("command with parameters but length 0 is taken")
        << hex("010a2000") << header("Command", "LE_Set_Advertising_Enable", "200A") + L("Data_Length", "00 ") +
                                  L("Advertising_Enable", "")
        << 4;
    // OPCODE shows the two bytes in the order they arrived (34 12), while Data_Code of a known
    // command shows them swapped. The labels are compared letter by letter, so their spelling has
    // to match the decoder's.
    QTest::newRow("unknown command") << hex("01341202aabb")
                                     << "#" + L("Date_Type", "UNKNOW COMMAND") + L("OPCODE", "3412") + L("Length", "2") +
                                            QString(25, ' ') + "Parameter:  AA BB \n"
                                     << 6;
    QTest::newRow("unknown event") << hex("04ff0155") << "#" + L("Date_Type", "UNKNOW EVENT") + L("EVENT_CODE", "FF") +
                                                              L("Length", "1") + QString(25, ' ') + "Parameter:  55 \n"
                                   << 4;
    // The record lists nothing to print, yet the one parameter byte has to be taken too. Left
    // behind, it would be read as the start of a packet.
    QTest::newRow("event without parameters takes 3 + L")
        << hex("041a0101ff") << header("Event", "Overflow", "1A") << 4;
    // The count 02 00 is read low byte first as 2, giving two handles of two bytes: 2 + 2 * 2 = 6,
    // the packet's length. The two zero bytes at the end lie outside the packet.
    QTest::newRow("repeated group with a two-byte count")
        << hex("0413060200400041000000")
        << header("Event", "Completed", "13") + L("Data_Length", "06 ") + L("Num_Handles", "02 00 ") +
               L("Handle[0]", "40 00 ") + L("Handle[1]", "41 00 ")
        << 9;
    // A group is read pass by pass, not member by member. Data[i] has length 0 in the record and
    // takes the length just read in Data_Length[i]: 2 bytes in the first report, 1 in the second.
    // Taken: 3 + 0x13 = 22.
    QTest::newRow("advertising reports with their own data lengths")
        << hex("043e1302021122334455660" "2aabb66554433221101cc")
        << header("Event", "LE Advertising Report", "3E") + L("Data_Length", "13 ") + L("Subevent_Code", "02 ") +
               L("Num_Reports", "02 ") + L("Address[0]", "11 22 33 44 55 66 ") + L("Data_Length[0]", "02 ") +
               L("Data[0]", "AA BB ") + L("Address[1]", "66 55 44 33 22 11 ") + L("Data_Length[1]", "01 ") +
               L("Data[1]", "CC ")
        << 22;
    // The count says 255, but the first address uses up the last 6 bytes. The pass that has begun
    // is finished with empty values, and no second one starts.
    QTest::newRow("a count beyond the bytes stops with them")
        << hex("043e0802ff112233445566")
        << header("Event", "LE Advertising Report", "3E") + L("Data_Length", "08 ") + L("Subevent_Code", "02 ") +
               L("Num_Reports", "FF ") + L("Address[0]", "11 22 33 44 55 66 ") + L("Data_Length[0]", "") +
               L("Data[0]", "")
        << 11;
    // A count of 2^31 - 1 over members that take no bytes: one pass, then the group ends.
    QTest::newRow("a group pass that takes no bytes ends the group")
        << hex("043e0607ffffff7f01")
        << header("Event", "Zero Group", "3E") + L("Data_Length", "06 ") + L("Sub", "07 ") + L("Num", "FF FF FF 7F ") +
               L("Data[0]", "")
        << 9;
    // What a packet prints is bounded by its bytes: a line that shows none of them is paid
    // for by one that does, beyond 16 spare ones; then a line says the decode was cut.
    auto cut = [](const QString &name, int bytes) {
        // The number is that of the parameter bytes, without the packet's header. The leading "!"
        // is the mark render() puts before error text.
        return QStringLiteral("!decode cut: %1 lists more parameters than the packet's %2 bytes of parameters fill; "
                              "the rest is not shown\n")
            .arg(name)
            .arg(bytes);
    };
    // Lines of consecutive members with empty values. The callers' counts follow from the 16 spare
    // lines plus one for each parameter line that shows bytes. With none it is 16. Three such
    // lines (Sub, Num, Len[0]) allow 19 in the huge group, where Data[0] uses one and M0 to M17
    // the other 18.
    auto empties = [](const char *prefix, const char *suffix, int count, int width = 34) {
        QString t;
        for (int i = 0; i < count; ++i)
            t += L(prefix + QString::number(i) + suffix, "", width);
        return t;
    };
    // The Data_Length line of the header does not pay for an empty one: with no parameter bytes
    // exactly Z0 to Z15 appear.
    QTest::newRow("an event of 20,000 parameters of no length is cut")
        << hex("041b00") << header("Event", "Nothing", "1B") + L("Data_Length", "00 ") + empties("Z", "", 16) + cut("Nothing", 0)
        << 3;
    QTest::newRow("a command of 20,000 parameters of no length is cut")
        << hex("0105fc00") << header("Command", "Many_Zero", "FC05") + L("Data_Length", "00 ") + empties("Z", "", 16) + cut("Many_Zero", 0)
        << 4;
    // Each pass takes the byte of its length member: 253 passes of 20,000 members unbounded.
    QTest::newRow("a group of 20,000 members is cut")
        << hex("043eff08ff") + QByteArray(253, '\0')
        << header("Event", "Huge Group", "3E") + L("Data_Length", "FF ") + L("Sub", "08 ") + L("Num", "FF ") +
               L("Len[0]", "00 ") + L("Data[0]", "") + empties("M", "[0]", 18) + cut("Huge Group", 255)
        << 258;
    // Packets, opcode and status are three lines with bytes, so 16 + 3 = 19 empty ones fit. The
    // budget is shared by the event and the return parameters inside it, and the cut names the
    // event. The byte AA is not shown but is taken.
    QTest::newRow("return parameters of no length are cut")
        << hex("040e050106fc00aa")
        << complete + L("Data_Length", "05 ") + L("Num_HCI_Command_Packets", "01 ") + L("Command_Opcode", "06 FC ") +
               L("Status", "Success", 41) + empties("R", "", 19, 41) + cut("Command Complete Event", 5)
        << 8;
    {
        // 25 reports without data: each empty line is paid for by the report's own bytes.
        QByteArray reports = hex("043eb10219");
        // The length B1 is 177: 2 bytes for sub-event and count, then 25 reports of 7 bytes. With
        // the 3 header bytes that makes 180.
        QString text = header("Event", "LE Advertising Report", "3E") + L("Data_Length", "B1 ") +
                       L("Subevent_Code", "02 ") + L("Num_Reports", "19 ");
        // Each report prints two lines with bytes and one without, so the budget grows by one a
        // report. The 25 empty lines are more than the 16 spare ones, so this row fails if the
        // earlier lines are not credited.
        for (int k = 0; k < 25; ++k) {
            // The loop number is the last address byte, which makes each report's text different:
            // a repeated or skipped report would show.
            reports += hex("a1a2a3a4a5") + char(k) + '\0';
            text += L(QStringLiteral("Address[%1]").arg(k), QStringLiteral("A1 A2 A3 A4 A5 %1 ").arg(k, 2, 16, QLatin1Char('0')).toUpper()) +
                    L(QStringLiteral("Data_Length[%1]").arg(k), "00 ") + L(QStringLiteral("Data[%1]").arg(k), "");
        }
        QTest::newRow("reports without data are not cut") << reports << text << 180;
    }
    // The first two bytes are 0x2040 low byte first: the lower 12 bits are handle 0x040 = 64, the
    // next two the flag 2, the top two 0. The handle and the length are printed in decimal here,
    // unlike the hex bytes of commands and events.
    QTest::newRow("ACL data") << hex("02402003" "00aabbcc")
                              << "#" + L("Date_Type", "HCI ACL DATA PACKET") + L("Handel", "64") + L("Data_Length", "3") +
                                     L("PB_Flag", "2") + L("BC_Flag", "0") + ":AA BB CC \n"
                              << 8;
    // The length of an SCO packet is one byte, so 4 + 2 = 6 are taken and the 04 behind it is
    // left.
    QTest::newRow("SCO data is framed and skipped")
        << hex("03010002aabb04") << "#" + L("Date_Type", "HCI SCO DATA PACKET (skipped)") + L("Data_Length", "2") << 6;
    // An ISO packet has a length of two bytes, so its header is one byte longer than that of SCO:
    // 5 + 2 = 7.
    QTest::newRow("ISO data is framed and skipped")
        << hex("0501000200aabb") << "#" + L("Date_Type", "HCI ISO DATA PACKET (skipped)") + L("Data_Length", "2") << 7;
    // Taking one byte without a piece differs from taking none, which means "wait for more": a
    // stray byte that took 0 would block the stream for good.
    QTest::newRow("a stray byte is dropped at once") << hex("07") << QString() << 1;
}

void TestHciDecoder::packets()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(int, consumed);
    const HciDecoder::Result r = HciDecoder::Decode(bytes, records, HciDecoder::Options());
    QCOMPARE(render(r), text);
    QCOMPARE(r.consumed, consumed);
    // Each row holds its packet whole, so nothing is left to be dropped later. The cast gives both
    // sides the same type, which QCOMPARE needs.
    QCOMPARE(r.skipMore, qint64(0));
    // Whatever the description file lists, the log lines stay within a few for each byte.
    QVERIFY(render(r).count('\n') <= 4 * bytes.size() + 40);
}

void TestHciDecoder::options()
{
    HciDecoder::Options o;
    o.showDescription = true;
    HciDecoder::Result r = HciDecoder::Decode(hex("010a200101"), records, o);
    // The description goes between the name and the code, so this line is written out instead of
    // using header(), which stands for the default options.
    QCOMPARE(r.pieces.at(0).text, L("Data_Type", "Command") + L("Data_Name", "LE_Set_Advertising_Enable") +
                                      L("Description", "Start or stop advertising") + L("Data_Code", "200A"));
    // showDescription is still set from above, so both extra lines are expected, the feature
    // directly before the description.
    o.showLeFeature = true;
    r = HciDecoder::Decode(hex("010a200101"), records, o);
    QVERIFY(r.pieces.at(0).text.contains(L("LE_Feature", "LE") + L("Description", "Start or stop advertising")));
}

void TestHciDecoder::incomplete_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Each row ends before its packet does, at a different point: inside the header, before the
    // length, or inside the data.
    QTest::newRow("two bytes") << hex("0103");
    QTest::newRow("command header without its length") << hex("01030c");
    QTest::newRow("command parameters missing") << hex("010a2001");
    QTest::newRow("event short by one") << hex("040e0401030c");
    // An event 3E is looked up by its sub-event code as well, so without that byte there is no
    // record to choose yet.
    QTest::newRow("sub-event byte not yet there") << hex("043e15");
    // C8 is 200, and 150 bytes are there. Read as a signed char it would be -56, and the packet
    // would pass for complete.
    QTest::newRow("length bytes are unsigned") << hex("04ffc8") + QByteArray(150, '\x01');
    // The low byte of the length is there and the high one is not: 03 alone must not be taken for
    // the length.
    QTest::newRow("ACL header short") << hex("02402003");
    QTest::newRow("ACL data short") << hex("0240200300aabb");
    QTest::newRow("ISO header short") << hex("05010002");
}

void TestHciDecoder::incomplete()
{
    QFETCH(QByteArray, bytes);
    const HciDecoder::Result r = HciDecoder::Decode(bytes, records, HciDecoder::Options());
    // Zero taken and no pieces go together: the caller tries again with the same bytes once more
    // have come, and a piece given now would then be logged twice.
    QCOMPARE(r.consumed, 0);
    QVERIFY(r.pieces.isEmpty());
}

void TestHciDecoder::tooLongForTheRing()
{
    // 1005 bytes can never be whole in a ring of 999: logged, and the rest dropped as it comes.
    const QByteArray head = hex("020100e803") + QByteArray(100, '\x22');
    const HciDecoder::Result r = HciDecoder::Decode(head, records, HciDecoder::Options());
    // All 105 bytes at hand are taken, and 1005 - 105 = 900 are still to come.
    QCOMPARE(r.consumed, head.size());
    QCOMPARE(r.skipMore, qint64(1005 - head.size()));
    QVERIFY(r.pieces.at(0).error);
    QVERIFY(r.pieces.at(0).text.contains("1005 bytes"));

    // Handed the whole packet and the event behind it, it takes its own bytes only and
    // leaves the event to the next call.
    const QByteArray event = hex("040e0401030c00");
    const QByteArray all = hex("020100e803") + QByteArray(1000, '\x22') + event;
    const HciDecoder::Result whole = HciDecoder::Decode(all, records, HciDecoder::Options());
    // 5 header bytes + 0x03E8 = 1000 data bytes. With the whole packet present nothing remains to
    // be skipped, although it is still longer than the ring.
    QCOMPARE(whole.consumed, 1005);
    QCOMPARE(whole.skipMore, qint64(0));
    const HciDecoder::Result next = HciDecoder::Decode(all.mid(whole.consumed), records, HciDecoder::Options());
    QCOMPARE(next.consumed, event.size());
    QString text;
    for (const HciDecoder::Piece &p : next.pieces)
        text += p.text;
    QVERIFY(text.contains(L("Command_Opcode", "03 0C ")));
}

void TestHciDecoder::dtm_data()
{
    // The two bytes are kept as int columns and narrowed to quint8 in dtm().
    QTest::addColumn<int>("b0");
    QTest::addColumn<int>("b1");
    QTest::addColumn<QString>("text");
    auto l = [](const char *label, const QString &value) { return L(label, value, 25); };
    // The top bit of the first byte tells the two events apart. In a status event the lowest bit
    // of the second byte is the status, and the 14 bits between them are the response.
    QTest::newRow("status success") << 0x00 << 0x00
                                    << l("Raw_Data", "00 00") + l("Data_Type", "Test_Status_Event") + l("Status", "Success") +
                                           l("response", QString("0 ").repeated(14));
    // 0x0103 has bit 0 set, which is the error. The rest, 0x0103 >> 1 = 0x81, has bits 0 and 7
    // set, printed lowest first.
    QTest::newRow("status error, response bits low first")
        << 0x01 << 0x03 << l("Raw_Data", "01 03") + l("Data_Type", "Test_Status_Event") + l("Status", "Error") +
                               l("response", "1 0 0 0 0 0 0 1 0 0 0 0 0 0 ");
    // Without the top bit 0x800A is 10. The row below has all other bits set: 0x7FFF = 32767.
    QTest::newRow("report") << 0x80 << 0x0A << l("Raw_Data", "80 0a") + l("Data_Type", "Packet_Report_Event") + l("Report", "10");
    QTest::newRow("largest report") << 0xFF << 0xFF << l("Raw_Data", "ff ff") + l("Data_Type", "Packet_Report_Event") + l("Report", "32767");
}

void TestHciDecoder::dtm()
{
    QFETCH(int, b0);
    QFETCH(int, b1);
    QFETCH(QString, text);
    QCOMPARE(HciDecoder::DecodeDtm(quint8(b0), quint8(b1)), text);
}

void TestHciDecoder::mixedStreamKeepsSync()
{
    // Packets of every kind, stray bytes between them, fed through the receive ring in
    // pieces of random size: every packet is decoded once and in order.
    const QList<QPair<QByteArray, QString>> packets = {
        {hex("01030c00"), "HCI_Reset"},
        {hex("040e0401030c00"), "Command Complete Event"},
        {hex("02402003" "00aabbcc"), "HCI ACL DATA PACKET"},
        {hex("03010002aabb"), "HCI SCO DATA PACKET (skipped)"},
        {hex("010a200101"), "LE_Set_Advertising_Enable"},
        {hex("0501000200aabb"), "HCI ISO DATA PACKET (skipped)"},
        {hex("043e0b020111223344556602aabb"), "LE Advertising Report"},
        {hex("04ff0155"), "UNKNOW EVENT"},
        {hex("010a2000"), "LE_Set_Advertising_Enable"},
        {hex("041a00"), "Overflow"},
    };
    // A fixed seed gives the same stream and the same pieces on each run, so a failure can be
    // repeated.
    QRandomGenerator rng(7);
    QByteArray stream;
    QStringList expected;
    for (int i = 0; i < 400; ++i) {
        const auto &p = packets.at(rng.bounded(packets.size()));
        stream += p.first;
        expected << p.second;
        // A stray byte is put between packets, not inside one, and adds nothing to the expected
        // names.
        if (rng.bounded(5) == 0)
            stream += char(0x07);  // a stray byte
    }
    RingBuffer ring;
    QStringList seen;
    int pos = 0;
    while (pos < stream.size()) {
        // 1 to 40 bytes, cut to what is left. The longest packet has 14 bytes, so at most 13 wait
        // in the ring before a push, and 13 + 40 stays far below its size.
        const int n = qMin(1 + int(rng.bounded(40)), stream.size() - pos);
        ring.pushAll(stream.mid(pos, n));
        pos += n;
        // One piece can complete several packets, so decoding goes on until nothing more is taken.
        // The bytes of an unfinished packet stay in the ring for the next piece.
        for (;;) {
            const HciDecoder::Result r = HciDecoder::DecodeRing(ring, records, HciDecoder::Options());
            if (r.consumed == 0)
                break;
            // The decoded bytes leave the ring here. Without this step the next pass would decode
            // the same packet again.
            ring.read(r.consumed);
            if (r.pieces.isEmpty())
                continue;
            // The entry names its record, or says what kind of packet it was.
            static const QRegularExpression dataName(QStringLiteral("Data_Name: ([^\\n]+)\\n"));
            static const QRegularExpression dateType(QStringLiteral("Date_Type: ([^\\n]+)\\n"));
            // The name or kind stands in the first piece of an entry, and later pieces carry its
            // parameters or errors.
            const QString first = r.pieces.at(0).text;
            const QRegularExpressionMatch m = dataName.match(first);
            seen << (m.hasMatch() ? m.captured(1) : dateType.match(first).captured(1));
        }
    }
    // The stream ends on a whole packet or a stray byte, so anything left over would mean that the
    // decoder lost its place.
    QVERIFY(ring.isEmpty());
    QCOMPARE(seen, expected);
}

namespace {

// btsnoop numbers are written high byte first, the reverse of the HCI fields: 1002 in 4 bytes
// becomes 00 00 03 EA.
void appendBe(QByteArray &b, quint64 v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// A btsnoop file of H4 packets (datalink 1002).
QByteArray btsnoop(const QList<QByteArray> &packets)
{
    // The size 8 includes the terminating zero of the literal, which is part of the file's 8-byte
    // signature.
    QByteArray f("btsnoop", 8);
    appendBe(f, 1, 4);
    appendBe(f, 1002, 4);
    quint64 time = 0x00E03AB44A676000ull;
    for (const QByteArray &p : packets) {
        const bool fromChip = p.at(0) == 0x04 || p.at(0) == 0x02;
        const bool control = p.at(0) == 0x01 || p.at(0) == 0x04;
        // The original and the stored length are both written, and they are equal because no
        // packet is shortened.
        appendBe(f, quint64(p.size()), 4);
        appendBe(f, quint64(p.size()), 4);
        // Bit 0 marks a received packet, bit 1 a command or event: a command gets 2, an event 3,
        // ACL data 1. ACL data counts as received in this file.
        appendBe(f, (fromChip ? 1u : 0u) | (control ? 2u : 0u), 4);
        appendBe(f, 0, 4);
        // The time moves on before it is written, so each packet is later than the one before it.
        appendBe(f, time += 1000, 8);
        f += p;
    }
    return f;
}

// The value of the first line with this label, or an empty string if there is none. The white
// space required before the label keeps "Status" from matching the end of a longer label, and
// trimmed() removes the space after the last byte.
QString field(const QString &text, const QString &label)
{
    const QRegularExpression re(QStringLiteral("\\s%1: ([^\\n]*)\\n").arg(QRegularExpression::escape(label)));
    return re.match(text).captured(1).trimmed();
}

}  // namespace

void TestHciDecoder::tsharkAgrees()
{
    const QString tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
    if (tshark.isEmpty())
        QSKIP("tshark is not installed (test.sh installs it)");
    QFile core(QStringLiteral(CMDEVTLIST_DIR "/HCI_LE_Core.csv"));
    QVERIFY(core.open(QIODevice::ReadOnly | QIODevice::Text));
    // The records come from the shipped description file, not from kFixture, so this test checks
    // that file's codes and names as well.
    const CmdRecordList shipped = SysFile::Parse(core);
    const QList<QByteArray> packets = {
        hex("01030c00"),
        hex("040e0401030c00"),
        hex("010a200101"),
        hex("040e04010a200c"),
        hex("01060403400013"),
        hex("040f04000106" "04"),
        hex("040e0a01091000112233445566"),
        hex("02402003" "00aabbcc"),
        hex("04050400400016"),
        hex("040e0401031012"),
    };
    QTemporaryDir dir;
    QFile file(dir.filePath("stream.btsnoop"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(btsnoop(packets));
    // Closing writes out what is still buffered before tshark opens the file.
    file.close();
    QProcess p;
    // The order of the -e options fixes the columns read below: 0 and 1 for commands, 2 to 5 for
    // events, 6 for ACL data. A field a packet does not have leaves its column empty.
    p.start(tshark, {"-r", file.fileName(), "-T", "fields", "-E", "separator=|", "-e", "bthci_cmd.opcode", "-e",
                     "bthci_cmd.param_length", "-e", "bthci_evt.code", "-e", "bthci_evt.param_length", "-e",
                     "bthci_evt.status", "-e", "bthci_evt.opcode", "-e", "bthci_acl.length"});
    QVERIFY(p.waitForFinished(60000));
    const QStringList rows = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // One row for each packet is what lets the loop pair them by index. A row of empty columns
    // still holds its separators, so skipping empty parts drops just the final line break.
    QCOMPARE(rows.size(), packets.size());
    for (int i = 0; i < packets.size(); ++i) {
        const QStringList t = rows.at(i).split('|');
        const HciDecoder::Result r = HciDecoder::Decode(packets.at(i), shipped, HciDecoder::Options());
        QCOMPARE(r.consumed, packets.at(i).size());
        const QString text = render(r);
        // Base 0 follows the prefix, so it reads tshark's numbers in hex ("0x0c03") and in
        // decimal.
        auto num = [](const QString &s) { return s.toUInt(nullptr, 0); };
        switch (packets.at(i).at(0)) {
        case 0x01:
            QCOMPARE(num(t.at(0)), field(text, "Data_Code").toUInt(nullptr, 16));
            // Compared with the packet's own length byte, because a command without parameters
            // prints no Data_Length line.
            QCOMPARE(num(t.at(1)), uint(quint8(packets.at(i).at(3))));
            break;
        case 0x04: {
            QCOMPARE(num(t.at(2)), field(text, "Data_Code").toUInt(nullptr, 16));
            QCOMPARE(num(t.at(3)), field(text, "Data_Length").toUInt(nullptr, 16));
            // The status tshark reads names the same status record.
            const CmdRecord *status = SysFile::FindErrorCode(shipped, QStringLiteral("%1").arg(num(t.at(4)), 2, 16, QLatin1Char('0')).toUpper());
            // Checked before the next line uses the pointer: a status without a record fails with
            // tshark's row as the message.
            QVERIFY2(status, qPrintable(rows.at(i)));
            QCOMPARE(field(text, "Status"), status->name());
            // A disconnection event carries no opcode, so its column is empty and there is nothing
            // to compare.
            if (!t.at(5).isEmpty()) {
                // The log shows the bytes as they came: "03 0C" becomes "030C", and swapping the
                // halves gives 0C03, as tshark prints it.
                const QString op = field(text, "Command_Opcode").remove(' ');
                QCOMPARE(num(t.at(5)), QString(op.mid(2, 2) + op.left(2)).toUInt(nullptr, 16));
            }
            break;
        }
        default:
            // ACL data is the one kind left, and its length is printed in decimal, so base 10 is
            // used instead of 16.
            QCOMPARE(num(t.at(6)), field(text, "Data_Length").toUInt());
            break;
        }
    }
}

// No widgets are used, so the test runs without a display.
QTEST_GUILESS_MAIN(TestHciDecoder)
#include "test_hcidecoder.moc"
