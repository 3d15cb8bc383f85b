/*
 * Fills the port list when the dialog is built and, on OK, checks the four choices together before
 * changing the port object. A refusal is kept in lastRefusal, shown, and leaves both the port and
 * the dialog as they were.
 */
#include "link/uartsetting.h"

#include <QMessageBox>
#include <QSerialPort>

#include "link/serialports.h"

UartSetting::UartSetting(QSerialPort *port, QWidget *parent) : QDialog(parent), serialPort(port)
{
    ui.setupUi(this);
    // The form's empty entry stays first: nothing is chosen until the user picks a port.
    portList = QSerialPortInfo::availablePorts();
    // The port's details travel as the entry's data, where accept() reads them back; an entry
    // without such data yields an info with an empty name.
    for (const QSerialPortInfo &info : portList)
        ui.uartPortComboBox->addItem(info.portName(), QVariant::fromValue(info));
    connect(ui.okPushButton, &QPushButton::clicked, this, &UartSetting::accept);
    connect(ui.cancelPushButton, &QPushButton::clicked, this, &UartSetting::reject);
}

UartSetting::~UartSetting() = default;

void UartSetting::accept()
{
    const QSerialPortInfo info = ui.uartPortComboBox->currentData(Qt::UserRole).value<QSerialPortInfo>();
    SerialPorts::PortChoice choice;
    lastRefusal.clear();
    if (!serialPort) {
        lastRefusal = QStringLiteral("There is no port to configure");
    } else {
        SerialPorts::parsePortChoice(SerialPorts::portNameFor(info, ui.uartPortComboBox->currentText()),
                                     ui.baudRateComboBox->currentText(), ui.stopBitsComboBox->currentText(),
                                     ui.parityComboBox->currentText(), &choice, &lastRefusal);
    }
    if (!lastRefusal.isEmpty()) {
        QMessageBox::critical(this, windowTitle(), lastRefusal);
        return;
    }
    // With no stored details the parsed name has to identify the port.
    if (info.portName().isEmpty())
        serialPort->setPortName(choice.portName);
    else
        serialPort->setPort(info);
    serialPort->setBaudRate(choice.baud);
    serialPort->setStopBits(choice.stopBits);
    serialPort->setParity(choice.parity);
    QDialog::accept();
}
