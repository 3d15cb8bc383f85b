// Independent CCM oracles for tests: OpenSSL's own EVP CCM, and the block-counting
// variant composed from OpenSSL ECB blocks as its description reads.
#pragma once

#include <QByteArray>

#include <openssl/evp.h>

#include "image/ccm.h"

namespace CcmOracle {

inline const uint8_t *cu8(const QByteArray &a) { return reinterpret_cast<const uint8_t *>(a.constData()); }
inline uint8_t *mu8(QByteArray &a) { return reinterpret_cast<uint8_t *>(a.data()); }

// One ECB block straight from OpenSSL, the oracle's only primitive.
inline QByteArray ecb(const QByteArray &key, const QByteArray &block)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, cu8(key), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    QByteArray out(16, '\0');
    int len = 0;
    EVP_EncryptUpdate(ctx, mu8(out), &len, cu8(block), 16);
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

inline QByteArray xor16(const QByteArray &a, const QByteArray &b)
{
    QByteArray o(16, '\0');
    for (int i = 0; i < 16; ++i)
        o[i] = a[i] ^ b[i];
    return o;
}

inline QByteArray be16(unsigned v) { return QByteArray(1, char(v >> 8)) + QByteArray(1, char(v)); }

// The block-counting variant written out from its description: ciphertext + tag.
inline QByteArray variantReference(const CcmVariant &v, const QByteArray &key, const QByteArray &nonce,
                            const QByteArray &msg)
{
    QByteArray mac = ecb(key, char(v.b0Flags) + nonce + be16(unsigned(msg.size() / 16) & 0xFFFF));
    QByteArray out;
    const int blocks = (msg.size() + 15) / 16;
    for (int j = 1; j <= blocks; ++j) {
        const QByteArray chunk = msg.mid(16 * (j - 1), 16);
        const QByteArray s = ecb(key, char(v.ctrFlags) + nonce + be16((unsigned(j) * v.step) & 0xFFFF));
        for (int i = 0; i < chunk.size(); ++i)
            out.append(char(chunk[i] ^ s[i]));
        mac = ecb(key, xor16(mac, chunk + QByteArray(16 - chunk.size(), '\0')));
    }
    const QByteArray s0 = ecb(key, char(v.ctrFlags) + nonce + be16(0));
    for (int i = 0; i < 4; ++i)
        out.append(char(mac[i] ^ s0[i]));
    return out;
}

// OpenSSL's CCM with a 13-byte nonce, 4-byte tag and one byte of associated data.
inline QByteArray opensslCcm(const QByteArray &key, const QByteArray &nonce, uint8_t aad, const QByteArray &msg)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ccm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_IVLEN, 13, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, 4, nullptr);
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, cu8(key), cu8(nonce));
    int len = 0;
    EVP_EncryptUpdate(ctx, nullptr, &len, nullptr, msg.size());
    EVP_EncryptUpdate(ctx, nullptr, &len, &aad, 1);
    QByteArray out(msg.size(), '\0');
    EVP_EncryptUpdate(ctx, mu8(out), &len, cu8(msg), msg.size());
    EVP_EncryptFinal_ex(ctx, nullptr, &len);
    QByteArray tag(4, '\0');
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 4, mu8(tag));
    EVP_CIPHER_CTX_free(ctx);
    return out + tag;
}

}  // namespace CcmOracle
