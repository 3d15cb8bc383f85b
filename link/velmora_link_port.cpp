// The window's serial port: listing, opening, the connect toggle, the clock-word
// connection and the baud-rate operations.
#include <QElapsedTimer>
#include <QSignalBlocker>
#include <QTableWidget>

#include "app/velmora.h"
#include "link/bootlink.h"
#include "link/serialports.h"
#include "link/uartsetting.h"

namespace {

const QString kConnect = QStringLiteral("Connect");
const QString kDisconnect = QStringLiteral("Disconnect");

}  // namespace

BootLink &Velmora::Link()
{
    BootLink &link = FlashLink();
    BootLinkHooks &h = link.hooks();
    if (!h.txDisplay)
        h.txDisplay = [this](const QByteArray &data, bool hex) { PrintDebugBlock(data, QStringLiteral("[Tx]"), hex); };
    if (!h.statusLine)
        h.statusLine = [this](const QString &s) { ui.uartInfoLabel->setText(s); };
    if (!h.stopBitsText)
        h.stopBitsText = [this] { return ui.stopBitsComboBox->currentText(); };
    if (!h.parityText)
        h.parityText = [this] { return ui.parityComboBox->currentText(); };
    if (!h.singleWire)
        h.singleWire = [this] { return ui.sWUCheckBox->isChecked(); };
    if (!h.timeoutLoaded)
        h.timeoutLoaded = [this](quint16 t) { ShowModelTimeout(t); };
    return link;
}

void Velmora::ShowModelTimeout(quint16 rounds)
{
    // The chip's model brings its own Timeout setting, which the operations then read from
    // the field: a value the user typed there is replaced, and the log says by what.
    const QString shown = ui.timeoutLineEdit->text().trimmed();
    const QString model = QString::number(rounds);
    if (IsGuiMode() && !shown.isEmpty() && shown != model)
        logSink().plain(QStringLiteral("Timeout %1 replaced by %2: the Timeout setting of the %3 (Settings - Configuration)")
                            .arg(shown, model, chipVersionList.value(chipVersion)));
    ui.timeoutLineEdit->setText(model);
}

QList<QSerialPortInfo> Velmora::RefreshPortList()
{
    QList<QSerialPortInfo> list;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        list.append(info);
    return list;
}

void Velmora::UpdatePortComboBox()
{
    ui.uartPortComboBox->clear();
    for (const QSerialPortInfo &info : portInfoList) {
        util.AppendLog(ui, QStringLiteral("Name: ") + info.portName());
        util.AppendLog(ui, QStringLiteral("Description:") + info.description());
        util.AppendLog(ui, QStringLiteral("Manufacturer: ") + info.manufacturer());
        util.LogSeparator(ui);
        ui.uartPortComboBox->addItem(info.portName(), QVariant::fromValue(info));
    }
}

void Velmora::UpdatePortToolTip() { UpdatePortComboBox(); }

bool Velmora::OpenSerialPort()
{
    PortSettings s;
    const QSerialPortInfo info = ui.uartPortComboBox->currentData(Qt::UserRole).value<QSerialPortInfo>();
    s.portName = SerialPorts::portNameFor(info, ui.uartPortComboBox->currentText());
    s.baudText = ui.baudRateComboBox->currentText();
    s.stopBitsText = ui.stopBitsComboBox->currentText();
    s.parityText = ui.parityComboBox->currentText();
    QString status;
    if (!SerialPorts::openPort(serialPort, s, &logSink(), &status))
        return false;
    ui.uartInfoLabel->setText(status);
    HookPortErrors();
    Link().clearPortLost();
    return true;
}

void Velmora::HookPortErrors()
{
    if (portErrorHooked)
        return;
    portErrorHooked = true;
    connect(
        &serialPort, &QSerialPort::errorOccurred, this,
        [this](QSerialPort::SerialPortError e) { PortErrorOccurred(int(e)); }, Qt::QueuedConnection);
}

