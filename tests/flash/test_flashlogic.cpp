// The flash writer's widget-free logic: CSV packs and line choice, efuse block 3
// decoding, the efuse key check (AES from OpenSSL as the oracle), block and address
// rules of the writers, erase planning, MAC and efuse word checks.
#include <QtTest>

#include "app/globals.h"
#include "flash/cfgpack.h"
#include "flash/efuse3.h"
#include "flash/efusekeycheck.h"
#include "flash/eraser.h"
#include "flash/flashcommon.h"
#include "flash/imagewriter.h"
#include "flash/progsequence.h"
#include "flash/regwriter.h"
#include "efusefixture.h"
#include "recordlog.h"

namespace {

// The pair a line burns into efuse block 0: word 0 from digits 0-7, word 1 from 8-15.
KeyFiles::EfusePair keyPair(const QString &val)
{
    // Splits the 16 hex digits into two words: "1122334455667788" gives {0x11223344, 0x55667788}.
    // toUInt() is called without an ok flag, so text that is not hex becomes 0 instead of failing;
    // keep the test keys to plain hex digits.
    return {val.left(8).toUInt(nullptr, 16), val.mid(8, 8).toUInt(nullptr, 16)};
}

}  // namespace

// Qt Test runs the private slots in declaration order, and a slot with a _data partner once for
// each row of that partner's table. The logic is called directly, without a port or a chip. Two
// pieces of state live outside the tests: the decoded efuse 3 fields and the global
// chipVersionList, so a test that depends on one of them sets it first.
class TestFlashLogic : public QObject {
    Q_OBJECT
private slots:
    void packRows_data();
    void packRows();
    void packRefusals_data();
    void packRefusals();
    void packAlignmentWarning();
    void lineChoice_data();
    void lineChoice();
    void lineDisplay();
    void efuse3Fields_data();
    void efuse3Fields();
    void efuseKeyAccepted();
    void efuseKeyRefusals();
    void efuseKeyLockAfterElevenMismatches();
    void efuseKeyForgetsEarlierImage();
    void timeoutField_data();
    void timeoutField();
    void writerRules();
    void readBackText();
    void eraseSectors();
    void preserveIntervals_data();
    void preserveIntervals();
    void macAndEfuseWords();
    void mergedImageName();
    void unknownModelIndex_data();
    void unknownModelIndex();
};

// Each row holds the address cell and the value cell of one pack column, followed by the address,
// end and value the parser must make of them. What follows the dash in the address cell decides
// how the value is normalised.
void TestFlashLogic::packRows_data()
{
    QTest::addColumn<QString>("addrCell");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("addr");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("val");
    // K fills on the left, because the digits are one number: the three digits "abc" become the
    // eight of a 32-bit word, 00000abc.
    QTest::newRow("left pad to 8") << "1000-K" << "abc" << "1000" << "K" << "00000abc";
    // M fills on the right, because the digits are a run of words: nine digits grow to the next
    // multiple of eight, 16, and the digits already there keep their place.
    QTest::newRow("right pad for M") << "1000-M" << "abcdef012" << "1000" << "M" << "abcdef0120000000";
    QTest::newRow("dashes and tabs go") << "1000-K" << "12-34\t-56" << "1000" << "K" << "00123456";
    // An S value is text, so its dash is data and stays; the tab goes here too.
    QTest::newRow("S keeps text") << "2000-S" << "ab-c\td" << "2000" << "S" << "ab-cd";
    // Without its dashes the cell has ten digits. At address 4000 a K value is filled to the
    // twelve digits of a MAC, not to the eight of an ordinary word.
    QTest::newRow("MAC 12 digits") << "4000-K" << "11-22-33-44-55" << "4000" << "K" << "001122334455";
    QTest::newRow("efuse key") << "FFFFFF00-K" << "0123456789abcdef" << "FFFFFF00" << "K" << "0123456789abcdef";
    // With an end address in place of a letter, the value is filled on the left to eight digits,
    // as for K.
    QTest::newRow("end address") << "1000-1fff" << "1" << "1000" << "1fff" << "00000001";
}

