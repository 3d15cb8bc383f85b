// AES-128 and both CCM forms against independent oracles: the FIPS-197 vector,
// OpenSSL's own EVP CCM, and the block-counting variant composed here from ECB calls.
#include <QtTest>

#include "image/aes128.h"
#include "image/ccm.h"
#include "tests/image/ccmoracle.h"

using namespace CcmOracle;

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }
const uint8_t *u8(const QByteArray &a) { return reinterpret_cast<const uint8_t *>(a.constData()); }
// Chosen for non-const arrays: data() first detaches a shared buffer, so writing through the
// pointer cannot change another copy.
uint8_t *u8(QByteArray &a) { return reinterpret_cast<uint8_t *>(a.data()); }

// Repeatable test bytes. 31 * 256 is 0 modulo 256, so without the i >> 8 term the bytes would
// repeat every 256; with seed 3, byte 0 is 51 and byte 256 is 52.
QByteArray pattern(int n, int seed)
{
    QByteArray a(n, '\0');
    for (int i = 0; i < n; ++i)
        a[i] = char((i * 31 + seed * 17 + (i >> 8)) & 0xFF);
    return a;
}

const QByteArray kKey = hex("000102030405060708090a0b0c0d0e0f");
// 13 bytes: with one flag byte in front, two bytes of the 16-byte block remain for the length or
// the counter.
const QByteArray kNonce = hex("101112131415161718191a1b1c");

}  // namespace

class TestAesCcm : public QObject {
    Q_OBJECT

private slots:
    void fips197Vector()
    {
        // FIPS-197 appendix C.1 and the round-10 key of appendix A.1.
        const QByteArray plain = hex("00112233445566778899aabbccddeeff");
        QByteArray out(16, '\0'), back(16, '\0'), lastRound(16, '\0');
        QCOMPARE(aes_crypt_block(u8(kKey), u8(lastRound), u8(plain), u8(out), 0), 0);
        QCOMPARE(out, hex("69c4e0d86a7b0430d8cdb78070b4c55a"));
        // The last argument turns the direction round, and the return value is pinned for both: 0
        // when encrypting, 1 here. The round key output is optional, so lastRound still holds the
        // value from the call above.
        QCOMPARE(aes_crypt_block(u8(kKey), nullptr, u8(out), u8(back), 1), 1);
        QCOMPARE(back, plain);
        QCOMPARE(lastRound, hex("13111d7fe3944a17f307a78b4d2b30c5"));
        const QByteArray a1Key = hex("2b7e151628aed2a6abf7158809cf4f3c");
        // The last round key depends on the key alone, so any plaintext serves and the ciphertext
        // is not compared.
        aes_crypt_block(u8(a1Key), u8(lastRound), u8(plain), u8(out), 0);
        QCOMPARE(lastRound, hex("d014f9a8c9ee2589e13f0cc8b6630ca6"));
    }