void Velmora::PortErrorOccurred(int error)
{
    // A device that went away (unplugged, powered off, a hung-up line that reads as
    // end of file or refuses a write) leaves a port that takes no bytes: show the link as closed instead
    // of letting every command time out. The port is closed before anything is logged:
    // logging lets events run, and an open port would report the same error again.
    if (!serialPort.isOpen())
        return;
    // A read that found nothing, woken for bytes a nested wait had already taken, is no
    // loss: the line is still there and the next bytes arrive as usual.
    if (!SerialPorts::deviceGone(serialPort, QSerialPort::SerialPortError(error))) {
        if (error == QSerialPort::ReadError)
            serialPort.clearError();
        return;
    }
    const QString name = serialPort.portName();
    serialPort.close();
    ui.uartInfoLabel->setText(QStringLiteral("Not Connected"));
    ui.connectButton->setText(kConnect);
    SetPortBoxesEnabled(true);
    // The wait that runs now (and every later one) ended on the close; the link names
    // the loss once, whether its wait or this handler saw it first.
    Link().notePortLost();
    util.AppendLog(ui, QStringLiteral("Serial port ") + name + QStringLiteral(" closed!!"));
    util.LogSeparator(ui);
}

void Velmora::CloseSerialPort()
{
    if (SerialPorts::closePort(serialPort, &logSink()))
        ui.uartInfoLabel->setText(QStringLiteral("Not Connected"));
}

void Velmora::SetPortBoxesEnabled(bool enabled)
{
    ui.uartPortComboBox->setEnabled(enabled);
    ui.stopBitsComboBox->setEnabled(enabled);
    ui.parityComboBox->setEnabled(enabled);
}

void Velmora::DeviceConnect()
{
    const QString state = ui.connectButton->text();
    if (state == kDisconnect) {
        CloseSerialPort();
        ui.connectButton->setText(kConnect);
        SetPortBoxesEnabled(true);
    } else if (state == kConnect) {
        if (OpenSerialPort()) {
            ui.connectButton->setText(kDisconnect);
            SetPortBoxesEnabled(false);
        } else {
            util.ShowMessage(3, QStringLiteral("Serial open failed!"));
        }
    }
}

