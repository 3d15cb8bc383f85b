#include "link/bootlink.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSerialPort>
#include <QTimer>

#include "app/chiptable.h"
#include "app/delay.h"
#include "app/globals.h"
#include "link/replywait.h"
#include "link/rxmonitor.h"
#include "link/serialports.h"

BootLink::BootLink(QSerialPort *port, LogSink *log, int *chipVersion)
    : m_port(port), m_log(log ? log : &m_nullLog), m_chip(chipVersion ? chipVersion : &m_ownChip)
{
}

BootLink::~BootLink() { detachReceiver(); }

void BootLink::attachReceiver()
{
    if (m_attached || !m_port)
        return;
    auto *c = new QMetaObject::Connection(
        QObject::connect(m_port, &QSerialPort::readyRead, m_port, [this] { receivePass(); }));
    m_conn = c;
    m_attached = true;
}

void BootLink::detachReceiver()
{
    if (!m_attached)
        return;
    auto *c = static_cast<QMetaObject::Connection *>(m_conn);
    QObject::disconnect(*c);
    delete c;
    m_conn = nullptr;
    m_attached = false;
}

void BootLink::receivePass()
{
    // A notification raised while a pass collects must not start a second pass; the
    // running pass reads the port once more before it ends.
    if (m_inPass || !m_port)
        return;
    m_inPass = true;
    QByteArray chunk = RxMonitor::collectBurst(m_port);
    m_inPass = false;
    if (chunk.isEmpty())
        return;
    if (!RxMonitor::stripEcho(chunk))
        return;
    if (waitingReply)
        RxMonitor::appendReply(chunk, m_log);
}

int BootLink::serialWrite(const QByteArray &bytes, int count, bool hexDisplay, bool lineEnd)
{
    if (count < 0)
        count = 0;
    QByteArray data = bytes.left(count);
    const QByteArray shown = data;
    rxHeaderPending = true;
    const bool single = echoStripAlways || (m_hooks.singleWire && m_hooks.singleWire());
    echoPending = single;
    echoByteCount = count;
    if (lineEnd && Chip::lineFeed(*m_chip)) {
        data.append('\n');
        ++count;
    }
    if (!m_port || !m_port->isOpen()) {
        if (m_lost)
            return 1;  // named when it was lost
        return writeFailed(QStringLiteral("the port is not open"));
    }
    // A loss reported while nothing waited: the line is gone before the write.
    if (SerialPorts::deviceGone(*m_port, m_port->error()))
        return lostWrite();
    m_port->clearError();
    const qint64 n = m_port->write(data);
    if (n != qint64(count)) {
        if (!m_port->isOpen() || SerialPorts::deviceGone(*m_port, m_port->error()))
            return lostWrite();
        return writeFailed(n < 0 ? m_port->errorString()
                                 : QStringLiteral("%1 of %2 bytes taken").arg(n).arg(count));
    }
    // Shown once the port has them: a write it refused never went out. The bytes leave
    // now rather than at the next turn of the event loop, and the debug page shows them
    // after: nothing the window draws stands between an answer and the command that
    // follows it.
    m_port->flush();
    // A device gone refuses the bytes right here; what the system took may still fail
    // later, which the port reports as its error.
    if (!m_port->isOpen() || SerialPorts::deviceGone(*m_port, m_port->error()))
        return lostWrite();
    m_lost = false;  // the port took the bytes: whatever was lost before is back
    if (m_hooks.txDisplay)
        m_hooks.txDisplay(shown, hexDisplay);
    return 0;
}

int BootLink::lostWrite()
{
    notePortLost();
    return 1;
}

int BootLink::writeFailed(const QString &why)
{
    m_log->error(QStringLiteral(" Error:Serial port %1: write failed (%2)")
                     .arg(m_port ? m_port->portName() : QString(), why));
    return 1;
}

