// The terminal's encodings, text in and bytes out: the command line's keywords, the
// debug page's hex bytes and command files, batches and the history rule.
#include <QtTest>

#include "link/serialports.h"
#include "link/terminal.h"

using namespace Terminal;

// Lets a LineKind travel through a test table's column and back out in QFETCH. The macro has to
// stand outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(Terminal::LineKind)

class TestTerminal : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs slots by name: a slot ending in _data fills the table, then the slot without
    // the suffix runs once for each row.
    void lines_data();
    void lines();
    void cliCommands();
    void history();
    void hexPairs_data();
    void hexPairs();
    void commandFile_data();
    void commandFile();
    void batches_data();
    void batches();
    void portChoice_data();
    void portChoice();
};

// Each row gives a typed line, the kind its first word selects, and either the bytes it encodes to
// or the error that refuses it.
void TestTerminal::lines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<LineKind>("kind");
    QTest::addColumn<QByteArray>("bytes");  // empty with an error: refused
    QTest::addColumn<QString>("error");
    // Each blank-separated run is sent with its last pair first: 030C becomes 0C 03, while 01 and
    // 00 are single bytes and stay as they are.
    QTest::newRow("uartf pairs low byte first") << "uartf, 01 030C 00" << LineKind::Uartf
                                                << QByteArray::fromHex("010c0300") << QString();
    // The empty piece between two blanks adds no byte and is no error.
    QTest::newRow("uartf two blanks") << "UARTF, 01  02" << LineKind::Uartf << QByteArray::fromHex("0102") << QString();
    // A run must split into whole pairs, so 123 is refused rather than padded, and the error
    // quotes the run as typed.
    QTest::newRow("uartf odd digits refused") << "UARTF, 123" << LineKind::Uartf << QByteArray()
                                              << "\"123\" has an odd number of digits";
    QTest::newRow("uartf not hex refused") << "UARTF, zz" << LineKind::Uartf << QByteArray()
                                           << "\"zz\" is not hex digits";
    // Here a single digit is a full byte, where UARTF would refuse it for its odd number of
    // digits.
    QTest::newRow("uarth one byte per token") << "UARTH, 1 2 ff" << LineKind::Uarth << QByteArray::fromHex("0102ff")
                                              << QString();
    // A number above FF is not refused; only its low eight bits are sent, so 1234 gives 34.
    QTest::newRow("uarth low byte") << "UARTH, 1234" << LineKind::Uarth << QByteArray::fromHex("34") << QString();
    QTest::newRow("uarth two blanks") << "UARTH, 01  02" << LineKind::Uarth << QByteArray::fromHex("0102") << QString();
    QTest::newRow("uarth not hex refused") << "uarth, 01 g2" << LineKind::Uarth << QByteArray()
                                           << "\"g2\" is not a hex number";
    // The sign has to be caught before the low-byte rule applies, or -1 would go out as FF.
    QTest::newRow("uarth sign refused") << "UARTH, -1" << LineKind::Uarth << QByteArray()
                                        << "\"-1\" is not a hex number";
    // The argument field ends at the second comma, so 02 is dropped without an error.
    QTest::newRow("after a second comma") << "UARTH, 01, 02" << LineKind::Uarth << QByteArray::fromHex("01")
                                          << QString();
    // Blanks around the keyword and the one after the comma don't count, and the second comma cuts
    // off " world". The text is then closed with CR LF.
    QTest::newRow("uartb blank before comma") << " uartb , hello, world" << LineKind::Uartb
                                              << QByteArray("hello\r\n") << QString();
    // Without a comma the field is empty, which is still valid: the line end alone is sent.
    QTest::newRow("uartb no comma") << "UARTB" << LineKind::Uartb << QByteArray("\r\n") << QString();
    // Text goes out in Latin-1: a character it has no byte for is named, never sent as "?".
    QTest::newRow("uartb latin-1") << QString::fromUtf8("UARTB, caf\u00e9") << LineKind::Uartb
                                   << QByteArray("caf\xe9\r\n") << QString();
    QTest::newRow("uartb euro refused")
        << QString::fromUtf8("UARTB, 5 \u20ac") << LineKind::Uartb << QByteArray()
        << QString::fromUtf8("\"\u20ac\" (U+20AC) has no byte in Latin-1, the encoding the terminal sends text in");
    // A QString holds this character as two 16-bit units. The error has to name the one code point
    // U+1F600, not half of the pair.
    QTest::newRow("uartb beyond 16 bits refused")
        << QString::fromUtf8("UARTB, a\U0001F600") << LineKind::Uartb << QByteArray()
        << QString::fromUtf8("\"\U0001F600\" (U+1F600) has no byte in Latin-1, the encoding the terminal sends text in");
    // For this kind and the CLI and unknown rows below, lines() stops after checking the kind, so
    // their bytes and error columns are never compared.
    QTest::newRow("uarta") << "UARTA, \"rdrev+\"" << LineKind::Uarta << QByteArray() << QString();
    QTest::newRow("cli") << "cli, a->b" << LineKind::Cli << QByteArray() << QString();
    // A keyword counts in all capitals or all small letters, as the rows above use it, but not in
    // a mix.
    QTest::newRow("mixed case is nothing") << "Uartf, 01" << LineKind::Unknown << QByteArray() << QString();
    QTest::newRow("unknown word") << "SEND, 01" << LineKind::Unknown << QByteArray() << QString();
}

