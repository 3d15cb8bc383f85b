// Widget-free helpers: CRC-32 against outside oracles, hex text, bits, flash command word.
#include <QtTest>

#include "app/crc32.h"
#include "app/hextext.h"

// Qt Test runs the private slots in declaration order. A slot with a _data partner of the same
// name runs once per row, and QFETCH reads the columns by name and type, so both must agree.
class TestHexText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void crc32CheckValues();
    void crc32MatchesCksum_data();
    void crc32MatchesCksum();
    void crc32ResidueIsZero();
    void flashCmdWord_data();
    void flashCmdWord();
    void hexText();
    void leHexWord_data();
    void leHexWord();
    void alignUp4_data();
    void alignUp4();
    void bits();
    void csvFields();
};

void TestHexText::crc32CheckValues()
{
    // CRC-32 with polynomial 0x04C11DB7, init 0, no reflection, no final XOR: the
    // catalogue's CRC-32/CKSUM check 0x765E7680 without its final XOR.
    QCOMPARE(Crc32::Compute(QByteArray("123456789")), 0x89A1897Fu);
    // With a zero start value and no final XOR, empty input leaves the register at 0, also for a
    // null pointer of length 0.
    QCOMPARE(Crc32::Compute(QByteArray()), 0u);
    QCOMPARE(Crc32::Compute(nullptr, 0), 0u);
}

void TestHexText::crc32MatchesCksum_data()
{
    // Figures printed by coreutils' cksum (POSIX CRC: the same register, then the length
    // appended least significant byte first, then inverted).
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint32>("cksum");
    QTest::newRow("123456789") << QByteArray("123456789") << 930766865u;
    QTest::newRow("empty") << QByteArray() << 4294967295u;
    QTest::newRow("a") << QByteArray("a") << 1220704766u;
    QTest::newRow("1000 x ff") << QByteArray(1000, '\xff') << 2124716915u;
    QTest::newRow("fox") << QByteArray("The quick brown fox jumps over the lazy dog") << 2074844392u;
}

void TestHexText::crc32MatchesCksum()
{
    QFETCH(QByteArray, data);
    QFETCH(quint32, cksum);
    QByteArray length;
    // Only the significant length bytes are appended: 1000 is 0x3E8 and gives E8 03. Empty data
    // appends none, so the CRC stays 0 and its inverse is 4294967295.
    for (quint64 n = static_cast<quint64>(data.size()); n; n >>= 8)
        length.append(static_cast<char>(n & 0xFF));
    // The second argument carries on from an earlier CRC, so the result equals that of data and
    // length joined in one buffer.
    const quint32 crc = Crc32::Compute(length, Crc32::Compute(data));
    QCOMPARE(~crc, cksum);
}

void TestHexText::crc32ResidueIsZero()
{
    // A message followed by its own CRC, most significant byte first, leaves 0.
    QByteArray msg("packed image section \x01\x02\xfe", 24);
    const quint32 crc = Crc32::Compute(msg);
    for (int shift = 24; shift >= 0; shift -= 8)
        msg.append(static_cast<char>((crc >> shift) & 0xFF));
    QCOMPARE(Crc32::Compute(msg), 0u);
}

void TestHexText::flashCmdWord_data()
{
    QTest::addColumn<int>("opcode");
    QTest::addColumn<int>("addr");
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("write");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("dummy");
    QTest::addColumn<quint32>("word");
    // Bit 0 is set in every row, and the opcode fills the top byte.
    QTest::newRow("opcode alone") << 0x66 << 0 << 0 << 0 << 0 << 0 << 0x66000001u;
    QTest::newRow("high opcode stays 32 bits") << 0x99 << 0 << 0 << 0 << 0 << 0 << 0x99000001u;
    // A nonzero byte count sets an enable bit and stores count minus one: 3 address bytes give
    // 0x80000 | (2 << 16) = 0xA0000. Write counts do the same from bit 12, with enable bit 15, and
    // read counts from bit 20, with enable bit 23.
    QTest::newRow("sector erase, 3 address bytes") << 0x20 << 3 << 0 << 0 << 0 << 0 << 0x200A0001u;
    QTest::newRow("page program, 4 write bytes") << 0x02 << 3 << 0 << 4 << 0 << 0 << 0x020AB001u;
    QTest::newRow("read id, 3 read bytes") << 0x9F << 0 << 3 << 0 << 0 << 0 << 0x9FA00001u;
    // Mode adds bit 18, turning the address part 0xA0000 into 0xE0000. Dummy cycles are stored as
    // the plain count from bit 7, giving 0xEBBE0401 in total.
    QTest::newRow("fast read: mode and 8 dummy cycles")
        << 0xEB << 3 << 4 << 0 << 1 << 8 << (0xEB000001u | 0x00B00000u | 0x000E0000u | (8u << 7));
}

void TestHexText::flashCmdWord()
{
    QFETCH(int, opcode);
    QFETCH(int, addr);
    QFETCH(int, read);
    QFETCH(int, write);
    QFETCH(int, mode);
    QFETCH(int, dummy);
    QFETCH(quint32, word);
    QCOMPARE(HexText::FlashCmdWord(opcode, addr, read, write, mode, dummy), word);
}

