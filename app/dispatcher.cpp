/*
 * Decides whether a named action may start, runs it and settles the two receive flags afterwards.
 * Dispatch asks Refuses first, then puts the name on the running stack, calls the caller's
 * function and applies the After value from the table. BeginSend passes the same test but only
 * fills sending, which blocks other actions until EndSend clears it. An action is therefore held
 * off by a send, by the innermost operation or by a background run.
 */
#include "app/dispatcher.h"

#include "app/globals.h"

const QList<Dispatcher::Operation> &Dispatcher::Table()
{
    static const QList<Operation> table = {
        {QStringLiteral("WriteErase"), After::ClearWaiting},
        {QStringLiteral("WritePreErase"), After::ClearWaiting},
        {QStringLiteral("DeviceConnect"), After::ClearWaiting},
        {QStringLiteral("DWCConnect"), After::ClearWaiting},
        {QStringLiteral("FlashWriteAction"), After::ClearWaiting},
        {QStringLiteral("LumoFlashWriteAction"), After::ClearWaiting},
        {QStringLiteral("RunAddressChosen"), After::ClearWaiting},
        {QStringLiteral("UartRunAction"), After::ClearWaiting},
        {QStringLiteral("ChangeFctMode"), After::ClearWaiting},
        {QStringLiteral("CheckEfuseState"), After::ClearWaiting},
        {QStringLiteral("WriteRegConfig"), After::ClearWaiting},
        {QStringLiteral("UpdateBaudRate"), After::ClearWaiting},
        {QStringLiteral("CheckBaudRate"), After::ClearWaiting},
        {QStringLiteral("QuickRFStart"), After::KeepFlags},
        {QStringLiteral("QuickRFEnd"), After::KeepFlags},
        {QStringLiteral("QuickRFRegRead"), After::RestoreAuto},
        {QStringLiteral("QuickRFRegWrite"), After::RestoreAuto},
        {QStringLiteral("QuickRFRegWriteSub"), After::RestoreAuto},
        {QStringLiteral("QuickRFRegRunPreset"), After::RestoreAuto},
        {QStringLiteral("UnlockFlash"), After::ClearWaiting},
    };
    return table;
}

// The pointer leads into the static table, so it stays valid after the call; an unknown name gives
// null.
const Dispatcher::Operation *Dispatcher::Find(const QString &name)
{
    for (const Operation &op : Table())
        if (op.name == name)
            return &op;
    return nullptr;
}

bool Dispatcher::MayNest(const QString &outer, const QString &inner)
{
    static const QStringList connects = {QStringLiteral("DeviceConnect"),
                                         QStringLiteral("DWCConnect")};
    if (connects.contains(outer) && connects.contains(inner))
        return true;  // a second press of the connect button closes the link
    if (outer == QLatin1String("QuickRFStart") && inner == QLatin1String("QuickRFEnd"))
        return true;  // End stops a test whose start is still waiting for the chip
    return outer == QLatin1String("FlashWriteAction") &&
           inner == QLatin1String("LumoFlashWriteAction");
}

bool Dispatcher::Refuses(const QString &name, LogSink &log) const
{
    QString holder;
    // A send refuses every name, even one that MayNest would allow. The background run is asked
    // only while no operation runs, so it does not block the nested steps of an operation in
    // progress.
    if (!sending.isEmpty())
        holder = sending;
    else if (!running.isEmpty() && !(Find(name) && MayNest(running.last(), name)))
        holder = running.last();
    else if (running.isEmpty())
        holder = Background();
    if (holder.isEmpty())
        return false;
    log.error(QStringLiteral(" Error:\"%1\" is still running, \"%2\" not started").arg(holder, name));
    return true;
}

RW_STATUS Dispatcher::Dispatch(const QString &name, bool &quickRfAutoMode, LogSink &log,
                               const std::function<bool(const QString &)> &run)
{
    if (Refuses(name, log))
        return RW_FAILURE;  // flags untouched: they belong to the running operation
    const Operation *op = Find(name);
    const bool nested = !running.isEmpty();

    // Both flags are saved before they are overwritten, because the nested and RestoreAuto paths
    // below need the values found here.
    const bool foundWaiting = waitingReply;
    const bool savedAuto = quickRfAutoMode;
    waitingReply = true;
    quickRfAutoMode = false;

    bool ran = false;
    // A name outside the table never reaches run and ends in the same error as a run that answers
    // false.
    if (op) {
        running.append(name);
        ran = run(name);
        running.removeLast();
    }
    if (!ran)
        log.error(QStringLiteral(" Error:operation \"%1\" is not available").arg(name));

    // A nested operation gets both flags put back whatever its After value says, so QuickRFEnd
    // inside QuickRFStart does not keep its own; the outer operation's After value applies when
    // that one returns.
    if (nested) {
        // The outer operation goes on waiting for its own replies.
        waitingReply = foundWaiting;
        quickRfAutoMode = savedAuto;
    } else if (!ran) {
        waitingReply = false;
        quickRfAutoMode = false;
    } else {
        // op is not null here, since ran can only become true in the branch that found it.
        switch (op->after) {
        case After::ClearWaiting:
            waitingReply = false;
            break;
        case After::KeepFlags:
            break;
        case After::RestoreAuto:
            quickRfAutoMode = savedAuto;
            // When automatic receive was on before, waitingReply stays as the run left it.
            if (!savedAuto)
                waitingReply = false;
            break;
        }
    }
    return ran ? RW_SUCCESS : RW_FAILURE;
}

QString Dispatcher::Current() const
{
    // The same precedence as in Refuses reversed for operations: the innermost operation is named
    // before a send, and the background run comes last.
    if (!running.isEmpty())
        return running.last();
    return sending.isEmpty() ? Background() : sending;
}

bool Dispatcher::BeginSend(const QString &name, LogSink &log)
{
    if (Refuses(name, log))
        return false;
    // The name must not be empty, because an empty sending means that nothing is held.
    sending = name;
    return true;
}
