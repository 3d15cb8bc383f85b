// The command layer's judgement of replies and its parsers, without a port.
#include <QtTest>

#include "app/globals.h"
#include "link/bootlink.h"
#include "link/hexvalue.h"
#include "link/rxmonitor.h"
#include "link/serialports.h"
#include "recordlog.h"

// Puts bytes into the global receive buffer or passes text straight to the parsers, then compares
// the return value, the logged lines and what is left in the buffer. The link objects get a null
// first argument and a RecordLog, so replies come from the tests themselves. The buffer, the echo
// counters and the waiting flag are globals shared with the code under test, which is why init()
// resets them before a test or a table row runs. Functions ending in _data fill the table that the
// function of the same name reads row by row. In the checks that return an int, 0 means success
// and 1 failure.
class TestLinkLogic : public QObject {
    Q_OBJECT
private slots:
    void init();
    void okOrError_data();
    void okOrError();
    void imageRequestCutsTheBuffer_data();
    void imageRequestCutsTheBuffer();
    void promptAlwaysEmpties();
    void waitCountsRounds();
    void waitSeesWhatArrives_data();
    void waitSeesWhatArrives();
    void chipAnswer_data();
    void chipAnswer();
    void regReply_data();
    void regReply();
    void checksumText_data();
    void checksumText();
    void flashCommandWords();
    void hexValues();
    void echoStripping_data();
    void echoStripping();
    void replyBufferKeepsNewestBytes();
    void replyWaitScopeRestores();
    void portEqualityByName();
    void debugPageTexts_data();
    void debugPageTexts();
};

// Qt Test calls this before each test function, and again before each row of a table. The globals
// outlive a row, so without the reset a reply or a half-counted echo from one row would decide the
// next.
void TestLinkLogic::init()
{
    receiveBuf.clear();
    echoPending = false;
    echoByteCount = echoRounds = echoBytesSeen = 0;
    waitingReply = false;
}

void TestLinkLogic::okOrError_data()
{
    QTest::addColumn<QByteArray>("buf");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("kept");
    QTest::newRow("ok") << QByteArray("\r\n#OK>>:") << 0 << "Receive #OK!" << true;
    QTest::newRow("er") << QByteArray("\r\n#ER>>:") << 1 << "Receive #ER!" << true;
    // A refusal outweighs an OK in the same buffer, and this case logs nothing, hence the empty
    // expected line.
    QTest::newRow("both") << QByteArray("#OK>>:#ER>>:") << 1 << QString() << true;
    // With no prompt in it the buffer is emptied. The next row gets the same verdict and the same
    // log line, but its ">>:" keeps the buffer as it was.
    QTest::newRow("garbage") << QByteArray("zzz") << 1 << "Receive #OK or #ER failed!" << false;
    QTest::newRow("bare prompt") << QByteArray("x>>:") << 1 << "Receive #OK or #ER failed!" << true;
    // A stray zero byte does not hide the reply behind it.
    QTest::newRow("nul first") << QByteArray("\0\r\n#OK>>:", 9) << 0 << "Receive #OK!" << true;
}

void TestLinkLogic::okOrError()
{
    QFETCH(QByteArray, buf);
    QFETCH(int, result);
    QFETCH(QString, line);
    QFETCH(bool, kept);
    RecordLog log;
    BootLink link(nullptr, &log);
    receiveBuf = buf;
    QCOMPARE(link.checkOkOrError(), result);
    // The log may be empty (row "both"), and last() must not be called on an empty list.
    QCOMPARE(log.lines.isEmpty() ? QString() : log.lines.last(), line);
    QCOMPARE(receiveBuf, kept ? buf : QByteArray());
}

