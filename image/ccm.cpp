/*
 * Encrypts and authenticates data with AES in CCM form, using a 4-byte tag, and reverses it with a
 * tag check. Mode 0 puts the byte length into the MAC's first block and counts by one; the
 * block-counting form puts the number of whole blocks there and counts by a step the caller gives.
 * The data's counter starts one step above 0, and the block with counter 0 masks the tag.
 * Encryption computes the MAC before the counter pass and decryption after it, because the MAC
 * covers the plaintext; ccmBlockPass does both in one loop. The key schedule lives only as long as
 * one call.
 */
#include "image/ccm.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "image/aes128.h"

namespace {

// Touches only the last two bytes, so flags and nonce stay in place while the counter moves.
void putCounter(uint8_t block[16], unsigned value)
{
    block[14] = uint8_t(value >> 8);
    block[15] = uint8_t(value);
}

// B0 or A: flag byte, nonce, 16-bit big-endian field.
void formBlock(uint8_t block[16], uint8_t flags, const uint8_t nonce[13], unsigned field)
{
    block[0] = flags;
    std::memcpy(block + 1, nonce, 13);
    putCounter(block, field);
}

// Encrypts the chain before mixing in each block, so first must be passed unencrypted. For 20
// bytes it runs three encryptions, the second data block being 4 bytes and 12 zeros; for no data
// the MAC comes from first alone.
void cbcMac(AesEncryptor &aes, const uint8_t first[16], const uint8_t *data, int len,
            uint8_t mac[4])
{
    uint8_t x[16];
    std::memcpy(x, first, 16);
    for (int pos = 0; pos < len; pos += 16) {
        uint8_t p[16] = {};
        std::memcpy(p, data + pos, std::min(16, len - pos));
        // Working in place is allowed because AesEncryptor::encrypt writes to a block of its own
        // first.
        aes.encrypt(x, x);
        aes_xor_block(x, p, x);
    }
    aes.encrypt(x, x);
    std::memcpy(mac, x, 4);
}

// Either half can be left out: a null out skips the data, a null tag skips the masking. Masking is
// an XOR, so the same call also removes it.
void ctrCrypt(AesEncryptor &aes, int step, const uint8_t counterBlock[16], const uint8_t *in,
              int len, uint8_t *out, uint8_t *tag)
{
    uint8_t a[16];
    uint8_t s[16];
    if (out) {
        std::memcpy(a, counterBlock, 16);
        int counter = 0;
        for (int pos = 0; pos < len; pos += 16) {
            // Stepped before use, so the first data block does not take counter 0, which belongs
            // to the tag.
            counter += step;
            putCounter(a, unsigned(counter) & 0xFFFFu);
            aes.encrypt(a, s);
            const int n = std::min(16, len - pos);
            for (int i = 0; i < n; ++i)
                out[pos + i] = in[pos + i] ^ s[i];
        }
    }
    if (tag) {
        aes.encrypt(counterBlock, s);
        for (int i = 0; i < 4; ++i)
            tag[i] ^= s[i];
    }
}

// The MAC's starting block: standard CCM chains B0 and the associated-data block,
// the block-counting structure starts from B0 alone.
void macStart(AesEncryptor &aes, int mode, const uint8_t b0[16], const uint8_t *aad, int aadLen,
              uint8_t first[16])
{
    std::memcpy(first, b0, 16);
    if (mode != 0 || aadLen <= 0)
        return;
    uint8_t adata[16] = {};
    adata[1] = uint8_t(aadLen);
    std::memcpy(adata + 2, aad, std::min(aadLen, 14));
    // The result is left unencrypted after the XOR, as cbcMac encrypts it before its first data
    // block.
    aes.encrypt(b0, first);
    aes_xor_block(first, adata, first);
}

void ccmBlocks(int mode, const uint8_t nonce[13], uint8_t b0Flags, uint8_t ctrFlags, int len,
               uint8_t b0[16], uint8_t a0[16])
{
    // For 40 bytes mode 0 stores 40 and the other form 2: a partial last block is not counted.
    const unsigned lengthField = mode == 0 ? unsigned(len) & 0xFFFFu : (unsigned(len) >> 4) & 0xFFFFu;
    formBlock(b0, b0Flags, nonce, lengthField);
    formBlock(a0, ctrFlags, nonce, 0);
}

}  // namespace

void aes_cbc_mac(const uint8_t key[16], const uint8_t first[16], const uint8_t *data, int len,
                 uint8_t mac[4])
{
    AesEncryptor aes(key);
    cbcMac(aes, first, data, len, mac);
}

void aes_ctr_crypt(int step, const uint8_t key[16], const uint8_t counterBlock[16],
                   const uint8_t *in, int len, uint8_t *out, uint8_t *tag)
{
    AesEncryptor aes(key);
    ctrCrypt(aes, step, counterBlock, in, len, out, tag);
}

