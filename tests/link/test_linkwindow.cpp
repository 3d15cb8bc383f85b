// The window's link operations with the real form, against the simulated boot loader:
// the connect toggle, the clock-word connection, the baud search, the receive monitor's
// consumers and the UART debug page.
#include <QElapsedTimer>
#include <QtTest>

#include <QTextDocument>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QMessageBox>
#include <QTimer>
#include <memory>

#include "app/velmora.h"
#include "link/bootlink.h"
#include "link/uartsetting.h"
#include "ui/extendedgroupbox.h"
#include "simchip.h"
#include "tests/windowfixture.h"

class TestLinkWindow : public QObject, protected WindowFixture<> {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void connectToggle();
    void openFailureKeepsClosed();
    void consoleDisplayAndDebugPage();
    void dtmRepliesFillTheFields();
    void debugPageChunkMode();
    void transmitBlocksOnDebugPage();
    void bytesArrivingWhileAPassDrawsAreShown();
    void waitFlagsRestored();
    void clockWordConnection();
    void baudSearchSelectsTheRate();
    void copyTakesTheSelection();
    void singleImageSteps();
    void lostDeviceClosesTheLink();
    void emptyReadKeepsTheLink();
    void flashPageSendsShowOnDebugPage();
    void baudSearchWithPortClosed();
    void buttonsSayNoDevice_data();
    void buttonsSayNoDevice();
    void terminalLinesReachTheChip_data();
    void terminalLinesReachTheChip();
    void flashPageCommandLineSharesTheRules();
    void commandBarKeepsOnlyWhatWent_data();
    void commandBarKeepsOnlyWhatWent();
    void clockWordsEndWhenTheyCannotGo();
    void loopedSendEndsWithTheChip();
    void historyOfSentLines();
    void failedWritesShowAsFailed_data();
    void failedWritesShowAsFailed();
    void debugSenderModes_data();
    void debugSenderModes();
    void timedLinesLoopUntilStopped();
    void commandFileLinesAsWritten_data();
    void commandFileLinesAsWritten();
    void emptyTimedLineSendsNothing();
    void pasteAppendsToComboBoxes();
    void closingTheWindowEndsALoop();
    void serialSettingsDialog();

private:
    void choosePort(const QString &path, const QString &baud);
    bool openSim(int model = 2);
    QString debugPage() const { return w->ui.debugger->toPlainText(); }
    std::unique_ptr<SimChip> sim;
};

void TestLinkWindow::init()
{
    openWindow();
    sim = std::make_unique<SimChip>();
    waitingReply = false;
    receiveBuf.clear();
    replyTimeout = 1000;
    for (auto &row : chipSettings)
        row.timeout = QStringLiteral("1000");
}

void TestLinkWindow::cleanup()
{
    closeWindow();
    sim.reset();
    waitingReply = false;
}

void TestLinkWindow::choosePort(const QString &path, const QString &baud)
{
    w->ui.uartPortComboBox->addItem(path);
    w->ui.uartPortComboBox->setCurrentIndex(w->ui.uartPortComboBox->count() - 1);
    w->ui.baudRateComboBox->setCurrentText(baud);
}

bool TestLinkWindow::openSim(int model)
{
    sim->setModel(model);
    sim->setBaud(1000000);
    if (!sim->start())
        return false;
    choosePort(sim->portPath(), "1000000");
    w->ui.connectButton->setText("Connect");
    w->DeviceConnect();
    w->chipVersion = model;
    return w->serialPort.isOpen();
}

void TestLinkWindow::connectToggle()
{
    sim->setModel(3);
    sim->setBaud(1000000);
    QVERIFY(sim->start());
    choosePort(sim->portPath(), "1000000");
    w->ui.connectButton->setText("Connect");
    w->DeviceConnect();
    QVERIFY(w->serialPort.isOpen());
    QCOMPARE(w->ui.connectButton->text(), QStringLiteral("Disconnect"));
    QVERIFY(!w->ui.uartPortComboBox->isEnabled());
    QVERIFY(!w->ui.parityComboBox->isEnabled());
    QCOMPARE(w->ui.uartInfoLabel->text(),
             QStringLiteral("Port: %1, Baudrate: 1000000, StopBits: 1, Parity: No").arg(w->serialPort.portName()));

    chipSettings[3].timeout = QStringLiteral("1234");
    waitingReply = true;
    QCOMPARE(w->CheckChipVersion(), 0);
    QCOMPARE(w->chipVersion, 3);
    QCOMPARE(w->ui.timeoutLineEdit->text(), QStringLiteral("1234"));

    w->DeviceConnect();
    QVERIFY(!w->serialPort.isOpen());
    QCOMPARE(w->ui.connectButton->text(), QStringLiteral("Connect"));
    QCOMPARE(w->ui.uartInfoLabel->text(), QStringLiteral("Not Connected"));
    QVERIFY(w->ui.uartPortComboBox->isEnabled());

    // Any other button text: nothing happens.
    w->ui.connectButton->setText("Busy");
    w->DeviceConnect();
    QVERIFY(!w->serialPort.isOpen());
}

void TestLinkWindow::openFailureKeepsClosed()
{
    choosePort("/nonexistent/ttyNONE", "115200");
    w->ui.connectButton->setText("Connect");
    w->DeviceConnect();
    QVERIFY(!w->serialPort.isOpen());
    QCOMPARE(w->ui.connectButton->text(), QStringLiteral("Connect"));
    QVERIFY(logText().contains("Error:Serial open failed!! "));
    QVERIFY(logText().contains("Error Type: "));

    // A rate that is no number is refused before the port is touched.
    w->ui.baudRateComboBox->setCurrentText("other");
    QVERIFY(!w->OpenSerialPort());
}