void TestLinkLogic::imageRequestCutsTheBuffer_data()
{
    QTest::addColumn<QByteArray>("buf");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("line");
    // The cut takes everything up to and including "by hex mode:" and the line break behind it, so
    // only "rest" stays for later reading. The next row shows that the marker also counts when no
    // line break has arrived yet.
    QTest::newRow("request") << QByteArray("#OK>>:cpbin\r\nby hex mode:\nrest") << 0 << QByteArray("rest")
                             << "Receive image request!";
    QTest::newRow("at end") << QByteArray("by hex mode:") << 0 << QByteArray() << "Receive image request!";
    // On failure the buffer stays whole, with or without a refusal in it; only the log line tells
    // the two cases apart.
    QTest::newRow("refused") << QByteArray("\r\n#ER>>:") << 1 << QByteArray("\r\n#ER>>:") << " Error:Receive #ER!";
    QTest::newRow("nothing") << QByteArray("abc") << 1 << QByteArray("abc") << " Error:Do not receive image request!";
    // The length is given because a QByteArray built from a plain C string ends at the first zero
    // byte: 1 + 12 + 1 + 1 = 15 bytes.
    QTest::newRow("behind nul") << QByteArray("\0by hex mode:\nX", 15) << 0 << QByteArray("X")
                                << "Receive image request!";
}

void TestLinkLogic::imageRequestCutsTheBuffer()
{
    QFETCH(QByteArray, buf);
    QFETCH(int, result);
    QFETCH(QByteArray, after);
    QFETCH(QString, line);
    RecordLog log;
    BootLink link(nullptr, &log);
    receiveBuf = buf;
    QCOMPARE(link.checkImageRequest(), result);
    QCOMPARE(receiveBuf, after);
    QCOMPARE(log.lines.last(), line);
}

// Unlike checkOkOrError(), which keeps a buffer that holds a prompt, checkPrompt() empties it on
// success as well as on failure. The buffer therefore has to be filled again before the second
// call.
void TestLinkLogic::promptAlwaysEmpties()
{
    RecordLog log;
    BootLink link(nullptr, &log);
    receiveBuf = "#OK>>:";
    QCOMPARE(link.checkPrompt(), 0);
    QVERIFY(receiveBuf.isEmpty());
    receiveBuf = "nothing";
    QCOMPARE(link.checkPrompt(), 1);
    QVERIFY(receiveBuf.isEmpty());
    QCOMPARE(log.lines, QStringList({"Receive >>: successful!", "Receive >>: failed!"}));
}

void TestLinkLogic::waitCountsRounds()
{
    RecordLog log;
    BootLink link(nullptr, &log);
    receiveBuf = "#OK>>:";
    QElapsedTimer t;
    t.start();
    // The answer is already in the buffer, so the wait must end at its first look instead of using
    // up its 5000 rounds. The text "late" must not be logged; the list compared at the end holds
    // only the second call's message.
    QCOMPARE(link.waitForReply(5000, reOkPrompt, "late"), 0);
    QVERIFY(t.elapsed() < 1000);
    receiveBuf.clear();
    // Zero rounds on an empty buffer is an immediate timeout: the result is 1 and the caller's own
    // text is logged.
    QCOMPARE(link.waitForReply(0, reOkPrompt, "Receive #OK timeout"), 1);
    QCOMPARE(log.lines, QStringList({"Receive #OK timeout"}));
}

// A wait looks only at what arrived since its last look: an answer split over receive
// passes, one after the buffer was emptied or trimmed at its limit, and a refusal are
// still seen. "|" empties the buffer before a pass.
void TestLinkLogic::waitSeesWhatArrives_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QList<QByteArray>>("passes");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("refused");
    using L = QList<QByteArray>;
    QTest::newRow("split over passes") << QByteArray("noise") << L{"\r\n#O", "K>", ">:"} << true << false;
    QTest::newRow("byte by byte") << QByteArray() << L{"#", "O", "K", ">", ">", ":"} << true << false;
    // A remembered position must not survive the emptying. The wait may have looked at the 4 bytes
    // "#OK>"; after the clear the buffer grows to ">>#OK>>:", and a search from offset 4 would
    // start at "K>>:" and miss the answer.
    QTest::newRow("after emptying") << QByteArray("#OK>") << L{"|>>", "#OK>>:"} << true << false;
    // "#OK" fills the buffer exactly to its limit, so the later passes push old bytes out at the
    // front and the length stops growing. A wait that took an unchanged length for "nothing new"
    // would never see the last pass.
    QTest::newRow("trimmed at the limit") << QByteArray(RxMonitor::kReplyBufLimit - 3, 'x')
                                          << L{"#OK", ">>", QByteArray(40, 'y'), "#OK>>:"} << true << false;
    QTest::newRow("refusal") << QByteArray() << L{"\r\n#E", "R>>:"} << false << true;
    // Both halves of the answer arrive, but the "x" between them means that neither pattern
    // matches.
    QTest::newRow("only noise") << QByteArray() << L{"#OK>", "x>>:"} << false << false;
}

