#include "flash/efusekeycheck.h"

#include "app/logsink.h"

namespace {
uint8_t byteAt(const QByteArray &b, int i)
{
    return i < b.size() ? uint8_t(b.at(i)) : 0;
}
}  // namespace

int EfuseKeyCheck::verify(const QList<QPair<quint32, QByteArray>> &parts, const KeyFiles::EfusePair *efuse0,
                          EfuseKeyCheckState &state, LogSink &log) const
{
    // What an earlier image or pack line held says nothing about this one.
    state.keyRowFound = efuse0 != nullptr;
    state.checkBlockFound = false;

    Block key{};
    if (efuse0) {
        // Each word enters the key least significant byte first.
        for (int i = 0; i < 4; ++i) {
            key[i] = uint8_t(efuse0->word0 >> (8 * i));
            key[4 + i] = uint8_t(efuse0->word1 >> (8 * i));
        }
    }

    QByteArray tagged, check;
    for (const auto &p : parts) {
        if (p.first == kTaggedDataAddr) {
            tagged = p.second;
        } else if (p.first == kKeyCheckAddr) {
            check = p.second;
            state.checkBlockFound = true;
        }
    }

    if (!state.checkBlockFound && state.keyRowFound) {
        log.error(QStringLiteral("Please remove efuse key file config."));
        return 1;
    }
    if (state.failCount > kMaxMismatches)
        return 1;

    if (state.checkBlockFound && state.keyRowFound) {
        for (int i = 0; i < 8; ++i)
            key[8 + i] = byteAt(check, 8 + i);
        Block probe{}, expected{};
        std::array<uint8_t, 13> nonce{};
        for (int i = 0; i < 16; ++i) {
            probe[i] = byteAt(check, 16 + i);
            expected[i] = byteAt(check, 32 + i);
        }
        for (int i = 0; i < 13; ++i)
            nonce[i] = byteAt(check, 48 + i);

        const Block e1 = aes_(key, probe);
        if (e1 != expected) {
            ++state.failCount;
            log.error(QStringLiteral("Efuse key is not matched."));
            return 1;
        }
        const int n = byteAt(tagged, 0);
        if (n > kMaxTaggedBlocks) {
            // The data area holds 256 bytes; a larger count cannot be a tag we made.
            log.error(QStringLiteral("Efuse tagged data block count %1 is not valid.").arg(n));
            return 1;
        }
        QByteArray data(16 * n, '\0');
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(byteAt(tagged, 256 + i));
        const Block e2 = aes_(key, e1);
        const auto tag = ccm_(e2, nonce, data);
        for (int i = 0; i < 4; ++i) {
            if (tag[i] != byteAt(tagged, 4 + i)) {
                ++state.failCount;
                log.error(QStringLiteral("Efuse key is not matched."));
                return 1;
            }
        }
        // Only a key that passed its check lifts the mismatch lock.
        state.failCount = 0;
        return 0;
    }

    // Nothing to compare: no key row, so nothing says the key guessing has stopped.
    state.keyRowFound = false;
    state.checkBlockFound = false;
    return 0;
}