void TestLinkWindow::consoleDisplayAndDebugPage()
{
    QVERIFY(sim->start());
    choosePort(sim->portPath(), "115200");
    QVERIFY(w->OpenSerialPort());
    w->ui.dbgFilterComboBox->setCurrentText("HEX");
    w->ui.uartRxFeedLine->setText("0");
    sim->emitBytes(QByteArray("\x0a\x1b", 2));
    QTRY_VERIFY(logText().contains("0A 1B "));
    QVERIFY(logText().contains("UART RX : "));
    QTRY_VERIFY(w->ui.debugger->toPlainText().contains("[Rx]"));

    // While an operation waits, the bytes go to the reply buffer instead.
    waitingReply = true;
    sim->emitBytes("\r\n#OK>>:");
    QTRY_VERIFY(receiveBuf.contains("#OK>>:"));
    QCOMPARE(w->replyRing.count(), 8);
    w->ClearRxBuffer();
    QVERIFY(w->replyRing.isEmpty());
}

void TestLinkWindow::dtmRepliesFillTheFields()
{
    QVERIFY(sim->start());
    choosePort(sim->portPath(), "115200");
    QVERIFY(w->OpenSerialPort());
    waitingReply = true;
    w->quickRfAutoMode = true;
    w->ui.rfModeComboBox->setCurrentText("RX_AUTO");
    w->dtmReplyCount = 0;
    sim->emitBytes(QByteArray::fromHex("8a0f80050100"));
    QTRY_COMPARE(w->dtmReplyCount, 2);
    QTRY_VERIFY(w->replyRing.isEmpty());
    QCOMPARE(w->ui.countLineEdit->text(), QStringLiteral("2575"));
    QCOMPARE(w->ui.foffLineEdit->text(), QStringLiteral("-507"));
    QVERIFY(logText().contains("response: 8a 0f"));
    QVERIFY(logText().contains("response: 01 00"));
    QVERIFY(receiveBuf.isEmpty());
}

void TestLinkWindow::debugPageChunkMode()
{
    QVERIFY(sim->start());
    choosePort(sim->portPath(), "1000000");
    sim->setBaud(1000000);
    QVERIFY(w->OpenSerialPort());
    w->ui.uartRxFeedLine->setText("16");
    w->ui.uartRxTimeout->setText("100");
    w->ui.dbgFilterComboBox_debug->setCurrentText("HEX");
    sim->emitBytes(QByteArray(40, '\x11'));
    QTRY_COMPARE(w->ui.debugger->toPlainText().count("(size16)"), 2);
    QTRY_VERIFY(w->ui.debugger->toPlainText().contains("(size8) 1111 1111 1111 1111"));
    QVERIFY(w->debugRxRing.isEmpty());
}

void TestLinkWindow::transmitBlocksOnDebugPage()
{
    QVERIFY(sim->start());
    choosePort(sim->portPath(), "115200");
    QVERIFY(w->OpenSerialPort());
    QCOMPARE(w->SerialWrite(QByteArray::fromHex("0102030405"), 5, true, false), 0);
    QVERIFY(w->ui.debugger->toPlainText().contains("(size5) 0102 0304 05"));
    QVERIFY(w->ui.debugger->toPlainText().contains("[Tx]"));
    QTRY_COMPARE(sim->received(), QByteArray::fromHex("0102030405"));
    // What the chip sends after a send opens a block of its own below it, whether it
    // arrived while the write drained or later.
    sim->emitBytes("after");
    QTRY_VERIFY(w->ui.debugger->toPlainText().contains("after"));
    const QString page = w->ui.debugger->toPlainText();
    QVERIFY2(page.lastIndexOf("[Rx]") > page.indexOf("[Tx]"), qPrintable(page));
    w->serialPort.close();
    QCOMPARE(w->SerialWrite("x", 1, false, true), 1);  // a closed port takes nothing
}

// The receive pass draws the log and the debug page, which turns the event loop: bytes
// that arrive then are taken into the port's buffer without a notification of their own,
// and must still be shown.
void TestLinkWindow::bytesArrivingWhileAPassDrawsAreShown()
{
    QVERIFY(sim->start());
    choosePort(sim->portPath(), "115200");
    QVERIFY(w->OpenSerialPort());
    bool sent = false;
    connect(w->ui.debugger->document(), &QTextDocument::contentsChanged, this, [&] {
        if (sent || !w->ui.debugger->toPlainText().contains("first"))
            return;
        sent = true;
        sim->emitBytes("second");
        QTRY_VERIFY(w->serialPort.bytesAvailable() >= 6);
    });
    sim->emitBytes("first");
    QTRY_VERIFY(sent);
    QTRY_VERIFY2(w->ui.debugger->toPlainText().contains("second"), qPrintable(w->ui.debugger->toPlainText()));
}

void TestLinkWindow::waitFlagsRestored()
{
    waitingReply = true;
    w->quickRfAutoMode = true;
    w->BeginWaitReply();
    QVERIFY(waitingReply);
    QVERIFY(!w->quickRfAutoMode);
    w->BeginWaitReply();
    w->EndWaitReply();
    QVERIFY(waitingReply);  // the outer wait is still armed
    QVERIFY(!w->quickRfAutoMode);
    w->EndWaitReply();
    QVERIFY(waitingReply);
    QVERIFY(w->quickRfAutoMode);

    waitingReply = false;
    w->quickRfAutoMode = false;
    w->BeginWaitReply();
    w->EndWaitReply();
    QVERIFY(!waitingReply);
    QVERIFY(!w->quickRfAutoMode);
}

