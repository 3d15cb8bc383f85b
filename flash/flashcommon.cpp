/*
 * Parses text fields and runs single boot loader commands. Both senders empty the reply buffer
 * before writing, so an older prompt cannot pass for the new answer. They then hand over to
 * judgePrompt, which waits and sorts the result into a Reply.
 */
#include "flash/flashcommon.h"

#include "app/globals.h"
#include "app/hextext.h"
#include "link/bootlink.h"

namespace flashcommon {

bool parseTimeoutField(const QString &text, quint16 *rounds)
{
    bool ok = false;
    const qulonglong v = text.trimmed().toULongLong(&ok, 10);
    if (!ok)
        return false;
    *rounds = v > 65535 ? quint16(65535) : quint16(v);
    return true;
}

bool readHexAddress(const QString &text, quint32 *value)
{
    const QString a = text.trimmed();
    // Eight hex digits fill 32 bits, so the conversion below cannot overflow and needs no ok flag.
    if (a.size() > 8 || !HexText::IsHexDigits(a))
        return false;
    if (value)
        *value = a.toUInt(nullptr, 16);
    return true;
}

Reply judgePrompt(BootLink &link)
{
    const WaitEnd end = link.waitFor(replyTimeout, rePrompt);
    if (end == WaitEnd::PortLost)
        return Reply::PortLost;
    // A cancelled wait also comes out as TimedOut; a caller that must tell them apart has to check
    // for cancellation itself.
    if (end != WaitEnd::Found)
        return Reply::TimedOut;
    return link.checkOkOrError() == 0 ? Reply::Ok : Reply::Refused;
}

Reply sendDirect(BootLink &link, const QString &command)
{
    BootLink::clearReceiveBuf();
    if (link.serialWrite(command.toLatin1()) != 0)
        return link.portLost() ? Reply::PortLost : Reply::NotSent;
    return judgePrompt(link);
}

Reply sendUarta(BootLink &link, const QString &command)
{
    BootLink::clearReceiveBuf();
    if (link.sendUarta(command) != 0)
        return link.portLost() ? Reply::PortLost : Reply::NotSent;
    return judgePrompt(link);
}

}  // namespace flashcommon