int BootLink::serialWriteAndDrain(const QByteArray &bytes, int count, bool hexDisplay, bool lineEnd)
{
    if (serialWrite(bytes, count, hexDisplay, lineEnd) != 0)
        return 1;
    // The port keeps what it took and hands it on as the line drains; a device gone or
    // a write the system refuses shows only then, as the port's error.
    const int baud = qMax(1200, int(m_port->baudRate()));
    const int limitMs = 2000 + int(qMin<qint64>(3600000, m_port->bytesToWrite() * 20000 / baud));
    QString why;
    if (waitUntilSent(limitMs, &why))
        return 0;
    return m_lost ? 1 : writeFailed(why);
}

bool BootLink::waitUntilSent(qint64 limitMs, QString *why)
{
    if (!m_port || !m_port->isOpen()) {
        *why = QStringLiteral("the port was closed");
        return false;
    }
    if (m_port->bytesToWrite() == 0)
        return true;
    QEventLoop loop;
    auto stop = [&loop, why](const QString &reason) {
        if (why->isEmpty())
            *why = reason;
        loop.quit();
    };
    const QMetaObject::Connection written = QObject::connect(m_port, &QSerialPort::bytesWritten, &loop, [this, &loop] {
        if (m_port->bytesToWrite() == 0)
            loop.quit();
    });
    // The loss is named once the loop is left: a log line may let events run.
    bool gone = false;
    const QMetaObject::Connection failed = QObject::connect(
        m_port, &QSerialPort::errorOccurred, &loop, [this, stop, &gone](QSerialPort::SerialPortError e) {
            if (e == QSerialPort::NoError || e == QSerialPort::TimeoutError)
                return;
            gone = gone || SerialPorts::deviceGone(*m_port, e);
            stop(m_port->errorString());
        });
    const QMetaObject::Connection closed = QObject::connect(m_port, &QSerialPort::aboutToClose, &loop, [stop, &gone] {
        gone = true;
        stop(QStringLiteral("the port was closed"));
    });
    QTimer::singleShot(int(limitMs), &loop, [this, stop] {
        stop(QStringLiteral("%1 bytes still waiting").arg(m_port->bytesToWrite()));
    });
    loop.exec();
    QObject::disconnect(written);
    QObject::disconnect(failed);
    QObject::disconnect(closed);
    if (gone)
        notePortLost();
    if (why->isEmpty() && m_port->isOpen() && m_port->bytesToWrite() == 0)
        return true;
    if (why->isEmpty())
        *why = QStringLiteral("the port was closed");
    return false;
}

int BootLink::sendUartaLine(const QString &line, bool logIt)
{
    const QString payload = line.section(QLatin1Char('"'), 1, 1);
    const QByteArray bytes = payload.toLatin1();
    const int r = serialWrite(bytes, bytes.size(), false, true);
    if (logIt && r == 0)
        m_log->log(QStringLiteral("UART TX ASCII: ") + payload, LogKind::Tx);
    return r;
}

QString BootLink::replyText()
{
    // One character per byte, zero bytes included: a reply behind a stray NUL is found.
    return QString::fromLatin1(receiveBuf.constData(), receiveBuf.size());
}

bool BootLink::replyHas(const QRegExp &pattern)
{
    QRegExp re(pattern);
    return re.indexIn(replyText()) >= 0;
}

void BootLink::pause(int ms) { delayMs(ms); }

