// The command layer end to end: the real QSerialPort against the simulated boot loader
// on a pseudo-terminal, paced at the baud rate.
#include <QtTest>

#include <QSerialPort>
#include <QTimer>
#include <memory>

#include "app/globals.h"
#include "link/bootlink.h"
#include "link/rxmonitor.h"
#include "link/serialports.h"
#include "recordlog.h"
#include "simchip.h"

namespace {

constexpr int kFastBaud = 1000000;

// One chip on one port, the link on top.
struct Rig {
    SimChip sim;
    QSerialPort port;
    RecordLog log;
    int chip = 0;
    std::unique_ptr<BootLink> link;

    bool start(int model, int baud = kFastBaud, int capacity = 0x13)
    {
        sim.setModel(model, capacity);
        sim.setBaud(baud);
        if (!sim.start())
            return false;
        PortSettings s;
        s.portName = sim.portPath();
        s.baudText = QString::number(baud);
        if (!SerialPorts::openPort(port, s, &log, nullptr))
            return false;
        link = std::make_unique<BootLink>(&port, &log, &chip);
        link->attachReceiver();
        return true;
    }
};

QByteArray pattern(int n, int seed)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 31 + seed) & 0xFF);
    return b;
}

}  // namespace

class TestLinkSim : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void connectsByDevicePath();
    void detectsEveryModel_data();
    void detectsEveryModel();
    void silentChipFailsDetection();
    void lineFeedForModels6And7();
    void registersWriteAndVerify();
    void registerFaults_data();
    void registerFaults();
    void registerWordFormRefused_data();
    void registerWordFormRefused();
    void keyWordLoggedByName();
    void refusalEndsTheWait_data();
    void refusalEndsTheWait();
    void transfersBlocksWithChecksums();
    void slowLineLongBlock();
    void transferFaults_data();
    void transferFaults();
    void changesBaudRate_data();
    void changesBaudRate();
    void refusesRateThatIsNoNumber();
    void updateNoticesChipLostAtNewRate();
    void changeNotFollowedKeepsTheLink_data();
    void changeNotFollowedKeepsTheLink();
    void searchesBaudRate();
    void failedSearchRestoresRate();
    void handshake_data();
    void handshake();
    void handshakeTimesOut();
    void stepsAfterALoss_data();
    void stepsAfterALoss();
    void continuousInputPassEnds();
    void refusedRtsIsLogged();
};

void TestLinkSim::init()
{
    receiveBuf.clear();
    waitingReply = true;
    replyTimeout = 1000;
    echoStripAlways = false;
    echoPending = false;
    echoByteCount = echoRounds = echoBytesSeen = 0;
    flashSize = 0;
    flashUnlocked = true;
    chipVersionList.clear();
    for (auto &row : chipSettings)
        row.timeout = QStringLiteral("1000");
}

void TestLinkSim::cleanup() { waitingReply = false; }

void TestLinkSim::connectsByDevicePath()
{
    Rig r;
    QVERIFY(r.start(2));
    QVERIFY(r.port.isOpen());
    QVERIFY(r.log.has("Serial opened!! "));
    QVERIFY(r.log.has("Current port: " + r.port.portName()));
    QCOMPARE(r.sim.hostBaud(), kFastBaud);
    QVERIFY(SerialPorts::closePort(r.port, &r.log));
    QVERIFY(r.log.has("closed!!"));
    QVERIFY(!SerialPorts::closePort(r.port, &r.log));  // silent when closed
}