void aes_ccm_encrypt(int mode, const uint8_t key[16], const uint8_t nonce[13], const uint8_t *aad,
                     int aadLen, uint8_t b0Flags, uint8_t ctrFlags, const uint8_t *in, int len,
                     uint8_t *out, uint8_t tag[4], uint16_t variantStep)
{
    AesEncryptor aes(key);
    uint8_t b0[16], a0[16], first[16];
    ccmBlocks(mode, nonce, b0Flags, ctrFlags, len, b0, a0);
    macStart(aes, mode, b0, aad, aadLen, first);
    // The MAC runs over the plaintext before the counter pass, so in and out may coincide.
    cbcMac(aes, first, in, len, tag);
    // The tag still holds the bare MAC here and is masked in place. variantStep has no effect in
    // mode 0.
    ctrCrypt(aes, mode == 0 ? 1 : variantStep, a0, in, len, out, tag);
}

int aes_ccm_decrypt(int mode, const uint8_t key[16], const uint8_t nonce[13], const uint8_t *aad,
                    int aadLen, uint8_t b0Flags, uint8_t ctrFlags, const uint8_t *in, int len,
                    uint8_t *out, const uint8_t tag[4], uint16_t variantStep)
{
    AesEncryptor aes(key);
    uint8_t b0[16], a0[16], first[16];
    ccmBlocks(mode, nonce, b0Flags, ctrFlags, len, b0, a0);
    // The plaintext has to exist before the MAC can be computed. It is in out whatever the result,
    // so a caller that gets 0 must discard it.
    ctrCrypt(aes, mode == 0 ? 1 : variantStep, a0, in, len, out, nullptr);
    macStart(aes, mode, b0, aad, aadLen, first);
    uint8_t computed[4];
    cbcMac(aes, first, out, len, computed);
    // With no data and a null out this only masks the computed MAC, to match the form of the
    // received tag.
    ctrCrypt(aes, 1, a0, nullptr, 0, nullptr, computed);
    // CRYPTO_memcmp takes the same time wherever the bytes differ, unlike memcmp.
    return CRYPTO_memcmp(computed, tag, 4) == 0 ? 1 : 0;
}

// One pass of the block-counting variant: the counter blocks run over the data while the
// MAC chains the plain bytes, so encryption and decryption differ only in which side is plain.
static void ccmBlockPass(const CcmVariant &variant, const uint8_t key[16], const uint8_t nonce[13],
                         const uint8_t *in, int len, uint8_t *out, uint8_t tag[4], bool decrypt)
{
    AesEncryptor aes(key);
    uint8_t b[16], a[16], s[16], p[16];
    formBlock(b, variant.b0Flags, nonce, (unsigned(len) / 16) & 0xFFFFu);
    formBlock(a, variant.ctrFlags, nonce, 0);
    unsigned counter = 0;
    for (int pos = 0; pos < len; pos += 16) {
        counter = (counter + variant.step) & 0xFFFFu;
        putCounter(a, counter);
        aes.encrypt(a, s);
        const int n = std::min(16, len - pos);
        // Clears the rest of the previous block, so a short last block enters the MAC padded with
        // zeros.
        std::memset(p, 0, 16);
        if (decrypt) {
            for (int i = 0; i < n; ++i)
                p[i] = in[pos + i] ^ s[i];
            std::memcpy(out + pos, p, n);
        } else {
            // The plain bytes are copied out before out is written, so in and out may be the same
            // buffer.
            std::memcpy(p, in + pos, n);
            for (int i = 0; i < n; ++i)
                out[pos + i] = p[i] ^ s[i];
        }
        aes.encrypt(b, b);
        aes_xor_block(b, p, b);
    }
    aes.encrypt(b, b);
    // Back to counter 0, the value kept for masking the tag.
    putCounter(a, 0);
    aes.encrypt(a, s);
    for (int i = 0; i < 4; ++i)
        tag[i] = b[i] ^ s[i];
}

void aes_ccm_block_encrypt(const CcmVariant &variant, const uint8_t key[16],
                           const uint8_t nonce[13], const uint8_t *in, int len, uint8_t *out,
                           uint8_t tag[4])
{
    ccmBlockPass(variant, key, nonce, in, len, out, tag, false);
}

// Fills out before the tags are compared; on false the caller must not use it.
bool aes_ccm_block_decrypt(const CcmVariant &variant, const uint8_t key[16],
                           const uint8_t nonce[13], const uint8_t *in, int len,
                           const uint8_t tag[4], uint8_t *out)
{
    uint8_t computed[4];
    ccmBlockPass(variant, key, nonce, in, len, out, computed, true);
    return CRYPTO_memcmp(computed, tag, 4) == 0;
}

// Number of blocks after which the 16-bit counter repeats, 65536 divided by its gcd with the step.
// An odd step gives 65536, step 6 gives 32768, step 256 gives 256.
int ccmVariantCounterPeriod(uint16_t step)
{
    // A step of 0 never moves the counter; the loop below would also not end, as 0 has no set bit.
    if (step == 0)
        return 1;
    int period = 65536;
    unsigned s = step;
    while ((s & 1u) == 0) {  // 65536 is a power of two: the gcd is the step's power of two
        s >>= 1;
        period >>= 1;
    }
    return period;
}
