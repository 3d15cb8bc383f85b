// Hex-text, bit and number helpers shared by the link, flash, image and HCI code. They
// keep no state and touch no widget, so they run on any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "app/types.h"

class HexText {
public:
    // True for an empty or null text.
    static bool IsEmptyText(const QString &text);
    // Hexadecimal digits and nothing else (no blank, no line break, no "0x"), at least
    // one, and exactly `digits` of them when `digits` is above 0: the form a key, IV or
    // word from a file must have before it is used or sent.
    static bool IsHexDigits(const QString &text, int digits = 0);
    // Puts "0" in front of the digits up to 2n characters; longer digits stay as they are.
    static QByteArray PadHexLeft(int n, const QByteArray &digits);
    // Upper case, then padded as PadHexLeft.
    static QString PadHexText(const QString &text, int n);
    // Upper-case hex digits of the value, at least 2n of them (never shortened).
    static QString ToHexText(int value, int n);
    // An 8-digit word text (padded on the left) as its bytes in little-endian order.
    static QString ToLeHexWord(const QString &wordText);
    static QByteArray ReverseBytes(const QByteArray &bytes);
    // The hex text of 240 bytes of erased flash: 480 lower-case "f".
    static QString FfFillText();
    // HCI opcode (OGF << 10 | OCF) as four upper-case digits; unreadable texts count as 0.
    static QString MakeOpcodeHex(const QString &ocf, const QString &ogf);
    // One CSV line as fields: trimmed, double quotes dropped, "0x" fields upper case without "0x".
    static QStringList SplitCsvFields(const QString &line);
    // Capture n of the first match of the (QRegExp, case-sensitive) pattern, trimmed;
    // a null text when nothing matches.
    static QString RegCapture(const QString &pattern, const QString &text, int n);

    static bool BitOf(quint8 byte, int bit);
    // The 15-bit packet count of a Direct Test Mode report: (b0 & 0x7F) << 8 | b1.
    static int Join15Bits(const QByteArray &bytes);
    static int AlignUp4(int value);
    // Command word of the chip's SPI-flash controller (opcode, phases, byte counts, dummy
    // cycles, start bit); counts are placed unmasked, the caller keeps them in range.
    static quint32 FlashCmdWord(int opcode, int addrBytes, int readBytes, int writeBytes,
                                int modeFlag, int dummyCycles);
    static FW_REPORT MakeFwReport(quint8 flag, const QString &text);
};
