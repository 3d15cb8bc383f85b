// An image made for a given efuse0 key: key-check block and tagged data area built with
// OpenSSL's AES (the oracle) and the block-counting CCM variant.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <openssl/evp.h>

#include "flash/efusekeycheck.h"
#include "image/ccm.h"

namespace {

// Builds the two records of an image that fits one 16-byte key. keyedImage assembles the key,
// encrypts a fixed probe with opensslAes, encrypts the result again to get the key for variantTag,
// and lays tag, data, probe and nonce out in the records. opensslAes handles exactly one 16-byte
// block, so it needs no final call.
EfuseKeyCheck::Block opensslAes(const EfuseKeyCheck::Block &key, const EfuseKeyCheck::Block &in)
{
    EfuseKeyCheck::Block out{};
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), 16);
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

const CcmVariant kVariant{0x59, 0x01, 1};

// The ciphertext is dropped; just the four tag bytes are wanted.
std::array<uint8_t, 4> variantTag(const EfuseKeyCheck::Block &key, const std::array<uint8_t, 13> &nonce,
                                  const QByteArray &data)
{
    std::array<uint8_t, 4> tag{};
    QByteArray out(data.size(), '\0');
    aes_ccm_block_encrypt(kVariant, key.data(), nonce.data(), reinterpret_cast<const uint8_t *>(data.constData()),
                          data.size(), reinterpret_cast<uint8_t *>(out.data()), tag.data());
    return tag;
}

// An image made for the key whose efuse0 words are w1, w2 and whose second half is `half`.
QList<QPair<quint32, QByteArray>> keyedImage(quint32 w1, quint32 w2, const QByteArray &half, int blocks)
{
    EfuseKeyCheck::Block key{};
    for (int i = 0; i < 4; ++i) {
        // Low byte first: a w1 of 0x0531ba57 gives the key bytes 57 ba 31 05.
        key[i] = uint8_t(w1 >> (8 * i));
        key[4 + i] = uint8_t(w2 >> (8 * i));
    }
    for (int i = 0; i < 8; ++i)
        key[8 + i] = uint8_t(half.at(i));
    EfuseKeyCheck::Block probe{};
    for (int i = 0; i < 16; ++i)
        probe[i] = uint8_t(0xA0 + i);
    const EfuseKeyCheck::Block c = opensslAes(key, probe);
    std::array<uint8_t, 13> nonce{};
    for (int i = 0; i < 13; ++i)
        nonce[i] = uint8_t(0x30 + i);
    // Bytes 0-7 and 61-63 stay zero; between them come the key's second half, probe, ciphertext
    // and nonce.
    QByteArray check(64, '\0');
    for (int i = 0; i < 8; ++i)
        check[8 + i] = half.at(i);
    for (int i = 0; i < 16; ++i) {
        check[16 + i] = char(probe[i]);
        check[32 + i] = char(c[i]);
    }
    for (int i = 0; i < 13; ++i)
        check[48 + i] = char(nonce[i]);

    QByteArray data(16 * blocks, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + 3);
    const auto tag = variantTag(opensslAes(key, c), nonce, data);
    QByteArray tagged(256 + data.size(), '\0');
    // The block count has one byte, so it holds 255 at most; the data starts at byte 256 whatever
    // the count.
    tagged[0] = char(blocks);
    for (int i = 0; i < 4; ++i)
        tagged[4 + i] = char(tag[i]);
    tagged.replace(256, data.size(), data);
    // The first record reaches the second one's address at 112 blocks (256 + 1792 = 0x800); more
    // would overlap it.
    return {{0x11002000, tagged}, {0x11002800, check}};
}

}  // namespace
