#include "image/aes128.h"

// The low-level key schedule is deprecated API; it is only used to hand out round key 10.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>

namespace {

// OpenSSL keeps its round keys as 32-bit words; whether their bytes sit in memory in
// FIPS-197 order depends on the build (assembler or C key schedule). Find out once with
// the FIPS-197 appendix A.1 key, whose first round key is the key itself.
bool roundKeysInByteOrder()
{
    static const bool inOrder = [] {
        static const uint8_t probe[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
        AES_KEY schedule;
        AES_set_encrypt_key(probe, 128, &schedule);
        return std::memcmp(schedule.rd_key, probe, 16) == 0;
    }();
    return inOrder;
}

void lastRoundKeyOf(const uint8_t key[16], uint8_t out[16])
{
    AES_KEY schedule;
    AES_set_encrypt_key(key, 128, &schedule);
    const auto *words = schedule.rd_key + 40;
    if (roundKeysInByteOrder()) {
        std::memcpy(out, words, 16);
    } else {
        for (int w = 0; w < 4; ++w) {
            const uint32_t v = words[w];
            out[4 * w] = uint8_t(v >> 24);
            out[4 * w + 1] = uint8_t(v >> 16);
            out[4 * w + 2] = uint8_t(v >> 8);
            out[4 * w + 3] = uint8_t(v);
        }
    }
    OPENSSL_cleanse(&schedule, sizeof schedule);
}

EVP_CIPHER_CTX *newEcbContext(const uint8_t key[16], int encrypt)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (!ctx || EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt) != 1)
        std::abort();  // only on memory exhaustion or a broken libcrypto
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    return ctx;
}

void cryptOne(EVP_CIPHER_CTX *ctx, const uint8_t in[16], uint8_t out[16])
{
    int outLen = 0;
    if (EVP_CipherUpdate(ctx, out, &outLen, in, 16) != 1 || outLen != 16)
        std::abort();
}

}  // namespace

int aes_crypt_block(const uint8_t key[16], uint8_t lastRoundKey[16], const uint8_t in[16],
                    uint8_t out[16], int direction)
{
    EVP_CIPHER_CTX *ctx = newEcbContext(key, direction == 0 ? 1 : 0);
    uint8_t block[16];
    cryptOne(ctx, in, block);  // in and out may be the same buffer
    std::memcpy(out, block, 16);
    EVP_CIPHER_CTX_free(ctx);
    if (lastRoundKey)
        lastRoundKeyOf(key, lastRoundKey);
    return direction;
}

void aes_xor_block(const uint8_t a[16], const uint8_t b[16], uint8_t out[16])
{
    for (int i = 0; i < 16; ++i)
        out[i] = a[i] ^ b[i];
}

AesEncryptor::AesEncryptor(const uint8_t key[16]) : m_ctx(newEcbContext(key, 1)) {}

AesEncryptor::~AesEncryptor() { EVP_CIPHER_CTX_free(m_ctx); }

void AesEncryptor::encrypt(const uint8_t in[16], uint8_t out[16])
{
    uint8_t block[16];
    cryptOne(m_ctx, in, block);
    std::memcpy(out, block, 16);
}
