// The window's link operations with the real form, against the simulated boot loader:
// the connect toggle, the clock-word connection, the baud search, the receive monitor's
// consumers and the UART debug page.
#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QMessageBox>
#include <QTextDocumentFragment>
#include <QTimer>
#include <memory>

#include "app/velmora.h"
#include "link/bootlink.h"
#include "ui/extendedgroupbox.h"
#include "simchip.h"

class TestLinkWindow : public QObject {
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
    void waitFlagsRestored();
    void clockWordConnection();
    void baudSearchSelectsTheRate();
    void copyTakesTheSelection();
    void singleImageSteps();
    void lostDeviceClosesTheLink();
    void flashPageSendsShowOnDebugPage();
    void baudSearchWithPortClosed();
    void buttonsSayNoDevice_data();
    void buttonsSayNoDevice();

private:
    QString logText() const
    {
        return QTextDocumentFragment::fromHtml(w->util.logHtml).toPlainText().replace(QChar(0xA0), QLatin1Char(' '));
    }
    void choosePort(const QString &path, const QString &baud);
    std::unique_ptr<Velmora> w;
    std::unique_ptr<SimChip> sim;
};

void TestLinkWindow::init()
{
    w = std::make_unique<Velmora>();
    w->SetGuiMode(false);  // message boxes go to standard output
    sim = std::make_unique<SimChip>();
    waitingReply = false;
    receiveBuf.clear();
    replyTimeout = 1000;
    for (auto &row : chipSettings)
        row.timeout = QStringLiteral("1000");
}

void TestLinkWindow::cleanup()
{
    if (w->serialPort.isOpen())
        w->serialPort.close();
    w.reset();
    sim.reset();
    waitingReply = false;
}

void TestLinkWindow::choosePort(const QString &path, const QString &baud)
{
    w->ui.uartPortComboBox->addItem(path);
    w->ui.uartPortComboBox->setCurrentIndex(w->ui.uartPortComboBox->count() - 1);
    w->ui.baudRateComboBox->setCurrentText(baud);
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
    QVERIFY(rxHeaderPending);
    QTRY_COMPARE(sim->received(), QByteArray::fromHex("0102030405"));
    w->serialPort.close();
    QCOMPARE(w->SerialWrite("x", 1, false, true), 1);  // a closed port takes nothing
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
    QVERIFY(logText().contains(" Error:Serial port lost"));
}

void TestLinkWindow::flashPageSendsShowOnDebugPage()
{
    // A fresh window whose first bytes come from a flash-page button: the shared link
    // shows them on the debug page like any other write.
    sim->setModel(2);
    sim->setBaud(1000000);
    QVERIFY(sim->start());
    choosePort(sim->portPath(), "1000000");
    w->ui.connectButton->setText("Connect");
    w->DeviceConnect();
    QVERIFY(w->serialPort.isOpen());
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
    QString boxText;
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&boxText] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxText = box->text();
            box->accept();
        }
    });
    closer.start(10);
    auto *b = w->findChild<QPushButton *>(button);
    QVERIFY(b);
    w->uartSettingBox->setChecked(true);
    b->click();
    QCOMPARE(boxText, QStringLiteral("Device not connected"));
    QVERIFY(logText().contains(" Error:Device not connected"));
    QVERIFY(!waitingReply);
}

QTEST_MAIN(TestLinkWindow)
#include "test_linkwindow.moc"
