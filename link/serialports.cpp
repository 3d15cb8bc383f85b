/*
 * Opens, configures and closes serial ports from text settings and words the log lines about them.
 * openPort and parsePortChoice both check the rate with parseRate, but differ on other texts:
 * openPort leaves a port setting alone when it does not know the text, while parsePortChoice
 * refuses it with a reason. deviceGone sorts errors into lost devices and the rest, and
 * ReplyWait::PortWatch uses it to end waits early.
 */
#include "link/serialports.h"

#include <QSignalBlocker>

#include "app/logsink.h"
#include "app/platform.h"

bool operator==(const QSerialPortInfo &a, const QSerialPortInfo &b) { return a.portName() == b.portName(); }
bool operator!=(const QSerialPortInfo &a, const QSerialPortInfo &b) { return !(a == b); }

bool samePortList(const QList<QSerialPortInfo> &a, const QList<QSerialPortInfo> &b)
{
    if (a.size() != b.size())
        return false;
    // Order counts: the same ports listed in another order compare as different.
    for (int i = 0; i < a.size(); ++i)
        if (a.at(i) != b.at(i))
            return false;
    return true;
}

namespace SerialPorts {

static const QString kSeparator(31, QLatin1Char('*'));

QString errorName(int code)
{
    // Indexed by the numeric code, so the order must follow QSerialPort::SerialPortError from
    // NoError, 0, to NotOpenError, 13.
    static const char *names[] = {"NoError",
                                  "DeviceNotFoundError",
                                  "PermissionError",
                                  "OpenError",
                                  "ParityError",
                                  "FramingError",
                                  "BreakConditionError",
                                  "WriteError",
                                  "ReadError",
                                  "ResourceError",
                                  "UnsupportedOperationError",
                                  "UnknownError",
                                  "TimeoutError",
                                  "NotOpenError"};
    if (code < 0 || code > 13)
        return QString();
    return QString::fromLatin1(names[code]);
}

QString portNameFor(const QSerialPortInfo &info, const QString &itemText)
{
    // Ports that the system does not list (a pseudo-terminal, a port named by its
    // device path) have no description: their name is the item text itself.
    if (!info.portName().isEmpty())
        return info.portName();
    return itemText.trimmed();
}

bool parseRate(const QString &text, qint32 *rate)
{
    bool ok = false;
    // Read as 64 bits so that a rate beyond qint32 is refused, not wrapped: "3000000000" fails the
    // range check.
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    if (!ok || v <= 0 || v > 0x7FFFFFFF)
        return false;
    if (rate)
        *rate = qint32(v);
    return true;
}

bool deviceGone(const QSerialPort &port, QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::WriteError:
        return true;
    // The handle only means something on an open port, so callers test isOpen() first, as
    // PortWatch does.
    case QSerialPort::ReadError:
        return Platform::SerialLineGone(port.handle());
    default:
        return false;
    }
}

QString lostLine(const QString &portName)
{
    return QStringLiteral(" Error:Serial port %1 lost").arg(portName);
}

QString statusLine(const QString &name, qint32 rate, const QString &stopBits, const QString &parity)
{
    return QStringLiteral("Port: %1, Baudrate: %2, StopBits: %3, Parity: %4").arg(name).arg(rate).arg(stopBits, parity);
}

bool openPort(QSerialPort &port, const PortSettings &s, LogSink *log, QString *status, qint32 rateOverride)
{
    qint32 rate = rateOverride;
    // An override above 0 skips the text check altogether, so baudText may then hold anything.
    if (rate <= 0 && !parseRate(s.baudText, &rate)) {
        if (log) {
            log->error(QStringLiteral(" Error:Serial open failed!! "));
            log->plain(QStringLiteral("Error Type: baud rate \"%1\" is not a number").arg(s.baudText));
            log->plain(kSeparator);
        }
        return false;
    }
    // The settings are stored on the closed port, and open() then applies them to the device.
    port.setPortName(s.portName);
    port.setBaudRate(rate);
    const int stop = s.stopBitsText.toInt();
    if (stop == 1)
        port.setStopBits(QSerialPort::OneStop);
    else if (stop == 2)
        port.setStopBits(QSerialPort::TwoStop);
    // Part of the text is enough, so both the default "No" and a longer "No Parity" choose no
    // parity.
    if (s.parityText.contains(QLatin1String("No")))
        port.setParity(QSerialPort::NoParity);
    else if (s.parityText.contains(QLatin1String("Even")))
        port.setParity(QSerialPort::EvenParity);
    else if (s.parityText.contains(QLatin1String("Odd")))
        port.setParity(QSerialPort::OddParity);

    // This holds back errorOccurred as well, so a failed open reaches the caller through the
    // return value and the log, not through connected slots. The block lasts until the function
    // returns.
    QSignalBlocker blocker(&port);
    if (!port.open(QIODevice::ReadWrite)) {
        if (log) {
            log->error(QStringLiteral(" Error:Serial open failed!! "));
            log->plain(QStringLiteral("Error Type: ") + errorName(int(port.error())));
            log->plain(kSeparator);
        }
        return false;
    }
    if (log) {
        log->plain(QStringLiteral("Current port: ") + port.portName());
        log->plain(QStringLiteral("Current baudrate: ") + QString::number(rate));
        log->plain(QStringLiteral("Current stopBits: ") + QString::number(stop));
        log->plain(QStringLiteral("Current parity: ") + s.parityText);
        log->success(QStringLiteral("Serial opened!! "));
        log->plain(kSeparator);
    }
    if (status)
        *status = statusLine(port.portName(), rate, QString::number(stop), s.parityText);
    return true;
}

