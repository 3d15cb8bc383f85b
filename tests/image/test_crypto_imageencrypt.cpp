// Image encryption and decryption: the cipher and plain-window tables, the refusals,
// one fixture per cipher row (written by an independent Python implementation), the
// round trip through ".hexe" and ".hexd", and every failure reported as result 1.
#include <QtTest>

#include <QTemporaryDir>

#include "image/imageencrypt.h"
#include "image/intelhex.h"

// Checks the path from a chip, an image kind and a key type to an encrypted file and back.
// appCipher names the cipher, resolveMaterial turns that choice and the key inputs into a
// CipherMaterial or a refusal, and runEncryptFile and runDecryptFile apply the material to a job
// and return 0 or 1. Tests that need files share one temporary directory and read the messages
// back from a RecordingLog. Expected ciphertext comes from stored fixtures, so an error made alike
// in both directions still shows. The metatype declarations let the data tables carry these enums
// as column types.
Q_DECLARE_METATYPE(CipherKind)
Q_DECLARE_METATYPE(KeySource)
Q_DECLARE_METATYPE(NonceSource)
Q_DECLARE_METATYPE(AadSource)
Q_DECLARE_METATYPE(PlainWindow)

namespace {

// An error goes into both lists: a test can find its text in lines, while errors tells whether it
// was logged as an error.
struct RecordingLog : LogSink {
    QStringList lines;
    QStringList errors;
    void log(const QString &text, LogKind kind) override
    {
        lines << text;
        if (kind == LogKind::Error)
            errors << text;
    }
};

// The values make_fixtures.py uses.
KeySettings testSettings()
{
    IvWalk walk;
    walk.taps = {14, 13};
    walk.advanceBits = {0, 3, 5, 8, 11, 14};
    walk.chipIdSeed = 0x1234;
    walk.randomSeedMask = 0x4001;
    // A change to a value that enters the cipher needs new fixtures as well, because
    // fixturePerCipherRow compares the ciphertext made from these settings with stored files.
    return KeySettings::fromValues(QStringLiteral("TestKeyText16chr"), QStringLiteral("CcmNonceText-16c"),
                                   0x5A, 0xA5, CcmVariant{0x3B, 0x07, 0x0101}, walk);
}

// Gives n rising bytes and wraps past 255: range(3, 4096) runs from 3 to 255, then 0, 1, 2 and so
// on. Neighbouring bytes differ, so a shifted byte shows in a comparison.
QByteArray range(int from, int n)
{
    QByteArray a(n, '\0');
    for (int i = 0; i < n; ++i)
        a[i] = char(from + i);
    return a;
}

// Fills the key and IV sources, so that a refusal test has to break just one thing. The two pack
// keys hold bytes 0 to 15 and 16 to 31 and share none, and the IV field differs from the pack IV,
// so taking the wrong source changes the result.
KeyInputs testInputs()
{
    KeyInputs in{testSettings(), QStringLiteral("ABCDEFGHIJKLM"), range(0x00, 16), range(0x10, 16),
                 QByteArray("IvFromPackLin")};
    return in;
}

// CRYPTO_FIXTURES has to be a string literal without a closing slash, since it is joined to "/" at
// compile time.
QString fixture(const QString &name) { return QStringLiteral(CRYPTO_FIXTURES "/") + name; }

// Parts as (address, bytes) pairs, for comparisons that ignore digit case.
QList<QPair<quint32, QByteArray>> content(const HexPackList &parts)
{
    QList<QPair<quint32, QByteArray>> out;
    for (const auto &p : parts)
        out.append({p->addrValue(), QByteArray::fromHex(p->getData().toLatin1())});
    return out;
}

// A read error is only printed, and whatever parts there are come back, so the caller has to check
// the count or the content itself.
HexPackList readOk(const QString &path)
{
    const HexReadResult r = readHexFile(path);
    if (!r.ok())
        qWarning() << r.error;
    return r.parts;
}

}  // namespace