void Velmora::DWCConnect()
{
    const QString state = ui.connectButton->text();
    if (state == kDisconnect) {
        CloseSerialPort();
        ui.connectButton->setText(kConnect);
        SetPortBoxesEnabled(true);
        otp6vState = false;
        return;
    }
    if (state != kConnect)
        return;
    opStartTime = QTime::currentTime();
    BootLink &link = Link();
    receiveBuf.clear();

    // Opening at 9600 whatever the baud box holds (it holds the clock word).
    const QString portText = ui.uartPortComboBox->currentText();
    if (!consolePort.isEmpty() && consolePort != portText) {
        util.AppendColorLog(ui, QStringLiteral(" Error:Serial open failed!! "), colorError);
        util.LogSeparator(ui);
        return;
    }
    PortSettings s;
    const QSerialPortInfo info = ui.uartPortComboBox->currentData(Qt::UserRole).value<QSerialPortInfo>();
    s.portName = SerialPorts::portNameFor(info, portText);
    s.stopBitsText = ui.stopBitsComboBox->currentText();
    s.parityText = ui.parityComboBox->currentText();
    QString status;
    if (!SerialPorts::openPort(serialPort, s, &logSink(), &status, 9600)) {
        CloseSerialPort();
        return;
    }
    // A chip gone while the words go out ends the handshake as a lost port.
    HookPortErrors();
    ui.uartInfoLabel->setText(status);
    ui.connectButton->setText(kDisconnect);
    SetPortBoxesEnabled(false);

    auto backToClosed = [this] {
        CloseSerialPort();
        ui.connectButton->setText(kConnect);
        SetPortBoxesEnabled(true);
    };

    const QString word = ui.baudRateComboBox->currentText();
    const int index = ui.baudRateComboBox->currentIndex();
    const bool singleWireWord = index >= 8 && index <= 10;
    QElapsedTimer started;
    started.start();
    // The wiring test looks for the echo of its own write, so that one write must not
    // arm the echo stripping, whether it comes from the box or from the single-wire option.
    const bool swu = ui.sWUCheckBox->isChecked();
    const bool stripAlways = echoStripAlways;
    ui.sWUCheckBox->setChecked(false);
    echoStripAlways = false;
    const DwcResult wiring = link.dwcWiringTest(word, singleWireWord);
    echoStripAlways = stripAlways;
    ui.sWUCheckBox->setChecked(swu);
    if (wiring != DwcResult::CommandMode) {
        backToClosed();
        receiveBuf.clear();
        return;
    }

    const int limit = IsGuiMode() ? 0 : dwcTimeout;
    const DwcResult r = link.dwcHandshake(word, limit, started, dwcPrint,
                                          [this] { return ui.connectButton->text() == kConnect; });
    if (r == DwcResult::TimedOut || r == DwcResult::WriteFailed) {
        backToClosed();
        return;
    }
    if (r == DwcResult::Cancelled) {
        // The second press closed the link already; the port may have been reopened
        // meanwhile only by that press's own path, which ended closed.
        if (serialPort.isOpen())
            serialPort.close();
        SetPortBoxesEnabled(true);
        return;
    }
    const bool fct = r == DwcResult::FctMode;
    serialPort.close();
    ui.baudRateComboBox->setCurrentIndex(4);
    if (!OpenSerialPort()) {
        // Nothing more can be sent: show the link as closed rather than half open.
        ui.connectButton->setText(kConnect);
        SetPortBoxesEnabled(true);
        ui.uartInfoLabel->setText(QStringLiteral("Not Connected"));
        return;
    }
    if (fct) {
        receiveBuf.clear();
        opEndTime = QTime::currentTime();
        return;
    }
    link.dwcSetup();
    opEndTime = QTime::currentTime();
}

int Velmora::ChangeBaudRate()
{
    ReplyWaitScope scope(&quickRfAutoMode);
    return Link().changeBaudRate(ui.baudRateComboBox->currentText(), true);
}

void Velmora::UpdateBaudRate() { Link().changeBaudRate(ui.baudRateComboBox->currentText(), false); }

void Velmora::CheckBaudRate()
{
    QStringList candidates;
    for (int i = 0; i + 1 < ui.baudRateComboBox->count(); ++i)
        candidates << ui.baudRateComboBox->itemText(i);
    const int found = Link().searchBaudRate(candidates, ui.baudRateComboBox->currentIndex());
    if (found >= 0)
        ui.baudRateComboBox->setCurrentIndex(found);
}

int Velmora::CheckChipVersion() { return Link().checkChipVersion(); }

void Velmora::AddNewComPort(int row, int col)
{
    // The dialog configures a port of its own, kept by the window; the cell's item
    // carries it. A cancelled dialog, or a cell outside the table, keeps nothing. Not
    // while an operation runs: the dialog would stall its waits until it closed.
    const Dispatcher::Hold hold(dispatcher, QStringLiteral("AddNewComPort"), logSink());
    if (!hold)
        return;
    auto *port = new QSerialPort(this);
    UartSetting dialog(port, this);
    QTableWidget *table = ui.multiRegTable;
    const bool inTable = row >= 0 && row < table->rowCount() && col >= 0 && col < table->columnCount();
    if (dialog.exec() != QDialog::Accepted || !inTable) {
        delete port;
        return;
    }
    auto *item = new QTableWidgetItem(
        SerialPorts::settingsText(port->portName(), port->baudRate(), port->stopBits(), port->parity()));
    item->setData(Qt::UserRole, QVariant::fromValue<QObject *>(port));
    if (QTableWidgetItem *old = table->item(row, col))
        delete old->data(Qt::UserRole).value<QObject *>();  // the port of a replaced setting
    // Not an edit of the user's: the table's upper-casing of typed values stays out.
    const QSignalBlocker quiet(table);
    table->setItem(row, col, item);
}