bool closePort(QSerialPort &port, LogSink *log)
{
    if (!port.isOpen())
        return false;
    // Closing emits aboutToClose, on which a PortWatch on this port marks it lost and wakes the
    // sleeping waits.
    port.close();
    if (log) {
        log->plain(QStringLiteral("Serial port ") + port.portName() + QStringLiteral(" closed!!"));
        log->plain(kSeparator);
    }
    return true;
}

bool setRequestToSend(QSerialPort &port, bool level, LogSink *log)
{
    if (port.isOpen() && port.setRequestToSend(level))
        return true;
    if (log)
        log->error(QStringLiteral(" Error:Can not set the RTS line of ") + port.portName() + QStringLiteral(": ") +
                   port.errorString());
    // Cleared only after errorString() has been logged. An error left on the port would still be
    // there when PortWatch::lost() looks at port.error() later.
    port.clearError();
    return false;
}

bool parsePortChoice(const QString &portName, const QString &baudText, const QString &stopBitsText,
                     const QString &parityText, PortChoice *choice, QString *error)
{
    // Filled locally and copied out only at the end, so a refused choice leaves *choice as it was.
    // The checks stop at the first failure, and error names that one alone. Both pointers must be
    // valid, as neither is tested for null.
    PortChoice c;
    c.portName = portName.trimmed();
    if (c.portName.isEmpty()) {
        *error = QStringLiteral("Please choose a port");
        return false;
    }
    if (!parseRate(baudText.trimmed(), &c.baud)) {
        *error = QStringLiteral("\"%1\" is not a baud rate").arg(baudText);
        return false;
    }
    const int stop = stopBitsText.toInt();
    if (stop != 1 && stop != 2) {
        *error = QStringLiteral("\"%1\" stop bits are not supported").arg(stopBitsText);
        return false;
    }
    c.stopBits = stop == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop;
    // Needs the full wording, unlike openPort: a bare "No" is refused here.
    if (parityText.contains(QLatin1String("No Parity")))
        c.parity = QSerialPort::NoParity;
    else if (parityText.contains(QLatin1String("Even Parity")))
        c.parity = QSerialPort::EvenParity;
    else if (parityText.contains(QLatin1String("Odd Parity")))
        c.parity = QSerialPort::OddParity;
    else {
        *error = QStringLiteral("\"%1\" is not a parity").arg(parityText);
        return false;
    }
    *choice = c;
    return true;
}

QString settingsText(const QString &portName, qint32 baud, QSerialPort::StopBits stopBits,
                     QSerialPort::Parity parity)
{
    // Stays empty for mark and space parity, which then print as blanks.
    QString parityText;
    if (parity == QSerialPort::NoParity)
        parityText = QStringLiteral("No Parity");
    else if (parity == QSerialPort::EvenParity)
        parityText = QStringLiteral("Even Parity");
    else if (parity == QSerialPort::OddParity)
        parityText = QStringLiteral("Odd Parity");
    // Each label and value is padded on the left to its width, so the columns keep their places as
    // values change: 115200 in 13 places gets 7 blanks before it. A value longer than its width is
    // printed in full and shifts what follows.
    const QString field = QStringLiteral("%1: %2");
    return QStringList{field.arg(QStringLiteral("Port"), 4).arg(portName, 6),
                       field.arg(QStringLiteral("BaudRate"), 8).arg(baud, 13),
                       field.arg(QStringLiteral("StopBits"), 8).arg(int(stopBits), 2),
                       field.arg(QStringLiteral("Parity"), 7).arg(parityText, 15)}
        .join(QStringLiteral(", "));
}

}  // namespace SerialPorts