void TestLinkWindow::clockWordConnection()
{
    sim->setModel(8);
    QVERIFY(sim->start());
    sim->setClockWordMode(true, 3);
    choosePort(sim->portPath(), "115200");
    w->ui.baudRateComboBox->setCurrentIndex(11);  // "UXTDWU"
    w->ui.connectButton->setText("Connect");
    w->AOP_DeviceConnect();
    QCOMPARE(w->ui.connectButton->text(), QStringLiteral("Disconnect"));
    QCOMPARE(w->ui.baudRateComboBox->currentIndex(), 4);
    QVERIFY(w->serialPort.isOpen());
    QCOMPARE(w->serialPort.baudRate(), 115200);
    QCOMPARE(w->chipVersion, 8);
    QVERIFY(sim->commands().contains("otpmd 6 0 1 1"));
    QVERIFY(!w->ui.sWUCheckBox->isChecked());
    QVERIFY(!waitingReply);

    // The second press of a clock-word connection closes the link.
    otp6vState = true;
    w->DWCConnect();
    QCOMPARE(w->ui.connectButton->text(), QStringLiteral("Connect"));
    QVERIFY(!w->serialPort.isOpen());
    QVERIFY(!otp6vState);
}

void TestLinkWindow::baudSearchSelectsTheRate()
{
    sim->setBaud(38400);
    QVERIFY(sim->start());
    choosePort(sim->portPath(), "115200");
    QVERIFY(w->OpenSerialPort());
    w->ui.baudRateComboBox->setCurrentIndex(4);
    w->AOP_CheckBaudRate();
    QCOMPARE(w->ui.baudRateComboBox->currentText(), QStringLiteral("38400"));
    QCOMPARE(w->serialPort.baudRate(), 38400);
    QVERIFY(w->ui.uartInfoLabel->text().contains("Baudrate: 38400"));
    QVERIFY(logText().contains("Current baudRate: 38400"));
}

void TestLinkWindow::copyTakesTheSelection()
{
    w->ui.logger->setPlainText("alpha beta");
    QTextCursor c = w->ui.logger->textCursor();
    c.setPosition(6);
    c.setPosition(10, QTextCursor::KeepAnchor);
    w->ui.logger->setTextCursor(c);
    w->CopyAction();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("beta"));
    // Nothing selected: the clipboard keeps what it holds.
    c.clearSelection();
    w->ui.logger->setTextCursor(c);
    w->CopyAction();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("beta"));
}

void TestLinkWindow::singleImageSteps()
{
    sim->setBaud(1000000);
    QVERIFY(sim->start());
    choosePort(sim->portPath(), "1000000");
    QVERIFY(w->OpenSerialPort());
    waitingReply = true;
    QTemporaryDir dir;
    const QString path = dir.filePath("img.bin");
    QByteArray image(600, 0);
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 7);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(image);
    f.close();
    QTableWidget *t = w->ui.imgWriteTable;
    if (t->rowCount() < 1)
        t->setRowCount(1);
    const QStringList cells = {"M0", path, "258", "5000", "1fff4000"};
    for (int c = 0; c < cells.size(); ++c)
        t->setItem(0, c, new QTableWidgetItem(cells.at(c)));
    cpImageIndex = 3;
    receiveBuf.clear();
    QCOMPARE(w->SendCpnum(1), 0);
    QVERIFY(sim->commands().contains("cpnum 1 "));
    receiveBuf.clear();
    QCOMPARE(w->SendCpbin(0), 0);
    QVERIFY(sim->commands().contains("cpbin 3 5000 258 1fff4000"));
    QVERIFY(!binZeroFlag);
    QCOMPARE(w->SendImageFile(0), 0);
    QCOMPARE(sim->flash(0x5000, image.size()), image);

    t->setItem(0, 1, new QTableWidgetItem(dir.filePath("missing.bin")));
    QCOMPARE(w->SendImageFile(0), 1);
    QVERIFY(logText().contains(" Error:File does not exist!"));

    // Over 2 GiB (sparse, no disk space taken): Qt read it as empty without an error, and
    // the step sent an empty image.
    QFile big(dir.filePath("big.bin"));
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(1) << 31));
    big.close();
    t->setItem(0, 1, new QTableWidgetItem(big.fileName()));
    QCOMPARE(w->SendImageFile(0), 1);
    QVERIFY(logText().contains(" Error:Cannot read " + QDir::toNativeSeparators(big.fileName())
                               + ": the file is too large"));
}

void TestLinkWindow::lostDeviceClosesTheLink()
{
    sim->setBaud(1000000);
    QVERIFY(sim->start());
    choosePort(sim->portPath(), "1000000");
    w->ui.connectButton->setText("Connect");
    w->DeviceConnect();
    QVERIFY(w->serialPort.isOpen());
    sim->injectFault("block", SimChip::Fault::Disconnect);
    waitingReply = true;
    replyTimeout = 300;
    receiveBuf.clear();
    QCOMPARE(w->SendCmdAndWait("cpbin c0 9000 800 9000", "cpbin"), 0);
    QCOMPARE(w->SendImageWithChecksum(QByteArray(2048, 'x'), true), 1);
    QTRY_COMPARE(w->ui.connectButton->text(), QStringLiteral("Connect"));
    QVERIFY(!w->serialPort.isOpen());
    // Named once, as lost, without the system's text (which differs with the moment).
    const QString log = logText();
    QCOMPARE(log.count(" Error:Serial port " + w->serialPort.portName() + " lost"), 1);
    QVERIFY2(!log.contains("Input/output") && !log.contains("ioctl") && !log.contains("not accepted"), qPrintable(log));
}

// A read woken for bytes a nested wait already took finds nothing, and the port reports
// that as a read error; the line is still there, so the link stays up and goes on
// receiving. Only a line that was hung up (above) is a lost device.
void TestLinkWindow::emptyReadKeepsTheLink()
{
    QVERIFY(openSim(2));
    emit w->serialPort.errorOccurred(QSerialPort::ReadError);
    sim->emitBytes("still here");
    QTRY_VERIFY(logText().contains("still here"));
    QVERIFY(w->serialPort.isOpen());
    QCOMPARE(w->ui.connectButton->text(), QStringLiteral("Disconnect"));
    QVERIFY(!logText().contains("Serial port lost"));
}