void TestLinkSim::detectsEveryModel_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<quint64>("size");
    QTest::addColumn<QString>("line");
    QTest::newRow("3802 refuses") << 0 << 0x13 << quint64(0) << "=== QMX3802 === ";
    QTest::newRow("3818 init") << 1 << 0x13 << quint64(0) << QString();
    QTest::newRow("3820") << 2 << 0x13 << quint64(524288) << "=== QMX3820 === ";
    QTest::newRow("3820 wakes flash") << 2 << 0xff << quint64(0x80000) << "Reset flash successfully!";
    QTest::newRow("3822") << 3 << 0x14 << quint64(1 << 20) << "=== QMX3822 === ";
    QTest::newRow("3856") << 4 << 0x12 << quint64(262144) << "=== QMX3856 === ";
    QTest::newRow("3830") << 5 << 0x13 << quint64(0) << "=== QMX3830 === ";
    QTest::newRow("3860") << 6 << 0x13 << quint64(524288) << "=== QMX3860 === ";
    QTest::newRow("3833") << 7 << 0x13 << quint64(0) << "=== QMX3833 === ";
    QTest::newRow("3836") << 8 << 0x13 << quint64(1) << "=== QMX3836 === ";
    QTest::newRow("3835") << 9 << 0x13 << quint64(524288) << "=== QMX3835 === ";
    QTest::newRow("3810") << 10 << 0x13 << quint64(524288) << "=== QMX3810 === ";
    QTest::newRow("3800") << 11 << 0x11 << quint64(131072) << "=== QMX3800 === ";
    // What a chip without flash reports: no size, and no failure.
    QTest::newRow("capacity beyond any size") << 4 << 0x21 << quint64(0) << "Flash capacity code 0x21: no flash size";
}

void TestLinkSim::detectsEveryModel()
{
    QFETCH(int, model);
    QFETCH(int, capacity);
    QFETCH(quint64, size);
    QFETCH(QString, line);
    Rig r;
    QVERIFY(r.start(model, kFastBaud, capacity));
    chipSettings[size_t(model)].timeout = QStringLiteral("777");
    quint16 shown = 0;
    r.link->hooks().timeoutLoaded = [&shown](quint16 t) { shown = t; };
    r.chip = 5;
    QCOMPARE(r.link->checkChipVersion(), 0);
    QCOMPARE(r.chip, model);
    if (model != 1 && model != 0)
        QCOMPARE(flashSize, size);
    if (!line.isEmpty())
        QVERIFY2(r.log.has(line), qPrintable(r.log.all()));
    QCOMPARE(shown, quint16(777));
    QCOMPARE(replyTimeout, quint16(777));
    QVERIFY(receiveBuf.isEmpty());
    if (model == 2 && capacity == 0xff)
        QCOMPARE(r.sim.reg(0x4000c890), 0xab000001u);
    if (model == 1) {
        QVERIFY(r.sim.commands().contains("wrreg1fff0354 0 "));
        QVERIFY(r.sim.commands().contains("wrreg1fff0358 0 "));
    }
    QCOMPARE(otp6vChip, model == 10);
}

void TestLinkSim::silentChipFailsDetection()
{
    Rig r;
    QVERIFY(r.start(2));
    r.sim.injectFault("rdrev+", SimChip::Fault::Silence);
    r.chip = 3;
    flashSize = 1234;
    flashUnlocked = false;
    QCOMPARE(r.link->checkChipVersion(), 1);
    QCOMPARE(r.chip, 3);
    QCOMPARE(flashSize, quint64(0));  // a size read from an earlier chip is never used again
    QVERIFY(flashUnlocked);
    QVERIFY(r.log.has(" Error:check ChipVersion Fail !!! "));

    // Port closed: nothing is sent, the result is a failure.
    r.port.close();
    QCOMPARE(r.link->checkChipVersion(), 1);
}

void TestLinkSim::lineFeedForModels6And7()
{
    Rig r;
    QVERIFY(r.start(6));
    r.chip = 6;
    echoStripAlways = true;
    r.link->sendUarta("rdrev+");
    QCOMPARE(echoByteCount, 6);  // the line feed is not counted as echo
    QTRY_VERIFY(r.sim.received().endsWith("rdrev+\n"));
    QCOMPARE(r.link->sendImageWithChecksum(QByteArray(), true), 1);  // no header: no prompt
    echoStripAlways = false;

    // No quote: nothing but the line feed goes out.
    r.sim.clearLog();
    r.link->sendUartaLine("rdrev+", false);
    QTRY_COMPARE(r.sim.received(), QByteArray("\n"));
}

