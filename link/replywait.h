// Waiting for the chip's answer without polling. A wait sleeps in a local event loop
// (so the port's data keeps flowing into the reply buffer) until a receive pass
// appends to `receiveBuf` or its deadline comes, whichever is first, and then looks
// only at the bytes that arrived since its last look.
//
// Everything here is per thread, like the reply state of app/globals.h: the GUI
// thread's waits and each multi-port worker's are apart.
#pragma once

#include <QByteArray>
#include <QRegExp>
#include <QMetaObject>
#include <QtGlobal>

class QSerialPort;

namespace ReplyWait {

// Called by the receive pass after it appended `bytes` to this thread's `receiveBuf`:
// counts them and wakes the waits of this thread.
void noteAppended(int bytes);
// Wakes the waits sleeping on this thread without new bytes (their port was lost).
void wake();
// Bytes appended to this thread's `receiveBuf` so far.
quint64 appendedTotal();

// Sleeps until more than `seenTotal` bytes were appended, or `ms` pass. Returns at
// once when they already were.
void sleep(quint64 seenTotal, int ms);

// True when `pattern` (or `refusal`, when given) of a wait that sleeps now on this
// thread shows up at the end of `receiveBuf` followed by `incoming`: the receive
// pass then hands those bytes over without waiting to see whether more follow.
bool wouldWake(const QByteArray &incoming);

// One pattern looked for in `receiveBuf`. The first look reads the whole buffer;
// later looks read only what was appended since, plus the pattern's length before
// it (a reply pattern is a literal text or a character class, never longer than
// its own source), so a wait's cost does not grow with the buffer.
class Matcher {
public:
    explicit Matcher(const QRegExp &pattern);
    bool found();
    const QRegExp &pattern() const { return m_re; }

private:
    QRegExp m_re;
    quint64 m_total = 0;
    bool m_looked = false;
};

// Marks a wait on this thread for wouldWake for its lifetime.
class Sleeper {
public:
    Sleeper(const QRegExp *pattern, const QRegExp *refusal);
    ~Sleeper();
    Sleeper(const Sleeper &) = delete;
    Sleeper &operator=(const Sleeper &) = delete;

    const QRegExp *pattern;
    const QRegExp *refusal;
    Sleeper *outer;
};

// Watches a wait's port for the wait's lifetime: the device going away (an error that
// means it is gone, SerialPorts::deviceGone) or the port closing under the wait wakes
// the waits of this thread, so none of them sleeps out its time-out for a chip that is
// gone. A null port is not watched.
class PortWatch {
public:
    explicit PortWatch(QSerialPort *port);
    ~PortWatch();
    PortWatch(const PortWatch &) = delete;
    PortWatch &operator=(const PortWatch &) = delete;

    // The port is closed, or went away now or before the watch began.
    bool lost() const;

private:
    QSerialPort *m_port;
    bool m_lost = false;
    QMetaObject::Connection m_error;
    QMetaObject::Connection m_close;
};

}  // namespace ReplyWait
