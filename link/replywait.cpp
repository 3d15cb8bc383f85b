#include "link/replywait.h"

#include <QEventLoop>
#include <QSerialPort>
#include <QTimer>
#include <QVector>

#include "app/globals.h"
#include "link/serialports.h"

namespace ReplyWait {

namespace {

thread_local quint64 t_appended = 0;
// The event loops of the waits sleeping on this thread, innermost last: a nested wait
// (a slot that waits, run from an outer wait's loop) must not hide data from the
// outer one, so every one of them is woken.
thread_local QVector<QEventLoop *> t_loops;
thread_local Sleeper *t_sleepers = nullptr;

QString tailText(int from)
{
    from = qBound(0, from, receiveBuf.size());
    // One character per byte, zero bytes included (as BootLink::replyText).
    return QString::fromLatin1(receiveBuf.constData() + from, receiveBuf.size() - from);
}

}  // namespace

void noteAppended(int bytes)
{
    t_appended += quint64(qMax(0, bytes));
    for (QEventLoop *loop : qAsConst(t_loops))
        loop->quit();
}

void wake()
{
    for (QEventLoop *loop : qAsConst(t_loops))
        loop->quit();
}

quint64 appendedTotal() { return t_appended; }

void sleep(quint64 seenTotal, int ms)
{
    if (t_appended != seenTotal)
        return;
    QEventLoop loop;
    QTimer deadline;
    deadline.setTimerType(Qt::PreciseTimer);
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(qMax(0, ms));
    t_loops.append(&loop);
    loop.exec();
    t_loops.removeOne(&loop);
}

bool wouldWake(const QByteArray &incoming)
{
    for (const Sleeper *s = t_sleepers; s; s = s->outer) {
        for (const QRegExp *p : {s->pattern, s->refusal}) {
            if (!p)
                continue;
            const int keep = qMin(receiveBuf.size(), p->pattern().size());
            QRegExp re(*p);
            const QByteArray text = receiveBuf.right(keep) + incoming;
            if (re.indexIn(QString::fromLatin1(text.constData(), text.size())) >= 0)
                return true;
        }
    }
    return false;
}

Matcher::Matcher(const QRegExp &pattern) : m_re(pattern) {}

bool Matcher::found()
{
    const quint64 total = t_appended;
    int from = 0;
    if (m_looked) {
        const quint64 fresh = total - m_total;
        if (fresh == 0)
            return false;  // nothing new, and what was there did not match
        const int size = receiveBuf.size();
        from = size - int(qMin<quint64>(fresh, quint64(size))) - m_re.pattern().size();
    }
    m_looked = true;
    m_total = total;
    return m_re.indexIn(tailText(from)) >= 0;
}

Sleeper::Sleeper(const QRegExp *p, const QRegExp *r) : pattern(p), refusal(r), outer(t_sleepers)
{
    t_sleepers = this;
}

Sleeper::~Sleeper() { t_sleepers = outer; }

PortWatch::PortWatch(QSerialPort *port) : m_port(port)
{
    if (!m_port)
        return;
    m_error = QObject::connect(m_port, &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError e) {
        if (m_port->isOpen() && SerialPorts::deviceGone(*m_port, e)) {
            m_lost = true;
            wake();
        }
    });
    m_close = QObject::connect(m_port, &QIODevice::aboutToClose, [this] {
        m_lost = true;
        wake();
    });
}

PortWatch::~PortWatch()
{
    QObject::disconnect(m_error);
    QObject::disconnect(m_close);
}

bool PortWatch::lost() const
{
    if (!m_port)
        return false;
    // An error raised before the watch began stays on the port until it is cleared.
    return m_lost || !m_port->isOpen() || SerialPorts::deviceGone(*m_port, m_port->error());
}

}  // namespace ReplyWait