void TestLinkSim::registersWriteAndVerify()
{
    Rig r;
    QVERIFY(r.start(2));
    r.chip = 2;
    QCOMPARE(r.link->writeRegAndVerify("4000", "5", true, false), 0);
    QCOMPARE(r.sim.flash(0x4000, 4), QByteArray("\x05\0\0\0", 4));
    QVERIFY(r.log.has("write address: 0x4000, value: 0x00000005"));
    QVERIFY(r.sim.commands().contains("wrrsd4000 5 "));
    QVERIFY(r.sim.commands().contains("rdreg11004000 "));

    // A value above 0x7FFFFFFF is a value, not a parse failure.
    r.sim.setReg(0x4000f140, 0x9abcdef0);
    receiveBuf.clear();
    const RegRead v = r.link->readRegValue("4000f140");
    QVERIFY(v.ok);
    QCOMPARE(v.value, 0x9abcdef0u);

    // The sender awaits no answer: the test waits for it, so a late one cannot stand in
    // for the answer to the next command.
    receiveBuf.clear();
    r.link->sendSubWriteCmd("1fffc008", "20", "16", "c");
    QVERIFY(r.link->pollFor(20000, reOkPrompt));
    QVERIFY(r.sim.commands().contains("subwr1fffc008 20 16 c "));
    QCOMPARE(r.sim.reg(0x1fffc008), 0xc0000u);

    // Model 0 writes with "write"; the OTP box reads the address itself.
    r.chip = 0;
    receiveBuf.clear();
    r.sim.setReg(0x1fff8000, 0);
    QCOMPARE(r.link->writeRegAndVerify("1fff8000", "1234", false, true), 0);
    QVERIFY(r.sim.commands().contains("write1fff8000 1234 "));
    QVERIFY(r.sim.commands().contains("rdreg1fff8000 "));
}

void TestLinkSim::registerFaults_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("times");
    QTest::addColumn<QString>("line");
    QTest::newRow("write refused twice") << "wrrsd" << int(SimChip::Fault::ErReply) << 2 << "write address 0x4000 failed!";
    QTest::newRow("read-back garbled twice") << "rdreg" << int(SimChip::Fault::Garble) << 2
                                             << "write address 0x4000 failed!";
    QTest::newRow("read-back truncated once") << "rdreg" << int(SimChip::Fault::Truncate) << 1 << QString();
    QTest::newRow("read-back behind a zero byte") << "rdreg" << int(SimChip::Fault::NulFirst) << 2 << QString();
}

void TestLinkSim::registerFaults()
{
    QFETCH(QString, prefix);
    QFETCH(int, fault);
    QFETCH(int, times);
    QFETCH(QString, line);
    Rig r;
    QVERIFY(r.start(2));
    r.chip = 2;
    replyTimeout = 200;
    r.sim.injectFault(prefix, SimChip::Fault(fault), times);
    const int result = r.link->writeRegAndVerify("4000", "a5", true, false);
    QCOMPARE(result, line.isEmpty() ? 0 : 1);
    if (!line.isEmpty())
        QVERIFY2(r.log.has(line), qPrintable(r.log.all()));

    // An unreadable value is an error, never a read of 0.
    r.sim.clearFaults();
    r.sim.injectFault("rdreg", SimChip::Fault::Garble);
    r.sim.setReg(0x200b4, 0);
    receiveBuf.clear();
    const RegRead v = r.link->readRegValue("200b4");
    QVERIFY(!v.ok);
}

// Address and value go into the command line as they stand: a text that is not a
// hexadecimal word (another command behind a blank, a line break) sends nothing.
void TestLinkSim::registerWordFormRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("line");
    const QString badValue = " Error:The value for address 0x2808 is not a hexadecimal word!";
    QTest::newRow("blank in the value") << "2808" << "12 er512" << badValue;
    QTest::newRow("line break in the value") << "2808" << "1234\r5678" << badValue;
    QTest::newRow("line break after the value") << "2808" << "12345678\r" << badValue;
    QTest::newRow("quote in the value") << "2808" << "12\"345" << badValue;
    QTest::newRow("empty value") << "2808" << "" << badValue;
    QTest::newRow("blank in the address") << "28 08" << "12345678"
                                          << " Error:The register address is not a hexadecimal word!";
}

void TestLinkSim::registerWordFormRefused()
{
    QFETCH(QString, address);
    QFETCH(QString, value);
    QFETCH(QString, line);
    Rig r;
    QVERIFY(r.start(2));
    r.chip = 2;
    QCOMPARE(r.link->writeRegAndVerify(address, value, true, false), 1);
    QVERIFY2(r.log.has(line), qPrintable(r.log.all()));
    QVERIFY(!r.log.all().contains(value.isEmpty() ? QStringLiteral("value: 0x") : value));
    // A command the chip would answer comes back; nothing was sent before it.
    r.link->sendUarta(QStringLiteral("rdrev+"));
    QTRY_VERIFY(!r.sim.commands().isEmpty());
    QCOMPARE(r.sim.commands(), QStringList{"rdrev+"});
    QCOMPARE(r.sim.flash(0x2808, 4), QByteArray(4, '\xff'));
}

