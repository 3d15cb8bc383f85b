// Decode throughput of a long mixed HCI stream, fed through the receive ring in serial-
// sized chunks as the receive monitor does, with the shipped description file's records.
// Prints bytes per second beside the 2 Mbaud line rate (200,000 bytes/s).
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>

#include "hci/hcidecoder.h"
#include "hci/sysfile.h"
#include "link/ringbuffer.h"

int main()
{
    QFile core(QStringLiteral(CMDEVTLIST_DIR "/HCI_LE_Core.csv"));
    if (!core.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(core.fileName()));
        return 1;
    }
    const CmdRecordList records = SysFile::Parse(core);
    const QList<QByteArray> packets = {
        QByteArray::fromHex("01030c00"),
        QByteArray::fromHex("040e0401030c00"),
        QByteArray::fromHex("040e0a01091000112233445566"),
        QByteArray::fromHex("0240200300aabbcc"),
        QByteArray::fromHex("043e0e02010001112233445566" "02aabbc5"),
        QByteArray::fromHex("041309024000010041000200"),
        QByteArray::fromHex("0405040040001600"),
        QByteArray::fromHex("0240201b00") + QByteArray(27, '\x5a'),
    };
    QRandomGenerator rng(1);
    QByteArray stream;
    while (stream.size() < 4 * 1024 * 1024)
        stream += packets.at(rng.bounded(packets.size()));

    RingBuffer ring;
    HciDecoder::Options options;
    options.capacity = RingBuffer::kSlots - 1;
    qint64 decoded = 0, textChars = 0;
    QElapsedTimer t;
    t.start();
    for (int pos = 0; pos < stream.size(); pos += 64) {
        ring.pushAll(stream.mid(pos, 64));
        for (;;) {
            const HciDecoder::Result r = HciDecoder::DecodeRing(ring, records, options);
            if (r.consumed == 0)
                break;
            ring.read(r.consumed);
            decoded += r.consumed;
            for (const HciDecoder::Piece &p : r.pieces)
                textChars += p.text.size();
        }
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    const double rate = decoded / seconds;
    std::printf("HCI decode: %lld bytes in %.3f s = %.0f bytes/s (%lld characters of text)\n", decoded, seconds, rate,
                textChars);
    std::printf("2 Mbaud line rate: 200000 bytes/s; decode is %.0f times the line rate\n", rate / 200000.0);
    return 0;
}