void TestFlashLogic::packRows()
{
    QFETCH(QString, addrCell);
    QFETCH(QString, cell);
    RecordLog log;
    // The first line holds the names, the second the addresses, and the data follows. The label
    // column has an empty address cell, which is allowed. The blank line and the "//" line must
    // not count as devices, which is why exactly one line is expected below.
    const QString text = QStringLiteral("#label,#value\r\n,%1\r\n\r\n// comment\r\nfirst,%2\r\n").arg(addrCell, cell);
    const cfgpack::ParseResult r = cfgpack::parse(text, QStringLiteral("pack.csv"), log);
    QVERIFY(r.ok);
    QCOMPARE(r.lines.size(), 1);
    QCOMPARE(r.lines.at(0).size(), 2);
    // First data line, second column. Its name comes back as "value", without the "#" the header
    // cell starts with.
    const CfgPackRow &row = r.lines.at(0).at(1);
    QCOMPARE(row.name, QStringLiteral("value"));
    QTEST(row.address, "addr");
    QTEST(row.end, "end");
    QTEST(row.value, "val");
    QCOMPARE(r.lines.at(0).at(0).value, QStringLiteral("first"));
}

// Each text breaks one rule of the pack layout. Line and column numbers in the messages count from
// 1 and include the two heading lines.
void TestFlashLogic::packRefusals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    // Names and addresses alone are refused: a pack needs at least one data line, so three lines
    // in all.
    QTest::newRow("two lines") << "a,b\n,1000-K\n" << " Error:csv file line number must larger than 2! ";
    QTest::newRow("fewer headers") << "a\n1000-K,2000-K\n1,2\n" << " Error:csv file missing column at line 2";
    QTest::newRow("long data line") << "a,b\n,1000-K\n1,2\n1,2,3\n" << " Error:csv file missing column at line 4";
    QTest::newRow("address format") << "a,b\n,1000\n1,2\n" << " Error:csv file error Address format at col 2";
    // A line cut inside its last (label) cell: the rest would be the next device's key.
    QTest::newRow("line cut in a label cell") << "#sec_key,#made\n2808-M,\n0102030405060708,20\n24\n"
                                              << " Error:csv file line 4 has only 1 of its 2 cells";
}

void TestFlashLogic::packRefusals()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    RecordLog log;
    const cfgpack::ParseResult r = cfgpack::parse(text, QStringLiteral("pack.csv"), log);
    QVERIFY(!r.ok);
    // A refused pack gives back no lines at all, not the ones parsed before the fault, so a caller
    // cannot write part of a batch.
    QVERIFY(r.lines.isEmpty());
    QCOMPARE(r.error, error);
    // The same text is returned and logged, and logged once.
    QCOMPARE(log.lines, QStringList{error});
}

// An address that is not a multiple of 4 is reported but does not refuse the pack: 0x1001 leaves a
// remainder of 1, and parse() still returns ok. The same text under a name ending in ".key.csv"
// gives no warning, so the file name takes part in the decision.
void TestFlashLogic::packAlignmentWarning()
{
    const QString text = QStringLiteral("a,b\n1001-K,2000-K\n1,2\n");
    RecordLog log;
    QVERIFY(cfgpack::parse(text, QStringLiteral("devices.csv"), log).ok);
    QCOMPARE(log.lines, QStringList{" Error:Input flash address is not valid, line number is 2 col is 1"});
    RecordLog keyLog;
    QVERIFY(cfgpack::parse(text, QStringLiteral("batch.key.csv"), keyLog).ok);
    QVERIFY(keyLog.lines.isEmpty());
}