// Key material is written as any word, and logged by its name and address alone, also
// when the write fails.
void TestLinkSim::keyWordLoggedByName()
{
    Rig r;
    QVERIFY(r.start(2));
    r.chip = 2;
    QCOMPARE(r.link->writeKeyRegAndVerify("2808", "c79d6793", "sec_key", false), 0);
    QCOMPARE(r.sim.flash(0x2808, 4), QByteArray::fromHex("93679dc7"));
    QVERIFY(r.log.has("write address: 0x2808 (sec_key)"));
    replyTimeout = 200;
    r.sim.injectFault("wrrsd", SimChip::Fault::ErReply, 2);
    QCOMPARE(r.link->writeKeyRegAndVerify("280c", "5a5a0f0f", "sec_key", false), 1);
    QVERIFY(r.log.has("write address 0x280c (sec_key) failed!"));
    QVERIFY2(!r.log.all().contains("c79d6793", Qt::CaseInsensitive), qPrintable(r.log.all()));
    QVERIFY2(!r.log.all().contains("5a5a0f0f", Qt::CaseInsensitive), qPrintable(r.log.all()));
}

// A refusal ends the wait as it arrives; the outcome and the lines stay those of a wait
// that ran out. The chip here also sends a stray accepting text long after its refusal:
// a wait still running then would take it for the answer.
void TestLinkSim::refusalEndsTheWait_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("late");
    QTest::addColumn<QStringList>("lines");
    // Each names the refusal, never a time-out that did not happen.
    QTest::newRow("register write") << "wrrsd" << QByteArray("=0xa5#OK>>:")
        << QStringList{"Receive #ER!", "write address 0x4000 failed!"};
    QTest::newRow("count announcement") << "cpnum" << QByteArray("#OK>>:") << QStringList{"Receive #ER!"};
    QTest::newRow("block header") << "cpbin" << QByteArray("by hex mode:") << QStringList{" Error:Receive #ER!"};
}

void TestLinkSim::refusalEndsTheWait()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, late);
    QFETCH(QStringList, lines);
    Rig r;
    QVERIFY(r.start(2));
    r.chip = 2;
    replyTimeout = 20000;
    r.sim.injectFault(command, SimChip::Fault::ErReply, 2);
    QTimer stray;
    stray.setSingleShot(true);
    QObject::connect(&stray, &QTimer::timeout, [&r, late] { r.sim.emitBytes(late); });
    stray.start(5000);
    QElapsedTimer t;
    t.start();
    int result = 0;
    receiveBuf.clear();
    if (command == QLatin1String("wrrsd"))
        result = r.link->writeRegAndVerify("4000", "a5", true, false);
    else if (command == QLatin1String("cpnum"))
        result = r.link->sendCmdAndWait("cpnum ffffffff ", "cpnum");
    else
        result = r.link->sendCmdAndWait("cpbin c0 9000 10 9000", "cpbin");
    const qint64 ms = t.elapsed();
    QCOMPARE(result, 1);
    for (const QString &line : lines)
        QVERIFY2(r.log.has(line), qPrintable(r.log.all()));
    QVERIFY2(!r.log.has("timeout"), qPrintable(r.log.all()));
    // The read-back of a refused write is never asked for.
    QVERIFY(!r.sim.commands().join(' ').contains("rdreg"));
    qInfo("%s refused: the operation ended after %lld ms (reply time-out %d rounds)", qPrintable(command), ms,
          int(replyTimeout));
}