void TestTerminal::lines()
{
    QFETCH(QString, line);
    QFETCH(LineKind, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QCOMPARE(KindOf(line), kind);
    const QString field = ArgumentField(line);
    Encoded e;
    if (kind == LineKind::Uarth)
        e = Uarth(field);
    else if (kind == LineKind::Uartf)
        e = Uartf(field);
    else if (kind == LineKind::Uartb)
        e = Uartb(field);
    else
        return;
    // The error is compared before the bytes, so a line refused by mistake shows its reason and
    // not just an empty byte array.
    QCOMPARE(e.error, error);
    QCOMPARE(e.bytes, bytes);
}

void TestTerminal::cliCommands()
{
    QCOMPARE(CliCommands(ArgumentField("CLI, reset->ver")), (QStringList{"reset\r", "ver\r"}));
    // Blanks next to the arrow belong to the commands and are sent; only the one after the comma
    // is gone.
    QCOMPARE(CliCommands(ArgumentField("CLI, a -> b")), (QStringList{"a \r", " b\r"}));
    // Two arrows in a row enclose an empty command, which still goes out as a bare CR.
    QCOMPARE(CliCommands(ArgumentField("CLI, a->->b")), (QStringList{"a\r", "\r", "b\r"}));
    // The echo has capital digits and a blank after each byte, the last one included.
    QCOMPARE(HexEcho(QByteArray::fromHex("010cff")), QStringLiteral("01 0C FF "));
}

void TestTerminal::history()
{
    QStringList h;
    for (const QString &line : {"A", "B", "A"})
        h = UpdatedHistory(h, line);
    // The second A moves the existing entry to the top instead of adding another: A, then B A,
    // then A B.
    QCOMPARE(h, (QStringList{"A", "B"}));
    h.clear();
    for (int i = 1; i <= 12; ++i)
        h = UpdatedHistory(h, QString::number(i));
    // The list keeps the new line and ten older ones. With twelve lines added, 12 is on top and 1
    // has dropped off the end.
    QCOMPARE(h.size(), 11);
    QCOMPARE(h.first(), QStringLiteral("12"));
    QCOMPARE(h.last(), QStringLiteral("2"));
    // Empty entries are never kept; a line among the first ten moves to the top.
    QCOMPARE(UpdatedHistory({"", "x", "y"}, "y"), (QStringList{"y", "x"}));
}

void TestTerminal::hexPairs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::newRow("blank separated") << "AA BB CC" << QByteArray::fromHex("aabbcc") << true;
    QTest::newRow("one run") << "AABBCC" << QByteArray::fromHex("aabbcc") << true;
    QTest::newRow("tab and two blanks") << "aa\tbb  cc" << QByteArray::fromHex("aabbcc") << true;
    // A refusal leaves no bytes at all: the valid AA at the front is not handed back either.
    QTest::newRow("odd run refused") << "AAB" << QByteArray() << false;
    QTest::newRow("not hex refused") << "AA ZZ" << QByteArray() << false;
    // Empty text is accepted and gives no bytes, so ok() and not an empty result tells a refusal
    // apart.
    QTest::newRow("nothing") << "" << QByteArray() << true;
}

