// Decoders of what a chip sends over its HCI UART: HCI packets with their one-byte packet
// indicator (commands 01, ACL data 02, SCO data 03, events 04, ISO data 05), named with
// the records of a command description file, and the two-byte events of the Direct Test
// Mode two-wire interface. Pure functions: the bytes at the head of the receive buffer
// in; the text to log and the number of bytes the packet takes out.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "hci/cmdrecord.h"

class RingBuffer;

namespace HciDecoder {

struct Options {
    bool showLeFeature = false;
    bool showDescription = false;
    // The most the receive side holds: a longer packet can never be whole there.
    int capacity = 999;
};

// One log entry. A new entry starts a line of its own; a continued one follows the
// previous text directly (received data).
struct Piece {
    QString text;
    bool error = false;
    bool newEntry = false;
};

struct Result {
    int consumed = 0;     // 0: the packet is not whole yet, nothing is taken
    qint64 skipMore = 0;  // bytes of a too-long packet still to come, to be dropped
    QList<Piece> pieces;
};

// The bytes the packet at the head takes, from its own header: its whole length once the
// header is there, else the header's size; 1 for a stray byte. A caller may hand Decode
// just that many bytes.
int PacketSize(const QByteArray &head);

// Decodes the packet at the head of `head`.
Result Decode(const QByteArray &head, const CmdRecordList &records, const Options &options);

// Decodes the packet at the head of the receive ring (taking nothing out of it).
Result DecodeRing(const RingBuffer &ring, const CmdRecordList &records, const Options &options);

// "%1: %2\n" with the label right-aligned in `width` characters.
QString FormatLine(const QString &label, const QString &value, int width = 34);
// Bytes as two upper-case digits and a blank each ("40 00 ").
QString SpaceHex(const QByteArray &bytes);

// The lines of one Direct Test Mode event (test status or packet report).
QString DecodeDtm(quint8 byte0, quint8 byte1);

}  // namespace HciDecoder