void TestLinkWindow::flashPageSendsShowOnDebugPage()
{
    // A fresh window whose first bytes come from a flash-page button: the shared link
    // shows them on the debug page like any other write.
    QVERIFY(openSim(2));
    w->ui.debugger->clear();
    w->uartSettingBox->setChecked(true);  // the folded port bar opened, as the user does
    w->ui.timeoutLineEdit->setText("1000");
    w->ui.unlockFlashButton->click();
    QVERIFY(sim->commands().size() >= 2);
    const QString page = w->ui.debugger->toPlainText();
    for (const QString &command : sim->commands()) {
        if (command.startsWith(QLatin1String("wrreg")) || command.startsWith(QLatin1String("rdrev")))
            QVERIFY2(page.contains(QStringLiteral("[Tx] - (size%1) %2").arg(command.size()).arg(command)),
                     qPrintable(command));
    }
}

void TestLinkWindow::baudSearchWithPortClosed()
{
    choosePort("/nonexistent/ttyNONE", "115200");
    w->ui.baudRateComboBox->setCurrentIndex(7);  // 9600
    const qint32 rate = w->serialPort.baudRate();
    w->uartSettingBox->setChecked(true);
    w->ui.autoChkButton->click();
    QVERIFY(logText().contains(" Error:Send check command failed!"));
    QVERIFY(!logText().contains("refused"));
    QVERIFY(!logText().contains("back at"));
    QCOMPARE(w->serialPort.baudRate(), rate);
    QCOMPARE(w->ui.baudRateComboBox->currentIndex(), 7);
}

void TestLinkWindow::buttonsSayNoDevice_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Erase") << "eraseAllBtn";
    QTest::newRow("Write") << "writeImgBtn";
    QTest::newRow("UnlockFlash") << "unlockFlashButton";
    QTest::newRow("UartRun") << "uarRunButton";
}

void TestLinkWindow::buttonsSayNoDevice()
{
    QFETCH(QString, button);
    w->SetGuiMode(true);
    MessageBoxCloser boxes;
    auto *b = w->findChild<QPushButton *>(button);
    QVERIFY(b);
    w->uartSettingBox->setChecked(true);
    b->click();
    QCOMPARE(boxes.text, QStringLiteral("Device not connected"));
    QVERIFY(logText().contains(" Error:Device not connected"));
    QVERIFY(!waitingReply);
}

// Lines typed into the RF_CMD command line and sent with the Send button: the exact bytes
// the chip receives, the log line, and whether the line joins the history.
void TestLinkWindow::terminalLinesReachTheChip_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<bool>("kept");
    QTest::newRow("uartf pairs") << 2 << "uartf, 01 030C 00" << QByteArray::fromHex("010c0300")
                                 << "UART TX HEX : 01 0C 03 00 " << true;
    QTest::newRow("uartf, model 6: no line feed") << 6 << "UARTF, 01 02" << QByteArray::fromHex("0102")
                                                  << "UART TX HEX : 01 02 " << true;
    QTest::newRow("uarth, model 6: line feed") << 6 << "UARTH, 1 2 ff" << QByteArray::fromHex("0102ff0a")
                                               << "UART TX HEX : 1 2 FF" << true;
    QTest::newRow("uarth two blanks") << 2 << "UARTH, 01  02" << QByteArray::fromHex("0102")
                                      << "UART TX HEX : 01  02" << true;
    QTest::newRow("uartb") << 2 << " uartb , hello, world" << QByteArray("hello\r\n")
                           << "UART TX ASCII: hello\r\n" << true;
    QTest::newRow("uarta, model 7") << 7 << "UARTA, \"ver\"" << QByteArray("ver\n") << "UART TX ASCII: ver" << true;
    QTest::newRow("cli") << 2 << "CLI, a->b" << QByteArray("a\rb\r") << "[Tx]: b\r" << true;
    QTest::newRow("uartf odd digits refused") << 2 << "UARTF, 123" << QByteArray()
                                              << " Error:UARTF line not sent: \"123\" has an odd number of digits"
                                              << false;
    QTest::newRow("uarth bad token refused") << 2 << "UARTH, 01 zz" << QByteArray()
                                             << " Error:UARTH line not sent: \"zz\" is not a hex number" << false;
    QTest::newRow("mixed case keyword") << 2 << "Uartf, 01" << QByteArray() << "SEND CMD ERR!!!!" << false;
    // Text goes out in Latin-1; a character it has no byte for refuses the line, named,
    // rather than going out as "?" (a CLI line: before its first command).
    const QString noByte = QString::fromUtf8(" line not sent: \"\u20ac\" (U+20AC) has no byte in Latin-1, the "
                                             "encoding the terminal sends text in");
    QTest::newRow("uartb latin-1") << 2 << QString::fromUtf8("uartb, caf\u00e9") << QByteArray("caf\xe9\r\n")
                                   << QString::fromUtf8("UART TX ASCII: caf\u00e9\r\n") << true;
    QTest::newRow("uarta latin-1") << 2 << QString::fromUtf8("UARTA, \"\u00e9t\u00e9\"") << QByteArray("\xe9t\xe9")
                                   << QString::fromUtf8("UART TX ASCII: \u00e9t\u00e9") << true;
    QTest::newRow("uartb euro refused") << 2 << QString::fromUtf8("uartb, 5 \u20ac") << QByteArray()
                                        << " Error:UARTB" + noByte << false;
    QTest::newRow("uarta euro refused") << 2 << QString::fromUtf8("UARTA, \"5 \u20ac\"") << QByteArray()
                                        << " Error:UARTA" + noByte << false;
    QTest::newRow("cli euro refused") << 2 << QString::fromUtf8("CLI, a->\u20ac->b") << QByteArray()
                                      << " Error:CLI" + noByte << false;
}

