// CRC-32 of the packed-image builders: polynomial 0x04C11DB7, initial value 0, most
// significant bit first, no reflection, no final XOR ("123456789" gives 0x89A1897F).
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

class Crc32 {
public:
    static quint32 Compute(const quint8 *data, std::size_t length, quint32 crc = 0);
    static quint32 Compute(const QByteArray &data, quint32 crc = 0);
};
