// The two questions the QMX3830/3833 generators ask the connected chip before they place
// an OAP application: where the section table its boot image left has room for the OAP2
// text, and which boot version that boot image carries.
//
// The table the CCM section writer lays at 0x1FFF8020: a 16-byte header (part count,
// table MIC, run address, reserved), then 16-byte entries from 0x1FFF8030. An entry is
// taken when its first word reads as the OAP2 magic (0x3250414F) or 0x1FFF8C00.
#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace AppSlots {

constexpr quint32 kRunAddressWord = 0x1FFF8028;
constexpr quint32 kFirstEntry = 0x1FFF8030;
constexpr int kEntrySize = 16;
constexpr int kSearchEntries = 5;  // entries looked at from the start entry on

// Reads the 32-bit word at an address through the boot loader; false when the chip did
// not answer. `text` receives the value's digits as the chip sent them.
using WordReader = std::function<bool(quint32 address, QString *text)>;

// The value of a reply text: eight hex digits (any case, blanks and line ends around
// them ignored), or nothing.
std::optional<quint32> wordValue(const QString &text);

// Entries an OAP2 section text of that many hex digits covers (at least one).
int entriesFor(int sectionTextLength);

// The address of the first entry of a run of `entriesNeeded` free entries among the
// kSearchEntries entries from `start` on; 0 when there is none or a read fails.
quint32 findFreeAppSlot(int start, int entriesNeeded, const WordReader &read);

// The eight digits of the word 4 bytes above the boot image's run address, as the chip
// sent them; nothing when a read fails, a reply is no word, or no run address is
// written (the word reads 0xFFFFFFFF).
std::optional<QString> readBootVersion(const WordReader &read);

}  // namespace AppSlots