// The user counts lines from 1 and the parser returns indexes from 0, for a pack of six lines. A
// refused entry ends the parse, and the indexes found before it are still returned; callers have
// to look at the flag, not at the list.
void TestFlashLogic::lineChoice_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<bool>("ok");
    // Empty text is a valid choice, not an error. lineAt() then goes through the pack in order.
    QTest::newRow("empty") << "" << QList<int>{} << true;
    QTest::newRow("list and range") << "1-3, 5" << QList<int>{0, 1, 2, 4} << true;
    QTest::newRow("last line") << "6" << QList<int>{5} << true;
    // 2 becomes index 1, 7 lies beyond the six lines and ends the parse, so the valid 3 after it
    // is not taken.
    QTest::newRow("beyond stops") << "2,7,3" << QList<int>{1} << false;
    QTest::newRow("zero") << "0" << QList<int>{} << false;
    QTest::newRow("not a number") << "1,x" << QList<int>{0} << false;
}

void TestFlashLogic::lineChoice()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    RecordLog log;
    // Starts as true, so a refused list passes the comparison below only if the parser itself
    // clears the flag.
    bool parsed = true;
    QTEST(cfgpack::parseLineList(text, 6, log, &parsed), "lines");
    QCOMPARE(parsed, ok);
    QCOMPARE(log.has(" Error:Input line number is out of index!"), !ok);

    // Without a list, the step is the line index itself, until it reaches the pack's six lines and
    // -1 says there is no next device.
    QCOMPARE(cfgpack::lineAt({}, 2, 6), 2);
    QCOMPARE(cfgpack::lineAt({}, 6, 6), -1);
    QCOMPARE(cfgpack::lineAt({4, 1}, 1, 6), 1);
    QCOMPARE(cfgpack::lineAt({4, 1}, 2, 6), -1);
}

void TestFlashLogic::lineDisplay()
{
    // Fields are name, address, end and value. The line index 2 is shown as number 3, since users
    // count from 1. The Hex part repeats a K value as it is, while S text is shown as its
    // character codes: "AB" gives 4142.
    const QList<CfgPackRow> line = {{"mac", "4000", "K", "001122334455"}, {"name", "5000", "S", "AB"}};
    const QString out = cfgpack::formatLine(line, 2);
    QVERIFY(out.startsWith(QStringLiteral("Current line number: 3 \n\n")));
    QVERIFY(out.contains(QStringLiteral("NO.1  Name: mac,  Addr: 4000,  End: K,  Val: 001122334455,  Hex: 001122334455")));
    QVERIFY(out.contains(QStringLiteral("NO.2  Name: name,  Addr: 5000,  End: S,  Val: AB,  Hex: 4142")));
}

void TestFlashLogic::efuse3Fields_data()
{
    QTest::addColumn<quint64>("bits");
    QTest::addColumn<QStringList>("lines");
    // An unprogrammed record is decoded, not refused. The fuses for zigbee, BLE, mesh and
    // multi-role disable a feature when set, so zero bits read as "enable". The year counts from
    // 2022, and a pass flag of zero means failure.
    QTest::newRow("all zero") << quint64(0)
                              << QStringList{"Efuse3 Infomation:", "manufactor: 0", "zigbee: enable", "program version: 0",
                                             "chip version: 0", "2.4G_BLE: enable", "Lot Num: 0", "site: 0",
                                             "time stamp: 2022.0.0 0:0:0", "mesh: enable", "multi-role: enable",
                                             "pass flag: fail!"};
    // All ones shows the width of each field: lot 1023 is ten bits, month 15 is four, and the year
    // is five bits, 2022 + 31 = 2053. Out-of-range dates such as month 15 are printed as they are.
    QTest::newRow("all ones") << ~quint64(0)
                              << QStringList{"Efuse3 Infomation:", "manufactor: 3", "zigbee: disable", "program version: 15",
                                             "chip version: 15", "2.4G_BLE: disable", "Lot Num: 1023", "site: 15",
                                             "time stamp: 2053.15.31 31:63:63", "mesh: disable",
                                             "multi-role: disable", "pass flag: info error!"};
    // Field by field, bit s = 8k + j of byte Bk: a production record of 2025-12-17 10:30:45.
    auto put = [](quint64 &v, int first, quint64 value) { v |= value << first; };
    // Each put() ORs a value in at its first bit, so a value wider than its field would spill into
    // the next one. Fields not put here stay 0, which is why BLE and mesh are expected as enabled.
    quint64 v = 0;
    put(v, 1, 2);     // manufacturer
    put(v, 3, 1);     // zigbee fuse set: disabled
    put(v, 4, 5);     // program version
    put(v, 8, 9);     // chip version
    // 513 sets the lowest and the highest of the ten lot bits. They land on bits 13 and 22, in
    // bytes B1 and B2, so a decoder that joins the two bytes wrongly shows up.
    put(v, 13, 513);  // lot
    put(v, 23, 9);    // site
    // The six bits of the second run from 27 to 32, across the border between B3 and B4 and so
    // between the two register words. 45 sets both the first and the last of them.
    put(v, 27, 45);   // second
    put(v, 33, 30);   // minute
    put(v, 39, 10);   // hour
    put(v, 44, 17);   // day
    put(v, 49, 12);   // month
    // The offset 3 is added to 2022 and gives 2025.
    put(v, 53, 3);    // year offset
    put(v, 59, 1);    // multi-role fuse set
    put(v, 60, 1);    // pass flag bin 1
    QTest::newRow("record") << v
                            << QStringList{"Efuse3 Infomation:", "manufactor: 2", "zigbee: disable", "program version: 5",
                                           "chip version: 9", "2.4G_BLE: enable", "Lot Num: 513", "site: 9",
                                           "time stamp: 2025.12.17 10:30:45", "mesh: enable", "multi-role: disable",
                                           "pass flag: bin 1"};
}