void TestTerminal::hexPairs()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    const Encoded e = HexPairs(text);
    QCOMPARE(e.ok(), ok);
    QCOMPARE(e.bytes, bytes);
}

void TestTerminal::commandFile_data()
{
    QTest::addColumn<QByteArray>("content");
    // Lines count from 1, and 0 means that the whole file was accepted.
    QTest::addColumn<int>("badLine");
    QTest::addColumn<QList<QByteArray>>("bytes");  // a text message's bytes with "text:" before them
    QTest::addColumn<QList<int>>("pauses");
    // Filled when a text's characters or bytes can't be used; a malformed line gives just its
    // number and leaves this empty.
    QTest::addColumn<QString>("why");
    // The colon inside the quotes is part of the text; the pause follows the colon after the
    // closing quote.
    QTest::newRow("hex, text, run of pairs") << QByteArray("01 02 03:10\r\n\"hi: there\":5\nAABBCC:0\n")
                                             << 0
                                             << QList<QByteArray>{QByteArray::fromHex("010203"), "text:hi: there",
                                                                  QByteArray::fromHex("aabbcc")}
                                             << QList<int>{10, 5, 0} << QString();
    // A line with // in it is skipped even when the slashes stand inside quotes, so only AA:2
    // gives a message here.
    QTest::newRow("comments and blanks skipped, lines counted")
        << QByteArray("// start\n\n\"a//b\":1\n  \nAA:2\n") << 0 << QList<QByteArray>{QByteArray::fromHex("aa")}
        << QList<int>{2} << QString();
    // CC has no pause. One bad line voids the file: the two good messages before it are not
    // returned.
    QTest::newRow("third line malformed") << QByteArray("AA:1\nBB:2\nCC\n") << 3 << QList<QByteArray>()
                                          << QList<int>() << QString();
    QTest::newRow("pause not a number") << QByteArray("AA:x\n") << 1 << QList<QByteArray>() << QList<int>()
                                        << QString();
    QTest::newRow("tab between bytes") << QByteArray("AA\tBB:3\n") << 0
                                       << QList<QByteArray>{QByteArray::fromHex("aabb")} << QList<int>{3} << QString();
    // A CR alone ends a line as LF and CR LF do, and counts as one.
    QTest::newRow("CR line ends") << QByteArray("\"abc\":10\r\"def\":20\r\"ghi\":30\r") << 0
                                  << QList<QByteArray>{"text:abc", "text:def", "text:ghi"} << QList<int>{10, 20, 30} << QString();
    QTest::newRow("mixed line ends, the third malformed")
        << QByteArray("AA:1\r\nBB:2\rCC\nDD:4\n") << 3 << QList<QByteArray>() << QList<int>() << QString();
    // Text goes out as written, in Latin-1, or the line is refused naming what cannot.
    QTest::newRow("latin-1 text written in UTF-8") << QByteArray("\"caf\xc3\xa9\":1\n") << 0
                                                   << QList<QByteArray>{"text:caf\xe9"} << QList<int>{1} << QString();
    QTest::newRow("a character latin-1 has no byte for")
        << QByteArray("\"ok\":1\r\n\"5 \xe2\x82\xac\":1\r\n") << 2 << QList<QByteArray>() << QList<int>()
        << QString::fromUtf8("\"\u20ac\" (U+20AC) has no byte in Latin-1, the encoding the terminal sends text in");
    // In UTF-8, E9 opens a three-byte sequence, but a quote follows it here. The error names the
    // raw byte, as there is no character to show.
    QTest::newRow("a byte that is no UTF-8 text")
        << QByteArray("\"ok\":1\r\"caf\xe9\":1\r") << 2 << QList<QByteArray>() << QList<int>()
        << QString("the byte E9 is no UTF-8 text (a command file is read as UTF-8)");
    // The same E9 does no harm in a comment, so a skipped line must not be checked for its
    // encoding.
    QTest::newRow("a comment in another encoding is skipped")
        << QByteArray("// caf\xe9\nAA:1\n") << 0 << QList<QByteArray>{QByteArray::fromHex("aa")} << QList<int>{1}
        << QString();
}