void TestLinkWindow::terminalLinesReachTheChip()
{
    QFETCH(int, model);
    QFETCH(QString, line);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, logLine);
    QFETCH(bool, kept);
    QVERIFY(openSim(model));
    w->ui.cmdLineEdit->addItem("older");
    w->ui.cmdLineEdit->setEditText(line);
    w->ui.sendButton->click();
    QVERIFY(!cliMode);
    if (!bytes.isEmpty())
        QTRY_COMPARE(sim->received(), bytes);
    QTest::qWait(50);
    QCOMPARE(sim->received(), bytes);
    // The line ends sent show escaped in the entry ("hello\r\n"): an entry is one line.
    QVERIFY2(w->util.logHtml.contains(LogText::Printable(logLine).toHtmlEscaped().replace(' ', "&nbsp;")),
             qPrintable(logText()));
    QCOMPARE(w->ui.cmdLineEdit->itemText(0), kept ? line : QStringLiteral("older"));
    QCOMPARE(w->ui.cmdLineEdit->currentText(), line);  // a refused line stays to be mended
}

void TestLinkWindow::historyOfSentLines()
{
    QVERIFY(openSim());
    QComboBox *line = w->ui.cmdLineEdit;
    auto press = [this, line](int key) {
        QKeyEvent ev(QEvent::KeyPress, key, Qt::NoModifier);
        return w->eventFilter(line, &ev);
    };
    for (const QString &text : {"UARTH, 01", "UARTH, 02", "UARTH, 01", "UARTH, 0x"}) {
        line->setEditText(text);
        QVERIFY(press(Qt::Key_Return));
    }
    // The refused last line stays in the field; the history holds each sent line once.
    QCOMPARE(line->currentText(), QStringLiteral("UARTH, 0x"));
    QCOMPARE(line->count(), 2);
    line->setCurrentIndex(0);
    QCOMPARE(line->currentText(), QStringLiteral("UARTH, 01"));
    QVERIFY(press(Qt::Key_Up));
    QCOMPARE(line->currentText(), QStringLiteral("UARTH, 02"));
    QVERIFY(press(Qt::Key_Down));
    QCOMPARE(line->currentText(), QStringLiteral("UARTH, 01"));
    QTRY_COMPARE(sim->received(), QByteArray::fromHex("010201"));
}

void TestLinkWindow::failedWritesShowAsFailed_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("UARTF") << "uartf, 01 030C 00";
    QTest::newRow("UARTH") << "UARTH, 01 02";
    QTest::newRow("UARTA") << "UARTA, \"hello\"";
    QTest::newRow("UARTB") << "uartb, hello";
    QTest::newRow("CLI") << "CLI, reset->ver";
    QTest::newRow("debug page loop") << "";
}

void TestLinkWindow::failedWritesShowAsFailed()
{
    // The far side of the port is gone when the line is sent: the write fails, the log
    // says so and names the port, nothing shows as sent and the line stays out of the
    // history; a looped send ends.
    QFETCH(QString, text);
    QVERIFY(openSim(6));
    const QString port = w->serialPort.portName();
    sim->stop();
    if (text.isEmpty()) {
        w->ui.uartTxBox->setCurrentText("HEX");
        w->ui.uartTxLineEdit->setText("01 02");
        w->ui.uartTxLoopLine->setText("5");
        w->ui.uartTxLoopCkBox->setChecked(true);
        w->ui.uartTxSendBtn->click();  // returns once the loop has ended
        QVERIFY(debugPage().contains("Send failed!"));
        QVERIFY(!debugPage().contains("Count:"));
    } else {
        w->ui.cmdLineEdit->setEditText(text);
        w->ui.sendButton->click();
        QCOMPARE(w->ui.cmdLineEdit->count(), 0);
        QCOMPARE(w->ui.cmdLineEdit->currentText(), text);
    }
    const QString log = logText();
    QVERIFY2(log.contains(" Error:Serial port " + port + " lost"), qPrintable(log));
    QVERIFY(!log.contains("UART TX"));
    QVERIFY(!log.contains("[Rx]: "));
    QVERIFY(!log.contains("[Tx]: "));
    // The lost port shows as closed.
    QTRY_VERIFY(!w->serialPort.isOpen());
}

void TestLinkWindow::flashPageCommandLineSharesTheRules()
{
    QVERIFY(openSim(6));
    w->ui.hexSendCheckBox->setChecked(true);
    w->ui.cmdComboBox->setEditText("01  0a ff");
    w->ui.sendCmdBtn->click();
    QTRY_COMPARE(sim->received(), QByteArray::fromHex("010aff0a"));
    QVERIFY(logText().contains("UART TX HEX : 01  0A FF"));
    QCOMPARE(w->ui.cmdComboBox->itemText(0), QStringLiteral("01  0a ff"));
    w->ui.cmdComboBox->setEditText("01 x");
    w->ui.sendCmdBtn->click();
    QVERIFY(logText().contains(" Error:UARTH line not sent: \"x\" is not a hex number"));
    QCOMPARE(w->ui.cmdComboBox->itemText(0), QStringLiteral("01  0a ff"));
    QCOMPARE(sim->received(), QByteArray::fromHex("010aff0a"));
}

// The flash page's command bar after a Disconnect or with the chip gone: the write fails
// and says so, nothing shows as sent (log or debug page) and the line stays out of the
// history, in the field to be sent again.
void TestLinkWindow::commandBarKeepsOnlyWhatWent_data()
{
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fault");
    for (const char *fault : {"none", "disconnected", "chip gone"}) {
        QTest::addRow("ascii, %s", fault) << false << "mdump 10000 40000 c" << fault;
        QTest::addRow("hex, %s", fault) << true << "01 02" << fault;
    }
}

