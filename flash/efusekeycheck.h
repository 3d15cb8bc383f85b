// Check that a packed image was made for the efuse0 key of the current CSV pack line:
// the image's key-check block (part at 0x11002800) and tagged data area (part at
// 0x11002000) must agree with the key. Reads files only; sends nothing to the chip.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <array>
#include <cstdint>
#include <functional>

#include "image/keyfiles.h"

class LogSink;

struct EfuseKeyCheckState {
    quint8 failCount = 0;          // mismatches since the last reset
    bool keyRowFound = false;      // the pack line burns an efuse0 pair
    bool checkBlockFound = false;  // the image holds a key-check block
};

class EfuseKeyCheck {
public:
    using Block = std::array<uint8_t, 16>;
    // AES-128 encryption of one block.
    using AesEncrypt = std::function<Block(const Block &key, const Block &in)>;
    // Tag of the block-counting CCM variant over `data` (whole 16-byte blocks).
    using CcmTag = std::function<std::array<uint8_t, 4>(const Block &key,
                                                        const std::array<uint8_t, 13> &nonce,
                                                        const QByteArray &data)>;

    EfuseKeyCheck(AesEncrypt aes, CcmTag ccm) : aes_(std::move(aes)), ccm_(std::move(ccm)) {}

    // parts: (start address, bytes) of the image. efuse0: the pair the pack line burns
    // into efuse block 0 (packplan::PackPlan::efuse, which reads every spelling of the
    // block's address), or nullptr when it burns none or no pack is given. Returns 0
    // accepted, 1 refused.
    int verify(const QList<QPair<quint32, QByteArray>> &parts, const KeyFiles::EfusePair *efuse0,
               EfuseKeyCheckState &state, LogSink &log) const;

    static constexpr quint32 kTaggedDataAddr = 0x11002000;
    static constexpr quint32 kKeyCheckAddr = 0x11002800;
    static constexpr int kMaxTaggedBlocks = 16;
    static constexpr int kMaxMismatches = 10;

private:
    AesEncrypt aes_;
    CcmTag ccm_;
};
