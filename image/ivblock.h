// The IV (the 13-byte nonce of the block-counting encryption) and the 1024-byte IV block
// that carries it hidden inside a packed image: bytes 0-1 hold the seed (little-endian),
// the rest is printable random filler, and the 13 IV bytes sit at 8 + o(1..13), where the
// offsets come from a seeded walk of a 15-bit LFSR. The walk's constants are device
// configuration (KeySettings); the flash programming road gathers the IV back with them.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

class QRandomGenerator;

constexpr int kIvLength = 13;
constexpr int kIvBlockSize = 1024;
constexpr int kIvScatterBase = 8;  // the IV positions count from this block byte

// Texts the IV field shows when it holds no IV: the ENC_IV prompt (the field keeps its
// first 13 characters), the result of a failed chip-ID read, the no-encryption marker.
extern const QString kIvPromptText;     // "---INPUT-IV---"
extern const QString kIvInvalidIdText;  // "-INVALID--ID-"
extern const QString kIvNoneText;       // "---NONE---"

// The walk's constants.
struct IvWalk {
    std::array<int, 2> taps{};         // register bits XORed into the bit shifted in
    std::array<int, 6> advanceBits{};  // register bits forming the 6-bit advance, low first
    uint16_t chipIdSeed = 0;           // seed of blocks that carry a chip-ID IV
    uint16_t randomSeedMask = 0;       // two bits ORed into every random seed

    // Empty when the values make a usable walk: bit numbers within 0..14, distinct taps,
    // a mask of two bits that keeps random seeds non-zero in the register and apart
    // from the chip-ID seed. Otherwise what is wrong.
    QString problem() const;
};

// The 13 offsets o(1..13), strictly growing, each step 1 to 64.
std::array<int, kIvLength> nonce_offsets(const IvWalk &walk, uint16_t seed);
// dst[o(k+1)] = src[k]; callers pass the IV block plus kIvScatterBase.
void nonce_scatter(const IvWalk &walk, uint16_t seed, const uint8_t src[kIvLength], uint8_t *dst);
// dst[k] = src[o(k+1)].
void nonce_gather(const IvWalk &walk, uint16_t seed, const uint8_t *src, uint8_t dst[kIvLength]);

// The IV text: the first 13 characters of the field text, completed with "0" to 13.
QString ivTextFromField(const QString &fieldText);
// The 13 nonce bytes: the low byte of each character code of the IV text.
QByteArray ivBytes(const QString &ivText);
// The chip-ID IV text: TID characters 4..13, then SID characters 2, 3 and 7 (0-based);
// characters that a short text lacks are left out.
QString ivTextFromChipId(const QString &tid, const QString &sid);
// False for a field text that holds no IV given by the user or the chip: empty, the ENC_IV
// prompt, the failed chip-ID marker or the no-encryption marker.
bool ivFieldHoldsIv(const QString &fieldText);

// A fresh random seed for ENC_IV and SEC_MIC blocks: 15 random bits ORed with the mask.
uint16_t randomIvSeed(const IvWalk &walk, QRandomGenerator &rng);
// The 1024-byte block for the IV text: seed little-endian in bytes 0-1, filler 32..121,
// the IV scattered from byte 8.
QByteArray buildIvBlock(const IvWalk &walk, uint16_t seed, const QString &ivText,
                        QRandomGenerator &rng);
// Lower-case hex, two digits a byte, no separators.
QString ivBlockText(const QByteArray &block);
// Parses the text back, gathers the IV with the seed in bytes 0-1 and compares it with
// the IV text's bytes.
bool ivBlockTextHoldsIv(const IvWalk &walk, const QString &blockText, const QString &ivText);

// 0-9 give '0'-'9', 10-15 'A'-'F' (low byte of the value); anything else the byte FF.
char hexDigitChar(int value);