void TestTerminal::commandFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, badLine);
    QFETCH(QList<QByteArray>, bytes);
    QFETCH(QList<int>, pauses);
    QFETCH(QString, why);
    const CommandFile f = ParseCommandFile(content);
    QCOMPARE(f.badLine, badLine);
    QCOMPARE(f.why, why);
    // QCOMPARE leaves the test when it fails, so the loop below never indexes past the end of the
    // messages.
    QCOMPARE(f.messages.size(), bytes.size());
    for (int i = 0; i < bytes.size(); ++i) {
        // The prefix exists only in the table: it marks the row's entry as text, is cut off by
        // mid(5), and sets what the hex flag should be.
        const bool text = bytes.at(i).startsWith("text:");
        QCOMPARE(f.messages.at(i).bytes, text ? bytes.at(i).mid(5) : bytes.at(i));
        QCOMPARE(f.messages.at(i).pauseMs, pauses.at(i));
        QCOMPARE(f.messages.at(i).hex, !text);
    }
}

void TestTerminal::batches_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("writes");
    // A size of 0 means no splitting: the block goes out in one write.
    QTest::newRow("whole block") << 10 << 0 << QList<int>{10};
    QTest::newRow("4, 4 and 2") << 10 << 4 << QList<int>{4, 4, 2};
    QTest::newRow("larger than the block") << 3 << 8 << QList<int>{3};
    QTest::newRow("negative is whole") << 5 << -2 << QList<int>{5};
    // An empty block gives no writes, not one empty write.
    QTest::newRow("empty file in batches") << 0 << 4 << QList<int>{};
}

void TestTerminal::batches()
{
    QFETCH(int, total);
    QFETCH(int, size);
    QFETCH(QList<int>, writes);
    QByteArray block(total, 'x');
    const QList<QByteArray> out = Batches(block, size);
    QList<int> sizes;
    for (const QByteArray &b : out)
        sizes << b.size();
    QCOMPARE(sizes, writes);
}

void TestTerminal::portChoice_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<QString>("text");  // empty: refused
    // The values are padded on the left: No Parity gets one space more than the longer Odd Parity
    // in the next row.
    QTest::newRow("COM3 115200") << "COM3" << "115200" << "1" << "No Parity"
                                 << "Port:   COM3, BaudRate:        115200, StopBits:  1,  Parity:       No Parity";
    QTest::newRow("odd, two stop bits") << "ttyUSB0" << "921600" << "2" << "Odd Parity"
                                        << "Port: ttyUSB0, BaudRate:        921600, StopBits:  2,  Parity:      Odd Parity";
    // The baud text must be a number; a word in its place is refused, not replaced by some default
    // rate.
    QTest::newRow("clock word is no rate") << "COM3" << "UXTDWU" << "1" << "No Parity" << QString();
    // The last two characters are letters O, not zeros. The leading 1152 must not be taken as the
    // rate.
    QTest::newRow("typo is no rate") << "COM3" << "1152OO" << "1" << "No Parity" << QString();
    QTest::newRow("no port chosen") << "" << "115200" << "1" << "No Parity" << QString();
}

void TestTerminal::portChoice()
{
    QFETCH(QString, port);
    QFETCH(QString, baud);
    QFETCH(QString, stop);
    QFETCH(QString, parity);
    QFETCH(QString, text);
    SerialPorts::PortChoice c;
    QString error;
    const bool ok = SerialPorts::parsePortChoice(port, baud, stop, parity, &c, &error);
    QCOMPARE(ok, !text.isEmpty());
    // A refusal must come with a message, and a success must leave the message empty.
    QCOMPARE(error.isEmpty(), ok);
    // The choice is read only after a success, since a refused row has no settings to compare.
    if (ok)
        QCOMPARE(SerialPorts::settingsText(c.portName, c.baud, c.stopBits, c.parity), text);
}

// No application object is created, as the tests only turn text into bytes and settings. The moc
// include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestTerminal)
#include "test_terminal.moc"
