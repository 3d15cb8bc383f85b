// Intel-HEX text written by hand for the console tests' input files, independent of the
// tool's own HEX writer.
#pragma once

#include <QByteArray>

// `data` at the 32-bit address `addr`, 16 bytes a record (none across a 64 KB page), CR
// LF line ends.
inline QByteArray intelHex(quint32 addr, const QByteArray &data)
{
    QByteArray out;
    auto record = [&out](quint16 offset, quint8 type, const QByteArray &bytes) {
        QByteArray rec;
        rec.append(char(bytes.size()));
        rec.append(char(offset >> 8));
        rec.append(char(offset & 0xFF));
        rec.append(char(type));
        rec.append(bytes);
        quint8 sum = 0;
        for (char c : rec)
            sum += quint8(c);
        rec.append(char(quint8(0x100 - sum)));
        out += ':' + rec.toHex().toUpper() + "\r\n";
    };
    quint32 upper = 0xFFFFFFFF;
    for (int off = 0; off < data.size();) {
        const quint32 a = addr + quint32(off);
        if ((a >> 16) != upper) {
            upper = a >> 16;
            record(0, 4, QByteArray::fromHex(QByteArray::number(upper, 16).rightJustified(4, '0')));
        }
        // A record ends at its 64 KB page's end: the next page has its own address record.
        const int length = int(qMin<quint32>(16, 0x10000 - (a & 0xFFFF)));
        record(quint16(a & 0xFFFF), 0, data.mid(off, length));
        off += length;
    }
    record(0, 1, QByteArray());
    return out;
}