class TestImageEncrypt : public QObject {
    Q_OBJECT

private:
    // Shared by the tests and deleted together with this object. Subdirectories have to be made
    // with mkpath before a file is written into them; a run whose output directory is missing
    // returns 1.
    QTemporaryDir m_dir;

    CipherMaterial material(int chip, bool ota, int keyType, const KeyInputs &in = testInputs())
    {
        QString error;
        const auto m = resolveMaterial(appCipher(chip, ota, keyType), in, &error);
        if (!m)
            qWarning() << error;
        return m ? *m : CipherMaterial{};
    }

private slots:
    void cipherTable_data()
    {
        QTest::addColumn<int>("chip");
        QTest::addColumn<bool>("ota");
        QTest::addColumn<int>("keyType");
        QTest::addColumn<CipherKind>("kind");
        QTest::addColumn<KeySource>("key");
        QTest::addColumn<NonceSource>("nonce");
        QTest::addColumn<AadSource>("aad");
        const auto B = CipherKind::BlockCcm, S = CipherKind::StandardCcm, N = CipherKind::None;
        const int encIv = 0, chipId = 1, secMic = 3;
        QTest::newRow("QMX3812 ENC_IV") << 1 << false << encIv << B << KeySource::BlockKey << NonceSource::IvText << AadSource::None;
        QTest::newRow("QMX3860 OTA SEC_MIC") << 6 << true << secMic << B << KeySource::BlockKey << NonceSource::IvText << AadSource::None;
        // QMX3860 above asks for the same thing, an OTA image with SEC_MIC, but takes the block
        // key where this chip takes the OTA key. The key type alone does not settle the key.
        QTest::newRow("QMX3822 OTA SEC_MIC") << 3 << true << secMic << B << KeySource::OtaSecKey << NonceSource::IvText << AadSource::None;
        QTest::newRow("QMX3830 OTA SEC_MIC") << 5 << true << secMic << B << KeySource::OtaSecKey << NonceSource::IvText << AadSource::None;
        // Where the kind is None, the key, nonce and AAD columns only fill up the row: cipherTable
        // returns before it compares them.
        QTest::newRow("QMX3856 OTA ENC_IV: none") << 4 << true << encIv << N << KeySource::BlockKey << NonceSource::IvText << AadSource::None;
        QTest::newRow("QMX3820 SEC_MIC") << 2 << false << secMic << B << KeySource::SecKey << NonceSource::IvText << AadSource::None;
        QTest::newRow("QMX3800 SEC_MIC") << 11 << false << secMic << B << KeySource::SecKey << NonceSource::IvText << AadSource::None;
        QTest::newRow("QMX3836 CHIP_ID: none") << 8 << false << chipId << N << KeySource::BlockKey << NonceSource::IvText << AadSource::None;
        // The OTA row for this chip and key type expects BlockCcm with the OTA key. Without the
        // flag the cipher, key, nonce and AAD are all different, so the lookup depends on it.
        QTest::newRow("QMX3830 SEC_MIC") << 5 << false << secMic << S << KeySource::SecKey << NonceSource::CcmNonceText << AadSource::SecMic;
        QTest::newRow("QMX3833 CHIP_ID") << 7 << false << chipId << S << KeySource::SecKey << NonceSource::SecIv << AadSource::ChipId;
        QTest::newRow("QMX3833 ENC_IV: none") << 7 << false << encIv << N << KeySource::BlockKey << NonceSource::IvText << AadSource::None;
        QTest::newRow("QMX3830 --: none") << 5 << false << 2 << N << KeySource::BlockKey << NonceSource::IvText << AadSource::None;
        QTest::newRow("unknown chip: none") << 12 << false << secMic << N << KeySource::BlockKey << NonceSource::IvText << AadSource::None;
    }
    void cipherTable()
    {
        QFETCH(int, chip);
        QFETCH(bool, ota);
        QFETCH(int, keyType);
        QFETCH(CipherKind, kind);
        const CipherChoice c = appCipher(chip, ota, keyType);
        QCOMPARE(c.kind, kind);
        if (kind == CipherKind::None)
            return;
        QTEST(c.key, "key");
        QTEST(c.nonce, "nonce");
        QTEST(c.aad, "aad");
    }