void TestFlashLogic::efuse3Fields()
{
    QFETCH(quint64, bits);
    // Cuts the 64-bit record into bytes with the lowest bits first: B0 takes bits 0 to 7 and B7
    // bits 56 to 63.
    std::array<uint8_t, 8> b{};
    for (int k = 0; k < 8; ++k)
        b[k] = uint8_t(bits >> (8 * k));
    // The same bytes through the register words: B0..B3 the first word, most significant first.
    const QString w1 = QStringLiteral("%1%2%3%4").arg(b[0], 2, 16, QLatin1Char('0')).arg(b[1], 2, 16, QLatin1Char('0'))
                           .arg(b[2], 2, 16, QLatin1Char('0')).arg(b[3], 2, 16, QLatin1Char('0'));
    const QString w2 = QStringLiteral("%1%2%3%4").arg(b[4], 2, 16, QLatin1Char('0')).arg(b[5], 2, 16, QLatin1Char('0'))
                           .arg(b[6], 2, 16, QLatin1Char('0')).arg(b[7], 2, 16, QLatin1Char('0'));
    QCOMPARE(efuse3::bytesFromWords(w1, w2), b);
    efuse3_decode(~b[0] ? std::array<uint8_t, 8>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF} : std::array<uint8_t, 8>{});
    efuse3_decode(b);  // every field afresh, nothing left from the call before
    // reportLines() takes no argument: it prints the fields the last efuse3_decode() left behind,
    // so the decode has to come first.
    QTEST(efuse3::reportLines(), "lines");
}

// verify() returns 0 to let the write go on and 1 to stop it. The state object is the caller's and
// carries the mismatch count from one check to the next, while the two "found" flags describe the
// latest check alone.
void TestFlashLogic::efuseKeyAccepted()
{
    const QByteArray half = QByteArray::fromHex("0102030405060708");
    const auto image = keyedImage(0x11223344, 0x55667788, half, 2);
    const KeyFiles::EfusePair line = keyPair(QStringLiteral("1122334455667788"));
    EfuseKeyCheck check(opensslAes, variantTag);
    EfuseKeyCheckState st;
    RecordLog log;
    QCOMPARE(check.verify(image, &line, st, log), 0);
    QVERIFY(log.lines.isEmpty());
    QVERIFY(st.keyRowFound && st.checkBlockFound);

    // No pack: nothing to compare, so nothing lifts the mismatches counted so far.
    st.failCount = 4;
    QCOMPARE(check.verify(image, nullptr, st, log), 0);
    QCOMPARE(int(st.failCount), 4);
    // Both flags were true after the first check; each call has to set them afresh.
    QVERIFY(!st.keyRowFound && !st.checkBlockFound);
    // The right key does.
    QCOMPARE(check.verify(image, &line, st, log), 0);
    QCOMPARE(int(st.failCount), 0);
}

