/*
 * Moves bytes from the port into the reply buffer and formats bytes for display. collectBurst
 * reads a chunk, stripEcho cuts the echo of a write off its front with counters kept in the
 * globals, and appendReply stores the chunk in receiveBuf and wakes the waits in ReplyWait. The
 * text functions after them work on their arguments alone and touch no shared state.
 */
#include "link/rxmonitor.h"

#include <QElapsedTimer>
#include <QSerialPort>

#include "app/globals.h"
#include "app/logsink.h"
#include "link/replywait.h"

namespace RxMonitor {

QByteArray collectBurst(QSerialPort *port)
{
    QByteArray chunk;
    if (!port || !port->isOpen())
        return chunk;
    chunk = port->readAll();
    QElapsedTimer t;
    t.start();
    // The size is checked between reads, so the last readAll may carry the chunk past the limit.
    while (chunk.size() < kMaxBurstBytes && t.elapsed() < kMaxBurstMs) {
        if (port->bytesAvailable() > 0) {
            chunk += port->readAll();
            continue;
        }
        // The answer a wait sleeps for is complete: nothing of it can follow, so the
        // millisecond of quiet that would close the burst is not worth waiting for.
        if (ReplyWait::wouldWake(chunk))
            break;
        if (!port->waitForReadyRead(1))
            break;
        chunk += port->readAll();
    }
    return chunk;
}

bool stripEcho(QByteArray &chunk)
{
    const int n = chunk.size();
    // A chunk that begins with "check" is taken as an answer, not as echo: the pending state is
    // dropped and the chunk is kept whole.
    if (chunk.startsWith("check")) {
        echoPending = false;
        echoRounds = 0;
        echoBytesSeen = 0;
    }
    // The first round starts the count afresh, so bytes seen earlier do not count as echo.
    echoBytesSeen = echoRounds == 0 ? n : echoBytesSeen + n;
    if (!echoPending)
        return true;
    if (echoBytesSeen < echoByteCount) {
        ++echoRounds;
        return false;
    }
    // Only the echo still outstanding is cut: with echoByteCount 10, 6 bytes swallowed before and
    // a chunk of 8, missing is 4 and the last 4 bytes stay.
    const int missing = echoByteCount - (echoBytesSeen - n);
    if (missing > 0)
        chunk.remove(0, missing);
    echoPending = false;
    echoRounds = 0;
    echoBytesSeen = 0;
    return true;
}

static QString latin1(const QByteArray &b) { return QString::fromLatin1(b.constData(), b.size()); }

static QString local8UpToNul(const QByteArray &b)
{
    const int nul = b.indexOf('\0');
    return QString::fromLocal8Bit(nul >= 0 ? b.left(nul) : b);
}

void appendReply(const QByteArray &chunk, LogSink *log)
{
    receiveBuf.append(chunk);
    // Keep the newest bytes: the reply being waited for is at the end.
    if (receiveBuf.size() > kReplyBufLimit)
        receiveBuf.remove(0, receiveBuf.size() - kReplyBufLimit);
    // Comes after the append because a woken Matcher counts the new bytes back from the end of
    // receiveBuf.
    ReplyWait::noteAppended(chunk.size());

    // The whole buffer is searched, so a marker split across two chunks is still found.
    const QString text = latin1(receiveBuf);
    const bool prompt = text.contains(kPromptText);
    const bool request = text.contains(kImageRequestText);
    const bool bye = text.contains(kByeByeText);
    if (!(prompt || request || bye))
        return;
    if (text.contains(kCmdBannerText) || text.contains(kFctBannerText)) {
        if (log)
            log->log(QStringLiteral("UART RX: ") + local8UpToNul(receiveBuf.right(6)), LogKind::Rx);
    }
    if (request || text.contains(kChecksumText)) {
        if (log)
            log->log(QStringLiteral("UART RX ASCII: ") + local8UpToNul(receiveBuf), LogKind::Rx);
        if (bye)
            receiveBuf.clear();
    }
}

QString hexBytes(const QByteArray &chunk)
{
    QString out;
    out.reserve(chunk.size() * 3);
    for (char c : chunk)
        out += QStringLiteral("%1 ").arg(quint8(c), 2, 16, QLatin1Char('0')).toUpper();
    return out;
}

QString asciiText(const QByteArray &chunk)
{
    const int nul = chunk.indexOf('\0');
    return QString::fromUtf8(nul >= 0 ? chunk.left(nul) : chunk);
}

QString debugBlockText(const QByteArray &data, bool hex)
{
    QString text = QStringLiteral("(size%1)").arg(data.size());
    const QByteArray shown = data.left(kDebugBlockMaxBytes);
    if (hex) {
        // Two bytes take five characters, a blank and four digits, and the extra one covers an odd
        // last byte: 3 bytes need 8.
        text.reserve(text.size() + shown.size() * 5 / 2 + 1);
        for (int i = 0; i < shown.size(); i += 2) {
            text += QLatin1Char(' ');
            text += QString::fromLatin1(shown.mid(i, 2).toHex().toUpper());
        }
    } else {
        text += QLatin1Char(' ') + asciiText(shown);
    }
    if (data.size() > shown.size())
        text += QStringLiteral(" ... (%1 more bytes)").arg(data.size() - shown.size());
    return text;
}

QString debugChunkText(const QByteArray &chunk, const QString &format)
{
    if (format == QLatin1String("HEX"))
        return hexBytes(chunk);
    if (format == QLatin1String("ASCII"))
        return asciiText(chunk);
    return QString();
}

}  // namespace RxMonitor
