// AES-128 CCM in two forms, both built on the forward block cipher of aes128.h:
//
// - standard CCM (NIST SP 800-38C, RFC 3610): 13-byte nonce, 4-byte tag, one block of
//   associated data; the QMX3830/3833 images and their section tables use it;
// - the block-counting variant the other chip families' boot loaders check: its B0 length
//   field counts whole 16-byte blocks, message block j uses counter j * step (16 bits,
//   wrapping), it has its own two flag bytes and no associated data.
//
// Buffers are raw bytes; lengths count bytes. Nothing is kept between calls.
#pragma once

#include <cstdint>

// The three constants of the block-counting variant. They are device configuration
// (see KeySettings), one set for every encryption and check of such data.
struct CcmVariant {
    uint8_t b0Flags = 0;
    uint8_t ctrFlags = 0;
    uint16_t step = 0;
};

// Standard flag bytes: associated data present, M = 4, L = 2; and L - 1.
constexpr uint8_t kCcmStdB0Flags = 0x49;
constexpr uint8_t kCcmStdCtrFlags = 0x01;

// CBC-MAC chain: X = first; X = E(X) ^ P for every block P of data (the last one padded
// with zero bytes); mac = first 4 bytes of E(X).
void aes_cbc_mac(const uint8_t key[16], const uint8_t first[16], const uint8_t *data, int len,
                 uint8_t mac[4]);

// Counter pass. counterBlock holds counter 0; before each block the running counter grows
// by step and its low 16 bits go big-endian into bytes 14-15 of a copy; out = in ^ E(copy).
// Skipped when out is null. Then, unless tag is null, E(counterBlock)[0..3] is XORed into tag.
void aes_ctr_crypt(int step, const uint8_t key[16], const uint8_t counterBlock[16],
                   const uint8_t *in, int len, uint8_t *out, uint8_t *tag);

// General CCM encryption. mode 0: standard CCM (B0 length field = low 16 bits of len, one
// associated-data block when aadLen > 0, counter step 1). mode 1: the block-counting
// structure with the caller's flag bytes (length field = bits 4..19 of len, no associated
// data, counter step variantStep). aadLen must lie within 0..14.
void aes_ccm_encrypt(int mode, const uint8_t key[16], const uint8_t nonce[13], const uint8_t *aad,
                     int aadLen, uint8_t b0Flags, uint8_t ctrFlags, const uint8_t *in, int len,
                     uint8_t *out, uint8_t tag[4], uint16_t variantStep = 1);

// The inverse: decrypts in into out and returns 1 when the tag recomputed over out equals
// tag, else 0 (out still holds the decrypted bytes).
int aes_ccm_decrypt(int mode, const uint8_t key[16], const uint8_t nonce[13], const uint8_t *aad,
                    int aadLen, uint8_t b0Flags, uint8_t ctrFlags, const uint8_t *in, int len,
                    uint8_t *out, const uint8_t tag[4], uint16_t variantStep = 1);

// How many message blocks the variant can encrypt before its 16-bit counter comes back to
// 0 (the tag's own counter block) and repeats: 65536 / gcd(step, 65536). A message of
// this many blocks or more would reuse key stream.
int ccmVariantCounterPeriod(uint16_t step);

// Block-counting CCM: len bytes of ciphertext into out, the 4-byte tag into tag.
void aes_ccm_block_encrypt(const CcmVariant &variant, const uint8_t key[16],
                           const uint8_t nonce[13], const uint8_t *in, int len, uint8_t *out,
                           uint8_t tag[4]);

// Block-counting CCM decryption: len bytes of plaintext into out; true when the tag
// recomputed over that plaintext equals the 4 given bytes.
bool aes_ccm_block_decrypt(const CcmVariant &variant, const uint8_t key[16],
                           const uint8_t nonce[13], const uint8_t *in, int len,
                           const uint8_t tag[4], uint8_t *out);