void TestLinkSim::transfersBlocksWithChecksums()
{
    Rig r;
    QVERIFY(r.start(2));
    r.chip = 2;
    receiveBuf.clear();
    QCOMPARE(r.link->sendCmdAndWait("cpnum ffffffff ", "cpnum"), 0);
    QVERIFY(r.log.has("Send cpnum successfully!"));
    const int sizes[] = {4096, 3, 1000};
    quint32 addr = 0x9000;
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(r.link->checkPrompt(), 0);
        const QByteArray block = pattern(sizes[i], i);
        const QByteArray header = QStringLiteral("cpbin %1 %2 %3 %4")
                                      .arg(0xC0 + i, 0, 16)
                                      .arg(addr, 0, 16)
                                      .arg(block.size(), 0, 16)
                                      .arg(addr, 0, 16)
                                      .toLatin1();
        QCOMPARE(r.link->sendCmdAndWait(header, "cpbin"), 0);
        QCOMPARE(r.link->sendImageWithChecksum(block, true), 0);
        QCOMPARE(r.sim.flash(addr, block.size()), block);
        addr += 0x1000;
    }
    QCOMPARE(r.sim.blocksAccepted(), 3);
    // The checksum went out as eight lower-case digits: 0x61+0x62+0x63 style sums.
    QVERIFY(r.sim.received().contains(BootLink::checksumText(pattern(3, 1), true)));

    // The RAM-run kinds and an empty block.
    receiveBuf.clear();
    QCOMPARE(r.link->sendCmdAndWait("uartrun 1 1fff4000 ", "uartrun"), 0);
    receiveBuf.clear();
    QCOMPARE(r.link->sendCmdAndWait("uartbin 0 0 0 1fff4000", "uartbin"), 0);
    QCOMPARE(r.link->sendImageWithChecksum(QByteArray(), true), 0);
    QVERIFY(r.sim.received().endsWith("00000000"));
}

void TestLinkSim::slowLineLongBlock()
{
    // 16 KB at 38400 baud take 4.3 s on the line, longer than the checksum wait of
    // 2 x 1500 rounds: the wait must count from when the block has gone out. The wait
    // still leaves a loaded machine 3 s for the chip's answer.
    Rig r;
    QVERIFY(r.start(2, 38400));
    r.chip = 2;
    replyTimeout = 1500;
    const QByteArray block = pattern(16384, 3);
    receiveBuf.clear();
    QCOMPARE(r.link->sendCmdAndWait("cpbin c0 0 4000 0", "cpbin"), 0);
    QCOMPARE(r.link->sendImageWithChecksum(block, true), 0);
    QCOMPARE(r.sim.flash(0, block.size()), block);
}

void TestLinkSim::transferFaults_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("headerFails");
    QTest::addColumn<QString>("line");
    QTest::newRow("header refused") << "cpbin" << int(SimChip::Fault::ErReply) << true << " Error:Receive #ER!";
    QTest::newRow("header silent") << "cpbin" << int(SimChip::Fault::Silence) << true << "Receive feedback timeout!";
    QTest::newRow("header garbled") << "cpbin" << int(SimChip::Fault::Garble) << true << "Receive feedback timeout!";
    QTest::newRow("checksum refused") << "block" << int(SimChip::Fault::BadChecksum) << false << "Receive #ER!";
    QTest::newRow("no verdict") << "checksum" << int(SimChip::Fault::Silence) << false << " Error:Receive #OK timeout!";
    QTest::newRow("verdict truncated") << "checksum" << int(SimChip::Fault::Truncate) << false
                                       << " Error:Receive #OK timeout!";
    QTest::newRow("disconnect in block") << "block" << int(SimChip::Fault::Disconnect) << false << " lost";
}

void TestLinkSim::transferFaults()
{
    QFETCH(QString, prefix);
    QFETCH(int, fault);
    QFETCH(bool, headerFails);
    QFETCH(QString, line);
    Rig r;
    QVERIFY(r.start(2));
    r.chip = 2;
    replyTimeout = 300;
    r.sim.injectFault(prefix, SimChip::Fault(fault));
    const QByteArray block = pattern(2048, 7);
    receiveBuf.clear();
    const int header = r.link->sendCmdAndWait("cpbin c0 9000 800 9000", "cpbin");
    QCOMPARE(header != 0, headerFails);
    if (headerFails) {
        QVERIFY(!r.sim.received().contains(block.left(16)));
    } else {
        QCOMPARE(r.link->sendImageWithChecksum(block, true), 1);
        QCOMPARE(r.sim.blocksAccepted(), 0);
        QVERIFY(r.sim.flash(0x9000, 16) == QByteArray(16, char(0xFF)));
    }
    QVERIFY2(r.log.has(line), qPrintable(r.log.all()));
}

