// Decoder of efuse block 3, which holds a chip's production data. The results stay in
// module-level fields until the next decode; only the GUI thread uses them.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

// Eight bytes B0..B7: B0..B3 the word at 0x4000f178 from its most significant byte down,
// B4..B7 the word at 0x4000f17c likewise.
void efuse3_decode(const std::array<uint8_t, 8> &bytes);

uint8_t efuse3_get_manufacturer();
uint8_t efuse3_get_zigbee();         // 1 = enabled (the fuse bit is clear)
uint8_t efuse3_get_program_version();
uint8_t efuse3_get_chip_version();
uint8_t efuse3_get_ble_2g4();        // 1 = enabled
uint16_t efuse3_get_lot_num();
uint8_t efuse3_get_site();
uint8_t efuse3_get_mesh();           // 1 = enabled
uint8_t efuse3_get_multi_role();     // 1 = enabled
uint8_t efuse3_get_pass_flag();
// Eleven parts: [0] year offset bit 4, [1] year offset bits 0-3, [2] month, [3] day bit 4,
// [4] day bits 0-3, [5] hour bit 4, [6] hour bits 0-3, [7] minute bits 4-5,
// [8] minute bits 0-3, [9] second bits 4-5, [10] second bits 0-3.
const std::array<uint8_t, 11> &efuse3_get_time_stamp();

namespace efuse3 {
// The eight bytes from the two register texts (hex; a text that does not parse is 0).
std::array<uint8_t, 8> bytesFromWords(const QString &word1, const QString &word2);
// The report lines, in print order, of the last decode (first line "Efuse3 Infomation:").
QStringList reportLines();
}  // namespace efuse3
