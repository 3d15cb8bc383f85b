// AES-128 block operations (FIPS-197) for the image encryption, the key files and the
// efuse key checks. The cipher itself is OpenSSL's; nothing here is kept between calls.
#pragma once

#include <cstdint>

struct evp_cipher_ctx_st;

// Encrypts (direction 0) or decrypts (direction 1) one 16-byte block under a 16-byte key.
// When lastRoundKey is not null it receives round key 10 of the key schedule, in FIPS-197
// byte order (callers use it as scratch). Returns the direction.
int aes_crypt_block(const uint8_t key[16], uint8_t lastRoundKey[16], const uint8_t in[16],
                    uint8_t out[16], int direction);

// out[i] = a[i] ^ b[i] for 16 bytes; out may be a or b.
void aes_xor_block(const uint8_t a[16], const uint8_t b[16], uint8_t out[16]);

// One key held ready for a run of block encryptions inside a single CCM call, so a long
// message does not set up a cipher context per block. Encrypt direction only: both CCM
// forms use the forward cipher, also when they decrypt.
class AesEncryptor {
public:
    explicit AesEncryptor(const uint8_t key[16]);
    ~AesEncryptor();
    AesEncryptor(const AesEncryptor &) = delete;
    AesEncryptor &operator=(const AesEncryptor &) = delete;

    void encrypt(const uint8_t in[16], uint8_t out[16]);

private:
    evp_cipher_ctx_st *m_ctx;
};
