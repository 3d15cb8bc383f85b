// Reading and writing Intel-HEX files as lists of image parts.
//
// Reader: a new part starts at every extended address record (type 02 or 04) and after
// every end record; an address record closes the part before it, one of no byte included
// (an address record no data follows gives an empty part), unless nothing began since the
// start of the file or an end record; forward holes between consecutive data records are filled with FF,
// every part is padded with FF to whole 32-bit words; a part that no extended address
// record opens starts at its first data record (segment 0). A file that cannot be read
// faithfully (a line that is not a hex record or holds a NUL, a byte count that disagrees
// with the line length, a wrong checksum, a record type above 05, records that go
// backwards or overlap, data after which the file ends without an end record, parts that
// with their gaps filled pass 16 MiB) is refused with the file name and line number; one
// of more parts than the read allows (kMaxHexParts unless the caller knows fewer) with
// their count.
//
// Writers: one extended linear address record per part or block, 16 data bytes per
// record, upper-case digits, every line ended by CR LF on every platform.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include "image/hexpack.h"

class QIODevice;

// The most one image may expand to with its filled gaps: far above the flash of any chip
// of the family, far below what a crafted file of a few KB could otherwise make the reader
// fill. The image builders refuse to make more than the reader takes.
constexpr quint32 kMaxHexImageBytes = 16u << 20;
// The most a HEX file may hold as text: an image at that limit written four bytes a
// record (21 characters with CR LF) fits. A larger file is refused before it is read,
// so what a read holds stays near the image limit whatever the file's size.
constexpr qint64 kMaxHexTextBytes = qint64(6) * kMaxHexImageBytes;

// The most parts one file may give: every part takes at least a word of an image (its
// bytes, its table entry or the gap before the next part), and no image holds more than
// kMaxHexImageBytes. A file of more parts, address records of no data included, is refused
// once they are counted, before any of them is kept.
constexpr int kMaxHexParts = int(kMaxHexImageBytes / 4);

// Line end of every record the writers make.
extern const char kHexLineEnd[];  // "\r\n"

struct HexReadResult {
    // OpenFailed: the file cannot be opened; ReadFailed: it opened but could not be read
    // whole (over 2 GiB, a read error); TooManyParts: it gives more parts than the read
    // allows (partCount says how many).
    enum Status { Ok, OpenFailed, ReadFailed, BadRecord, NoData, TooManyParts };
    Status status = Ok;
    HexPackList parts;
    // "Cannot open HEX file", "Cannot read <file>: <reason>" for one that opens but cannot
    // be read whole, "<file> line <n>: <what is wrong>" for a refused file, "<file> gives
    // <n> parts; ..." for one of too many, or "<file> holds no data" where an image must
    // hold some.
    QString error;
    int errorLine = 0;  // 1-based line of a refused record, 0 otherwise
    // The parts the file gives (also when they are too many) and, once it is read, how
    // many of them hold a byte (also when they are not kept, HexReadOptions::keepParts).
    int partCount = 0;
    int dataParts = 0;

    bool ok() const { return status == Ok; }
};

struct HexReadOptions {
    // A file of more parts is refused (TooManyParts) once its records are counted, before
    // any part is built: "<file> gives <n> parts; <partsHolder> holds <maxParts> at most".
    int maxParts = kMaxHexParts;
    QString partsHolder;  // empty: "an image"
    // false: the file is judged as a read that keeps it would judge it, but no part is
    // built (parts stays empty): what it costs is its text alone.
    bool keepParts = true;
};

// Fields of a record by character position: count, address, type, data (the checksum is
// not part of the result). Short lines give short or empty fields.
QStringList splitHexLine(const QString &line);

// Reads a whole Intel-HEX file (LF or CR LF line ends) through the checked whole-file
// reader: a file that is no regular file, or over kMaxHexTextBytes, is refused before
// anything is read.
HexReadResult readHexFile(const QString &path);
// The file's bytes through that reader; false with *failure set (OpenFailed with the text
// `openFailure`, or ReadFailed with the file's name and the reason).
bool readHexFileBytes(const QString &path, QByteArray *bytes, HexReadResult *failure,
                      const QString &openFailure = QStringLiteral("Cannot open HEX file"));
// For each line of a text made from a user's file, the 0-based line of that file it came
// from (the .ihex conversion inserts lines); empty: the text is the file.
using LineMap = QVector<int>;
// The same on bytes already in memory; fileName only names the source in messages. Every
// byte counts: a NUL is refused like any other character that is not a hex digit.
HexReadResult readHexBytes(const QByteArray &bytes, const QString &fileName,
                           const LineMap &lineMap = LineMap(), const HexReadOptions &options = HexReadOptions());
HexReadResult readHexText(const QString &text, const QString &fileName);

// One record as text, with checksum and kHexLineEnd: ":" count, offset, type, bytes, sum.
QByteArray hexRecord(quint8 type, quint16 offset, const QByteArray &bytes);

// The records of one block: an extended linear address record for bits 31..16 of the
// address, then data records of up to 16 bytes taken from the first `length` bytes of
// the hex text, offsets wrapping modulo 0x10000 without a further address record.
QByteArray hexBlockText(const QString &dataText, int length, quint32 address);

// A whole file: one block per part (length = half the data text), then the end record.
QByteArray hexPackFileText(const HexPackList &parts);

// Appends one block to an open file and flushes it. Writes CR LF line ends whatever
// the device's text mode. False when the write fails.
bool writeHexBlock(QIODevice &file, const QString &dataText, int length, quint32 address);

// Writes the parts as the whole file. False (and *error "Cannot write <path>: <reason>",
// when given) when it cannot be written; the old file, if any, is then left as it was.
bool writeHexPackFile(const QString &path, const HexPackList &parts, QString *error = nullptr);

// The end record as the writers put it after their last block.
QByteArray hexEndRecord();