void TestLinkWindow::commandBarKeepsOnlyWhatWent()
{
    QFETCH(bool, hex);
    QFETCH(QString, text);
    QFETCH(QString, fault);
    QVERIFY(openSim());
    const QString port = w->serialPort.portName();
    if (fault == "disconnected") {
        w->DeviceConnect();
        QVERIFY(!w->serialPort.isOpen());
    } else if (fault == "chip gone") {
        sim->stop();
    }
    w->ui.debugger->clear();
    w->util.logHtml.clear();
    w->ui.hexSendCheckBox->setChecked(hex);
    w->ui.cmdComboBox->setEditText(text);
    w->ui.sendCmdBtn->click();
    const QString log = logText();
    if (fault == "none") {
        QTRY_COMPARE(sim->received(), hex ? QByteArray::fromHex("0102") : text.toLatin1());
        QVERIFY2(log.contains(hex ? "UART TX HEX : 01 02" : "UART TX ASCII: " + text), qPrintable(log));
        QCOMPARE(w->ui.cmdComboBox->itemText(0), text);
        return;
    }
    if (fault == "disconnected")
        QVERIFY2(!debugPage().contains("[Tx]"), qPrintable(debugPage()));
    // A port the user closed is a write that failed; a chip gone is a lost port.
    QVERIFY2(log.contains(" Error:Serial port " + port + (fault == "disconnected" ? ": write failed" : " lost")),
             qPrintable(log));
    QVERIFY2(!log.contains("UART TX"), qPrintable(log));
    QCOMPARE(w->ui.cmdComboBox->findText(text), -1);
    QCOMPARE(w->ui.cmdComboBox->currentText(), text);
}

// A looped send with a long pause between passes: the chip going away during the pause
// ends the loop at once, not when the pause is over.
void TestLinkWindow::loopedSendEndsWithTheChip()
{
    QVERIFY(openSim(6));
    w->ui.uartTxBox->setCurrentText("HEX");
    w->ui.uartTxLineEdit->setText("01 02");
    w->ui.uartTxLoopLine->setText("30000");
    w->ui.uartTxLoopCkBox->setChecked(true);
    QTimer gone;
    connect(&gone, &QTimer::timeout, this, [this, &gone] {
        if (!sim->received().isEmpty()) {
            gone.stop();
            sim->stop();
        }
    });
    gone.start(5);
    QElapsedTimer took;
    took.start();
    w->ui.uartTxSendBtn->click();  // returns once the loop has ended
    QVERIFY2(took.elapsed() < 15000, qPrintable(QString::number(took.elapsed())));
    QVERIFY(!gone.isActive());
    QVERIFY(!w->serialPort.isOpen());
    QVERIFY(logText().contains(" Error:Serial port " + w->serialPort.portName() + " lost"));
}

// A clock-word connection whose chip goes away while it waits for the banner: the lost
// port ends it, closed and said so, instead of words going on into it until the limit.
void TestLinkWindow::clockWordsEndWhenTheyCannotGo()
{
    sim->setModel(8);
    QVERIFY(sim->start());
    sim->setClockWordMode(true, 1000000);  // never answers
    choosePort(sim->portPath(), "115200");
    w->ui.baudRateComboBox->setCurrentIndex(11);  // "UXTDWU"
    w->ui.connectButton->setText("Connect");
    // The chip goes once it has heard a word of the handshake.
    QTimer gone;
    connect(&gone, &QTimer::timeout, this, [this, &gone] {
        if (sim->commands().contains("UXTDWU")) {
            gone.stop();
            sim->stop();
        }
    });
    gone.start(5);
    w->AOP_DeviceConnect();
    QVERIFY(!gone.isActive());
    const QString log = logText();
    QVERIFY2(log.contains(" Error:Serial port " + w->serialPort.portName() + " lost"), qPrintable(log));
    QVERIFY2(!log.contains("Dwc connect timeout"), qPrintable(log));
    QCOMPARE(w->ui.connectButton->text(), QStringLiteral("Connect"));
    QVERIFY(!w->serialPort.isOpen());
}

void TestLinkWindow::debugSenderModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("batch");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("page");
    // Typed hex: one byte per blank-separated number, its low byte.
    QTest::newRow("hex numbers") << "HEX" << "1 2 ff 1234" << "0" << QByteArray::fromHex("0102ff34")
                                 << QStringList{"[Tx] - (size4) 0102 FF34", "[IN] - Count: 1"};
    QTest::newRow("hex refused") << "HEX" << "01 zz" << "0" << QByteArray()
                                 << QStringList{"[IN] - Not sent: \"zz\" is not a hex number"};
    QTest::newRow("ascii in batches") << "ASCII" << "  abcdefghij  " << "4" << QByteArray("abcdefghij")
                                      << QStringList{"(size4) abcd", "(size4) efgh", "(size2) ij", "Count: 1"};
    // Text in Latin-1: a character it has no byte for is refused, never sent as "?".
    QTest::newRow("ascii latin-1") << "ASCII" << QString::fromUtf8("caf\u00e9") << "0" << QByteArray("caf\xe9")
                                   << QStringList{"[Tx] - (size4) caf", "Count: 1"};
    QTest::newRow("ascii euro refused")
        << "ASCII" << QString::fromUtf8("5 \u20ac") << "0" << QByteArray()
        << QStringList{QString::fromUtf8("[IN] - Not sent: \"\u20ac\" (U+20AC) has no byte in Latin-1, the encoding "
                                         "the terminal sends text in")};
}