WaitEnd BootLink::waitFor(int rounds, const QRegExp &pattern, const QRegExp *refusal)
{
    // Rounds keep their meaning of about 1 ms each: the wait gives up after rounds + 1
    // ms. In between it sleeps until the receive pass brings bytes or the port goes
    // away, so an answer is seen as soon as it is whole and a loss at once. A stop
    // request arrives without an event, so it is looked at every few milliseconds while
    // one can come.
    constexpr int kCancelCheckMs = 5;
    ReplyWait::Matcher want(pattern);
    ReplyWait::Matcher refused(refusal ? *refusal : QRegExp());
    ReplyWait::Sleeper sleeper(&want.pattern(), refusal ? &refused.pattern() : nullptr);
    const ReplyWait::PortWatch watch(m_port);
    QElapsedTimer t;
    t.start();
    const qint64 limitMs = qint64(qMax(0, rounds)) + 1;
    for (;;) {
        const quint64 seen = ReplyWait::appendedTotal();
        if (want.found())
            return WaitEnd::Found;
        if (refusal && refused.found())
            return WaitEnd::Refused;
        if (watch.lost()) {
            notePortLost();
            return WaitEnd::PortLost;
        }
        if (m_hooks.cancelled && m_hooks.cancelled())
            return WaitEnd::Cancelled;
        const qint64 left = limitMs - t.elapsed();
        if (left <= 0)
            return WaitEnd::TimedOut;
        ReplyWait::sleep(seen, int(m_hooks.cancelled ? qMin<qint64>(left, kCancelCheckMs) : left));
    }
}

void BootLink::notePortLost()
{
    if (m_lost)
        return;
    m_lost = true;
    m_log->error(SerialPorts::lostLine(m_port ? m_port->portName() : QString()));
}

int BootLink::waitForReply(int rounds, const QRegExp &pattern, const QString &timeoutText)
{
    const WaitEnd end = waitFor(rounds, pattern);
    if (end == WaitEnd::Found)
        return 0;
    if (end == WaitEnd::TimedOut && !timeoutText.isEmpty())
        m_log->plain(timeoutText);
    return 1;
}

int BootLink::waitForReplyOrRefusal(int rounds, const QRegExp &pattern, const QString &timeoutText)
{
    const WaitEnd end = waitFor(rounds, pattern, &reErPrompt);
    if (end == WaitEnd::Found)
        return 0;
    if (!timeoutText.isEmpty()) {
        if (end == WaitEnd::TimedOut)
            m_log->plain(timeoutText);
        else if (end == WaitEnd::Refused)
            m_log->plain(QStringLiteral("Receive #ER!"));
    }
    return 1;
}

int BootLink::checkOkOrError()
{
    const bool ok = replyHas(reOkPrompt);
    const bool er = replyHas(reErPrompt);
    if (ok && !er) {
        m_log->plain(QStringLiteral("Receive #OK!"));
        return 0;
    }
    if (!ok && er) {
        m_log->plain(QStringLiteral("Receive #ER!"));
        return 1;
    }
    if (ok && er)
        return 1;
    if (!replyHas(rePrompt))
        receiveBuf.clear();
    m_log->plain(QStringLiteral("Receive #OK or #ER failed!"));
    return 1;
}

int BootLink::checkImageRequest()
{
    QRegExp re(reImageRequest);
    const int pos = re.indexIn(replyText());
    if (pos >= 0) {
        m_log->plain(QStringLiteral("Receive image request!"));
        receiveBuf.remove(0, pos + re.matchedLength() + 1);
        return 0;
    }
    if (replyHas(reErPrompt))
        m_log->plain(QStringLiteral(" Error:Receive #ER!"));
    else
        m_log->plain(QStringLiteral(" Error:Do not receive image request!"));
    return 1;
}

int BootLink::checkPrompt()
{
    const bool found = replyHas(rePrompt);
    m_log->plain(found ? QStringLiteral("Receive >>: successful!") : QStringLiteral("Receive >>: failed!"));
    receiveBuf.clear();
    return found ? 0 : 1;
}

void BootLink::removeRxBytes(int n)
{
    if (n <= 0)
        return;
    receiveBuf.remove(0, n);
}

void BootLink::clearReceiveBuf() { receiveBuf.clear(); }

ReplyWaitScope::ReplyWaitScope(bool *quickRfAutoMode)
    : m_oldWaiting(waitingReply), m_quickRf(quickRfAutoMode)
{
    waitingReply = true;
    if (m_quickRf) {
        m_oldQuickRf = *m_quickRf;
        *m_quickRf = false;
    }
}

ReplyWaitScope::~ReplyWaitScope()
{
    waitingReply = m_oldWaiting;
    if (m_quickRf)
        *m_quickRf = m_oldQuickRf;
}