    void plainWindowTable_data()
    {
        QTest::addColumn<int>("chip");
        QTest::addColumn<bool>("ota");
        QTest::addColumn<bool>("security");
        QTest::addColumn<bool>("otp");
        QTest::addColumn<PlainWindow>("window");
        QTest::newRow("QMX3802") << 0 << true << true << true << PlainWindow::None;
        QTest::newRow("QMX3856 OTA") << 4 << true << false << false << PlainWindow::FlashWindow;
        QTest::newRow("QMX3820 security off") << 2 << false << false << false << PlainWindow::All;
        QTest::newRow("QMX3822 security on") << 3 << false << true << true << PlainWindow::FlashWindow;
        QTest::newRow("QMX3856 flash run") << 4 << false << true << false << PlainWindow::FlashWindow;
        QTest::newRow("QMX3810 OTP run") << 10 << false << true << true << PlainWindow::RamWindow;
        QTest::newRow("QMX3833 security on") << 7 << false << true << false << PlainWindow::RamWindow;
    }
    void plainWindowTable()
    {
        QFETCH(int, chip);
        QFETCH(bool, ota);
        QFETCH(bool, security);
        QFETCH(bool, otp);
        QTEST(appPlainWindow(chip, ota, security, otp), "window");
    }

    // The RAM window runs from 1FFF8000 up to, but not including, 1FFFC000, which makes 0x4000
    // addresses: 1FFFBFFF is inside and 1FFFC000 is not. The address is passed as text, so
    // lower-case digits have to work too, and an empty address must not count as inside.
    void plainWindowBounds()
    {
        QVERIFY(partStaysPlain(PlainWindow::FlashWindow, "11002000"));
        QVERIFY(!partStaysPlain(PlainWindow::FlashWindow, "1FFF4000"));
        QVERIFY(!partStaysPlain(PlainWindow::RamWindow, "1FFF7FFC"));
        QVERIFY(partStaysPlain(PlainWindow::RamWindow, "1FFF8000"));
        QVERIFY(partStaysPlain(PlainWindow::RamWindow, "1fffbfff"));
        QVERIFY(!partStaysPlain(PlainWindow::RamWindow, "1FFFC000"));
        QVERIFY(!partStaysPlain(PlainWindow::RamWindow, ""));
    }

    void bootTable()
    {
        QCOMPARE(bootCipher(2, true).key, KeySource::SecKey);
        QCOMPARE(bootCipher(3, false).kind, CipherKind::BlockCcm);
        // Cipher and window are chosen apart: bootCipher(3, false) still names BlockCcm although
        // this window leaves the whole image plain. A caller has to ask for both.
        QCOMPARE(bootPlainWindow(3, false), PlainWindow::All);
        QCOMPARE(bootPlainWindow(2, true), PlainWindow::FlashWindow);
        QCOMPARE(bootCipher(5, true).key, KeySource::BlockKey);
        QCOMPARE(bootCipher(5, true).kind, CipherKind::BlockCcm);
        QCOMPARE(bootPlainWindow(5, true), PlainWindow::None);
    }