    void standardCcmMatchesOpenssl_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("empty") << 0;
        QTest::newRow("one byte") << 1;
        QTest::newRow("partial block") << 13;
        QTest::newRow("one block") << 16;
        QTest::newRow("exact blocks") << 64;
        QTest::newRow("blocks and a tail") << 70;
        QTest::newRow("large") << 16384 + 5;
        // The length field beside a 13-byte nonce has two bytes, so standard CCM can take no
        // longer message.
        QTest::newRow("largest 16-bit length") << 65535;
    }
    void standardCcmMatchesOpenssl()
    {
        QFETCH(int, length);
        const QByteArray msg = pattern(length, length);
        // A zero byte XORs into the MAC without a trace; 0x5A shows that the value itself is taken
        // in.
        for (uint8_t aad : {uint8_t(0x00), uint8_t(0x5A)}) {
            QByteArray out(length, '\0'), tag(4, '\0');
            aes_ccm_encrypt(0, u8(kKey), u8(kNonce), &aad, 1, kCcmStdB0Flags, kCcmStdCtrFlags,
                            u8(msg), length, u8(out), u8(tag));
            QCOMPARE(out + tag, opensslCcm(kKey, kNonce, aad, msg));

            QByteArray back(length, '\0');
            QCOMPARE(aes_ccm_decrypt(0, u8(kKey), u8(kNonce), &aad, 1, kCcmStdB0Flags,
                                     kCcmStdCtrFlags, u8(out), length, u8(back), u8(tag)),
                     1);
            QCOMPARE(back, msg);
            // One bit in the last tag byte: a comparison that stopped after three bytes would
            // still accept it.
            tag[3] = char(tag[3] ^ 0x01);
            QCOMPARE(aes_ccm_decrypt(0, u8(kKey), u8(kNonce), &aad, 1, kCcmStdB0Flags,
                                     kCcmStdCtrFlags, u8(out), length, u8(back), u8(tag)),
                     0);
        }
    }

    void blockVariantMatchesReference_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("step");
        QTest::newRow("empty") << 0 << 0x0101;
        QTest::newRow("partial block") << 5 << 0x0101;
        QTest::newRow("20 bytes: two blocks, length field 1") << 20 << 0x0101;
        QTest::newRow("exact blocks") << 48 << 0x0101;
        // 643 bytes make 41 blocks. Block 16 is the first to wrap: 16 * 0x1001 is 0x10010, kept as
        // 0x0010.
        QTest::newRow("counter wraps at 16 bits") << 16 * 40 + 3 << 0x1001;
        QTest::newRow("large") << 16384 << 0x0003;
        // 65537 whole blocks, so the length field holds 1. The counter wraps as well: block 65536
        // uses 0, the value that also masks the tag, and block 65537 uses 1 again.
        QTest::newRow("length field keeps 16 bits") << 16 * 65536 + 16 << 0x0001;
    }
    void blockVariantMatchesReference()
    {
        QFETCH(int, length);
        QFETCH(int, step);
        const CcmVariant v{0x3B, 0x07, uint16_t(step)};
        const QByteArray msg = pattern(length, 3);
        QByteArray out(length, '\0'), tag(4, '\0');
        aes_ccm_block_encrypt(v, u8(kKey), u8(kNonce), u8(msg), length, u8(out), u8(tag));
        QCOMPARE(out + tag, variantReference(v, kKey, kNonce, msg));

        // Mode 1 of the general routine is the same structure with the caller's flags.
        QByteArray out1(length, '\0'), tag1(4, '\0');
        aes_ccm_encrypt(1, u8(kKey), u8(kNonce), nullptr, 0, v.b0Flags, v.ctrFlags, u8(msg), length,
                        u8(out1), u8(tag1), v.step);
        QCOMPARE(out1 + tag1, out + tag);
    }

    void blockVariantRoundTripAndTamper_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("flipByte");  // index into ciphertext + tag
        QTest::newRow("first ciphertext byte") << 37 << 0;
        QTest::newRow("last partial byte") << 37 << 36;
        // Index 39 lies past the 37 ciphertext bytes, in the third byte of the tag.
        QTest::newRow("tag byte") << 37 << 37 + 2;
        QTest::newRow("exact blocks, middle") << 64 << 20;
        QTest::newRow("empty message, tag") << 0 << 0;
    }
    void blockVariantRoundTripAndTamper()
    {
        QFETCH(int, length);
        QFETCH(int, flipByte);
        const CcmVariant v{0x3B, 0x07, 0x0101};
        const QByteArray msg = pattern(length, 9);
        // Ciphertext and tag share one buffer so that a single index can reach either; the tag
        // starts at `length`, which is offset 0 for the empty message.
        QByteArray sealed(length + 4, '\0');
        aes_ccm_block_encrypt(v, u8(kKey), u8(kNonce), u8(msg), length, u8(sealed), u8(sealed) + length);

        QByteArray back(length, '\0');
        QVERIFY(aes_ccm_block_decrypt(v, u8(kKey), u8(kNonce), u8(sealed), length, u8(sealed) + length, u8(back)));
        QCOMPARE(back, msg);

        for (int bit = 0; bit < 8; ++bit) {
            // A fresh copy for each bit, so exactly one bit differs from the sealed data. The
            // inputs are fixed, so a chance match of the short tag cannot come and go between
            // runs.
            QByteArray bad = sealed;
            bad[flipByte] = char(bad[flipByte] ^ (1 << bit));
            QVERIFY(!aes_ccm_block_decrypt(v, u8(kKey), u8(kNonce), u8(bad), length, u8(bad) + length, u8(back)));
        }
        // Another nonce or another flag set does not verify either.
        QByteArray otherNonce = kNonce;
        otherNonce[12] = char(otherNonce[12] ^ 0x80);
        QVERIFY(!aes_ccm_block_decrypt(v, u8(kKey), u8(otherNonce), u8(sealed), length, u8(sealed) + length, u8(back)));
        const CcmVariant other{0x3B, 0x07, 0x0102};
        // Only the step differs in `other`. An empty message uses counter 0 alone, which is the
        // same for every step, so its tag would still verify.
        if (length > 0)
            QVERIFY(!aes_ccm_block_decrypt(other, u8(kKey), u8(kNonce), u8(sealed), length, u8(sealed) + length, u8(back)));
    }

    void emptyBlockMessageTagIsB0XorA0()
    {
        const CcmVariant v{0x3B, 0x07, 0x0101};
        QByteArray tag(4, '\0');
        // With a length of 0 the message and output pointers may be null; only the tag is written.
        aes_ccm_block_encrypt(v, u8(kKey), u8(kNonce), nullptr, 0, nullptr, u8(tag));
        // No block is chained in, so the MAC is just the encrypted first block, masked with the
        // encrypted counter block 0. The two differ only in their flag byte: with equal flags they
        // would cancel and the tag would be all zero.
        const QByteArray e = xor16(ecb(kKey, char(0x3B) + kNonce + be16(0)), ecb(kKey, char(0x07) + kNonce + be16(0)));
        QCOMPARE(tag, e.left(4));
    }
};

QTEST_APPLESS_MAIN(TestAesCcm)
#include "test_crypto_aes_ccm.moc"
