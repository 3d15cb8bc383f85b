// Image transfer: count announcements, block headers, block bytes and their checksum.
#include "link/bootlink.h"

#include <QElapsedTimer>
#include <QSerialPort>

#include "app/delay.h"
#include "app/globals.h"
#include "link/replywait.h"

int BootLink::sendCmdAndWait(const QByteArray &command, const QString &kind)
{
    const int nul = command.indexOf('\0');
    const QByteArray bytes = nul >= 0 ? command.left(nul) : command;
    if (serialWrite(bytes, bytes.size(), false, true) != 0) {
        m_log->info(QStringLiteral("Send ") + kind + QStringLiteral(" failed!"));
        return 1;
    }
    m_log->info(QStringLiteral("Send ") + kind + QStringLiteral(" successfully!"));
    if (kind.endsWith(QLatin1String("num")) || kind.contains(QLatin1String("uartrun"))) {
        waitForReplyOrRefusal(replyTimeout, reOkPrompt, QStringLiteral("Receive feedback timeout!"));
        return checkOkOrError();
    }
    if (kind.endsWith(QLatin1String("bin"))) {
        waitForReplyOrRefusal(replyTimeout, reImageRequest, QStringLiteral("Receive feedback timeout!"));
        return checkImageRequest();
    }
    // Not a transfer command: judge it as a plain command.
    waitForReply(replyTimeout, rePrompt, QStringLiteral("Receive feedback timeout!"));
    return checkOkOrError();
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
        for (;;) {
            const quint64 seen = ReplyWait::appendedTotal();
            const bool queued = m_port->bytesToWrite() > 0;
            if (!m_port->isOpen() || prompt.found() || (!queued && sent.elapsed() >= wireMs))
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
        if (!m_port->isOpen()) {
            m_log->error(QStringLiteral(" Error:Send image failed!"));
            return 1;
        }
    }

    at = BlockStep::NoChecksumPrompt;
    if (!pollFor(2 * int(replyTimeout), reChecksum)) {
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
    if (!pollFor(replyTimeout, rePrompt)) {
        m_log->plain(QStringLiteral(" Error:Receive #OK timeout!"));
        return 1;
    }
    at = BlockStep::Refused;
    if (checkOkOrError() != 0)
        return 1;
    at = BlockStep::Done;
    return 0;
}
