// The IV block: the walk's offsets, the block's layout and filler, seeds, and the IV
// texts taken from the field and from a chip ID. Random bytes come from seeded generators.
#include <QtTest>

#include <QRandomGenerator>
#include <set>

#include "image/ivblock.h"

namespace {

// Test-only walk constants (a maximal 15-bit LFSR, x^15 + x^14 + 1).
IvWalk testWalk()
{
    IvWalk w;
    // Taps are bit numbers counted from 0, so 14 and 13 stand for the terms x^15 and x^14.
    w.taps = {14, 13};
    w.advanceBits = {0, 3, 5, 8, 11, 14};
    w.chipIdSeed = 0x1234;  // lacks mask bit 0x4000, so no random seed equals it
    w.randomSeedMask = 0x4001;
    return w;
}

}  // namespace

// Each test builds its own walk and generator from fixed seeds, so a failure repeats exactly and
// the tests do not depend on their order.
class TestIvBlock : public QObject {
    Q_OBJECT

private slots:
    void walkOffsetsGrowWithinBounds()
    {
        const IvWalk w = testWalk();
        // The counter is wider than 16 bits on purpose: a uint16_t could not exceed 0xFFFF and the
        // loop would not end. Seed 0 is included, and even there each offset must grow by at least
        // 1.
        for (unsigned seed = 0; seed <= 0xFFFF; seed += 7) {
            const auto o = nonce_offsets(w, uint16_t(seed));
            int prev = 0;
            for (int k = 0; k < kIvLength; ++k) {
                QVERIFY2(o[k] - prev >= 1 && o[k] - prev <= 64, qPrintable(QString::number(seed)));
                prev = o[k];
            }
            // Thirteen steps of at most 64 give 13 * 64 = 832. As the offsets strictly rise, no
            // two IV bytes share a position.
            QVERIFY(o[kIvLength - 1] <= 832);
        }
    }

    void blockLayoutAndGather_data()
    {
        QTest::addColumn<quint32>("rngSeed");
        QTest::addColumn<bool>("chipId");
        QTest::addColumn<QString>("ivText");
        QTest::newRow("random seed, full IV") << 1u << false << "ABCDEFGHIJKLM";
        QTest::newRow("random seed, short IV") << 2u << false << "abc";
        QTest::newRow("chip-ID seed") << 3u << true << "0123456789ABC";
        QTest::newRow("character above U+00FF") << 4u << false << QString::fromUtf8("\xe2\x82\xac" "uro");
    }
    void blockLayoutAndGather()
    {
        QFETCH(quint32, rngSeed);
        QFETCH(bool, chipId);
        QFETCH(QString, ivText);
        const IvWalk w = testWalk();
        QRandomGenerator rng(rngSeed);
        // The generator serves twice, first for a random seed and then for the filler, so the
        // order of these two calls decides the block's content.
        const uint16_t seed = chipId ? w.chipIdSeed : randomIvSeed(w, rng);
        const QByteArray block = buildIvBlock(w, seed, ivText, rng);
        QCOMPARE(block.size(), kIvBlockSize);
        const auto *b = reinterpret_cast<const uint8_t *>(block.constData());
        // The block starts with its seed, low byte first: 0x1234 is stored as 0x34, 0x12. A reader
        // needs it to repeat the walk and find the IV.
        QCOMPARE(uint16_t(b[0] | (b[1] << 8)), seed);

        const auto o = nonce_offsets(w, seed);
        std::set<int> ivPositions;
        for (int off : o)
            ivPositions.insert(kIvScatterBase + off);
        // These limits are the smallest and largest offset, 1 and 832, each moved up by 8.
        QVERIFY(*ivPositions.begin() >= 9 && *ivPositions.rbegin() <= 840);
        // Starts at 2 to pass over the seed. IV positions are left out because an IV byte may lie
        // outside the filler's range of 32 to 121.
        for (int i = 2; i < kIvBlockSize; ++i)
            if (!ivPositions.count(i))
                QVERIFY2(b[i] >= 32 && b[i] <= 121, qPrintable(QString::number(i)));

        const QByteArray iv = ivBytes(ivText);
        for (int k = 0; k < kIvLength; ++k)
            QCOMPARE(b[kIvScatterBase + o[k]], uint8_t(iv[k]));

        const QString text = ivBlockText(block);
        // Two hex digits for each byte, so a block is 1024 bytes.
        QCOMPARE(text.size(), 2048);
        QCOMPARE(text, text.toLower());
        QVERIFY(ivBlockTextHoldsIv(w, text, ivText));
        QVERIFY(!ivBlockTextHoldsIv(w, text, QStringLiteral("ZZZZZZZZZZZZZ")));
    }

    void chipIdBlocksDifferOnlyInFiller()
    {
        const IvWalk w = testWalk();
        // Two differently seeded generators give different filler, while the seed bytes and the 13
        // IV positions must agree.
        QRandomGenerator r1(11), r2(12);
        const QString iv = QStringLiteral("0123456789ABC");
        const QByteArray a = buildIvBlock(w, w.chipIdSeed, iv, r1);
        const QByteArray b = buildIvBlock(w, w.chipIdSeed, iv, r2);
        QVERIFY(a != b);
        QCOMPARE(a.left(2), b.left(2));
        for (int off : nonce_offsets(w, w.chipIdSeed))
            QCOMPARE(a[kIvScatterBase + off], b[kIvScatterBase + off]);
    }

