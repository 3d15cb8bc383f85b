// Opening, closing and naming serial ports, without widgets.
#pragma once

#include <QList>
#include <QMetaType>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QString>

class LogSink;

// A port chooser item keeps its whole port description as item data.
Q_DECLARE_METATYPE(QSerialPortInfo)

// Two port descriptions are the same port when their names are equal.
bool operator==(const QSerialPortInfo &a, const QSerialPortInfo &b);
bool operator!=(const QSerialPortInfo &a, const QSerialPortInfo &b);
bool samePortList(const QList<QSerialPortInfo> &a, const QList<QSerialPortInfo> &b);

struct PortSettings {
    QString portName;    // a listed name ("ttyUSB0", "COM3") or a device path ("/dev/pts/4")
    QString baudText;    // decimal rate
    QString stopBitsText = QStringLiteral("1");
    QString parityText = QStringLiteral("No");
};

namespace SerialPorts {

// The name of a QSerialPort error code as the log shows it ("" outside 0 to 13).
QString errorName(int code);
// The port name to open for a chooser item: the description's name, else the item text.
QString portNameFor(const QSerialPortInfo &info, const QString &itemText);
// Parses a rate; false when the text is no decimal number above 0.
bool parseRate(const QString &text, qint32 *rate);
// Applies the settings and opens the port read/write with its signals blocked, logging
// as the window does. `rateOverride` > 0 replaces the rate text (the handshake's 9600).
// On success `status` gets the status line. A rate text that is no number is refused.
bool openPort(QSerialPort &port, const PortSettings &s, LogSink *log, QString *status,
              qint32 rateOverride = 0);
// Closes an open port and logs it; silent when it is not open.
bool closePort(QSerialPort &port, LogSink *log);
// Sets the request-to-send line; a port that refuses (a pseudo-terminal, a closed
// port) is logged as a failure and gives false.
bool setRequestToSend(QSerialPort &port, bool level, LogSink *log);
QString statusLine(const QString &name, qint32 rate, const QString &stopBits, const QString &parity);

// True when `error` on the open `port` means the device is gone (unplugged, powered
// off, a hung-up line): a resource or write error, or a read error on a line that hung
// up (a read woken for bytes a nested wait took reads as end of file too).
bool deviceGone(const QSerialPort &port, QSerialPort::SerialPortError error);
// The one line that names a lost port, wherever the loss is seen: the system's own
// text is left out, it differs with the moment of the loss.
QString lostLine(const QString &portName);

// The serial settings dialog's choice, checked: a port name, a rate above 0 (a clock word
// or a typo is no rate), one or two stop bits and a parity by its text.
struct PortChoice {
    QString portName;
    qint32 baud = 0;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::Parity parity = QSerialPort::NoParity;
};
// False, with the reason, when the choice cannot configure a port.
bool parsePortChoice(const QString &portName, const QString &baudText, const QString &stopBitsText,
                     const QString &parityText, PortChoice *choice, QString *error);
// "Port: COM3, BaudRate:        115200, StopBits:  1, Parity:       No Parity"
QString settingsText(const QString &portName, qint32 baud, QSerialPort::StopBits stopBits,
                     QSerialPort::Parity parity);

}  // namespace SerialPorts