void TestLinkSim::changesBaudRate_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("console");
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("clock48");
    QTest::newRow("console 3820 to 1M") << 2 << true << 1000000 << true;
    QTest::newRow("console 3830 to 1M") << 5 << true << 1000000 << false;
    QTest::newRow("update 3830 to 500k") << 5 << false << 500000 << false;
    QTest::newRow("update 3802") << 0 << false << 500000 << false;
}

void TestLinkSim::changesBaudRate()
{
    QFETCH(int, model);
    QFETCH(bool, console);
    QFETCH(int, target);
    QFETCH(bool, clock48);
    Rig r;
    QVERIFY(r.start(model, 115200));
    QString status;
    r.link->hooks().statusLine = [&status](const QString &s) { status = s; };
    waitingReply = false;
    QCOMPARE(r.link->changeBaudRate(QString::number(target), console), 0);
    QVERIFY(!waitingReply);  // restored
    QCOMPARE(r.port.baudRate(), target);
    QTRY_COMPARE(r.sim.baud(), target);
    QCOMPARE(r.sim.commands().contains("clock48 "), clock48);
    QVERIFY(r.sim.commands().contains(QStringLiteral("uarts%1 ").arg(target)));
    QVERIFY(r.log.has("Baud rate modified successfully"));
    QCOMPARE(status, QStringLiteral("Port: %1, Baudrate: %2, StopBits: 1, Parity: No").arg(r.port.portName()).arg(target));
    // The chip answers at the new rate.
    waitingReply = true;
    QCOMPARE(r.link->checkChipVersion(), 0);
}

void TestLinkSim::refusesRateThatIsNoNumber()
{
    Rig r;
    QVERIFY(r.start(5, 115200));
    r.sim.clearLog();
    QCOMPARE(r.link->changeBaudRate("UXTL16", true), 1);
    QCOMPARE(r.link->changeBaudRate("other", false), 1);
    QTest::qWait(20);
    QVERIFY(r.sim.received().isEmpty());
    QCOMPARE(r.port.baudRate(), 115200);
}

void TestLinkSim::updateNoticesChipLostAtNewRate()
{
    Rig r;
    QVERIFY(r.start(5, 115200));
    // A chip that acknowledges the change but stays where it was.
    r.sim.addCommand("uarts", [](SimChip &, const QString &) { return QByteArray("\r\n#OK>>:"); });
    QCOMPARE(r.link->changeBaudRate("500000", false), 1);
    QVERIFY(r.log.has("Chip modified failed"));
    QVERIFY(r.log.has(" Error:Baud rate modified failed"));
    QVERIFY(r.log.has("Current baudRate: 500000"));
}

// A chip that refuses "uarts" or does not answer it, where nothing else can show that
// it follows: the change fails and the port stays where the chip still talks.
void TestLinkSim::changeNotFollowedKeepsTheLink_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("console");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("line");
    const int refused = int(SimChip::Fault::ErReply), silent = int(SimChip::Fault::Silence);
    QTest::newRow("update 3830 refused") << 5 << false << refused << " Error:The chip refused baud rate 500000";
    QTest::newRow("console 3820 refused") << 2 << true << refused << " Error:The chip refused baud rate 500000";
    QTest::newRow("update 3802 refused") << 0 << false << refused << " Error:The chip refused baud rate 500000";
    // The oldest model is asked at the new rate too: its silence there ends the change.
    QTest::newRow("console 3802 silent") << 0 << true << silent << " Error:Receive #OK or #ER timeout!";
}

void TestLinkSim::changeNotFollowedKeepsTheLink()
{
    QFETCH(int, model);
    QFETCH(bool, console);
    QFETCH(int, fault);
    QFETCH(QString, line);
    Rig r;
    QVERIFY(r.start(model, 115200));
    replyTimeout = 300;
    r.sim.injectFault("uarts", SimChip::Fault(fault));
    QCOMPARE(r.link->changeBaudRate("500000", console), 1);
    QVERIFY2(r.log.has(line), qPrintable(r.log.all()));
    QVERIFY(!r.log.has("Baud rate modified successfully"));
    QVERIFY(r.log.has("Current baudRate: 115200"));
    QCOMPARE(r.port.baudRate(), 115200);
    QCOMPARE(r.sim.baud(), 115200);
    // Still talking at the old rate.
    receiveBuf.clear();
    QCOMPARE(r.link->readRegValue("4000").ok, true);
}

