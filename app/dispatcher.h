// Runs named device operations between the two flags that steer received bytes:
// waitingReply (bytes go to the reply buffer) and the quick-RF automatic receive flag.
// One user action at a time: every log line and every wait lets events run, so a click
// can arrive in the middle of an action. A dispatch that arrives that way while another
// operation runs is refused, except the nesting the operations themselves use (the
// connect button's second press that closes a running handshake, and the OTP-only write
// started from inside the flash write); the window's other actions that talk to a chip
// or change what a run reads (sends, the multi-port page, register and ID reads, project
// loads, builds) hold the window through `Hold` and are refused alike. A run that goes on
// after the handler that started it has returned (the multi-port workers) holds the
// window too, for as long as it says it runs (`SetBackgroundRun`).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "app/logsink.h"
#include "app/types.h"

class Dispatcher {
public:
    // What happens to the flags when an operation returns.
    enum class After {
        ClearWaiting,  // waitingReply cleared; the automatic receive stays off
        KeepFlags,     // the operation set both flags itself
        RestoreAuto,   // the automatic receive flag comes back; waitingReply is cleared
                       // only when it comes back off
    };
    struct Operation {
        QString name;
        After after;
    };

    // The named operations, compared with the whole name, case-sensitively.
    static const QList<Operation> &Table();
    static const Operation *Find(const QString &name);
    // Whether `inner` may start while `outer` runs.
    static bool MayNest(const QString &outer, const QString &inner);

    // Runs `run(name)`, which answers false when the window has no such operation.
    // RW_FAILURE, with an error line, when nothing ran.
    RW_STATUS Dispatch(const QString &name, bool &quickRfAutoMode, LogSink &log,
                       const std::function<bool(const QString &)> &run);
    // Whether `name` (an operation, a send or a held action) would be refused now, with
    // the refusal's line when it would. Asked before the checks an action makes ahead of
    // its start: a message box of theirs would stall the waits of the running operation.
    bool Refuses(const QString &name, LogSink &log) const;

    // A terminal or debug-page send holds the link between its writes and pauses: it is
    // refused while an operation or another send runs, and operations are refused while
    // it runs, so no bytes of one land in the other's conversation. False, with an
    // error line, when refused.
    bool BeginSend(const QString &name, LogSink &log);
    void EndSend() { sending.clear(); }

    // The same rule for the length of a scope: `if (!hold) return;` after
    // `const Dispatcher::Hold hold(dispatcher, "Name", log);`.
    class Hold {
    public:
        Hold(Dispatcher &d, const QString &name, LogSink &log) : owner(d), held(d.BeginSend(name, log)) {}
        ~Hold()
        {
            if (held)
                owner.EndSend();
        }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        explicit operator bool() const { return held; }

    private:
        Dispatcher &owner;
        bool held;
    };

    // The name of the run that goes on in the background, empty while none does.
    void SetBackgroundRun(std::function<QString()> name) { background = std::move(name); }

    bool Busy() const { return !Current().isEmpty(); }
    QString Current() const;

private:
    QString Background() const { return background ? background() : QString(); }

    QStringList running;  // the operations in progress, innermost last
    QString sending;      // the send or held action in progress
    std::function<QString()> background;
};
