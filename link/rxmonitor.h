// The widget-free steps of a receive pass: collecting a burst from the port, dropping
// the echo of a single-wire link, and appending to the reply buffer. The window's
// ReceiveMoniter and the headless BootLink receiver both run them.
#pragma once

#include <QByteArray>
#include <QString>

class QSerialPort;
class LogSink;

namespace RxMonitor {

// Upper bounds of one collection pass, so that a chip that never pauses cannot hold
// the pass (and the GUI thread) for ever.
constexpr int kMaxBurstBytes = 64 * 1024;
constexpr int kMaxBurstMs = 50;
// The reply buffer is kept below this size by trimming its oldest bytes.
constexpr int kReplyBufLimit = 70000;

// All bytes the port holds, then more while they keep coming less than 1 ms apart,
// within the bounds above; a burst that completes the answer a wait of this thread
// sleeps for ends at once (ReplyWait::wouldWake).
QByteArray collectBurst(QSerialPort *port);

// Drops the echo of the last write from `chunk` (globals echoPending, echoByteCount,
// echoRounds, echoBytesSeen). Returns false when the whole chunk was echo (swallowed).
bool stripEcho(QByteArray &chunk);

// Appends to `receiveBuf`, trimming the oldest bytes beyond the limit, and logs the
// banner / image-request lines; "bye-bye!" with a request or checksum prompt empties it.
void appendReply(const QByteArray &chunk, LogSink *log);

// "HEX" display form: each byte as two upper-case digits and a blank.
QString hexBytes(const QByteArray &chunk);
// "ASCII" display form: the bytes as UTF-8 text up to the first zero byte.
QString asciiText(const QByteArray &chunk);

// The debug page's block text: "(size<n>)" and the bytes as blank-separated groups of
// two upper-case hex bytes, or as text. Beyond kDebugBlockMaxBytes only the count of
// the rest is shown, so a large file sent from the page does not stall the window.
constexpr int kDebugBlockMaxBytes = 16384;
QString debugBlockText(const QByteArray &data, bool hex);
// A received chunk in the debug page's immediate form: "HEX", "ASCII" or nothing.
QString debugChunkText(const QByteArray &chunk, const QString &format);
// The debug page keeps at most this many lines; older ones are dropped.
constexpr int kDebugPageMaxLines = 20000;

}  // namespace RxMonitor