// Two kinds of refusal are told apart by the last field of each case. A key that was compared and
// did not match counts as a mismatch; an image that could not be compared at all is refused
// without raising the count.
void TestFlashLogic::efuseKeyRefusals()
{
    const QByteArray half = QByteArray::fromHex("0102030405060708");
    EfuseKeyCheck check(opensslAes, variantTag);
    struct Case {
        const char *name;
        QList<QPair<quint32, QByteArray>> image;
        QString key;
        QString line;
        int count;
    };
    auto tagged17 = keyedImage(0x11223344, 0x55667788, half, 2);
    // Puts 17 into the first byte of the check block, which the check reads as the count of tagged
    // blocks and rejects before any comparison.
    tagged17[0].second[0] = char(17);
    auto badTag = keyedImage(0x11223344, 0x55667788, half, 2);
    // Flips one bit at offset 260, inside the tag, so the right key must still be refused.
    badTag[0].second[260] = char(badTag[0].second[260] ^ 1);
    // The "word order" case holds the right two words swapped: a check that ignored their order
    // would accept it.
    const QList<Case> cases = {
        {"no check block", {{0x11002000, QByteArray(300, '\0')}}, "1122334455667788",
         "Please remove efuse key file config.", 0},
        {"wrong key", keyedImage(0x11223344, 0x55667788, half, 2), "1122334455667789", "Efuse key is not matched.", 1},
        {"word order", keyedImage(0x11223344, 0x55667788, half, 2), "5566778811223344", "Efuse key is not matched.", 1},
        {"tag differs", badTag, "1122334455667788", "Efuse key is not matched.", 1},
        {"17 blocks", tagged17, "1122334455667788", "Efuse tagged data block count 17 is not valid.", 0},
    };
    for (const Case &c : cases) {
        // A fresh state for each case, or the mismatches of one case would add to the count
        // expected in the next.
        EfuseKeyCheckState st;
        RecordLog log;
        const KeyFiles::EfusePair line = keyPair(c.key);
        QCOMPARE(check.verify(c.image, &line, st, log), 1);
        QVERIFY2(log.lines == QStringList{c.line}, c.name);
        QCOMPARE(int(st.failCount), c.count);
    }
}

void TestFlashLogic::efuseKeyLockAfterElevenMismatches()
{
    const QByteArray half = QByteArray::fromHex("0102030405060708");
    const auto image = keyedImage(0x11223344, 0x55667788, half, 1);
    // Differs from the right key in word 0 alone; a match in word 1 must not be enough.
    const KeyFiles::EfusePair wrong = keyPair(QStringLiteral("0000000055667788"));
    const KeyFiles::EfusePair right = keyPair(QStringLiteral("1122334455667788"));
    EfuseKeyCheck check(opensslAes, variantTag);
    EfuseKeyCheckState st;
    RecordLog log;
    // Checks that find no key row (no pack, or a line without one) pass, but do not
    // lift the count: guessing could go on around them.
    for (int i = 0; i < 11; ++i) {
        // The mismatches add up over the loop, because the same state goes into each call.
        QCOMPARE(check.verify(image, &wrong, st, log), 1);
        // Passes after mismatches 1 to 10. At i = 10 the eleventh has been counted, and from then
        // on even a check without a pack is refused.
        QCOMPARE(check.verify(image, nullptr, st, log), i < 10 ? 0 : 1);
    }
    QCOMPARE(log.lines.count(QStringLiteral("Efuse key is not matched.")), 11);
    log.clear();
    // Once locked, the right key is refused as well, and nothing is logged, so a mismatch cannot
    // be told from the lock by a message.
    QCOMPARE(check.verify(image, &right, st, log), 1);
    QVERIFY(log.lines.isEmpty());
}