    void randomSeedsKeepTheirMarks()
    {
        const IvWalk w = testWalk();
        QRandomGenerator rng(99);
        for (int i = 0; i < 20000; ++i) {
            const uint16_t s = randomIvSeed(w, rng);
            // The low 15 bits are the register, and an LFSR that starts at zero stays at zero, so
            // such a seed must not be drawn.
            QVERIFY((s & 0x7FFF) != 0);
            QVERIFY(s != w.chipIdSeed);
            QCOMPARE(s & w.randomSeedMask, w.randomSeedMask);
        }
    }

    void walkConstantsChecked_data()
    {
        QTest::addColumn<int>("tapA");
        QTest::addColumn<int>("tapB");
        QTest::addColumn<int>("advanceBit");
        QTest::addColumn<int>("chipIdSeed");
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("usable");
        QTest::newRow("good") << 14 << 13 << 0 << 0x1234 << 0x4001 << true;
        QTest::newRow("same taps") << 14 << 14 << 0 << 0x1234 << 0x4001 << false;
        QTest::newRow("tap out of register") << 15 << 13 << 0 << 0x1234 << 0x4001 << false;
        QTest::newRow("advance bit out of register") << 14 << 13 << 15 << 0x1234 << 0x4001 << false;
        QTest::newRow("mask of one bit") << 14 << 13 << 0 << 0x1234 << 0x4000 << false;
        QTest::newRow("mask of three bits") << 14 << 13 << 0 << 0x1234 << 0x4003 << false;
        QTest::newRow("mask only above the register") << 14 << 13 << 0 << 0x1234 << 0x8000 << false;
        // 0x4011 has both mask bits set, as every random seed does, so a random seed could equal
        // it and the two kinds could not be told apart.
        QTest::newRow("chip-ID seed a possible random seed") << 14 << 13 << 0 << 0x4011 << 0x4001 << false;
        // Both mask bits are set here too, but bit 15 lies above the register and keeps the value
        // apart from random seeds.
        QTest::newRow("chip-ID seed apart by bit 15") << 14 << 13 << 0 << 0xC011 << 0x4001 << true;
    }
    void walkConstantsChecked()
    {
        QFETCH(int, tapA);
        QFETCH(int, tapB);
        QFETCH(int, advanceBit);
        QFETCH(int, chipIdSeed);
        QFETCH(int, mask);
        QFETCH(bool, usable);
        IvWalk w = testWalk();
        w.taps = {tapA, tapB};
        // Only the third entry is replaced. With advanceBit 0 the list holds bit 0 twice, and the
        // "good" row shows that this is accepted.
        w.advanceBits[2] = advanceBit;
        w.chipIdSeed = uint16_t(chipIdSeed);
        w.randomSeedMask = uint16_t(mask);
        QCOMPARE(w.problem().isEmpty(), usable);
    }

    void ivTexts_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("ivText");
        QTest::addColumn<bool>("given");
        QTest::newRow("empty") << "" << "0000000000000" << false;
        QTest::newRow("three characters") << "abc" << "abc0000000000" << true;
        QTest::newRow("longer than 13") << "ABCDEFGHIJKLMNOP" << "ABCDEFGHIJKLM" << true;
        QTest::newRow("ENC_IV prompt as the field keeps it") << "---INPUT-IV--" << "---INPUT-IV--" << false;
        QTest::newRow("ENC_IV prompt uncut") << "---INPUT-IV---" << "---INPUT-IV--" << false;
        QTest::newRow("failed chip-ID read") << "-INVALID--ID-" << "-INVALID--ID-" << false;
        QTest::newRow("no encryption marker") << "---NONE---" << "---NONE---000" << false;
    }
    void ivTexts()
    {
        QFETCH(QString, field);
        QFETCH(QString, ivText);
        QFETCH(bool, given);
        // A text comes back even when the field holds only a prompt or marker, cut or padded with
        // "0" to 13 characters. ivFieldHoldsIv is what tells a real IV from those.
        QCOMPARE(ivTextFromField(field), ivText);
        QCOMPARE(ivFieldHoldsIv(field), given);
        QCOMPARE(ivBytes(field), ivText.toLatin1());
    }

    void chipIdIvText_data()
    {
        QTest::addColumn<QString>("tid");
        QTest::addColumn<QString>("sid");
        QTest::addColumn<QString>("ivText");
        // The IV text is the last 10 characters of the TID followed by the SID's characters at 2,
        // 3 and 7, counted from 0: "d", "c" and "8".
        QTest::newRow("full") << "0123456789ABCD" << "fedcba98" << "456789ABCDdc8";
        // This SID has no character at 7, so the text is one short, 12 characters, and is not
        // padded here.
        QTest::newRow("short SID") << "0123456789ABCD" << "fedc" << "456789ABCDdc";
    }
    void chipIdIvText()
    {
        QFETCH(QString, tid);
        QFETCH(QString, sid);
        QFETCH(QString, ivText);
        QCOMPARE(ivTextFromChipId(tid, sid), ivText);
    }

    void hexDigits()
    {
        QCOMPARE(hexDigitChar(0), '0');
        QCOMPARE(hexDigitChar(9), '9');
        QCOMPARE(hexDigitChar(10), 'A');
        // Only the low 8 bits count, so 0x10F is taken as 15. They are not cut to 4 bits, though:
        // 16 is out of range and gives 0xFF.
        QCOMPARE(hexDigitChar(0x10F), 'F');
        QCOMPARE(hexDigitChar(16), char(0xFF));
    }
};

QTEST_APPLESS_MAIN(TestIvBlock)
#include "test_crypto_ivblock.moc"