void TestHexText::hexText()
{
    // The width counts bytes, so 2 means four digits. Text that is already longer is kept whole,
    // not cut.
    QCOMPARE(HexText::PadHexLeft(2, "ABC"), QByteArray("0ABC"));
    QCOMPARE(HexText::PadHexLeft(1, "ABC"), QByteArray("ABC"));
    QCOMPARE(HexText::PadHexText(QStringLiteral("1f"), 2), QStringLiteral("001F"));
    QCOMPARE(HexText::ToHexText(0x1A, 2), QStringLiteral("001A"));
    QCOMPARE(HexText::ToHexText(0x12345, 1), QStringLiteral("12345"));
    // The second number is shifted left by 10 and joined with the first: 0x08 << 10 is 0x2000, and
    // with 0x1E that makes 0x201E. Text that is not hex counts as 0.
    QCOMPARE(HexText::MakeOpcodeHex(QStringLiteral("1E"), QStringLiteral("08")), QStringLiteral("201E"));
    QCOMPARE(HexText::MakeOpcodeHex(QStringLiteral("3"), QStringLiteral("3")), QStringLiteral("0C03"));
    QCOMPARE(HexText::MakeOpcodeHex(QStringLiteral("zz"), QStringLiteral("3")), QStringLiteral("0C00"));
    QCOMPARE(HexText::ReverseBytes(QByteArray("\x01\x02\x03", 3)), QByteArray("\x03\x02\x01", 3));
    const QString ff = HexText::FfFillText();
    // 480 digits stand for 240 bytes of FF, in lower case, unlike the padded texts above.
    QCOMPARE(ff.size(), 480);
    QCOMPARE(QByteArray::fromHex(ff.toLatin1()), QByteArray(240, '\xff'));
    QCOMPARE(ff, ff.toLower());
    QCOMPARE(HexText::RegCapture(QStringLiteral("id:(\\w+)"), QStringLiteral("flash id:c84016 "), 1),
             QStringLiteral("c84016"));
    // No match gives a null string, which isNull tells apart from a capture that is merely empty.
    QVERIFY(HexText::RegCapture(QStringLiteral("id:(\\w+)"), QStringLiteral("nothing"), 1).isNull());
    QVERIFY(HexText::IsEmptyText(QString()));
    QVERIFY(!HexText::IsEmptyText(QStringLiteral(" ")));
}

void TestHexText::leHexWord_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // The text is padded on the left to eight digits, then its digit pairs are reversed: 1 becomes
    // 00000001, then 01000000.
    QTest::newRow("1") << "1" << "01000000";
    QTest::newRow("1234") << "1234" << "34120000";
    QTest::newRow("full word") << "12345678" << "78563412";
    QTest::newRow("ninth digit dropped") << "123456789" << "78563412";
    // The digits are moved as text, not parsed and printed again, so mixed case survives.
    QTest::newRow("case kept") << "00020aBc" << "Bc0a0200";
}

void TestHexText::leHexWord()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(HexText::ToLeHexWord(in), out);
}

void TestHexText::alignUp4_data()
{
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("aligned");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("5") << 5 << 8;
    QTest::newRow("7") << 7 << 8;
    QTest::newRow("8") << 8 << 8;
    // Rounding goes towards positive infinity below zero too: (-5 + 3) & ~3 is -4, whereas a
    // truncating division by 4 would give 0.
    QTest::newRow("-5") << -5 << -4;
    QTest::newRow("-4") << -4 << -4;
}

void TestHexText::alignUp4()
{
    QFETCH(int, in);
    QFETCH(int, aligned);
    QCOMPARE(HexText::AlignUp4(in), aligned);
}

void TestHexText::bits()
{
    QVERIFY(HexText::BitOf(0x80, 7));
    QVERIFY(!HexText::BitOf(0x7F, 7));
    QVERIFY(HexText::BitOf(0x01, 0));
    // The first byte is the high one and its top bit is dropped: 80 05 gives 5, and 7F FF gives
    // the largest value, 32767.
    QCOMPARE(HexText::Join15Bits(QByteArray("\x80\x05", 2)), 5);
    QCOMPARE(HexText::Join15Bits(QByteArray("\x7f\xff", 2)), 32767);
}

void TestHexText::csvFields()
{
    // Blanks and quotes around a field go, as does the 0x prefix, and an empty field keeps its
    // place so later columns do not shift.
    const QStringList f = HexText::SplitCsvFields(QStringLiteral("a, \"0x1f\" ,,c"));
    QCOMPARE(f, (QStringList{"a", "1F", "", "c"}));
    // A field without the prefix keeps its case, while 0x1f above came out as 1F.
    QCOMPARE(HexText::SplitCsvFields(QStringLiteral("name,abc")), (QStringList{"name", "abc"}));
}

// This main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestHexText)
#include "test_hextext.moc"