    void refusals_data()
    {
        QTest::addColumn<int>("chip");
        QTest::addColumn<bool>("ota");
        QTest::addColumn<int>("keyType");
        QTest::addColumn<int>("breakage");
        // The reason is a fragment that the message must contain, so the wording round it may
        // change. The text g_sec_key does not occur inside g_ota_sec_key, so these rows can tell
        // which key was asked for.
        QTest::addColumn<QString>("reason");
        // breakage: 0 none needed, 1 IV prompt, 2 failed chip ID, 3 no pack keys, 4 zero pack key,
        // 5 empty settings, 6 no pack IV, 7 empty IV field
        QTest::newRow("no cipher") << 2 << false << 0 << 0 << "No cipher";
        QTest::newRow("ENC_IV prompt left in the field") << 1 << false << 0 << 1 << "IV not given";
        QTest::newRow("empty IV field") << 1 << false << 0 << 7 << "IV not given";
        QTest::newRow("chip ID read failed") << 6 << false << 1 << 2 << "IV not given";
        QTest::newRow("SEC_MIC keys never loaded") << 4 << false << 3 << 3 << "g_sec_key";
        // A key that is present but all zero is refused under the same name as one that was never
        // loaded.
        QTest::newRow("SEC_MIC all-zero key") << 2 << false << 3 << 4 << "g_sec_key";
        QTest::newRow("OTA key never loaded") << 3 << true << 3 << 3 << "g_ota_sec_key";
        QTest::newRow("block key not configured") << 1 << false << 3 << 5 << "image/hex_key_text";
        // SEC_MIC on this chip takes its key from the pack, not from the settings. Empty settings
        // therefore leave the key usable, and the missing nonce text is what gets reported.
        QTest::newRow("CCM nonce not configured") << 5 << false << 3 << 5 << "image/ccm_nonce_text";
        QTest::newRow("pack IV never loaded") << 7 << false << 1 << 6 << "iv";
    }
    void refusals()
    {
        QFETCH(int, chip);
        QFETCH(bool, ota);
        QFETCH(int, keyType);
        QFETCH(int, breakage);
        QFETCH(QString, reason);
        KeyInputs in = testInputs();
        // The inputs are built anew for each row and then spoiled, so a refusal can be traced to
        // its cause. Breakage 0 matches no case and leaves them whole: chip 2 with key type 0 is
        // refused for want of a cipher.
        switch (breakage) {
        case 1: in.ivFieldText = QStringLiteral("---INPUT-IV--"); break;
        case 2: in.ivFieldText = QStringLiteral("-INVALID--ID-"); break;
        case 3: in.secKey.reset(); in.otaSecKey.reset(); break;
        case 4: in.secKey = QByteArray(16, '\0'); break;
        case 5: in.settings = KeySettings(); break;
        case 6: in.secIv.reset(); break;
        case 7: in.ivFieldText.clear(); break;
        }
        QString error;
        QVERIFY(!resolveMaterial(appCipher(chip, ota, keyType), in, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        // A refusal may name the setting or key that is missing, but must not carry the key text
        // itself.
        QVERIFY(!error.contains("TestKeyText16chr"));
    }

    // One fixture per row of the cipher table that names a cipher.
    void fixturePerCipherRow_data()
    {
        QTest::addColumn<int>("chip");
        QTest::addColumn<bool>("ota");
        QTest::addColumn<int>("keyType");
        QTest::addColumn<bool>("security");
        QTest::addColumn<QString>("expected");
        // The first three rows differ in the key source under the same cipher. The last two share
        // cipher and key source but differ in nonce and AAD. The row that fails thus points to the
        // source that went wrong.
        QTest::newRow("block key (QMX3812 ENC_IV)") << 1 << false << 0 << true << "app_r1_block_hexkey.hexe";
        QTest::newRow("OTA key (QMX3822 OTA SEC_MIC)") << 3 << true << 3 << true << "app_r2_block_otakey.hexe";
        QTest::newRow("security key (QMX3820 SEC_MIC)") << 2 << false << 3 << true << "app_r3_block_seckey.hexe";
        QTest::newRow("standard CCM SEC_MIC (QMX3830)") << 5 << false << 3 << true << "app_r4_ccm_secmic.hexe";
        QTest::newRow("standard CCM CHIP_ID (QMX3833)") << 7 << false << 1 << false << "app_r5_ccm_chipid.hexe";
    }
    void fixturePerCipherRow()
    {
        QFETCH(int, chip);
        QFETCH(bool, ota);
        QFETCH(int, keyType);
        QFETCH(bool, security);
        QFETCH(QString, expected);
        EncryptFileJob job;
        job.sourcePath = fixture("app.hex");
        job.outputPath = m_dir.filePath(expected);
        job.modifiedPath = job.sourcePath;
        job.material = material(chip, ota, keyType);
        job.window = appPlainWindow(chip, ota, security, false);
        RecordingLog log;
        QCOMPARE(runEncryptFile(job, log), 0);
        QVERIFY(log.errors.isEmpty());
        const auto written = content(readOk(job.outputPath));
        // The count is checked before the content, because two files that both gave no parts would
        // otherwise compare as equal.
        QCOMPARE(written.size(), 3);
        QCOMPARE(written, content(readOk(fixture(expected))));
    }

    void roundTripAndTamper()
    {
        EncryptFileJob enc;
        enc.sourcePath = fixture("app.hex");
        enc.outputPath = m_dir.filePath("rt/app_QMX3812.hexe");
        QDir().mkpath(m_dir.filePath("rt"));
        enc.modifiedPath = enc.sourcePath;
        enc.ivText = QStringLiteral("ABCDEFGHIJKLM");
        enc.material = material(1, false, 0);
        RecordingLog log;
        QCOMPARE(runEncryptFile(enc, log), 0);
        QVERIFY(log.lines.contains("AES ENC DONE->#1 size=00024"));

        // Decryption gets the material of the encryption unchanged, since the cipher is symmetric
        // and needs the same key, nonce and variant on both sides.
        DecryptFileJob dec{enc.outputPath, decryptedPath(enc.outputPath), enc.ivText, enc.material};
        QCOMPARE(dec.outputPath, m_dir.filePath("rt/app_QMX3812.hexd"));
        QCOMPARE(runDecryptFile(dec, log), 0);
        QVERIFY(log.lines.contains("AES DEC OK--->#2 size=00034"));
        QCOMPARE(content(readOk(dec.outputPath)), content(readOk(fixture("app.hex"))));

        // One flipped ciphertext bit: that part fails, the run fails, no ".hexd" appears.
        HexPackList parts = readOk(enc.outputPath);
        // Byte 5 lies in the ciphertext, not in the tag, which takes up the last 4 bytes. The part
        // is rebuilt from its bytes and the file written again, so it is still well-formed hex and
        // the change is left for the tag check to find.
        QByteArray bytes = parts[1]->bytes();
        bytes[5] = char(bytes[5] ^ 0x10);
        parts[1] = HexPackPtr::create(HexPack::fromBytes(parts[1]->getAddr(), bytes));
        const QString tampered = m_dir.filePath("rt/tampered.hexe");
        QVERIFY(writeHexPackFile(tampered, parts));
        RecordingLog log2;
        DecryptFileJob bad{tampered, decryptedPath(tampered), enc.ivText, enc.material};
        QCOMPARE(runDecryptFile(bad, log2), 1);
        QVERIFY(log2.lines.contains("AES DEC OK--->#0 size=00018"));
        // The failed part is listed with 28, which is 4 more than the 24 logged when it was
        // encrypted, because its tag is still counted.
        QVERIFY(log2.errors.contains("AES DEC FAIL->#1 size=00028"));
        QVERIFY(!QFile::exists(bad.outputPath));

        // Another IV: every part fails.
        RecordingLog log3;
        DecryptFileJob otherIv = dec;
        // The job's ivText keeps the old IV and only the material's nonce changes, by one
        // character. The run still fails, so decryption goes by the material and not by the text.
        otherIv.material.nonce[0] = 'B';
        QCOMPARE(runDecryptFile(otherIv, log3), 1);
        QCOMPARE(log3.errors.filter("AES DEC FAIL->").size(), 3);
    }

    // An image of many parts: the summary and the per-part lines of an encryption and a
    // decryption stop after the first hundred, with a line that counts the rest; every
    // part is still encrypted and decrypted.
    void manyPartsLogAHundredLines()
    {
        constexpr int kParts = 250;
        HexPackList parts;
        // Parts of 8 bytes start 16 addresses apart, so with a 4-byte tag each still ends 4
        // addresses short of the next. Part i is filled with byte i, which makes all 250
        // different; the last one starts at 11010F90.
        for (int i = 0; i < kParts; ++i)
            parts.append(HexPackPtr::create(
                HexPack::fromBytes(QStringLiteral("%1").arg(0x11010000 + 16 * i, 8, 16, QLatin1Char('0')),
                                   QByteArray(8, char(i)))));
        QDir().mkpath(m_dir.filePath("many"));
        EncryptFileJob enc;
        enc.sourcePath = m_dir.filePath("many/app.hex");
        QVERIFY(writeHexPackFile(enc.sourcePath, parts));
        enc.outputPath = m_dir.filePath("many/app_QMX3812.hexe");
        enc.modifiedPath = enc.sourcePath;
        enc.ivText = QStringLiteral("ABCDEFGHIJKLM");
        enc.material = material(1, false, 0);
        RecordingLog log;
        QCOMPARE(runEncryptFile(enc, log), 0);
        QCOMPARE(log.lines.filter(QRegularExpression("^AES ENC DONE->#")).size(), 100);
        // Numbering starts at 0, so the hundredth line is #99. The number is decimal; in hex it
        // would read #63.
        QVERIFY(log.lines.contains("AES ENC DONE->#99 size=00008"));
        QVERIFY(log.lines.contains("AES ENC DONE->150 more parts not shown"));
        QCOMPARE(log.lines.filter(QRegularExpression("^#[0-9a-f]+ size = ")).size(), 100);
        QVERIFY(log.lines.contains("150 more parts not shown"));

        DecryptFileJob dec{enc.outputPath, decryptedPath(enc.outputPath), enc.ivText, enc.material};
        RecordingLog back;
        QCOMPARE(runDecryptFile(dec, back), 0);
        QCOMPARE(back.lines.filter(QRegularExpression("^AES DEC OK--->#")).size(), 100);
        QVERIFY(back.lines.contains("AES DEC OK--->150 more parts not shown"));
        QCOMPARE(content(readOk(dec.outputPath)), content(parts));

        // Every part fails under another IV: a hundred failure lines and their count.
        RecordingLog failed;
        DecryptFileJob otherIv = dec;
        otherIv.material.nonce[0] = 'B';
        QCOMPARE(runDecryptFile(otherIv, failed), 1);
        QCOMPARE(failed.errors.filter(QRegularExpression("^AES DEC FAIL->#")).size(), 100);
        QVERIFY(failed.errors.contains("AES DEC FAIL->150 more parts not shown"));
        // The total covers all failed parts and not just the hundred listed, so the limit on lines
        // does not hide how many failed.
        QVERIFY(failed.errors.contains(QStringLiteral("DECRYPT::250 of 250 parts failed the tag check, no .hexd written !!!")));
    }

    void standardCcmRoundTrip()
    {
        const CipherMaterial m = material(5, false, 3);
        // The 40 bytes make two full AES blocks and a half one, so a short last block is covered.
        // The 4-byte tag brings the sealed part to 44 bytes, and its address stays the same.
        const HexPack part = HexPack::fromBytes("1FFF4000", range(7, 40));
        const HexPackPtr sealed = encryptPart(part, m, false);
        QCOMPARE(sealed->getAddr(), QStringLiteral("1FFF4000"));
        QCOMPARE(sealed->sizeValue(), 44u);
        bool ok = false;
        QCOMPARE(decryptPart(*sealed, m, &ok)->bytes(), range(7, 40));
        QVERIFY(ok);
    }

    void partTooShortForItsTag()
    {
        // Starts as true, so the check below proves that decryptPart wrote false. Three bytes
        // cannot even hold the 4-byte tag.
        bool ok = true;
        decryptPart(HexPack::fromBytes("11000000", QByteArray(3, 'x')), material(1, false, 0), &ok);
        QVERIFY(!ok);
    }

    // Counter j * step wraps to the tag's counter 0 after 65536 / gcd(step, 65536) blocks.
    void counterStepThatRepeatsIsRefused_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("refused");
        // An AES block is 16 bytes. With step 0x8000 the second block would get counter 2 * 0x8000
        // = 65536, which is 0 in 16 bits and so the tag's own counter. Hence 16 bytes pass and 17,
        // which need a second block, are refused.
        QTest::newRow("0x8000, one block") << 0x8000 << 16 << false;
        QTest::newRow("0x8000, two blocks") << 0x8000 << 17 << true;
        // Here the fourth block is the one that wraps, as 4 * 0x4000 = 65536: 48 bytes make three
        // blocks and pass, 64 make four.
        QTest::newRow("0x4000, three blocks") << 0x4000 << 48 << false;
        QTest::newRow("0x4000, four blocks") << 0x4000 << 64 << true;
        // An odd step shares no factor with 65536, so it comes back to 0 only after 65536 blocks.
        // The 4096 bytes here need 256.
        QTest::newRow("odd step, many blocks") << 0x0101 << 4096 << false;
    }

    void counterStepThatRepeatsIsRefused()
    {
        QFETCH(int, step);
        QFETCH(int, bytes);
        QFETCH(bool, refused);
        const QString src = m_dir.filePath("step.hex");
        QVERIFY(writeHexPackFile(src, {HexPackPtr::create(HexPack::fromBytes("11002000", range(3, bytes)))}));
        EncryptFileJob job;
        job.sourcePath = src;
        job.outputPath = m_dir.filePath("step_QMX3812.hexe");
        // The rows share this path, so a file left by an earlier row would make a refused run look
        // as if it had written output.
        QFile::remove(job.outputPath);
        job.material = material(1, false, 0);
        // The step is changed after the material has been resolved, so the refusal has to come
        // from runEncryptFile itself.
        job.material.variant.step = uint16_t(step);
        RecordingLog log;
        QCOMPARE(runEncryptFile(job, log), refused ? 1 : 0);
        QCOMPARE(QFile::exists(job.outputPath), !refused);
        if (refused)
            QVERIFY2(log.errors.join('\n').contains("counter_step"), qPrintable(log.errors.join('\n')));
    }

    void unreadableSourceAndUnwritableOutputFail()
    {
        RecordingLog log;
        EncryptFileJob job;
        job.sourcePath = m_dir.filePath("missing.hex");
        job.outputPath = m_dir.filePath("missing_QMX3812.hexe");
        job.material = material(1, false, 0);
        QCOMPARE(runEncryptFile(job, log), 1);
        QVERIFY(!QFile::exists(job.outputPath));

        job.sourcePath = fixture("app.hex");
        // The source is readable this time, which leaves the missing output directory as the cause
        // of the failure.
        job.outputPath = m_dir.filePath("no/such/dir/app.hexe");
        QCOMPARE(runEncryptFile(job, log), 1);

        bool ok = true;
        QVERIFY(readEncryptedCopy(QString(), &ok).isEmpty());
        QVERIFY(!ok);
        QVERIFY(readEncryptedCopy(m_dir.filePath("missing.hexe"), &ok).isEmpty());
        QVERIFY(!ok);

        DecryptFileJob dec{m_dir.filePath("missing.hexe"), m_dir.filePath("missing.hexd"), QString(), job.material};
        QCOMPARE(runDecryptFile(dec, log), 1);
        QVERIFY(!QFile::exists(dec.outputPath));
    }

    // 16 KB blocks lie back to back: each block's tag covers the first 4 addresses of the
    // next block, and both are written; reading the file back gives the blocks whole.
    void hexe16TagsOverlapTheNextBlock()
    {
        const QString src = m_dir.filePath("blocks.hex16");
        // The first block covers 11010000 to 1101001F. With its tag it reaches 11010023 and so
        // runs over the first 4 addresses of the second, which starts at 11010020.
        const HexPackList blocks{HexPackPtr::create(HexPack::fromBytes("11010000", range(1, 32))),
                                 HexPackPtr::create(HexPack::fromBytes("11010020", range(100, 32)))};
        QVERIFY(writeHexPackFile(src, blocks));
        EncryptFileJob job;
        job.sourcePath = src;
        job.outputPath = m_dir.filePath("blocks_QMX3822.hexe16");
        job.material = material(1, false, 0);
        RecordingLog log;
        QCOMPARE(runEncryptFile(job, log), 0);
        const HexPackList back = readOk(job.outputPath);
        QCOMPARE(back.size(), 2);
        // The reader has to keep the blocks apart where the addresses step back from 11010024 to
        // 11010020. Merging them into one address map would lose one of the two values written to
        // each shared address.
        QCOMPARE(back[0]->addrValue(), 0x11010000u);
        QCOMPARE(back[1]->addrValue(), 0x11010020u);
        QCOMPARE(back[0]->sizeValue(), 36u);
        QCOMPARE(back[1]->sizeValue(), 36u);
        bool ok = false;
        const HexPackList stripped = readEncryptedCopy(job.outputPath, &ok);
        QVERIFY(ok);
        QCOMPARE(stripped.size(), 2);
        QCOMPARE(stripped[1]->getSize(), QStringLiteral("20"));
        QCOMPARE(stripped[1]->bytes(), back[1]->bytes().left(32));
    }

    void outputNames()
    {
        const QString dir = QDir(m_dir.path()).absolutePath();
        QCOMPARE(appEncryptedPath(m_dir.filePath("img/app.hex"), "QMX3856", false), dir + "/img/app_QMX3856.hexe");
        // The chip name is added even when the file name already ends with it, and the 16 KB form
        // keeps its own suffix. Boot names below get no chip name, and decryptedPath replaces the
        // last suffix only, so the dot in "a.b" survives.
        QCOMPARE(appEncryptedPath(m_dir.filePath("app_QMX3822.hex16"), "QMX3822", true),
                 dir + "/app_QMX3822_QMX3822.hexe16");
        QCOMPARE(bootEncryptedPath(m_dir.filePath("boot.ihex")), dir + "/boot.hexe");
        QCOMPARE(bootEncryptedPath(m_dir.filePath("boot.hex")), dir + "/boot.hexe");
        QCOMPARE(decryptedPath(m_dir.filePath("a.b.hexe")), dir + "/a.b.hexd");
    }

    void summaryCountsBytesOrDigits()
    {
        const HexPackList parts{HexPackPtr::create(HexPack::fromBytes("1FFF4000", QByteArray(0x200, 'a')))};
        const QDateTime t(QDate(2026, 12, 17), QTime(9, 5, 7));
        const QString app = imageSummary("Start Hex Encrypt......", parts, t, "abc0000000000", false);
        QCOMPARE(app, QStringLiteral("\nStart Hex Encrypt......\nThe HEX file has 1 parts. Last modified: "
                                     "2026-12-17 09:05:07\nIV:abc0000000000\n#0 size = 200"));
        // The last argument switches the size from bytes to hex digits: 0x200 bytes are 0x400
        // digits, and both are printed in hex.
        QVERIFY(imageSummary("Start Hex Decrypt......", parts, t, "x", true).endsWith("#0 size = 400"));
    }

    void stripTagsGivesPlainSizes()
    {
        // Hex 14 is 20 bytes, or 40 digits. Taking off the 4-byte tag leaves 16 bytes, which is
        // size "10" and 32 digits.
        const HexPackList parts{makeHexPack("14", "1FFF0000", QString(40, 'A'))};
        const HexPackList s = stripTags(parts);
        QCOMPARE(s[0]->getSize(), QStringLiteral("10"));
        QCOMPARE(s[0]->getData().size(), 32);
        QCOMPARE(s[0]->getAddr(), QStringLiteral("1FFF0000"));
    }
};

QTEST_GUILESS_MAIN(TestImageEncrypt)
#include "test_crypto_imageencrypt.moc"