void TestLinkLogic::waitSeesWhatArrives()
{
    QFETCH(QByteArray, before);
    QFETCH(QList<QByteArray>, passes);
    QFETCH(bool, found);
    QFETCH(bool, refused);
    RecordLog log;
    BootLink link(nullptr, &log);
    receiveBuf = before;
    QTimer feeder;
    // A QTimer fires only while events are processed, so the passes arrive from inside pollFor(),
    // one per timeout. Each is taken off the list, which lets the end of the test see whether all
    // were delivered.
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        if (passes.isEmpty())
            return;
        QByteArray pass = passes.takeFirst();
        if (pass.startsWith('|')) {
            receiveBuf.clear();
            pass.remove(0, 1);
        }
        // Going through appendReply() instead of adding to the buffer directly is what brings in
        // the trimming at the limit.
        RxMonitor::appendReply(pass, &log);
    });
    feeder.start(2);
    const int rounds = found || refused ? 20000 : 300;  // a guard, and a short one where nothing comes
    // False is expected both for a refusal and for running out of rounds; the replyHas() check
    // after it tells them apart.
    QCOMPARE(link.pollFor(rounds, reOkPrompt, &reErPrompt), found);
    QCOMPARE(BootLink::replyHas(reErPrompt), refused);
    // In these rows the last pass completes the answer, so a pass still on the list would mean
    // that the wait ended too early.
    if (found || refused)
        QVERIFY(passes.isEmpty());
}

void TestLinkLogic::chipAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("sizeSet");
    QTest::addColumn<quint64>("size");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("sizeError");
    QTest::addColumn<bool>("wake");
    QTest::addColumn<bool>("otp6v");
    // The flash size is 1 shifted left by the hex code after "0x00": code 13 is 19, and 1 << 19 =
    // 524288. The id is the six digits from the code on.
    QTest::newRow("3820 code 13") << "chip QMX3820 id:0x0013c8401234567\r\n#OK>>:" << 2 << true << quint64(524288)
                                  << "13c840" << false << false << false;
    // Code ff is no shift count here: the size is set to 0x80000 and the wake flag is raised,
    // without a size error.
    QTest::newRow("3820 code ff") << "chip QMX3820 id:0x00ffc840\r\n#OK>>:" << 2 << true << quint64(0x80000)
                                  << "ffc840" << false << true << false;
    QTest::newRow("3822") << "QMX3822 0x0014ef40#OK>>:" << 3 << true << quint64(1 << 20) << "14ef40" << false
                          << false << false;
    // The digits 3820 inside the hex field decide the model, although the name in front says 3836.
    QTest::newRow("3820 beats 3836") << "QMX3836 0x00143820#OK>>:" << 2 << true << quint64(1 << 20) << "143820"
                                     << false << false << false;
    QTest::newRow("no model number") << "hello 0x12#OK>>:" << 1 << false << quint64(0) << "" << false << false
                                     << false;
    QTest::newRow("3818") << "QMX3818 0x00#OK>>:" << 1 << false << quint64(0) << "" << false << false << false;
    QTest::newRow("3830 no flash") << "QMX3830 0x0013#OK>>:" << 5 << true << quint64(0) << "" << false << false
                                   << false;
    // 1 << 31 does not fit a signed 32-bit integer, so the size has to be computed and compared
    // unsigned. Code 20 in the next row is a shift by 32, which is refused with size 0 and the
    // error flag.
    QTest::newRow("3860 code 1f") << "QMX3860 0x001f#OK>>:" << 6 << true << quint64(0x80000000u) << "" << false
                                  << false << false;
    QTest::newRow("3800CK code 20 too large") << "QMX3800CK 0x0020#OK>>:" << 4 << true << quint64(0) << "" << true
                                              << false << false;
    // An id of zeros gives model 8, while a real id in the rows below gives 9. Code 00 still
    // yields a size, 1 << 0 = 1. For this chip the id is eight digits and keeps its leading zeros
    // and its letter case.
    QTest::newRow("3836 id 0") << "QMX3836 0x000000001234567\r\n#OK>>:" << 8 << true << quint64(1) << "00000000"
                               << false << false << false;
    QTest::newRow("3836 00FFFFFF") << "QMX3836 0x00FFFFFF1234567\r\n#OK>>:" << 8 << true << quint64(0)
                                   << "00FFFFFF" << true << false << false;
    QTest::newRow("3836 flash") << "QMX3836 0x0013c84012345670\r\n#OK>>:" << 9 << true << quint64(524288)
                                << "0013c840" << false << false << false;
    // The 06 counts only behind the first fifteen digits of the field. The next row also ends in
    // 06, but after eight digits, and must not set the flag.
    QTest::newRow("3836 06") << "QMX3836 0x0013c840123456706#OK>>:" << 9 << true << quint64(524288) << "0013c840"
                             << false << false << true;
    QTest::newRow("3836 short field") << "QMX3836 0x0013c84006#OK>>:" << 9 << true << quint64(524288)
                                      << "0013c840" << false << false << false;
    QTest::newRow("3800RV") << "QMX3800RV 0x0012#OK>>:" << 11 << true << quint64(262144) << "" << false << false
                            << false;
    // A code that cannot be read as hex acts as 0, so the size is 1 << 0 = 1 and no error is
    // raised.
    QTest::newRow("code not hex") << "QMX3860 0x00zz#OK>>:" << 6 << true << quint64(1) << "" << false << false
                                  << false;
}