void TestLinkSim::searchesBaudRate()
{
    Rig r;
    QVERIFY(r.start(2, 115200));
    r.port.setBaudRate(1000000);
    const QStringList items = {"1500000", "1000000", "500000", "250000", "115200", "76800", "38400", "9600", "UXTL16"};
    QString status;
    r.link->hooks().statusLine = [&status](const QString &s) { status = s; };
    QCOMPARE(r.link->searchBaudRate(items, 3), 4);
    QCOMPARE(r.port.baudRate(), 115200);
    QVERIFY(r.log.has("Check baudRate 250000"));
    QVERIFY(r.log.has("Current baudRate: 115200"));
    QVERIFY(status.contains("Baudrate: 115200"));
    QVERIFY(!r.log.has("Check baudRate 1500000"));
}

void TestLinkSim::failedSearchRestoresRate()
{
    Rig r;
    QVERIFY(r.start(2, 38400));
    r.port.setBaudRate(1000000);
    // Clock words are no rates: skipped without a command.
    QCOMPARE(r.link->searchBaudRate({"500000", "UXTL16", "250000"}, 0), -1);
    QCOMPARE(r.port.baudRate(), 1000000);
    QVERIFY(!r.log.has("Check baudRate UXTL16"));
    QVERIFY(r.log.has(" Error:No baud rate answered"));
}

void TestLinkSim::handshake_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("singleWireWord");
    QTest::addColumn<bool>("echo");
    QTest::addColumn<bool>("fct");
    QTest::addColumn<int>("wiring");  // DwcResult of the wiring test
    QTest::addColumn<int>("result");
    QTest::newRow("two-wire") << "UXTDWU" << false << false << false << int(DwcResult::CommandMode)
                              << int(DwcResult::CommandMode);
    QTest::newRow("single-wire echo") << "UXTL16" << true << true << false << int(DwcResult::CommandMode)
                                      << int(DwcResult::CommandMode);
    QTest::newRow("fct banner") << "UXTDWU" << false << false << true << int(DwcResult::CommandMode)
                                << int(DwcResult::FctMode);
    QTest::newRow("switch on single-wire") << "UXTDWU" << false << true << false << int(DwcResult::WiringSingle)
                                           << -1;
    QTest::newRow("switch on two-wire") << "URC32M" << true << false << false << int(DwcResult::WiringTwo) << -1;
}

void TestLinkSim::handshake()
{
    QFETCH(QString, word);
    QFETCH(bool, singleWireWord);
    QFETCH(bool, echo);
    QFETCH(bool, fct);
    QFETCH(int, wiring);
    QFETCH(int, result);
    Rig r;
    r.sim.setEcho(echo);
    r.sim.setClockWordMode(true, 3, fct);
    QVERIFY(r.start(9, 9600));
    r.sim.setClockWordMode(true, 3, fct);  // start() set the model's rate
    r.port.setBaudRate(9600);
    r.link->hooks().singleWire = [singleWireWord] { return singleWireWord; };
    QCOMPARE(int(r.link->dwcWiringTest(word, singleWireWord)), wiring);
    if (result < 0)
        return;
    QElapsedTimer started;
    started.start();
    QCOMPARE(int(r.link->dwcHandshake(word, 3000, started, false, {})), result);
    QVERIFY(r.log.has("DWC Connecting......"));
    // Reopened at 115200 the chip answers commands.
    r.port.close();
    PortSettings s;
    s.portName = r.sim.portPath();
    s.baudText = "115200";
    QVERIFY(SerialPorts::openPort(r.port, s, &r.log, nullptr));
    QTRY_COMPARE(r.sim.baud(), 115200);
    if (result == int(DwcResult::CommandMode)) {
        r.sim.setEcho(false);
        r.link->hooks().singleWire = nullptr;
        r.link->dwcSetup();
        QCOMPARE(r.chip, 9);
        QVERIFY(r.sim.commands().contains("otpmd 6 0 1 1"));
        QVERIFY(r.log.has("otpmd set successfully!"));
    }
}

