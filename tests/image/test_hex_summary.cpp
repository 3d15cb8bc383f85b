// Image summaries: main program first, flash placement, numbering and padding.
#include <QtTest>

#include "image/hexsummary.h"

using namespace HexSummary;

namespace {
// Checks the exact text and part order of the two image summaries, and the flash address rule
// behind the plain one. Parts are built in memory, passed to the summary functions with one fixed
// time, and the returned text or reordered part list is compared. No file is read and no test
// depends on another.
HexPackPtr part(const QString &addr, quint32 size)
{
    return makeHexPack(QString::number(size, 16), addr, QString(int(size) * 2, QLatin1Char('A')));
}
// One-digit hour, minute and second, so the expected 09:05:07 also shows the zero padding.
const QDateTime kWhen(QDate(2026, 12, 17), QTime(9, 5, 7));
}  // namespace

class HexSummaryTest : public QObject {
    Q_OBJECT
private slots:
    void mainProgramFirstAndFlashAddresses();
    void mainProgramMatchedAsTyped();
    void pageRule_data();
    void pageRule();
    void numberingInHex();
    void flashImage();
    void emptyImage();
};

void HexSummaryTest::mainProgramFirstAndFlashAddresses()
{
    const HexPackList parts{part("1FFF1838", 0x100), part("1FFF4000", 0x2A10)};
    // The part at the base address is given second and must come out first, at 11005000. Its
    // 0x2A10 bytes take 3 pages, so the other part lands at 11008000.
    const PlainImage s = plainImageSummary(parts, "1FFF4000", 0x11005000, kWhen);
    QVERIFY(s.mainFound);
    QCOMPARE(s.parts.size(), 2);
    QCOMPARE(s.parts[0], parts[1]);
    QCOMPARE(s.text,
             QStringLiteral("The HEX file has 2 parts. Last modified: 2026-12-17 09:05:07\n\n"
                            "NO.1   Size: 02A10, Flash Address: 11005000, Run Address: 1FFF4000 \n"
                            "NO.2   Size: 00100, Flash Address: 11008000, Run Address: 1FFF1838 \n"));
}

void HexSummaryTest::mainProgramMatchedAsTyped()
{
    const HexPackList parts{part("1FFF1838", 0x100), part("1FFF4000", 0x2A10)};
    // Only the part's side is folded to upper case, so a lower-case base finds nothing and the
    // message repeats it as typed.
    const PlainImage s = plainImageSummary(parts, "1fff4000", 0x11005000, kWhen);
    QVERIFY(!s.mainFound);
    QVERIFY(s.parts.isEmpty());
    QVERIFY(s.text.endsWith("There is no main program. Base Address is 1fff4000"));
    // Part addresses are compared in upper case.
    QVERIFY(plainImageSummary({part("1fff4000", 4)}, "1FFF4000", 0, kWhen).mainFound);
}

void HexSummaryTest::pageRule_data()
{
    QTest::addColumn<quint32>("size");
    QTest::addColumn<quint32>("next");
    QTest::newRow("small part: next page") << 0x10u << 0x11006000u;
    // The rule is size / 0x1000 + 1 pages, the division rounding down: 0x10 gives 1, while 0x1000
    // and 0x1004 both give 2.
    QTest::newRow("exactly 4 KB: one empty page after it") << 0x1000u << 0x11007000u;
    QTest::newRow("4 KB + 4") << 0x1004u << 0x11007000u;
    QTest::newRow("empty part still takes a page") << 0u << 0x11006000u;
}

void HexSummaryTest::pageRule()
{
    QFETCH(quint32, size);
    QFETCH(quint32, next);
    QCOMPARE(nextFlashAddress(0x11005000, size), next);
}

void HexSummaryTest::numberingInHex()
{
    HexPackList parts;
    // Eleven parts reach the numbers a and b. Each takes two pages, so the eleventh starts at 10 *
    // 0x2000 = 0x14000.
    for (int i = 0; i < 11; ++i)
        parts << part(QStringLiteral("1FFF%1").arg(i * 0x100, 4, 16, QLatin1Char('0')).toUpper(), 0x1A0C);
    const QString text = plainImageSummary(parts, "1FFF0000", 0, kWhen).text;
    QVERIFY(text.contains("NO.9   Size: 01A0C"));
    QVERIFY(text.contains("NO.a   Size: 01A0C"));
    QVERIFY(text.contains("NO.b   Size: 01A0C, Flash Address: 14000, Run Address: 1FFF0A00 \n"));
}

void HexSummaryTest::flashImage()
{
    // Parts keep the order given, and an empty address prints as six zeros.
    const QString text = flashImageSummary({part("00002100", 0x24), part("", 0x10), part("11002000", 0x12345)}, kWhen);
    QCOMPARE(text, QStringLiteral("The HEX Flash file has 3 parts. Last modified: 2026-12-17 09:05:07\n\n"
                                  "NO.1   Flash_Addr: 0x00002100, Size: 00024 \n"
                                  "NO.2   Flash_Addr: 0x000000, Size: 00010 \n"
                                  "NO.3   Flash_Addr: 0x11002000, Size: 12345 \n"));
}

void HexSummaryTest::emptyImage()
{
    QCOMPARE(flashImageSummary({}, kWhen), QStringLiteral("hexPackList is empty"));
    QCOMPARE(plainImageSummary({}, "1FFF4000", 0, kWhen).text, QStringLiteral("hexPackList is empty"));
}

QTEST_GUILESS_MAIN(HexSummaryTest)
#include "test_hex_summary.moc"
