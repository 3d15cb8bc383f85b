// Small pieces every device operation of the flash writer shares.
#pragma once

#include <QString>

#include "app/chiptable.h"

class BootLink;

namespace flashcommon {

// The window's time-out field as a count of 1 ms wait rounds. An empty field or one that
// is not a decimal number is refused (false); values above 65535 are clamped.
bool parseTimeoutField(const QString &text, quint16 *rounds);

// Outcome of one command whose reply ends in a prompt. PortLost: the device went away
// (named once by the link when it was seen); a caller adds no line of its own.
enum class Reply { Ok, Refused, TimedOut, NotSent, PortLost };

// Empties the reply buffer, writes `command` directly (line end for Chip::lineFeed models),
// waits for ">>:" for `replyTimeout` rounds and judges "#OK>>:"/"#ER>>:".
Reply sendDirect(BootLink &link, const QString &command);
// The same for a register-style command sent as a UARTA line.
Reply sendUarta(BootLink &link, const QString &command);
// Waits for the prompt and judges the reply of a command already sent.
Reply judgePrompt(BootLink &link);

// Lower-case hex without leading zeros, as the boot loader's commands take numbers.
inline QString hex(quint64 v) { return QString::number(v, 16); }
// An address field of an erase: 1 to 8 hex digits, blanks around them aside. The chip
// reads a number its own way, so a sign or "0x" is refused here rather than sent, and
// the caller sends hex(*value), never the text.
bool readHexAddress(const QString &text, quint32 *value = nullptr);

// Address windows the writers care about.
inline bool inOtpWindow(quint32 a) { return a >= 0x20000 && a <= 0x21FFF; }
// Packed images for a chip whose keys sit in efuse carry a key-check block for them.
inline bool checksEfuseKeys(int model) { return Chip::efuseKeys(model); }

}  // namespace flashcommon
