// Encrypts a 1 MiB image with both CCM forms and, for comparison, with OpenSSL's own
// AES-128-CCM in one call; prints MB/s for each.
//   bench_crypto [size in bytes]
#include <QByteArray>
#include <cstdio>
#include <cstdlib>

#include <openssl/evp.h>

#include "image/ccm.h"
#include "benchutil.h"

namespace {

void row(const char *what, int bytes, double ms)
{
    // Bytes per millisecond divided by 1e3 is decimal megabytes per second: 1048576 bytes in 10 ms
    // print as 104.9 MB/s.
    std::printf("%-38s %9d bytes %9.2f ms %9.1f MB/s\n", what, bytes, ms, bytes / 1e3 / ms);
}

}  // namespace

int main(int argc, char **argv)
{
    const int size = argc > 1 ? std::atoi(argv[1]) : (1 << 20);
    QByteArray in(size, '\0'), out(size, '\0');
    // The cast keeps the low byte, so the pattern repeats every 256 bytes.
    for (int i = 0; i < size; ++i)
        in[i] = char(i * 7);
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const uint8_t nonce[13] = {'b', 'e', 'n', 'c', 'h', '-', 'n', 'o', 'n', 'c', 'e', '-', '1'};
    const auto *src = reinterpret_cast<const uint8_t *>(in.constData());
    auto *dst = reinterpret_cast<uint8_t *>(out.data());
    uint8_t tag[4];
    const uint8_t aad = 0x5A;

    row("block-counting CCM (tool)", size, Bench::bestMs([&] {
            aes_ccm_block_encrypt(CcmVariant{0x3B, 0x07, 0x0101}, key, nonce, src, size, dst, tag);
            return true;
        }));
    row("standard CCM (tool)", size, Bench::bestMs([&] {
            aes_ccm_encrypt(0, key, nonce, &aad, 1, kCcmStdB0Flags, kCcmStdCtrFlags, src, size, dst, tag);
            return true;
        }));
    // The 13-byte nonce leaves 15 - 13 = 2 bytes for the length field, so the default 1048576
    // bytes are cut to 65535 here.
    const int sslSize = qMin(size, 65535);  // OpenSSL holds CCM with L = 2 to 16-bit lengths
    row("standard CCM (OpenSSL EVP, <= 65535 B)", sslSize, Bench::bestMs([&] {
            // The context is made and freed inside the lambda, so each run carries its setup cost
            // too.
            EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
            int len = 0;
            // The cipher is chosen first without key or nonce, because the nonce and tag lengths
            // must be set before those are loaded.
            EVP_EncryptInit_ex(ctx, EVP_aes_128_ccm(), nullptr, nullptr, nullptr);
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_IVLEN, 13, nullptr);
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, 4, nullptr);
            EVP_EncryptInit_ex(ctx, nullptr, nullptr, key, nonce);
            // With null input and output this call only declares the payload length, which CCM
            // authenticates in its first block and so needs before the associated data.
            EVP_EncryptUpdate(ctx, nullptr, &len, nullptr, sslSize);
            EVP_EncryptUpdate(ctx, nullptr, &len, &aad, 1);
            // CCM takes the whole payload in a single update; it can't be fed in pieces.
            EVP_EncryptUpdate(ctx, dst, &len, src, sslSize);
            EVP_EncryptFinal_ex(ctx, dst, &len);
            EVP_CIPHER_CTX_free(ctx);
            return true;
        }));
    return 0;
}
