// Intel-HEX writers: whole part lists and single blocks, CR LF on every platform.
#include <QFileDevice>
#include <QIODevice>

#include "app/wholefile.h"
#include "image/intelhex.h"

// readHexBytes trims the CR with its other blanks, so these files read back the same as ones with
// bare LF.
const char kHexLineEnd[] = "\r\n";

namespace {

inline void appendHexByte(QByteArray &out, quint8 b)
{
    static const char digits[] = "0123456789ABCDEF";
    out.append(digits[b >> 4]);
    out.append(digits[b & 0xF]);
}

// Byte i of a hex text; an unreadable or missing pair gives 0.
inline quint8 textByte(const QString &text, int i)
{
    const int pos = 2 * i;
    if (pos + 2 > text.size())
        return 0;
    const ushort h = text.at(pos).unicode(), l = text.at(pos + 1).unicode();
    auto nib = [](ushort c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    const int hi = nib(h), lo = nib(l);
    if (hi < 0 || lo < 0)
        return 0;
    return quint8(hi << 4 | lo);
}

void appendRecord(QByteArray &out, quint8 type, quint16 offset, const quint8 *bytes, int count)
{
    out.append(':');
    // The sum starts with the four header bytes and then takes in the data; the casts keep it
    // modulo 256.
    quint8 sum = quint8(count + (offset >> 8) + (offset & 0xFF) + type);
    appendHexByte(out, quint8(count));
    appendHexByte(out, quint8(offset >> 8));
    appendHexByte(out, quint8(offset & 0xFF));
    appendHexByte(out, type);
    for (int i = 0; i < count; ++i) {
        sum = quint8(sum + bytes[i]);
        appendHexByte(out, bytes[i]);
    }
    // The checksum brings all bytes of the record to 0 modulo 256. For type 4, offset 0 and bytes
    // 08 00 the sum is 02 + 04 + 08 = 0E, so F2 is written. A sum of 0 gives 0x100, which the cast
    // turns into 00.
    appendHexByte(out, quint8(0x100 - sum));
    out.append(kHexLineEnd);
}

}  // namespace

QByteArray hexRecord(quint8 type, quint16 offset, const QByteArray &bytes)
{
    QByteArray out;
    appendRecord(out, type, offset, reinterpret_cast<const quint8 *>(bytes.constData()), bytes.size());
    return out;
}

QByteArray hexEndRecord()
{
    return QByteArray(":00000001FF") + kHexLineEnd;
}

QByteArray hexBlockText(const QString &dataText, int length, quint32 address)
{
    QByteArray out;
    if (length < 0)
        length = 0;
    // 17 is the address record: colon, 14 digits, CR LF. 45 is a full data record: colon, 8 header
    // digits, 32 data digits, 2 checksum digits, CR LF.
    out.reserve(17 + (length / 16 + 1) * 45);
    const quint8 upper[2] = {quint8(address >> 24), quint8(address >> 16)};
    appendRecord(out, 4, 0, upper, 2);
    const quint16 offset = quint16(address & 0xFFFF);
    const int records = (length + 15) / 16;
    quint8 buf[16];
    for (int k = 0; k < records; ++k) {
        // The last record takes what is left: length 40 gives records of 16, 16 and 8 bytes.
        // Length 0 gives no data record, only the address record.
        const int n = (k == records - 1) ? length - k * 16 : 16;
        for (int i = 0; i < n; ++i)
            buf[i] = textByte(dataText, 16 * k + i);
        // The offset wraps at 16 bits with no new address record: after 16 bytes at FFF8 comes
        // offset 0008. readHexBytes takes exactly that step as a continuation, so the block stays
        // one part.
        appendRecord(out, 0, quint16(offset + 16 * k), buf, n);
    }
    return out;
}

QByteArray hexPackFileText(const HexPackList &parts)
{
    QByteArray out;
    for (const HexPackPtr &part : parts) {
        const QString data = part->getData();
        // Two digits make a byte, so an odd last digit is not written.
        out.append(hexBlockText(data, data.size() / 2, part->addrValue()));
    }
    // One end record closes the whole list. The address record at the head of each block is what
    // separates the parts when the file is read again.
    out.append(hexEndRecord());
    return out;
}

bool writeHexBlock(QIODevice &file, const QString &dataText, int length, quint32 address)
{
    // CR LF is written as such; a device in text mode would turn it into CR CR LF on Windows.
    const bool textMode = file.isTextModeEnabled();
    file.setTextModeEnabled(false);
    const QByteArray text = hexBlockText(dataText, length, address);
    const bool ok = file.write(text) == text.size();
    file.setTextModeEnabled(textMode);
    // flush() stands first so that it runs even after a short write; the result is then still
    // false.
    if (auto *f = qobject_cast<QFileDevice *>(&file))
        return f->flush() && ok;
    return ok;
}

bool writeHexPackFile(const QString &path, const HexPackList &parts, QString *error)
{
    return WholeFile::write(path, hexPackFileText(parts), error);
}
