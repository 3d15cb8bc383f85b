/*
 * Turns a raw binary into Intel-HEX text at a given base address and writes it beside the input.
 * convertFile drives the steps: it parses the address, reads the file, turns away HEX or empty
 * input, checks the output path against the inputs, converts in memory and only then writes. A
 * step that fails ends the run with its message in the result, so nothing is written before all
 * the checks have passed. FormatHexRecord stands apart and formats one record into a caller's
 * buffer.
 */
#include "packed/bin2hex.h"

#include <QDir>
#include <cstring>
#include <limits>

#include "app/filenames.h"
#include "image/intelhex.h"
#include "packed/otafileio.h"

// The caller's buffer must hold the record and a terminating null: a record with 16 data bytes
// takes 43 characters, so 44 bytes. The line end hexRecord appends is cut off and not counted in
// the returned length.
uint16_t FormatHexRecord(char *buffer, const HexLineRecord &record)
{
    const QByteArray text = hexRecord(record.type, quint16(record.addrHigh << 8 | record.addrLow),
                                      QByteArray(reinterpret_cast<const char *>(record.data),
                                                 record.length));
    const int length = text.size() - int(qstrlen(kHexLineEnd));
    memcpy(buffer, text.constData(), size_t(length));
    buffer[length] = '\0';
    return uint16_t(length);
}

namespace Bin2Hex {

bool parseBaseAddress(const QString &text, quint32 *address, QString *error)
{
    const QString t = text.trimmed();
    bool ok = false;
    // Parsed in 64 bits so that 100000000 is refused as too large instead of being cut to 0. On
    // failure *address keeps its old value.
    const qulonglong value = t.toULongLong(&ok, 16);
    if (t.isEmpty() || !ok || value > 0xFFFFFFFFull) {
        if (error)
            *error = t.isEmpty() ? QStringLiteral("FLA_ADDR is empty")
                                 : QStringLiteral("FLA_ADDR \"%1\" is not a 32-bit hex address").arg(t);
        return false;
    }
    *address = quint32(value);
    return true;
}

QString outputPath(const QString &binPath)
{
    return OtaFileIo::sibling(binPath, ".hex");
}

bool isHexImage(const QString &path, const QByteArray &bytes)
{
    static const QStringList hexForms = {"hex",  "hexf",  "hexo",   "hexe",   "hexd",  "hex16", "hexf16",
                                         "hexe16", "hex4", "hexf4", "ihex", "ihex16", "ihex4"};
    if (hexForms.contains(FileNames::suffixOf(path)))
        return true;
    // Other names are judged by content. A leading colon alone is not enough, since a binary may
    // begin with byte 0x3A: the text must also parse and hold data.
    if (!bytes.trimmed().startsWith(':'))
        return false;
    const HexReadResult r = readHexBytes(bytes, path);
    return r.ok() && holdsData(r.parts);
}

QByteArray convert(const QByteArray &bin, quint32 base, QString *error)
{
    // The sum is the address after the last byte, so equality is allowed: 16 bytes at FFFFFFF0
    // fit, 17 do not.
    if (quint64(base) + quint64(bin.size()) > 0x100000000ull) {
        if (error)
            *error = QStringLiteral("%1 bytes at %2 run past address FFFFFFFF")
                         .arg(bin.size()).arg(base, 8, 16, QLatin1Char('0'));
        return {};
    }
    // 45 characters per 16-byte record and line end; one address record per 64 KB. Counted
    // in 64 bits: a text over what one QByteArray holds is refused, not wrapped round.
    const qint64 length = qint64(bin.size()) / 16 * 47 + 47 + qint64(bin.size()) / 65536 * 17 + 64;
    if (length > std::numeric_limits<int>::max() - 32) {
        if (error)
            *error = QStringLiteral("%1 bytes make a HEX text too large to hold").arg(bin.size());
        return {};
    }
    QByteArray out;
    out.reserve(int(length));
    // Takes a full address and writes its upper 16 bits, high byte first, as a type 4 record:
    // 0x08010000 gives 08 01.
    auto upperRecord = [&](quint32 upper) {
        const char bytes[2] = {char(upper >> 24), char(upper >> 16)};
        out.append(hexRecord(4, 0, QByteArray(bytes, 2)));
    };
    quint32 address = base;
    quint32 upperWritten = base & 0xFFFF0000u;
    upperRecord(upperWritten);
    // 32-bit positions: inputs of any size convert whole.
    for (qint64 pos = 0; pos < bin.size(); pos += 16) {
        // Data records carry only the low 16 address bits, so a new upper half must be announced
        // first. From base 0x0800FFF0 the second record starts at 0x08010000: the upper record
        // 0801 precedes it and its own address field is 0000.
        if ((address & 0xFFFF0000u) != upperWritten) {
            upperWritten = address & 0xFFFF0000u;
            upperRecord(upperWritten);
        }
        const int count = int(qMin<qint64>(16, bin.size() - pos));
        out.append(hexRecord(0, quint16(address & 0xFFFF), bin.mid(int(pos), count)));
        address += quint32(count);
    }
    out.append(hexEndRecord());
    return out;
}

Result convertFile(const QString &binPath, const QString &baseText, const QStringList &inputs, OutputSet *outputs)
{
    Result result;
    quint32 base = 0;
    if (!parseBaseAddress(baseText, &base, &result.error))
        return result;
    QByteArray bin;
    if (!OtaFileIo::readWhole(binPath, &bin, &result.error))
        return result;
    result.inputLength = bin.size();
    const QString shown = QDir::toNativeSeparators(binPath);
    if (isHexImage(binPath, bin)) {
        result.error = QStringLiteral("%1 is an Intel-HEX file, not a binary: it is not converted").arg(shown);
        return result;
    }
    if (bin.isEmpty()) {
        result.error = QStringLiteral("%1 holds no data").arg(shown);
        return result;
    }
    const QString out = outputPath(binPath);
    const QString writer = QStringLiteral("Converting %1 to %2").arg(shown, QDir::toNativeSeparators(out));
    result.error = FileNames::replacedInput(out, inputs, writer);
    if (!result.error.isEmpty())
        return result;
    const QByteArray text = convert(bin, base, &result.error);
    // A successful conversion holds at least an address record and the end record, so empty text
    // means convert refused and has set the error.
    if (text.isEmpty())
        return result;
    result.outputPath = out;
    result.ok = OtaFileIo::writeWhole(result.outputPath, text, &result.error, outputs, writer);
    return result;
}

}  // namespace Bin2Hex