void TestFlashLogic::efuseKeyForgetsEarlierImage()
{
    // An image without a key-check block is not judged by the block of the image before.
    const QByteArray half = QByteArray::fromHex("0102030405060708");
    EfuseKeyCheck check(opensslAes, variantTag);
    EfuseKeyCheckState st;
    RecordLog log;
    const KeyFiles::EfusePair line = keyPair(QStringLiteral("1122334455667788"));
    QCOMPARE(check.verify(keyedImage(0x11223344, 0x55667788, half, 1), &line, st, log), 0);
    // The state still comes from the accepted image before. If its check block were kept, this
    // image would pass on it instead of being refused for having none.
    QCOMPARE(check.verify({{0x11000000, QByteArray(16, '\x55')}}, &line, st, log), 1);
    QCOMPARE(log.lines, QStringList{"Please remove efuse key file config."});
}

void TestFlashLogic::timeoutField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("rounds");
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("blank") << "  " << false << 0;
    QTest::newRow("letters") << "4s" << false << 0;
    QTest::newRow("negative") << "-5" << false << 0;
    QTest::newRow("plain") << "4000" << true << 4000;
    // The result is a quint16. Cast without the clamp, 70000 would wrap to 70000 - 65536 = 4464, a
    // much shorter wait than asked for.
    QTest::newRow("clamped") << "70000" << true << 65535;
    // Too large even for 32 bits, and still clamped, not refused as unreadable.
    QTest::newRow("huge clamped") << "99999999999" << true << 65535;
}

void TestFlashLogic::timeoutField()
{
    QFETCH(QString, text);
    // 7 is a marker that occurs in no row: on refused text the output must keep the caller's
    // value.
    quint16 rounds = 7;
    QTEST(flashcommon::parseTimeoutField(text, &rounds), "ok");
    QFETCH(bool, ok);
    if (ok)
        QTEST(int(rounds), "rounds");
    else
        QCOMPARE(int(rounds), 7);
}

void TestFlashLogic::writerRules()
{
    ImageWriteOptions o;
    o.model = 2;
    // 0 means no cutting: a record goes out as one block.
    QCOMPARE(imagewriter::blockSize(o, 4096), 0);
    // A split set by the user replaces the uncut record, whatever the default passed in.
    o.splitSetting = QStringLiteral("1024");
    QCOMPARE(imagewriter::blockSize(o, 4096), 1024);
    o.splitSetting.clear();
    o.consoleMode = true;
    o.lowWrite = true;
    // In console mode with low write on, model 2 takes the default block size that the caller
    // passes.
    QCOMPARE(imagewriter::blockSize(o, 4096), 4096);
    // Resets the options, so that the console and low-write flags do not decide the result for
    // model 5, which cuts to the passed size without them.
    o = ImageWriteOptions();
    o.model = 5;
    QCOMPARE(imagewriter::blockSize(o, 2048), 2048);

    using chipmap::Form;
    QCOMPARE(chipmap::recordForm(2, false), Form::FlashField);
    for (int m : {5, 7, 8, 9, 10, 11})
        QCOMPARE(chipmap::recordForm(m, false), Form::Address);
    // Model 4 is the one here whose address form follows the second argument.
    QCOMPARE(chipmap::recordForm(4, false), Form::FlashField);
    QCOMPARE(chipmap::recordForm(4, true), Form::Address);

    // The next part starts one page after the page that holds the end address. 0x9000 + 0x100 =
    // 0x9100 lies in page 0x9000, giving 0xA000. 0x9000 + 0x1000 = 0xA000 already lies in the next
    // page, giving 0xB000, so a part of exactly one page leaves a page free.
    QCOMPARE(imagewriter::nextPlainAddr(0x9000, 0x100), 0xA000u);
    QCOMPARE(imagewriter::nextPlainAddr(0x9000, 0x1000), 0xB000u);
}

