/*
 * Checks the shared reply patterns against sample device text. Each data row carries only a
 * pattern's string, and the test builds a fresh case-sensitive QRegExp from it, so options set on
 * the shared objects play no part.
 */
#include <QtTest>

#include "app/globals.h"

class TestGlobals : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replyPatterns_data();
    void replyPatterns();
};

void TestGlobals::replyPatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::newRow("prompt ends an error reply") << rePrompt.pattern() << "#ER>>:" << true;
    QTest::newRow("ok is not an error") << reOkPrompt.pattern() << "#ER>>:" << false;
    QTest::newRow("crc reply: any capital C") << reCrcReply.pattern() << "xxCxx" << true;
    QTest::newRow("crc reply: lower case c") << reCrcReply.pattern() << "abc" << false;
    QTest::newRow("checksum") << reChecksum.pattern() << "..checksum is:" << true;
    QTest::newRow("case sensitive") << reOkPrompt.pattern() << "#ok>>:" << false;
}

void TestGlobals::replyPatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(bool, found);
    QRegExp re(pattern, Qt::CaseSensitive);
    // indexIn returns the match offset or -1, so a match at offset 0 also counts as found.
    QCOMPARE(re.indexIn(text) >= 0, found);
}

QTEST_GUILESS_MAIN(TestGlobals)
#include "test_globals.moc"