void TestLinkSim::handshakeTimesOut()
{
    Rig r;
    r.sim.setClockWordMode(true, 1000);
    QVERIFY(r.start(9, 9600));
    r.sim.setClockWordMode(true, 1000);
    r.port.setBaudRate(9600);
    QElapsedTimer started;
    started.start();
    QCOMPARE(int(r.link->dwcHandshake("UXTDWU", 300, started, true, {})), int(DwcResult::TimedOut));
    QVERIFY(r.log.has(" Error:Dwc connect timeout"));
    QVERIFY(r.log.lines.count("UART TX ASCII: UXTDWU") >= 3);  // every send logged
    int presses = 0;
    QElapsedTimer again;
    again.start();
    QCOMPARE(int(r.link->dwcHandshake("UXTDWU", 0, again, false, [&presses] { return ++presses == 3; })),
             int(DwcResult::Cancelled));
}

// The chip gone in the middle of a conversation: the step ends on the loss, named once as
// the last line, and nothing that would only go into the void (or blame the chip for a
// failure of its own) comes after it: a rate change's command, a word's second attempt
// and its failure line, clock words until the limit.
void TestLinkSim::stepsAfterALoss_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("rate change, at the model question") << "update";
    QTest::newRow("register word, at its write") << "word";
    QTest::newRow("clock words, while they go out") << "handshake";
}

void TestLinkSim::stepsAfterALoss()
{
    QFETCH(QString, step);
    Rig r;
    if (step == QLatin1String("handshake")) {
        r.sim.setClockWordMode(true, 1000000);  // never answers
        QVERIFY(r.start(9, 9600));
        r.sim.setClockWordMode(true, 1000000);
        r.port.setBaudRate(9600);
        // The chip goes once it has heard a word.
        QTimer gone;
        connect(&gone, &QTimer::timeout, this, [&] {
            if (!r.sim.commands().isEmpty()) {
                gone.stop();
                r.sim.stop();
            }
        });
        gone.start(5);
        QElapsedTimer started;
        started.start();
        QCOMPARE(int(r.link->dwcHandshake("UXTDWU", 60000, started, false, {})), int(DwcResult::WriteFailed));
        QVERIFY(!r.log.has("Dwc connect timeout"));
    } else {
        QVERIFY(r.start(2, 115200));
        if (step == QLatin1String("update")) {
            r.sim.injectFault("rdrev+", SimChip::Fault::Disconnect);
            QCOMPARE(r.link->changeBaudRate("500000", false), 1);
            QCOMPARE(r.sim.commands(), QStringList{"rdrev+"});
        } else {
            r.sim.injectFault("", SimChip::Fault::Disconnect);  // its first command, the write
            QCOMPARE(r.link->writeRegAndVerify("4000", "12345678", true, false), 1);
            QCOMPARE(r.sim.commands().size(), 1);
        }
    }
    const QRegularExpression loss(QStringLiteral("^ Error:Serial port \\S+ lost$"));
    QCOMPARE(r.log.lines.filter(loss).size(), 1);
    QVERIFY2(loss.match(r.log.lines.last()).hasMatch(), qPrintable(r.log.all()));
}

void TestLinkSim::continuousInputPassEnds()
{
    // Two seconds of input without a pause: each pass ends with a bounded chunk, hands it
    // on whole, and leaves the rest to the next pass; no byte is lost or reordered.
    Rig r;
    QVERIFY(r.start(2));
    r.link->detachReceiver();
    const int total = 200000;
    r.sim.emitBytes(QByteArray(total, 'z'));
    QTRY_VERIFY(r.port.bytesAvailable() > 0 || r.port.waitForReadyRead(5));
    int received = 0;
    int passes = 0;
    QElapsedTimer idle;
    idle.start();
    while (received < total && idle.elapsed() < 10000) {
        receiveBuf.clear();
        r.link->receivePass();
        if (receiveBuf.isEmpty()) {
            r.port.waitForReadyRead(20);
            continue;
        }
        idle.restart();
        ++passes;
        QVERIFY(receiveBuf.size() <= RxMonitor::kMaxBurstBytes);
        QCOMPARE(receiveBuf.count('z'), receiveBuf.size());
        received += receiveBuf.size();
    }
    QCOMPARE(received, total);
    QVERIFY2(passes > 1, "one pass held on to the whole stream");
}

void TestLinkSim::refusedRtsIsLogged()
{
    Rig r;
    QVERIFY(r.start(8));
    QVERIFY(!SerialPorts::setRequestToSend(r.port, true, &r.log));
    QVERIFY(r.log.has(" Error:Can not set the RTS line"));
    QVERIFY(r.port.isOpen());
}

QTEST_GUILESS_MAIN(TestLinkSim)
#include "test_linksim.moc"