void TestFlashLogic::readBackText()
{
    // CRC-16/ARC check value of "123456789" is 0xBB3D: low byte first.
    QCOMPARE(imagewriter::readBackText(QByteArray("123456789")), QStringLiteral("3dbb"));
}

void TestFlashLogic::eraseSectors()
{
    // The 0x20 bytes at 0x2ff0 end at 0x300f and touch sectors 0x2000 and 0x3000. The second range
    // needs 0x3000 again, which is listed once. One byte at 0x8000 takes its whole sector, and a
    // range of length 0 takes none.
    const QList<quint32> s = FlashEraser::sectorsOf({{0x2ff0, 0x20}, {0x3000, 0x1000}, {0x8000, 1}, {0x9000, 0}});
    QCOMPARE(s, (QList<quint32>{0x2000, 0x3000, 0x8000}));
}

// Bounds are hex, and several separators are accepted between intervals. An empty text is an error
// here, unlike in the line choice: a preserving erase with nothing to preserve is refused.
void TestFlashLogic::preserveIntervals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("count");
    QTest::newRow("one") << "0-1fff" << true << 1;
    QTest::newRow("two") << "0-1fff; 8000-8fff" << true << 2;
    QTest::newRow("console form") << "0-1fff+8000-8fff+20000-2ffff" << true << 3;
    QTest::newRow("reversed") << "2000-1000" << false << 0;
    QTest::newRow("no dash") << "2000" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
}

void TestFlashLogic::preserveIntervals()
{
    QFETCH(QString, text);
    QList<QPair<quint32, quint32>> iv;
    QTEST(FlashEraser::parseIntervals(text, &iv), "ok");
    QFETCH(bool, ok);
    // The count is compared for accepted text alone; what a refused parse leaves in the list is
    // not part of the contract.
    if (ok)
        QTEST(iv.size(), "count");
}

void TestFlashLogic::macAndEfuseWords()
{
    QString low, high;
    QVERIFY(RegWriter::parseMac(QStringLiteral("00:11:22:33:44:55"), &low, &high));
    // The first four digits form the high word and the last eight the low word.
    QCOMPARE(high, QStringLiteral("0011"));
    QCOMPARE(low, QStringLiteral("22334455"));
    QVERIFY(!RegWriter::parseMac(QStringLiteral("00:11:22:33:44"), &low, &high));
    QVERIFY(!RegWriter::parseMac(QStringLiteral("00:11:22:33:44:5g"), &low, &high));

    // Word 0 is characters 0-7, word 1 characters 8-15: only word 1 must stay at or below
    // 0x3FFFFFFF.
    using KeyFiles::EfuseProblem;
    QCOMPARE(KeyFiles::judgeEfuseValue("0000000100000000"), EfuseProblem::None);
    // 0x3 has two bits set, and an even number of ones is refused.
    QCOMPARE(KeyFiles::judgeEfuseValue("0000000300000000"), EfuseProblem::EvenParity);
    QCOMPARE(KeyFiles::judgeEfuseValue("4000000000000000"), EfuseProblem::None);  // word 0 may use them
    // Has a single one, so its parity is odd and the limit on word 1 is the one rule it breaks.
    QCOMPARE(KeyFiles::judgeEfuseValue("0000000040000000"), EfuseProblem::Word1AboveLimit);
    QCOMPARE(KeyFiles::judgeEfuseValue("000000013fffffff"), EfuseProblem::None);  // 31 ones

    // The pair is low-word address first, then the high word four bytes on. For model 2 the flag
    // moves it from flash to the 1fff80c0 pair, which model 7 uses without the flag.
    QCOMPARE(RegWriter::macRegPair(2, false), qMakePair(QStringLiteral("4000"), QStringLiteral("4004")));
    QCOMPARE(RegWriter::macRegPair(2, true), qMakePair(QStringLiteral("1fff80c0"), QStringLiteral("1fff80c4")));
    QCOMPARE(RegWriter::macRegPair(7, false), qMakePair(QStringLiteral("1fff80c0"), QStringLiteral("1fff80c4")));
    QCOMPARE(RegWriter::macRegPair(10, false), qMakePair(QStringLiteral("200c0"), QStringLiteral("200c4")));
    QCOMPARE(RegWriter::macRegPair(9, false), qMakePair(QStringLiteral("11004000"), QStringLiteral("11004004")));
}

