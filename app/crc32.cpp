/*
 * Computes a CRC byte by byte through a 256-entry table that is built on the first call and then
 * kept.
 */
#include "app/crc32.h"

#include <array>

namespace {

std::array<quint32, 256> makeTable()
{
    std::array<quint32, 256> t{};
    for (quint32 i = 0; i < 256; ++i) {
        // An entry is what one byte leaves after eight shifts: i = 1 gives 0x04C11DB7.
        quint32 r = i << 24;
        for (int b = 0; b < 8; ++b)
            r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : (r << 1);
        t[i] = r;
    }
    return t;
}

const std::array<quint32, 256> &table()
{
    static const std::array<quint32, 256> t = makeTable();
    return t;
}

}  // namespace

quint32 Crc32::Compute(const quint8 *data, std::size_t length, quint32 crc)
{
    const auto &t = table();
    // Passing a result back in as crc continues the sum over the next block; a zero length returns
    // crc unchanged.
    for (std::size_t i = 0; i < length; ++i)
        crc = t[((crc >> 24) ^ data[i]) & 0xFF] ^ (crc << 8);
    return crc;
}

quint32 Crc32::Compute(const QByteArray &data, quint32 crc)
{
    return Compute(reinterpret_cast<const quint8 *>(data.constData()),
                   static_cast<std::size_t>(data.size()), crc);
}