void TestLinkLogic::chipAnswer()
{
    QFETCH(QString, answer);
    const ChipAnswer a = BootLink::parseChipAnswer(answer);
    QTEST(a.model, "model");
    QTEST(a.sizeSet, "sizeSet");
    // Rows without a size carry 0 only to fill the column, so flashSize is not compared for them.
    if (a.sizeSet)
        QTEST(a.flashSize, "size");
    QTEST(a.flashId, "id");
    QTEST(a.sizeError, "sizeError");
    QTEST(a.wakeFlash, "wake");
    QTEST(a.otp6v, "otp6v");
}

void TestLinkLogic::regReply_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint32>("value");
    QTest::newRow("plain") << "\r\n=0x00000005\r\n#OK>>:" << true << quint32(5);
    QTest::newRow("high bit") << "=0xfffffffe#OK>>:" << true << quint32(0xfffffffe);
    QTest::newRow("not hex") << "=0xzz#OK>>:" << false << quint32(0);
    QTest::newRow("empty value") << "=0x#OK>>:" << false << quint32(0);
    QTest::newRow("no value") << "#OK>>:" << false << quint32(0);
    // Nine digits do not fit 32 bits. The reply is refused as a whole rather than cut to some
    // eight of them.
    QTest::newRow("too long") << "=0x123456789#OK>>:" << false << quint32(0);
}

void TestLinkLogic::regReply()
{
    QFETCH(QString, text);
    const RegRead r = BootLink::parseRegReply(text);
    QTEST(r.ok, "ok");
    if (r.ok)
        QTEST(r.value, "value");
}

// The checksum is the plain sum of the bytes as eight lower-case hex digits: "abc" is 97 + 98 + 99
// = 294 = 0x126. In the wrapping row 16843010 * 255 = 4294967550, which is 254 past 2^32, so the
// text is 000000fe. The bytes must be added as unsigned, or 0xFF would count as -1.
void TestLinkLogic::checksumText_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("abc") << QByteArray("abc") << true << QByteArray("00000126");
    QTest::newRow("4096 x ff") << QByteArray(4096, char(0xFF)) << true << QByteArray("000ff000");
    QTest::newRow("empty") << QByteArray() << true << QByteArray("00000000");
    QTest::newRow("off") << QByteArray("abc") << false << QByteArray("00000000");
    // The sum wraps at 32 bits.
    QTest::newRow("wraps") << QByteArray(16843010, char(0xFF)) << true
                           << QByteArray::number(quint32(quint64(16843010) * 255), 16).rightJustified(8, '0');
}

void TestLinkLogic::checksumText()
{
    QFETCH(QByteArray, block);
    QFETCH(bool, on);
    QTEST(BootLink::checksumText(block, on), "text");
}

