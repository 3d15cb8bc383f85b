// The receive decoders: HCI packets and Direct Test Mode events at the head of the
// receive ring, written to the log.
#include <QtDebug>

#include "app/velmora.h"
#include "hci/hcidecoder.h"

bool Velmora::DecodeHciPacket()
{
    qDebug() << "circle begin!";
    if (hciSkipPending > 0) {
        const int n = int(qMin<qint64>(hciSkipPending, replyRing.count()));
        if (n == 0)
            return false;
        replyRing.read(n);
        hciSkipPending -= n;
        return true;
    }
    HciDecoder::Options options;
    options.showLeFeature = showLeFeature;
    options.showDescription = showDescription;
    options.capacity = RingBuffer::kSlots - 1;
    const HciDecoder::Result r = HciDecoder::DecodeRing(replyRing, util.cmdRecords, options);
    if (r.consumed == 0)
        return false;
    // The packet leaves the ring before its lines are logged: logging lets events run,
    // and what runs then must not find it there again.
    replyRing.read(r.consumed);
    hciSkipPending = r.skipMore;
    // A piece's line breaks start entries of their own: an entry holds no line break.
    bool lineEnded = false;
    for (const HciDecoder::Piece &p : r.pieces) {
        const QColor &color = p.error ? colorError : colorRx;
        const QStringList lines = p.text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            const bool last = i == lines.size() - 1;
            if (last && i > 0 && lines.at(i).isEmpty()) {
                lineEnded = true;  // the next piece starts on a line of its own
                break;
            }
            if (i > 0 || p.newEntry || lineEnded)
                util.AppendColorLog(ui, lines.at(i), color);
            else
                util.WriteLogLine(ui, lines.at(i), color);
            lineEnded = false;
        }
    }
    return true;
}

bool Velmora::DecodeDtmEvent()
{
    qDebug() << "circle begin!";
    if (replyRing.count() < 2)
        return false;
    const QString text = HciDecoder::DecodeDtm(replyRing.peekAt(0), replyRing.peekAt(1));
    replyRing.read(2);
    util.AppendColorLog(ui, text, colorRx);
    return true;
}