void TestFlashLogic::mergedImageName()
{
    // The model number is an index into this list, and the name in the merged file comes from it:
    // index 5 gives QMX3830. The order of the entries therefore matters.
    chipVersionList = QStringList{"QMX3802", "QMX3812", "QMX3820", "QMX3822", "QMX3856", "QMX3830",
                       "QMX3860", "QMX3833", "QMX3836", "QMX3835", "QMX3810", "QMX3800"};
    // Only the last suffix is replaced, so "app.v2" keeps its inner dot.
    QCOMPARE(ProgrammingSequence::mergedImageName("/img/app.v2.hex", 2, false), QStringLiteral("/img/app.v2_QMX3820.hexf"));
    QCOMPARE(ProgrammingSequence::mergedImageName("/img/app.hex", 5, false), QStringLiteral("/img/app_QMX3830.hexo"));
    // For model 9 the flag chooses between ".hexo" and ".hexf"; model 5 gets ".hexo" without it,
    // and model 6 stays ".hexf" with it.
    QCOMPARE(ProgrammingSequence::mergedImageName("/img/app.hex", 9, true), QStringLiteral("/img/app_QMX3835.hexo"));
    QCOMPARE(ProgrammingSequence::mergedImageName("/img/app.hex", 9, false), QStringLiteral("/img/app_QMX3835.hexf"));
    QCOMPARE(ProgrammingSequence::mergedImageName("/img/app.hex", 6, true), QStringLiteral("/img/app_QMX3860.hexf"));
    // Short values are filled on the left to eight digits; a full twelve-digit MAC is left alone.
    QCOMPARE(ProgrammingSequence::macShown(QStringLiteral("1234")), QStringLiteral("00001234"));
    QCOMPARE(ProgrammingSequence::macShown(QStringLiteral("001122334455")), QStringLiteral("001122334455"));
}

// An index no model has (no chip found, a value past the list) is treated as a flash
// chip without any model's extras: never as a guessed model.
void TestFlashLogic::unknownModelIndex_data()
{
    // The list holds twelve names, indexes 0 to 11, so -1 and 12 are the nearest values on either
    // side.
    QTest::addColumn<int>("model");
    QTest::newRow("no chip") << -1;
    QTest::newRow("past the list") << 12;
}

void TestFlashLogic::unknownModelIndex()
{
    QFETCH(int, model);
    chipVersionList = QStringList{"QMX3802", "QMX3812", "QMX3820", "QMX3822", "QMX3856", "QMX3830",
                       "QMX3860", "QMX3833", "QMX3836", "QMX3835", "QMX3810", "QMX3800"};
    ImageWriteOptions o;
    o.model = model;
    QCOMPARE(imagewriter::blockSize(o, 4096), 0);
    QCOMPARE(chipmap::recordForm(model, false), chipmap::Form::FlashField);
    QCOMPARE(chipmap::recordForm(model, true), chipmap::Form::FlashField);
    // No model, no region: nothing of it could be written.
    QVERIFY(!chipmap::Layout(model, 0x80000).place(0x11000000, 4, chipmap::Form::Address, nullptr));
    QCOMPARE(RegWriter::macRegPair(model, false), qMakePair(QStringLiteral("4000"), QStringLiteral("4004")));
    QCOMPARE(RegWriter::macRegPair(model, true), qMakePair(QStringLiteral("1fff80c0"), QStringLiteral("1fff80c4")));
    // The model's place in the name stays empty, and the list is not read out of bounds for it.
    QCOMPARE(ProgrammingSequence::mergedImageName("/img/app.hex", model, true), QStringLiteral("/img/app_.hexf"));
    QVERIFY(!flashcommon::checksEfuseKeys(model));
}

// Builds a main() with QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFlashLogic)
#include "test_flashlogic.moc"
