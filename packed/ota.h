// Over-the-air update images: ".ota.bin" (the parts' bytes after a 4096-byte header and a
// 256-byte marker block) and ".otac.bin" (each part LZMA-compressed into a record).
//
// Header: "OTAF", count n + 1, eight FF bytes, 16 fixed bytes, then one 16-byte entry per
// part (offset from file offset 4096, address, size, CRC-16/ARC), FF up to 4096, "SOIF" and
// 252 FF bytes; the data start at 4352. All words little-endian.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "image/hexpack.h"

class OutputSet;

namespace Ota {

constexpr int kHeaderArea = 4096;    // entries and fill
constexpr int kMarkerBlock = 256;    // "SOIF" and 252 bytes FF
constexpr int kDataStart = kHeaderArea + kMarkerBlock;
constexpr int kFixedHeader = 32;     // magic, count, FF run, fixed bytes
constexpr int kEntrySize = 16;
// The most parts whose entries fit in the header area; more are refused, never written
// over the marker block and data.
constexpr int kMaxParts = (kHeaderArea - kFixedHeader) / kEntrySize;  // 254
// Size word flag of a compressed entry: the part is stored as an LZMA record.
constexpr quint32 kCompressedFlag = 0x01000000;

struct Entry {
    quint32 offset = 0;   // counted from file offset 4096
    quint32 address = 0;
    quint32 size = 0;
    quint32 crc = 0;      // CRC-16/ARC in the low half
};

// The header (32 + 16 n bytes) for the entries; no fill.
QByteArray headerBytes(const QList<Entry> &entries);
// FF fill from the header's end to 4096, then the marker block.
QByteArray fillAndMarker(int headerLength);

// Entries of the plain image: each part at the running offset (256, then + size rounded up
// to a multiple of 4), its address, size and the CRC of its bytes.
QList<Entry> plainEntries(const HexPackList &parts);

// The parts' bytes back to back, in list order: the data section written when no binary
// file is given.
QByteArray partsBytes(const HexPackList &parts);

// The classic LZMA-alone stream of the bytes: properties byte 0x5C (lc 2, lp 0, pb 2),
// dictionary 16384, the 64-bit size, then raw LZMA1 without an end marker (fast mode,
// nice length 32, HC4 match finder, depth 16). Empty with *error on an encoder failure.
QByteArray lzmaAloneCompress(const QByteArray &raw, QString *error = nullptr);

// One compressed record: raw length, CRC-16/ARC of the raw bytes (32-bit words), then the
// LZMA-alone stream; no padding.
QByteArray compressedRecord(const QByteArray &raw, QString *error = nullptr);

struct Image {
    bool ok = false;
    QString error;
    QByteArray bytes;
};

// Whole ".ota.bin": header, fill, marker block, then `data` padded with FF to a multiple of 4.
Image buildPlainImage(const HexPackList &parts, const QByteArray &data);
// Whole ".otac.bin": header, fill, marker block, then one record per part, each padded
// with FF to a multiple of 4.
Image buildCompressedImage(const HexPackList &parts);

// --- files -------------------------------------------------------------------
// {absolute dir}/{complete base name}.ota.bin / .otac.bin of the path that names the image.
QString plainOutputPath(const QString &namingPath);
QString compressedOutputPath(const QString &namingPath);

struct FileResult {
    bool ok = false;
    QString error;        // names the file and the reason
    QString outputPath;   // the image written (also set when writing it failed)
};

// Where an image's bytes come from and what it must not replace.
struct Sources {
    QString binPath;      // resource row 1's binary; empty: the parts' own bytes
    QString appPath;      // names the image when binPath is empty
    // The parts are the application encrypted (the key type asks for it): the data area
    // must hold them, as the header lists them, and not the plain binary.
    bool encryptedParts = false;
    QStringList inputs;   // the files the build reads; the image never replaces one
    // The build's set of outputs: the image is staged in it, and `appPath` may be a file
    // it staged. Null: written at once.
    OutputSet *outputs = nullptr;
};

// Builds the image and writes it whole (a failed write leaves the previous file).
// The plain image carries the binary file, or the parts' own bytes when there is none or
// the parts are encrypted; it is named from the binary, else from the application. A
// binary that cannot be read, parts that hold no data, and an output that is one of the
// inputs fail the build.
FileResult writePlainImage(const HexPackList &parts, const Sources &src);
// The binary (or the application when there is none) only names the output.
FileResult writeCompressedImage(const HexPackList &parts, const Sources &src);

}  // namespace Ota
