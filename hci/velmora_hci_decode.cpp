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
    for (const HciDecoder::Piece &p : r.pieces) {
        const QColor &color = p.error ? colorError : colorRx;
        if (p.newEntry)
            util.AppendColorLog(ui, p.text, color);
        else
            util.WriteLogLine(ui, p.text, color);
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
