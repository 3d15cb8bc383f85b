/*
 * Unpacks the production fields packed into eight efuse bytes and turns them into report text. Two
 * hex register texts go through bytesFromWords into the byte order that efuse3_decode expects; the
 * decode overwrites the module-level values, and the getters and reportLines read them from there.
 * A decode must therefore come before a report: until the first one every value is zero, and later
 * ones replace all values at once.
 */
#include "flash/efuse3.h"

namespace {
uint8_t s_manufacturer = 0;
uint8_t s_zigbee = 0;
uint8_t s_programVersion = 0;
uint8_t s_chipVersion = 0;
uint8_t s_ble2g4 = 0;
uint16_t s_lotNum = 0;
uint8_t s_site = 0;
std::array<uint8_t, 11> s_timeStamp{};
uint8_t s_mesh = 0;
uint8_t s_multiRole = 0;
uint8_t s_passFlag = 0;

// Bits s = 8k + j (j = 0 the least significant bit of byte Bk), taken LSB first.
uint32_t field(const std::array<uint8_t, 8> &b, int first, int width)
{
    // Example: first 13, width 10 visits bits 13 to 22, so bits 5-7 of B1 become result bits 0-2
    // and bits 0-6 of B2 become bits 3-9. The caller must keep first + width within 64, since the
    // index is not checked.
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) {
        const int s = first + i;
        if ((b[s / 8] >> (s % 8)) & 1u)
            v |= 1u << i;
    }
    return v;
}
}  // namespace

void efuse3_decode(const std::array<uint8_t, 8> &b)
{
    s_manufacturer = uint8_t(field(b, 1, 2));
    s_zigbee = field(b, 3, 1) ? 0 : 1;
    s_programVersion = uint8_t(field(b, 4, 4));
    s_chipVersion = uint8_t(field(b, 8, 4));
    s_ble2g4 = field(b, 12, 1) ? 0 : 1;
    s_lotNum = uint16_t(field(b, 13, 10));
    s_site = uint8_t(field(b, 23, 4));
    // The time fields lie seconds first and ignore byte borders: bits 27-31 of the second are in
    // B3, its top bit is bit 0 of B4.
    const uint32_t second = field(b, 27, 6);
    const uint32_t minute = field(b, 33, 6);
    const uint32_t hour = field(b, 39, 5);
    const uint32_t day = field(b, 44, 5);
    const uint32_t month = field(b, 49, 4);
    const uint32_t year = field(b, 53, 5);
    // The split is by hex nibble, not by decimal digit: hour 23 (0x17) is stored as 1 and 7, and a
    // reader must rebuild it as 1 * 16 + 7.
    s_timeStamp = {uint8_t(year >> 4),   uint8_t(year & 0xF),   uint8_t(month),
                   uint8_t(day >> 4),    uint8_t(day & 0xF),    uint8_t(hour >> 4),
                   uint8_t(hour & 0xF),  uint8_t(minute >> 4),  uint8_t(minute & 0xF),
                   uint8_t(second >> 4), uint8_t(second & 0xF)};
    s_mesh = field(b, 58, 1) ? 0 : 1;
    s_multiRole = field(b, 59, 1) ? 0 : 1;
    s_passFlag = uint8_t(field(b, 60, 2));
}

uint8_t efuse3_get_manufacturer() { return s_manufacturer; }
uint8_t efuse3_get_zigbee() { return s_zigbee; }
uint8_t efuse3_get_program_version() { return s_programVersion; }
uint8_t efuse3_get_chip_version() { return s_chipVersion; }
uint8_t efuse3_get_ble_2g4() { return s_ble2g4; }
uint16_t efuse3_get_lot_num() { return s_lotNum; }
uint8_t efuse3_get_site() { return s_site; }
uint8_t efuse3_get_mesh() { return s_mesh; }
uint8_t efuse3_get_multi_role() { return s_multiRole; }
uint8_t efuse3_get_pass_flag() { return s_passFlag; }
const std::array<uint8_t, 11> &efuse3_get_time_stamp() { return s_timeStamp; }

namespace efuse3 {

std::array<uint8_t, 8> bytesFromWords(const QString &word1, const QString &word2)
{
    bool ok = false;
    // A text that does not parse yields the same bytes as a word that reads zero, so a caller who
    // must tell them apart has to check its register read first.
    uint32_t w1 = word1.trimmed().toUInt(&ok, 16);
    if (!ok)
        w1 = 0;
    uint32_t w2 = word2.trimmed().toUInt(&ok, 16);
    if (!ok)
        w2 = 0;
    // Example: the text "12345678" gives B0 = 0x12 and B3 = 0x78, so field bit 0 is bit 24 of the
    // first word.
    return {uint8_t(w1 >> 24), uint8_t(w1 >> 16), uint8_t(w1 >> 8), uint8_t(w1),
            uint8_t(w2 >> 24), uint8_t(w2 >> 16), uint8_t(w2 >> 8), uint8_t(w2)};
}

QStringList reportLines()
{
    auto onOff = [](uint8_t v) { return v ? QStringLiteral("enable") : QStringLiteral("disable"); };
    static const char *const passTexts[] = {"fail!", "bin 1", "bin 2", "info error!"};
    const auto &t = efuse3_get_time_stamp();
    // The offset has five bits, so years run from 2022 to 2053; parts 1 and 3 give 2022 + 19 =
    // 2041.
    const int year = 2022 + t[0] * 16 + t[1];
    const QString stamp = QStringLiteral("%1.%2.%3 %4:%5:%6")
                              .arg(year)
                              .arg(t[2])
                              .arg(t[3] * 16 + t[4])
                              .arg(t[5] * 16 + t[6])
                              .arg(t[7] * 16 + t[8])
                              .arg(t[9] * 16 + t[10]);
    return {QStringLiteral("Efuse3 Infomation:"),
            QStringLiteral("manufactor: %1").arg(efuse3_get_manufacturer()),
            QStringLiteral("zigbee: ") + onOff(efuse3_get_zigbee()),
            QStringLiteral("program version: %1").arg(efuse3_get_program_version()),
            QStringLiteral("chip version: %1").arg(efuse3_get_chip_version()),
            QStringLiteral("2.4G_BLE: ") + onOff(efuse3_get_ble_2g4()),
            QStringLiteral("Lot Num: %1").arg(efuse3_get_lot_num()),
            QStringLiteral("site: %1").arg(efuse3_get_site()),
            QStringLiteral("time stamp: ") + stamp,
            QStringLiteral("mesh: ") + onOff(efuse3_get_mesh()),
            QStringLiteral("multi-role: ") + onOff(efuse3_get_multi_role()),
            QStringLiteral("pass flag: ") + QLatin1String(passTexts[efuse3_get_pass_flag() & 3])};
}

}  // namespace efuse3
