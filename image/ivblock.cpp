/*
 * Hides a 13-byte IV in a block of random filler and finds it again. buildIvBlock stores the seed,
 * fills the rest and scatters the IV; ivBlockTextHoldsIv reads the seed back from the block and
 * gathers the bytes for comparison. Both get their positions from nonce_offsets, so they agree
 * only when given the same walk constants. The bit numbers are used as shift counts unchecked, so
 * a walk should have passed IvWalk::problem() before it is used.
 */
#include "image/ivblock.h"

#include <QRandomGenerator>

const QString kIvPromptText = QStringLiteral("---INPUT-IV---");
const QString kIvInvalidIdText = QStringLiteral("-INVALID--ID-");
const QString kIvNoneText = QStringLiteral("---NONE---");

namespace {

bool bitNumberOk(int b) { return b >= 0 && b <= 14; }

int bitOf(unsigned value, int bit) { return int((value >> bit) & 1u); }

int popcount16(unsigned v)
{
    // Each round clears the lowest set bit, so the loop runs once per set bit.
    int n = 0;
    for (; v; v &= v - 1)
        ++n;
    return n;
}

}  // namespace

QString IvWalk::problem() const
{
    for (int t : taps)
        if (!bitNumberOk(t))
            return QStringLiteral("LFSR tap bits must lie within 0..14");
    if (taps[0] == taps[1])
        return QStringLiteral("the two LFSR tap bits must differ");
    for (int b : advanceBits)
        if (!bitNumberOk(b))
            return QStringLiteral("advance bits must lie within 0..14");
    // A bit within 0..14 keeps the register from starting at zero, where the XOR of two zero taps
    // would hold it for the whole walk.
    if (popcount16(randomSeedMask) != 2 || (randomSeedMask & 0x7FFFu) == 0)
        return QStringLiteral("the random seed mask must hold two bits, one of them within 0..14");
    // Random seeds are r | mask with r < 0x8000; the chip-ID seed must be none of them.
    const bool chipIdReachable = (chipIdSeed & ~(0x7FFFu | randomSeedMask)) == 0
                                 && (chipIdSeed & randomSeedMask) == randomSeedMask;
    // With mask 0x8001 every random seed has bits 15 and 0 set, so 0x9235 is reachable and
    // refused, while 0x1234 lacks both bits and passes.
    if (chipIdReachable)
        return QStringLiteral("the chip-ID seed must not be a possible random seed");
    return QString();
}

std::array<int, kIvLength> nonce_offsets(const IvWalk &walk, uint16_t seed)
{
    std::array<int, kIvLength> offsets{};
    // Bit 15 of the seed has no part in the walk: two seeds that differ only there give the same
    // offsets.
    unsigned reg = seed & 0x7FFFu;
    int offset = 0;
    for (int k = 0; k < kIvLength; ++k) {
        const unsigned in = unsigned(bitOf(reg, walk.taps[0]) ^ bitOf(reg, walk.taps[1]));
        reg = ((reg << 1) | in) & 0x7FFFu;
        int advance = 0;
        for (int i = 0; i < 6; ++i)
            advance |= bitOf(reg, walk.advanceBits[i]) << i;
        // The added 1 keeps two IV bytes from sharing a position. With taps 14 and 0, advance bits
        // 0 to 5 and seed 1, the register becomes 3 and the first offset is 4. The last offset is
        // at most 13 * 64 = 832, which with the base of 8 stays inside the 1024 bytes.
        offset += advance + 1;
        offsets[k] = offset;
    }
    return offsets;
}

void nonce_scatter(const IvWalk &walk, uint16_t seed, const uint8_t src[kIvLength], uint8_t *dst)
{
    const auto offsets = nonce_offsets(walk, seed);
    for (int k = 0; k < kIvLength; ++k)
        dst[offsets[k]] = src[k];
}

void nonce_gather(const IvWalk &walk, uint16_t seed, const uint8_t *src, uint8_t dst[kIvLength])
{
    const auto offsets = nonce_offsets(walk, seed);
    for (int k = 0; k < kIvLength; ++k)
        dst[k] = src[offsets[k]];
}

QString ivTextFromField(const QString &fieldText)
{
    return fieldText.left(kIvLength).leftJustified(kIvLength, QLatin1Char('0'));
}

QByteArray ivBytes(const QString &ivText)
{
    const QString text = ivTextFromField(ivText);
    QByteArray bytes(kIvLength, '\0');
    for (int i = 0; i < kIvLength; ++i)
        bytes[i] = char(text.at(i).unicode() & 0xFF);
    return bytes;
}

QString ivTextFromChipId(const QString &tid, const QString &sid)
{
    return tid.mid(4, 10) + sid.mid(2, 1) + sid.mid(3, 1) + sid.mid(7, 1);
}

bool ivFieldHoldsIv(const QString &fieldText)
{
    // The prompt has 14 characters, so it is cut to 13 as well before the comparison.
    const QString text = fieldText.left(kIvLength);
    return !text.isEmpty() && text != kIvPromptText.left(kIvLength) && text != kIvInvalidIdText
           && text != kIvNoneText;
}

uint16_t randomIvSeed(const IvWalk &walk, QRandomGenerator &rng)
{
    return uint16_t(rng.bounded(0x8000u) | walk.randomSeedMask);
}

QByteArray buildIvBlock(const IvWalk &walk, uint16_t seed, const QString &ivText,
                        QRandomGenerator &rng)
{
    QByteArray block(kIvBlockSize, '\0');
    auto *b = reinterpret_cast<uint8_t *>(block.data());
    b[0] = uint8_t(seed);
    b[1] = uint8_t(seed >> 8);
    for (int i = 2; i < kIvBlockSize; ++i)
        b[i] = uint8_t(32 + rng.bounded(90u));  // space to 'y'
    const QByteArray iv = ivBytes(ivText);
    // The scatter must follow the filler, which would otherwise overwrite the IV.
    nonce_scatter(walk, seed, reinterpret_cast<const uint8_t *>(iv.constData()), b + kIvScatterBase);
    return block;
}

QString ivBlockText(const QByteArray &block)
{
    return QString::fromLatin1(block.toHex());
}

bool ivBlockTextHoldsIv(const IvWalk &walk, const QString &blockText, const QString &ivText)
{
    const QByteArray block = QByteArray::fromHex(blockText.toLatin1());
    if (block.size() != kIvBlockSize)
        return false;
    const auto *b = reinterpret_cast<const uint8_t *>(block.constData());
    const uint16_t seed = uint16_t(b[0] | (b[1] << 8));
    uint8_t gathered[kIvLength];
    nonce_gather(walk, seed, b + kIvScatterBase, gathered);
    // Both sides are completed with "0", so a block built from a short IV text matches that same
    // short text.
    return QByteArray(reinterpret_cast<const char *>(gathered), kIvLength) == ivBytes(ivText);
}

char hexDigitChar(int value)
{
    // Only the low byte counts: 0x105 gives '5'.
    const int v = value & 0xFF;
    if (v <= 9)
        return char('0' + v);
    if (v <= 15)
        return char('A' + v - 10);
    return char(0xFF);
}