void TestLinkWindow::debugSenderModes()
{
    QFETCH(QString, mode);
    QFETCH(QString, content);
    QFETCH(QString, batch);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, page);
    QVERIFY(openSim());
    w->ui.uartTxBox->setCurrentText(mode);
    w->ui.uartTxLineEdit->setText(content);
    w->ui.uartTxBatchSize->setText(batch);
    w->ui.uartTxBatchGap->setText("-20");  // below 0 counts as 0
    w->ui.uartTxLoopLine->setText("-5");
    w->ui.uartTxSendBtn->click();
    if (!bytes.isEmpty())
        QTRY_COMPARE(sim->received(), bytes);
    QTest::qWait(30);
    QCOMPARE(sim->received(), bytes);
    for (const QString &part : page)
        QVERIFY2(debugPage().contains(part), qPrintable(debugPage()));
}

void TestLinkWindow::emptyTimedLineSendsNothing()
{
    // A model that takes a line end after each write: an empty line of a command file
    // sends nothing, not a lone line feed.
    QVERIFY(openSim(6));
    QTemporaryDir dir;
    QFile f(dir.filePath("lines.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(":5\nA1:5\n");
    f.close();
    w->ui.uartTxBox->setCurrentText("FILE(CMD)");
    w->ui.uartTxLineEdit->setText(f.fileName());
    w->ui.uartTxSendBtn->click();
    QTRY_COMPARE(sim->received(), QByteArray::fromHex("a10a"));
    QVERIFY(debugPage().contains("Count: 1"));
    QVERIFY(!debugPage().contains("(size0)"));
}

void TestLinkWindow::pasteAppendsToComboBoxes()
{
    // The clipboard text goes after the box's text, wherever its cursor stands.
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QApplication::clipboard()->setText(" 02");
    for (QComboBox *box : {w->ui.cmdLineEdit, w->ui.cmdComboBox}) {
        box->setEditText("UARTH, 01");
        box->setFocus();
        QTRY_VERIFY(box->lineEdit()->hasFocus());
        box->lineEdit()->setCursorPosition(0);
        w->PasteAction();
        QCOMPARE(box->currentText(), QStringLiteral("UARTH, 01 02"));
    }
}

void TestLinkWindow::timedLinesLoopUntilStopped()
{
    QVERIFY(openSim());
    QTemporaryDir dir;
    const QString path = dir.filePath("lines.txt");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("// a comment\nA1 B2:5\n\"hi\":5\n");
    f.close();
    w->ui.uartTxBox->setCurrentText("FILE(CMD)");
    w->ui.uartTxLineEdit->setText(path);
    w->ui.uartTxLoopLine->setText("20");
    w->ui.uartTxLoopCkBox->setChecked(true);

    // While the loop runs, other sends and operations are refused; after the third pass
    // the user clears the loop box.
    QStringList refusedWhileRunning;
    QTimer user;
    connect(&user, &QTimer::timeout, [&] {
        if (!debugPage().contains("Count: 3"))
            return;
        user.stop();
        w->ui.cmdLineEdit->setEditText("UARTH, 01");
        w->ui.sendButton->click();
        w->ui.uartTxSendBtn->click();
        w->AOP_CheckBaudRate();
        refusedWhileRunning = logText().split('\n').filter("is still running");
        w->ui.uartTxLoopCkBox->setChecked(false);
    });
    user.start(2);
    w->ui.uartTxSendBtn->click();
    const int passes = debugPage().count("[IN] - Count: ");
    QVERIFY(passes >= 3);
    QVERIFY(passes <= 4);
    QTRY_COMPARE(sim->received(), QByteArray::fromHex("a1b2").append("hi").repeated(passes));
    QCOMPARE(refusedWhileRunning.size(), 3);
    QVERIFY(refusedWhileRunning.at(0).contains("\"UartDebugSend\" is still running, \"Send\" not started"));

    // A malformed line: nothing at all is sent.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("AA:1\nBB:2\nCC\n");
    f.close();
    sim->clearLog();
    w->ui.uartTxSendBtn->click();
    QVERIFY(debugPage().contains("[IN] - Format Error! Line: 3"));
    w->ui.uartTxLineEdit->setText(dir.filePath("missing.txt"));
    w->ui.uartTxSendBtn->click();
    QVERIFY(debugPage().contains("[IN] - File does not exist!"));
    // Over 2 GiB: refused with its reason, never sent as no bytes.
    QFile big(dir.filePath("big.txt"));
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(1) << 31));
    big.close();
    w->ui.uartTxLineEdit->setText(big.fileName());
    w->ui.uartTxSendBtn->click();
    QVERIFY(debugPage().contains("[IN] - Cannot read " + QDir::toNativeSeparators(big.fileName())
                                 + ": the file is too large"));
    QTest::qWait(30);
    QCOMPARE(sim->received(), QByteArray());
}

// A command file sent from the debug page: every line it holds, whatever its line ends, goes
// out as written (text in Latin-1), or the file is refused at the line that cannot, named,
// and nothing of it is sent.
void TestLinkWindow::commandFileLinesAsWritten_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QByteArrayList>("ends");   // used in turn after each line
    QTest::addColumn<QByteArray>("bytes");      // what the chip receives
    QTest::addColumn<QString>("note");          // the debug page's note
    const QByteArrayList four = {"\"abc\":1", "\"def\":1", "AA BB:1", "\"ghi\":1"};
    const QByteArray all = QByteArray("abcdef\xaa\xbbghi");
    QTest::newRow("LF") << four << QByteArrayList{"\n"} << all << "Count: 1";
    QTest::newRow("CR LF") << four << QByteArrayList{"\r\n"} << all << "Count: 1";
    QTest::newRow("CR") << four << QByteArrayList{"\r"} << all << "Count: 1";
    QTest::newRow("mixed") << four << QByteArrayList{"\r\n", "\r", "\n", "\r"} << all << "Count: 1";
    QTest::newRow("no end after the last line") << four << QByteArrayList{"\r", "\r", "\r", ""} << all
                                                << "Count: 1";
    QTest::newRow("latin-1 text written in UTF-8")
        << QByteArrayList{"\"caf\xc3\xa9\":1"} << QByteArrayList{"\r"} << QByteArray("caf\xe9") << "Count: 1";
    QTest::newRow("a character latin-1 has no byte for")
        << QByteArrayList{"\"abc\":1", "\"5 \xe2\x82\xac\":1", "\"ghi\":1"} << QByteArrayList{"\r"} << QByteArray()
        << QString::fromUtf8("Format Error! Line: 2: \"\u20ac\" (U+20AC) has no byte in Latin-1, the encoding the "
                             "terminal sends text in");
    QTest::newRow("a byte that is no UTF-8 text")
        << QByteArrayList{"\"abc\":1", "\"caf\xe9\":1"} << QByteArrayList{"\r\n"} << QByteArray()
        << "Format Error! Line: 2: the byte E9 is no UTF-8 text (a command file is read as UTF-8)";
}

