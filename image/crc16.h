// CRC-16/ARC (reflected polynomial 0xA001, start 0, no final XOR): the checksum the
// chips' boot loaders use for image sections, OTA parts and the OTP read-back check.
#pragma once

#include <QByteArray>
#include <cstdint>

// The CRC after one more byte, low nibble first, through a 16-entry nibble table.
uint16_t crc16_nibble_step(uint16_t crc, uint8_t byte);

// Continues the CRC `start` over count bytes; a count of 0 or less returns start.
uint16_t crc16_update(uint16_t start, const uint8_t *data, int count);

inline uint16_t crc16_update(uint16_t start, const QByteArray &bytes)
{
    return crc16_update(start, reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size());
}
