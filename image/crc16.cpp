#include "image/crc16.h"

namespace {
// Entry i: the register after nibble i went through four steps of the reflected 0xA001.
constexpr uint16_t kNibbleTable[16] = {
    0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
    0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4400,
};
}  // namespace

uint16_t crc16_nibble_step(uint16_t crc, uint8_t byte)
{
    crc = uint16_t((crc >> 4) ^ kNibbleTable[crc & 0xF] ^ kNibbleTable[byte & 0xF]);
    crc = uint16_t((crc >> 4) ^ kNibbleTable[crc & 0xF] ^ kNibbleTable[byte >> 4]);
    return crc;
}

uint16_t crc16_update(uint16_t start, const uint8_t *data, int count)
{
    uint16_t crc = start;
    for (int i = 0; i < count; ++i)
        crc = crc16_nibble_step(crc, data[i]);
    return crc;
}