void TestLinkWindow::commandFileLinesAsWritten()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArrayList, ends);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, note);
    QVERIFY(openSim());
    QByteArray content;
    for (int i = 0; i < lines.size(); ++i)
        content += lines.at(i) + ends.at(i % ends.size());
    writeFile("commands.txt", content);
    w->ui.uartTxBox->setCurrentText("FILE(CMD)");
    w->ui.uartTxLineEdit->setText(path("commands.txt"));
    w->ui.uartTxLoopLine->setText("0");
    w->ui.uartTxSendBtn->click();  // returns once the pass has ended
    QVERIFY2(debugPage().contains("[IN] - " + note), qPrintable(debugPage()));
    if (!bytes.isEmpty())
        QTRY_COMPARE(sim->received(), bytes);
    QTest::qWait(30);
    QCOMPARE(sim->received(), bytes);
}

void TestLinkWindow::closingTheWindowEndsALoop()
{
    QVERIFY(openSim());
    QTemporaryDir dir;
    const QString path = dir.filePath("big.bin");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(40000, '\x5a'));
    f.close();
    w->ui.uartTxBox->setCurrentText("FILE(HEX)");
    w->ui.uartTxLineEdit->setText(path);
    w->ui.uartTxLoopLine->setText("0");
    w->ui.uartTxLoopCkBox->setChecked(true);
    w->show();
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&] {
        if (debugPage().contains("Count: 2"))
            w->close();
    });
    closer.start(5);
    w->ui.uartTxSendBtn->click();  // returns once the window has gone
    QVERIFY(!w->isVisible());
    // A large block's echo on the debug page is cut short.
    QVERIFY(debugPage().contains("[Tx] - (size40000) 5A5A"));
    QVERIFY(debugPage().contains("... (23616 more bytes)"));
}

void TestLinkWindow::serialSettingsDialog()
{
    // OK with a clock word as the rate is refused and the dialog stays; a typed rate, two
    // stop bits and odd parity are applied to the port the table cell then carries. (The
    // buttons are pressed from the event loop: a timer does not fire inside its own slot.)
    QStringList refusals;
    QTimer user;
    int step = 0;
    connect(&user, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            refusals << box->text();
            box->accept();
            return;
        }
        auto *dlg = qobject_cast<UartSetting *>(modal);
        if (!dlg)
            return;
        if (step == 0) {
            QCOMPARE(dlg->ui.baudRateComboBox->currentText(), QStringLiteral("1500000"));
            QCOMPARE(dlg->ui.uartPortComboBox->currentText(), QString());
            QMetaObject::invokeMethod(dlg->ui.okPushButton, "click", Qt::QueuedConnection);  // no port chosen
        } else if (step == 1) {
            dlg->ui.uartPortComboBox->addItem("ttyTEST");
            dlg->ui.uartPortComboBox->setCurrentText("ttyTEST");
            dlg->ui.baudRateComboBox->setCurrentText("UXTDWU");
            QMetaObject::invokeMethod(dlg->ui.okPushButton, "click", Qt::QueuedConnection);
        } else if (step == 2) {
            dlg->ui.baudRateComboBox->setEditText("921600");
            dlg->ui.stopBitsComboBox->setCurrentText("2");
            dlg->ui.parityComboBox->setCurrentText("Odd Parity");
            QMetaObject::invokeMethod(dlg->ui.okPushButton, "click", Qt::QueuedConnection);
        } else {
            QMetaObject::invokeMethod(dlg->ui.cancelPushButton, "click", Qt::QueuedConnection);
        }
        ++step;
    });
    user.start(5);
    w->AddNewComPort(1, 0);
    QCOMPARE(refusals, (QStringList{"Please choose a port", "\"UXTDWU\" is not a baud rate"}));
    QTableWidgetItem *item = w->ui.multiRegTable->item(1, 0);
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("Port: ttyTEST, BaudRate:        921600, StopBits:  2,  Parity:      Odd Parity"));
    auto *port = qobject_cast<QSerialPort *>(item->data(Qt::UserRole).value<QObject *>());
    QVERIFY(port);
    QCOMPARE(port->baudRate(), 921600);
    QCOMPARE(port->parity(), QSerialPort::OddParity);
    QCOMPARE(port->stopBits(), QSerialPort::TwoStop);

    // Cancel leaves the cell as it was.
    w->AddNewComPort(1, 0);
    QCOMPARE(w->ui.multiRegTable->item(1, 0), item);

    // A dialog without a port to configure refuses OK instead of touching none.
    UartSetting bare(nullptr, w);
    bare.ui.uartPortComboBox->addItem("ttyTEST");
    bare.ui.uartPortComboBox->setCurrentText("ttyTEST");
    bare.ui.baudRateComboBox->setCurrentText("115200");
    refusals.clear();
    bare.accept();
    QCOMPARE(refusals, QStringList{"There is no port to configure"});
    QCOMPARE(bare.result(), int(QDialog::Rejected));
}

QTEST_MAIN(TestLinkWindow)
#include "test_linkwindow.moc"
