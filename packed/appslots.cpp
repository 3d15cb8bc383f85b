/*
 * Both chip queries go through readWord, which folds a failed read and a malformed reply into one
 * empty result, so callers test a single condition. Nothing is cached between calls: an answer
 * rests on the replies got during that call.
 */
#include "packed/appslots.h"

#include <QRegularExpression>

namespace AppSlots {

namespace {

constexpr quint32 kOap2MagicWord = 0x3250414F;  // "4f415032" read back as a number
constexpr quint32 kTakenMarkWord = 0x1FFF8C00;
constexpr quint32 kNoRunAddress = 0xFFFFFFFF;

std::optional<quint32> readWord(quint32 address, const WordReader &read, QString *text = nullptr)
{
    QString reply;
    if (!read(address, &reply))
        return std::nullopt;
    if (text)
        *text = reply.trimmed();
    return wordValue(reply);
}

}  // namespace

std::optional<quint32> wordValue(const QString &text)
{
    static const QRegularExpression eightDigits(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    const QString t = text.trimmed();
    if (!eightDigits.match(t).hasMatch())
        return std::nullopt;
    return t.toUInt(nullptr, 16);
}

int entriesFor(int sectionTextLength)
{
    // Two hex digits make a byte, and a partly filled entry counts whole: 100 digits are 50 bytes,
    // hence 4 entries.
    const int bytes = sectionTextLength / 2;
    return qMax(1, (bytes + kEntrySize - 1) / kEntrySize);
}

quint32 findFreeAppSlot(int start, int entriesNeeded, const WordReader &read)
{
    if (start < 0 || entriesNeeded < 1)
        return 0;
    int run = 0;
    for (int k = 0; k < kSearchEntries; ++k) {
        const quint32 address = kFirstEntry + quint32(kEntrySize) * quint32(start + k);
        const auto word = readWord(address, read);
        if (!word)
            return 0;
        const bool taken = *word == kOap2MagicWord || *word == kTakenMarkWord;
        // A taken entry restarts the count, so the run is contiguous. With start 1, two entries
        // needed and only entry 1 taken, the run completes at 0x1FFF8060 and 0x1FFF8050 is
        // returned.
        run = taken ? 0 : run + 1;
        if (run == entriesNeeded)
            return address - quint32(kEntrySize) * quint32(entriesNeeded - 1);
    }
    return 0;
}

std::optional<QString> readBootVersion(const WordReader &read)
{
    const auto runAddress = readWord(kRunAddressWord, read);
    if (!runAddress || *runAddress == kNoRunAddress)
        return std::nullopt;
    // A run address that does not fit a signed 32-bit number counts as 0, as the boot
    // loader's own tools read it.
    const quint32 base = *runAddress > 0x7FFFFFFFu ? 0 : *runAddress;
    QString text;
    if (!readWord(base + 4, read, &text))
        return std::nullopt;
    // Set whenever readWord succeeds, so these are eight digits already checked, in the chip's own
    // letter case.
    return text;
}

}  // namespace AppSlots