// The first argument lands in the top byte and the lowest bit is set in all five words. Comparing
// the calls shows the rest: a 3 as second argument adds 0x000A0000, and an 8 as fourth adds
// 0x0000F000.
void TestLinkLogic::flashCommandWords()
{
    QCOMPARE(HexValue::flashCmdWord(0x99, 0, 0, 0, false, 0), 0x99000001u);
    QCOMPARE(HexValue::flashCmdWord(0x66, 0, 0, 0, false, 0), 0x66000001u);
    QCOMPARE(HexValue::flashCmdWord(0x20, 3, 0, 0, false, 0), 0x200A0001u);
    QCOMPARE(HexValue::flashCmdWord(0x02, 3, 0, 8, false, 0), 0x020AF001u);
    QCOMPARE(HexValue::flashCmdWord(0x9F, 0, 3, 0, true, 8), 0x9FA40401u);
    QCOMPARE(HexValue::text(0x99000001u), QStringLiteral("99000001"));
}

void TestLinkLogic::hexValues()
{
    quint32 v = 0;
    QVERIFY(HexValue::parseU32("80000000", &v));
    QCOMPARE(v, 0x80000000u);
    QVERIFY(HexValue::parseU32(" 0x1F ", &v));
    QCOMPARE(v, 0x1Fu);
    // This value needs 33 bits, so it must be refused and not wrapped to 0.
    QVERIFY(!HexValue::parseU32("100000000", &v));
    QVERIFY(!HexValue::parseU32("", &v));
    QVERIFY(!HexValue::parseU32("xyz", &v));
    // normalise() drops leading zeros, turns letters to lower case and gives "0" for text that is
    // not hex.
    QCOMPARE(HexValue::normalise("0004000"), QStringLiteral("4000"));
    QCOMPARE(HexValue::normalise("FFFF0000"), QStringLiteral("ffff0000"));
    QCOMPARE(HexValue::normalise("nope"), QStringLiteral("0"));
}

void TestLinkLogic::echoStripping_data()
{
    QTest::addColumn<QList<int>>("writes");  // echo count armed before each chunk (-1: none)
    QTest::addColumn<QList<int>>("chunks");
    QTest::addColumn<QList<int>>("passed");  // bytes that pass per chunk (-1: swallowed)
    // Ten echo bytes are expected. The first chunk of 4 is swallowed whole, 6 are still due, and
    // so 3 of the next 9 pass.
    QTest::newRow("4 then 9") << QList<int>{10, -1} << QList<int>{4, 9} << QList<int>{-1, 3};
    QTest::newRow("12 at once") << QList<int>{10} << QList<int>{12} << QList<int>{2};
    // The new count replaces the old one, but the 4 bytes already swallowed still count: 5 - 4 = 1
    // is due, and 2 of the 3 bytes pass.
    QTest::newRow("new write midway") << QList<int>{10, 5} << QList<int>{4, 3} << QList<int>{-1, 2};
    QTest::newRow("not armed") << QList<int>{0} << QList<int>{7} << QList<int>{7};
}

void TestLinkLogic::echoStripping()
{
    QFETCH(QList<int>, writes);
    QFETCH(QList<int>, chunks);
    QFETCH(QList<int>, passed);
    for (int i = 0; i < chunks.size(); ++i) {
        // A -1 leaves the echo state as the previous chunk left it, which is how one echo spreads
        // over several chunks.
        if (writes.value(i, -1) >= 0) {
            echoPending = writes.at(i) > 0;
            echoByteCount = writes.at(i);
        }
        QByteArray c(chunks.at(i), 'e');
        // stripEcho() shortens the chunk in place and returns false when nothing of it is left to
        // handle.
        const bool kept = RxMonitor::stripEcho(c);
        if (passed.at(i) < 0) {
            QVERIFY(!kept);
        } else {
            QVERIFY(kept);
            QCOMPARE(c.size(), passed.at(i));
        }
    }
    // A checksum prompt is never taken for echo.
    echoPending = true;
    // With 100 echo bytes due, these 12 would normally be swallowed whole. They must pass uncut
    // and also end the echo, or the data behind the prompt would be lost.
    echoByteCount = 100;
    QByteArray c("checksum is:");
    QVERIFY(RxMonitor::stripEcho(c));
    QCOMPARE(c, QByteArray("checksum is:"));
    QVERIFY(!echoPending);
}

