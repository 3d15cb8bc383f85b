// Hex texts of addresses, register values and flash-controller command words.
#pragma once

#include <QString>

namespace HexValue {

// Parses hexadecimal text (an optional "0x", surrounding blanks allowed) as an
// unsigned 32-bit number; false when it is empty, not hex or too large.
bool parseU32(const QString &text, quint32 *value);
// The value of a text that is expected to parse; 0 when it does not.
quint32 toU32OrZero(const QString &text);
// Lower-case hexadecimal without prefix or leading zeros.
QString text(quint32 value);
// Reprints an address text as lower-case hex without leading zeros ("0" when it does
// not parse).
QString normalise(const QString &address);
// The SPI-flash controller command word: opcode in bits 31-24, read-data enable
// (bit 23) with count-1 in 22-20, address enable (bit 19) with count-1 in 17-16, mode
// bit 18, write-data enable (bit 15) with count-1 in 14-12, dummy cycles from bit 7, and
// the start bit 0.
quint32 flashCmdWord(quint32 opcode, int addressBytes, int readBytes, int writeBytes, bool mode, int dummy);

}  // namespace HexValue
