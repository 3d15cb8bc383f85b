// Binary files to Intel-HEX: the bytes placed at a load address, 16 per record, an
// extended linear address record first and wherever the upper address half changes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

class OutputSet;

// One record to format: data length, the 16-bit address field (high byte first), the type.
struct HexLineRecord {
    uint8_t length = 0;
    uint8_t addrHigh = 0;
    uint8_t addrLow = 0;
    uint8_t type = 0;
    const uint8_t *data = nullptr;
};

// Writes ":", the fields, the data and the checksum as upper-case digits into buffer
// (which must hold 2 * length + 12 characters), zero-terminated; returns 11 + 2 * length.
uint16_t FormatHexRecord(char *buffer, const HexLineRecord &record);

namespace Bin2Hex {

// The load address text of FLA_ADDR: hexadecimal (an "0x" prefix allowed), not empty, at
// most 32 bits. False with *error naming the text otherwise.
bool parseBaseAddress(const QString &text, quint32 *address, QString *error = nullptr);

// {absolute dir}/{complete base name}.hex
QString outputPath(const QString &binPath);

// Whether a file is an Intel-HEX image rather than a binary: a suffix of the HEX forms the
// tool reads and writes (".hex", ".hexf", ".ihex16", ...), or bytes that read as HEX
// records holding data. Converting such a file would put its text into the image.
bool isHexImage(const QString &path, const QByteArray &bytes);

// The whole HEX text (CR LF line ends); empty with *error when the bytes would run past
// address FFFFFFFF.
QByteArray convert(const QByteArray &bin, quint32 base, QString *error = nullptr);

struct Result {
    bool ok = false;
    QString error;        // names the file or the address text and the reason
    QString outputPath;   // set once the input was accepted
    qint64 inputLength = 0;
};

// Checks the address text before any file is opened, reads the binary, writes the HEX
// beside it (whole or not at all). Refused before anything is written: a file that is no
// binary, a binary that holds no data, and an output that is one of `inputs` (the files
// the build reads: it would replace one of the user's files).
// With a build's set of outputs the HEX is staged in it, to take its name with the rest
// of the build.
Result convertFile(const QString &binPath, const QString &baseText, const QStringList &inputs = {},
                   OutputSet *outputs = nullptr);

}  // namespace Bin2Hex