void TestLinkLogic::replyBufferKeepsNewestBytes()
{
    RecordLog log;
    receiveBuf = QByteArray(69990, 'x');
    // 69990 + 20 = 70010 bytes are cut back to the limit from the front, since the prompt that a
    // wait looks for is at the end.
    RxMonitor::appendReply(QByteArray("0123456789#OK>>:    "), &log);
    QCOMPARE(receiveBuf.size(), RxMonitor::kReplyBufLimit);
    QVERIFY(receiveBuf.endsWith("#OK>>:    "));
    QVERIFY(log.lines.isEmpty());

    receiveBuf.clear();
    RxMonitor::appendReply("\r\ncmd>>:", &log);
    QCOMPARE(log.lines, QStringList({"UART RX: cmd>>:"}));
    log.clear();
    receiveBuf.clear();
    RxMonitor::appendReply("by hex mode:", &log);
    // Both texts are logged, and after "bye-bye!" the buffer must be empty, including the image
    // request received before it.
    RxMonitor::appendReply("bye-bye!", &log);
    QCOMPARE(log.lines.size(), 2);
    QVERIFY(receiveBuf.isEmpty());
}

// The scope sets the global flag and clears the caller's own one, then puts both back when it
// ends. Scopes can be nested, so the inner one has to restore the value it found and not simply
// write false; its flag argument may be left out.
void TestLinkLogic::replyWaitScopeRestores()
{
    bool quick = true;
    waitingReply = false;
    {
        ReplyWaitScope s(&quick);
        QVERIFY(waitingReply);
        QVERIFY(!quick);
        {
            ReplyWaitScope inner;
            QVERIFY(waitingReply);
        }
        QVERIFY(waitingReply);  // the inner scope left the outer wait armed
    }
    QVERIFY(!waitingReply);
    QVERIFY(quick);
}

void TestLinkLogic::portEqualityByName()
{
    QCOMPARE(SerialPorts::errorName(1), QStringLiteral("DeviceNotFoundError"));
    QCOMPARE(SerialPorts::errorName(13), QStringLiteral("NotOpenError"));
    // 13 is the last number with a name; the one behind it gives an empty string.
    QCOMPARE(SerialPorts::errorName(14), QString());
    // For a port info that is empty, the typed text is used with the spaces around it removed.
    QCOMPARE(SerialPorts::portNameFor(QSerialPortInfo(), " /dev/pts/7 "), QStringLiteral("/dev/pts/7"));
    QVERIFY(samePortList({}, {}));
    qint32 r = 0;
    QVERIFY(SerialPorts::parseRate("115200", &r));
    QCOMPARE(r, 115200);
    QVERIFY(!SerialPorts::parseRate("UXTL16", &r));
    QVERIFY(!SerialPorts::parseRate("other", &r));
    // Zero is a readable number but not a usable rate, so it is refused like the words above.
    QVERIFY(!SerialPorts::parseRate("0", &r));
}

void TestLinkLogic::debugPageTexts_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QString>("block");
    QTest::addColumn<QString>("immediateHex");
    // The block text groups bytes in pairs, so an odd last byte stands alone. The chunk text puts
    // a space after each byte and therefore ends in one.
    QTest::newRow("odd count") << QByteArray::fromHex("0102030405") << true << "(size5) 0102 0304 05"
                               << "01 02 03 04 05 ";
    QTest::newRow("empty") << QByteArray() << true << "(size0)" << "";
    // As text the block stops at the zero byte, while the size still counts all 5 bytes and the
    // hex form shows them all.
    QTest::newRow("text to nul") << QByteArray("ab\0cd", 5) << false << "(size5) ab" << "61 62 00 63 64 ";
    QTest::newRow("upper case") << QByteArray::fromHex("0a1b") << true << "(size2) 0A1B" << "0A 1B ";
}

void TestLinkLogic::debugPageTexts()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, hex);
    QTEST(RxMonitor::debugBlockText(data, hex), "block");
    QTEST(RxMonitor::debugChunkText(data, "HEX"), "immediateHex");
    // A mode other than "HEX" gives no chunk text, whatever the data.
    QCOMPARE(RxMonitor::debugChunkText(data, "other"), QString());
}

// No window is needed, but an application object is: the timer that feeds waitSeesWhatArrives()
// depends on Qt's event handling.
QTEST_GUILESS_MAIN(TestLinkLogic)
#include "test_linklogic.moc"
