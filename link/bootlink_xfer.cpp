// Image transfer: count announcements, block headers, block bytes and their checksum.
#include "link/bootlink.h"

#include <QElapsedTimer>
#include <QSerialPort>

#include "app/delay.h"
#include "app/globals.h"
#include "link/replywait.h"

QString failText(WaitEnd end, const QString &what)
{
    switch (end) {
    case WaitEnd::Found:
        return QString();
    case WaitEnd::Refused:
        return what + QStringLiteral(" refused!");
    case WaitEnd::TimedOut:
        return what + QStringLiteral(" timed out!");
    case WaitEnd::PortLost:
        return what + QStringLiteral(" cut off: serial port lost!");
    case WaitEnd::Cancelled:
        return what + QStringLiteral(" stopped!");
    case WaitEnd::NotSent:
        break;
    }
    return what + QStringLiteral(" not sent!");
}

WaitEnd BootLink::blockEnd(BlockStep step) const
{
    if (m_lost)
        return WaitEnd::PortLost;
    if (m_hooks.cancelled && m_hooks.cancelled())
        return WaitEnd::Cancelled;
    switch (step) {
    case BlockStep::BlockNotSent:
    case BlockStep::ChecksumNotSent:
        return WaitEnd::NotSent;
    case BlockStep::NoChecksumPrompt:
    case BlockStep::NoReply:
        return WaitEnd::TimedOut;
    case BlockStep::Refused:
        return WaitEnd::Refused;
    case BlockStep::Done:
        break;
    }
    return WaitEnd::Found;
}

int BootLink::sendCmdAndWait(const QByteArray &command, const QString &kind, WaitEnd *endOut)
{
    WaitEnd ignored;
    WaitEnd &end = endOut ? *endOut : ignored;
    const int nul = command.indexOf('\0');
    const QByteArray bytes = nul >= 0 ? command.left(nul) : command;
    if (serialWrite(bytes, bytes.size(), false, true) != 0) {
        end = writeEnd();
        m_log->info(QStringLiteral("Send ") + kind + QStringLiteral(" failed!"));
        return 1;
    }
    m_log->info(QStringLiteral("Send ") + kind + QStringLiteral(" successfully!"));
    const bool announcement = kind.endsWith(QLatin1String("num")) || kind.contains(QLatin1String("uartrun"));
    const bool header = !announcement && kind.endsWith(QLatin1String("bin"));
    const QRegExp &want = announcement ? reOkPrompt : header ? reImageRequest : rePrompt;
    // Only an answer that came is judged: a time-out and a lost port are named as such,
    // a refusal by the verdict ("Receive #ER!").
    end = waitFor(replyTimeout, want, announcement || header ? &reErPrompt : nullptr);
    if (end == WaitEnd::TimedOut)
        m_log->plain(QStringLiteral("Receive feedback timeout!"));
    if (end != WaitEnd::Found && end != WaitEnd::Refused)
        return 1;
    return header ? checkImageRequest() : checkOkOrError();
}

quint32 BootLink::byteSum(const QByteArray &block)
{
    quint32 sum = 0;
    for (char c : block)
        sum += quint8(c);
    return sum;
}

QByteArray BootLink::checksumText(const QByteArray &block, bool checksumOn)
{
    const quint32 sum = checksumOn ? byteSum(block) : 0u;
    return QByteArray::number(sum, 16).rightJustified(8, '0');
}

int BootLink::sendImageWithChecksum(const QByteArray &block, bool checksumOn, BlockStep *step)
{
    BlockStep dummy;
    BlockStep &at = step ? *step : dummy;
    at = BlockStep::BlockNotSent;
    QElapsedTimer sent;
    sent.start();
    if (serialWrite(block, block.size(), true, false) != 0) {
        m_log->error(QStringLiteral(" Error:Send image failed!"));
        return 1;
    }
    m_log->info(QStringLiteral("Send image successful! Waiting to receive checksum..."));

    // The chip's time for the checksum prompt counts from when the block has left the
    // port, not from when it was queued: a large block at a slow rate takes longer on
    // the wire than a whole reply time-out. The port's own buffer must be empty, and
    // the block's line time (10 bit times a byte) must have passed, since the system's
    // buffers take the bytes long before the line has carried them. A prompt that comes
    // earlier ends the wait at once.
    if (m_port) {
        const qint32 rate = qMax<qint32>(m_port->baudRate(), 300);
        const qint64 wireMs = qint64(block.size()) * 10 * 1000 / rate;
        const qint64 limitMs = wireMs * 2 + 1000 + replyTimeout;
        ReplyWait::Matcher prompt(reChecksum);
        ReplyWait::Sleeper sleeper(&prompt.pattern(), nullptr);
        const ReplyWait::PortWatch watch(m_port);
        for (;;) {
            const quint64 seen = ReplyWait::appendedTotal();
            const bool queued = m_port->bytesToWrite() > 0;
            if (watch.lost() || prompt.found() || (!queued && sent.elapsed() >= wireMs))
                break;
            if (sent.elapsed() > limitMs || (m_hooks.cancelled && m_hooks.cancelled())) {
                m_log->error(QStringLiteral(" Error:Send image failed!"));
                return 1;
            }
            // Woken by the prompt; otherwise look again when the port may have emptied
            // its buffer, or when the block's line time is over.
            int ms = queued ? 1 : int(qMax<qint64>(1, wireMs - sent.elapsed()));
            if (m_hooks.cancelled)
                ms = qMin(ms, 5);  // a stop request comes without an event
            ReplyWait::sleep(seen, ms);
        }
        if (watch.lost()) {
            notePortLost();
            return 1;
        }
    }

    at = BlockStep::NoChecksumPrompt;
    if (const WaitEnd end = waitFor(2 * int(replyTimeout), reChecksum); end != WaitEnd::Found) {
        if (end == WaitEnd::TimedOut)
            m_log->plain(QStringLiteral(" Error:Receive checksum timeout!"));
        return 1;
    }
    const QByteArray sum = checksumText(block, checksumOn);
    at = BlockStep::ChecksumNotSent;
    if (serialWrite(sum, sum.size(), false, true) != 0) {
        m_log->info(QStringLiteral(" Error:Send checksum failed!"));
        return 1;
    }
    m_log->info(QStringLiteral("Send checksum successfully!"));
    // Any prompt ends the wait, so a refusal is reported as "#ER" at once.
    at = BlockStep::NoReply;
    if (const WaitEnd end = waitFor(replyTimeout, rePrompt); end != WaitEnd::Found) {
        if (end == WaitEnd::TimedOut)
            m_log->plain(QStringLiteral(" Error:Receive #OK timeout!"));
        return 1;
    }
    at = BlockStep::Refused;
    if (checkOkOrError() != 0)
        return 1;
    at = BlockStep::Done;
    return 0;
}
