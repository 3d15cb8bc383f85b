/*
 * Turns HEX images into encrypted ones and back, one part at a time, and picks key, nonce and
 * plain window by chip family. A CipherChoice from the tables goes through resolveMaterial, which
 * gives either complete CipherMaterial or a reason; the jobs carry that material, so the run
 * functions look up no key themselves. Both runs refuse an output that would replace an input,
 * then read, log a summary, collect the converted parts in a list and write that list last, so a
 * failure before the write leaves no output. The part functions keep no state between calls.
 */
#include "image/imageencrypt.h"

#include <QDir>
#include <QFileInfo>

#include "app/chiptable.h"
#include "app/filenames.h"
#include "app/outputset.h"
#include "image/intelhex.h"

bool ccmFamily(int chipVersion) { return Chip::familyOf(chipVersion) == Chip::Family::Qmx3830; }
bool qmx3820Family(int chipVersion) { return Chip::familyOf(chipVersion) == Chip::Family::Qmx3820; }

namespace {

// The shape shared by all block-counting choices: nonce from the IV field and no associated data,
// so the table rows differ in the key alone.
CipherChoice block(KeySource key) { return {CipherKind::BlockCcm, key, NonceSource::IvText, AadSource::None}; }

// Two hex digits a byte; a pair that is not hexadecimal gives 0.
QByteArray decodeData(const QString &data)
{
    // An odd last digit is dropped: five digits give two bytes.
    const int n = data.size() / 2;
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i) {
        bool ok = false;
        const uint v = data.midRef(2 * i, 2).toUInt(&ok, 16);
        bytes[i] = ok ? char(v) : '\0';
    }
    return bytes;
}

const uint8_t *u8(const QByteArray &a) { return reinterpret_cast<const uint8_t *>(a.constData()); }
// The non-const data() detaches a shared array first, so a cipher writing through this pointer
// cannot change another copy. The pointer holds only while the array lives and keeps its size.
uint8_t *u8(QByteArray &a) { return reinterpret_cast<uint8_t *>(a.data()); }

bool allZero(const QByteArray &a)
{
    for (char c : a)
        if (c != 0)
            return false;
    return true;
}

// An absent key, one of the wrong length and one of zero bytes only all come back as nullopt, so
// resolveMaterial has a single "not loaded" case to report.
std::optional<QByteArray> packKey(const std::optional<QByteArray> &key, int size)
{
    if (!key || key->size() != size || allZero(*key))
        return std::nullopt;
    return key;
}

QString dirOf(const QString &path) { return QFileInfo(path).absoluteDir().absolutePath(); }

}  // namespace

// The order of the checks matters. Chips without secured images take the block key whatever the
// OTA mode and key type, and OTA is decided before the family, so standard CCM is reached only by
// a non-OTA image of the ccmFamily chips. A combination that matches no row gives kind None, which
// resolveMaterial and runEncryptFile both refuse.
CipherChoice appCipher(int chipVersion, bool ota, int keyType)
{
    // An index outside the enumerators is harmless: it equals none of the values compared below
    // and ends as no cipher on secured chips.
    const auto type = EncKeyType(keyType);
    if (!Chip::known(chipVersion))
        return {};
    if (!Chip::securedImages(chipVersion))
        return block(KeySource::BlockKey);
    if (ota)
        return type == EncKeyType::SecMic ? block(KeySource::OtaSecKey) : CipherChoice{};
    if (!ccmFamily(chipVersion))
        return type == EncKeyType::SecMic ? block(KeySource::SecKey) : CipherChoice{};
    if (type == EncKeyType::SecMic)
        return {CipherKind::StandardCcm, KeySource::SecKey, NonceSource::CcmNonceText, AadSource::SecMic};
    if (type == EncKeyType::ChipId)
        return {CipherKind::StandardCcm, KeySource::SecKey, NonceSource::SecIv, AadSource::ChipId};
    return {};
}

// The first matching rule wins: OTA overrides imageSecurity, and imageSecurity off overrides the
// family. otpSelected therefore counts only for a secured, non-OTA image of a chip in neither
// named family.
PlainWindow appPlainWindow(int chipVersion, bool ota, bool imageSecurity, bool otpSelected)
{
    if (!Chip::securedImages(chipVersion))
        return PlainWindow::None;
    if (ota)
        return PlainWindow::FlashWindow;
    if (!imageSecurity)
        return PlainWindow::All;
    if (qmx3820Family(chipVersion))
        return PlainWindow::FlashWindow;
    if (ccmFamily(chipVersion))
        return PlainWindow::RamWindow;
    return otpSelected ? PlainWindow::RamWindow : PlainWindow::FlashWindow;
}

CipherChoice bootCipher(int chipVersion, bool /*imageSecurity*/)
{
    if (qmx3820Family(chipVersion))
        return block(KeySource::SecKey);
    return block(KeySource::BlockKey);
}

PlainWindow bootPlainWindow(int chipVersion, bool imageSecurity)
{
    if (qmx3820Family(chipVersion))
        return imageSecurity ? PlainWindow::FlashWindow : PlainWindow::All;
    return PlainWindow::None;
}

bool partStaysPlain(PlainWindow window, const QString &addrText)
{
    switch (window) {
    case PlainWindow::None: return false;
    case PlainWindow::All: return true;
    // This compares text, not a number: "11001000" matches, while the same address with a leading
    // zero or "0x" would not. The address text must keep the form the reader gives it.
    case PlainWindow::FlashWindow: return addrText.startsWith(QLatin1String("110"));
    // Only the start address is judged, so a part at 1FFFBFF0 stays plain as a whole even if it
    // runs past 1FFFBFFF, and one at 1FFFC000 is encrypted. Empty or unreadable text counts as
    // address 0, outside the window.
    case PlainWindow::RamWindow: {
        const quint32 a = addrText.isEmpty() ? 0 : addrText.toUInt(nullptr, 16);
        return a >= 0x1FFF8000u && a <= 0x1FFFBFFFu;
    }
    }
    // Reached only for a value that is no enumerator; such a part is encrypted.
    return false;
}

// Checks run in the order key, nonce, associated data, variant, and the first one missing is the
// one reported. The material is returned only once every field its cipher needs is filled, so
// callers need not check lengths again.
std::optional<CipherMaterial> resolveMaterial(const CipherChoice &choice, const KeyInputs &in,
                                              QString *error)
{
    // Lets each check report and leave in one statement; error may be null.
    auto fail = [error](const QString &why) -> std::optional<CipherMaterial> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const KeySettings &ks = in.settings;
    if (choice.kind == CipherKind::None)
        return fail(QStringLiteral("ENCRYPT::No cipher for this chip, OTA mode and key type !!!"));

    CipherMaterial m;
    m.kind = choice.kind;
    const QString reloadPack =
        QStringLiteral("ENCRYPT::%1 not loaded from the current .sec.csv pack !!! Please reload .sec.csv file!");
    switch (choice.key) {
    case KeySource::BlockKey:
        if (!ks.blockKey())
            return fail(ks.missingText(KeySettings::HexKeyText));
        m.key = *ks.blockKey();
        break;
    case KeySource::SecKey:
        if (auto k = packKey(in.secKey, 16))
            m.key = *k;
        else
            return fail(reloadPack.arg(QStringLiteral("g_sec_key")));
        break;
    case KeySource::OtaSecKey:
        if (auto k = packKey(in.otaSecKey, 16))
            m.key = *k;
        else
            return fail(reloadPack.arg(QStringLiteral("g_ota_sec_key")));
        break;
    }
    switch (choice.nonce) {
    case NonceSource::IvText:
        // The field is tested before it is converted, so text that holds no IV stops the run here
        // and never becomes a nonce.
        if (!ivFieldHoldsIv(in.ivFieldText))
            return fail(QStringLiteral("ENCRYPT::IV not given !!! Input IV[13] or read the chip ID first"));
        m.nonce = ivBytes(ivTextFromField(in.ivFieldText));
        break;
    case NonceSource::CcmNonceText:
        if (!ks.ccmNonce())
            return fail(ks.missingText(KeySettings::CcmNonceText));
        m.nonce = *ks.ccmNonce();
        break;
    case NonceSource::SecIv:
        // The cipher gets a bare pointer without a length, so a nonce of another size must be
        // stopped here.
        if (!in.secIv || in.secIv->size() != kIvLength)
            return fail(reloadPack.arg(QStringLiteral("iv")));
        m.nonce = *in.secIv;
        break;
    }
    if (choice.aad == AadSource::SecMic) {
        if (!ks.aadSecMic())
            return fail(ks.missingText(KeySettings::AadSecMic));
        m.aad = *ks.aadSecMic();
    } else if (choice.aad == AadSource::ChipId) {
        if (!ks.aadChipId())
            return fail(ks.missingText(KeySettings::AadChipId));
        m.aad = *ks.aadChipId();
    }
    // Only the block-counting cipher reads the variant; a standard CCM run must not fail because
    // that setting is missing.
    if (choice.kind == CipherKind::BlockCcm) {
        if (!ks.ccmVariant())
            return fail(ks.missingText(KeySettings::VariantParams));
        m.variant = *ks.ccmVariant();
    }
    return m;
}

// The cipher runs even when keepPlain is set, because the tag comes out of the same call.
// keepPlain only selects which n bytes stand before the tag: a 16-byte part becomes 20 bytes
// either way.
HexPackPtr encryptPart(const HexPack &part, const CipherMaterial &m, bool keepPlain)
{
    const QByteArray plain = decodeData(part.getData());
    const int n = plain.size();
    QByteArray cipher(n, '\0');
    QByteArray tag(4, '\0');
    // Standard CCM authenticates one byte of associated data, m.aad; the block-counting call takes
    // none.
    if (m.kind == CipherKind::StandardCcm)
        aes_ccm_encrypt(0, u8(m.key), u8(m.nonce), &m.aad, 1, kCcmStdB0Flags, kCcmStdCtrFlags,
                        u8(plain), n, u8(cipher), u8(tag));
    else
        aes_ccm_block_encrypt(m.variant, u8(m.key), u8(m.nonce), u8(plain), n, u8(cipher), u8(tag));
    return HexPackPtr::create(HexPack::fromBytes(part.getAddr(), (keepPlain ? plain : cipher) + tag));
}

// The plain bytes are returned even when the tag does not verify, so the caller must look at
// *tagOk before using them. tagOk must not be null.
HexPackPtr decryptPart(const HexPack &part, const CipherMaterial &m, bool *tagOk)
{
    const QByteArray bytes = decodeData(part.getData());
    if (bytes.size() < 4) {
        *tagOk = false;
        return HexPackPtr::create(HexPack::fromBytes(part.getAddr(), QByteArray()));
    }
    // The tag is the last 4 bytes: 20 bytes split into 16 of ciphertext and a tag at in + 16. A
    // part of exactly 4 bytes has n = 0 and still goes through the tag check.
    const int n = bytes.size() - 4;
    QByteArray plain(n, '\0');
    const uint8_t *in = u8(bytes);
    // The two decrypt calls take the tag and the output buffer in opposite order.
    if (m.kind == CipherKind::StandardCcm)
        *tagOk = aes_ccm_decrypt(0, u8(m.key), u8(m.nonce), &m.aad, 1, kCcmStdB0Flags,
                                 kCcmStdCtrFlags, in, n, u8(plain), in + n)
                 == 1;
    else
        *tagOk = aes_ccm_block_decrypt(m.variant, u8(m.key), u8(m.nonce), in, n, in + n, u8(plain));
    return HexPackPtr::create(HexPack::fromBytes(part.getAddr(), plain));
}

// Works on the hex text alone and does not verify the tags it removes.
HexPackList stripTags(const HexPackList &parts)
{
    HexPackList out;
    for (const HexPackPtr &p : parts) {
        const QString data = p->getData();
        // Four tag bytes are 8 digits: 40 digits leave 32, with size text "10" (hexadecimal for
        // 16). A part shorter than its tag becomes an empty part instead of giving a negative
        // length.
        const int digits = qMax(0, data.size() - 8);
        out.append(makeHexPack(QString::number(digits / 2, 16), p->getAddr(), data.left(digits)));
    }
    return out;
}

// ok is written unconditionally and must not be null; error may be.
HexPackList readEncryptedCopy(const QString &path, bool *ok, QString *error)
{
    // An empty path, meaning no copy to read, is reported like a file that cannot be opened,
    // without trying to read it.
    const HexReadResult read = path.isEmpty() ? HexReadResult{HexReadResult::OpenFailed, {},
                                                              QStringLiteral("Cannot open HEX file")}
                                              : readHexFile(path);
    *ok = read.ok();
    if (!read.ok()) {
        if (error)
            *error = read.error;
        return {};
    }
    return stripTags(read.parts);
}

// completeBaseName removes only the last suffix, so "app.v2.hex" with model "M" gives
// "app.v2_M.hexe" beside the source.
QString appEncryptedPath(const QString &source, const QString &model, bool hexe16)
{
    return dirOf(source) + QLatin1Char('/') + QFileInfo(source).completeBaseName() + QLatin1Char('_')
           + model + (hexe16 ? QStringLiteral(".hexe16") : QStringLiteral(".hexe"));
}

QString bootEncryptedPath(const QString &input)
{
    return dirOf(input) + QLatin1Char('/') + QFileInfo(input).completeBaseName() + QStringLiteral(".hexe");
}

QString decryptedPath(const QString &input)
{
    return dirOf(input) + QLatin1Char('/') + QFileInfo(input).completeBaseName() + QStringLiteral(".hexd");
}

// Part numbers and sizes are both hexadecimal. With sizeInDigits a 16-byte part shows as 20 (32
// digits), otherwise as 10.
QString imageSummary(const QString &header, const HexPackList &parts, const QDateTime &modified,
                     const QString &ivText, bool sizeInDigits)
{
    QString text = QLatin1Char('\n') + header + QLatin1Char('\n');
    // The date and IV text go in through one two-argument arg call, so a "%" sequence inside them
    // is not taken for a placeholder.
    text += QStringLiteral("The HEX file has %1 parts. Last modified: %2\nIV:%3")
                .arg(parts.size())
                .arg(modified.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), ivText);
    const int shown = qMin(parts.size(), BoundedLines::kShown);
    for (int i = 0; i < shown; ++i) {
        const int digits = parts[i]->getData().size();
        text += QStringLiteral("\n#%1 size = %2")
                    .arg(QString::number(i, 16), QString::number(sizeInDigits ? digits : digits / 2, 16));
    }
    if (parts.size() > shown)
        text += QStringLiteral("\n%1 more parts not shown").arg(parts.size() - shown);
    return text;
}

// Every refusal comes before the first part is encrypted, and the write is the last step. The
// material must come from resolveMaterial: beyond kind None, nothing here checks key or nonce.
int runEncryptFile(const EncryptFileJob &job, LogSink &log)
{
    if (job.material.kind == CipherKind::None) {
        log.error(QStringLiteral("ENCRYPT::No cipher for this chip, OTA mode and key type !!!"));
        return 1;
    }
    // A derived name can lead back to the input ("boot.hexe" encrypted gives "boot.hexe").
    QString refusal = FileNames::replacedInput(job.outputPath, {job.sourcePath, job.modifiedPath}, job.writer);
    // Asked only when the first check passed, so its reason is not overwritten. A null outputs
    // means there is no set to clash with.
    if (refusal.isEmpty() && job.outputs)
        refusal = job.outputs->refusal(job.outputPath, job.writer);
    if (!refusal.isEmpty()) {
        log.error(QStringLiteral("ENCRYPT::") + refusal + QStringLiteral(" !!!"));
        return 1;
    }
    const HexReadResult read = readHexFile(job.sourcePath);
    if (!read.ok()) {
        log.error(read.error.isEmpty() ? QStringLiteral("Cannot open HEX file") : read.error);
        return 1;
    }
    // Address and end records alone: there is nothing to encrypt, and a tag over nothing
    // would pass for an image.
    if (!holdsData(read.parts)) {
        log.error(QStringLiteral("ENCRYPT::%1 holds no data !!!").arg(QDir::toNativeSeparators(job.sourcePath)));
        return 1;
    }
    log.lines(imageSummary(QStringLiteral("Start Hex Encrypt......"), read.parts,
                           QFileInfo(job.modifiedPath).lastModified(), job.ivText, job.summarySizeInDigits),
              LogKind::Info);
    log.info(QStringLiteral("Output-->") + job.outputPath);

    // The variant's counter must not come round within a part: the key stream would repeat.
    if (job.material.kind == CipherKind::BlockCcm) {
        // All parts are checked before any is encrypted, so one that is too long stops the whole
        // run.
        const int period = ccmVariantCounterPeriod(job.material.variant.step);
        for (int i = 0; i < read.parts.size(); ++i) {
            const HexPack &part = *read.parts[i];
            // Rounds up to whole 16-byte blocks: 17 bytes count as 2, and 0x4000 bytes as 1024.
            const int blocks = (part.getData().size() / 2 + 15) / 16;
            // A part of exactly period blocks is refused too. Parts that stay plain are exempt, as
            // their ciphertext is not written.
            if (blocks >= period && !partStaysPlain(job.window, part.getAddr())) {
                log.error(QStringLiteral("ENCRYPT::ccm_variant/counter_step 0x%1 repeats its counter "
                                         "after %2 blocks; part #%3 has %4 blocks !!!")
                              .arg(job.material.variant.step, 4, 16, QLatin1Char('0'))
                              .arg(period).arg(i).arg(blocks));
                return 1;
            }
        }
    }

    HexPackList out;
    BoundedLines done(&log, LogKind::Success, QStringLiteral("AES ENC DONE->"));
    for (int i = 0; i < read.parts.size(); ++i) {
        const HexPack &part = *read.parts[i];
        out.append(encryptPart(part, job.material, partStaysPlain(job.window, part.getAddr())));
        // The size is that of the input part, without the tag, padded to five hex digits: 0x4000
        // shows as 04000. The part number is decimal here but hexadecimal in the summary, so part
        // 10 is "#10" here and "#a" there.
        done.add(QStringLiteral("#%1 size=%2").arg(i).arg(part.getData().size() / 2, 5, 16, QLatin1Char('0')));
    }
    done.finish(QStringLiteral("parts"));
    QString error;
    // Called through the class because job.outputs may be null, in which case the file is written
    // at once.
    if (!OutputSet::write(job.outputs, job.outputPath, hexPackFileText(out), WholeFile::Access::Default, job.writer,
                          &error)) {
        log.error(error.isEmpty() ? QStringLiteral("Cannot Write Hex file From HexPack") : error);
        return 1;
    }
    return 0;
}

// Each part is decrypted and its tag checked before anything is written; one failing part discards
// the whole result.
int runDecryptFile(const DecryptFileJob &job, LogSink &log)
{
    const QString refusal = FileNames::replacedInput(job.outputPath, {job.inputPath}, QStringLiteral("The decryption"));
    if (!refusal.isEmpty()) {
        log.error(QStringLiteral("DECRYPT::") + refusal + QStringLiteral(" !!!"));
        return 1;
    }
    const HexReadResult read = readHexFile(job.inputPath);
    if (!read.ok()) {
        log.error(read.error.isEmpty() ? QStringLiteral("Cannot open HEX file") : read.error);
        return 1;
    }
    log.lines(imageSummary(QStringLiteral("Start Hex Decrypt......"), read.parts,
                           QFileInfo(job.inputPath).lastModified(), job.ivText, true),
              LogKind::Info);
    log.info(QStringLiteral("Output-->") + job.outputPath);

    HexPackList out;
    int failed = 0;
    BoundedLines passed(&log, LogKind::Success, QStringLiteral("AES DEC OK--->"));
    BoundedLines refused(&log, LogKind::Error, QStringLiteral("AES DEC FAIL->"));
    // The loop goes on after a failed tag so that the log and the final count cover every bad
    // part, not just the first.
    for (int i = 0; i < read.parts.size(); ++i) {
        const HexPack &part = *read.parts[i];
        bool ok = false;
        out.append(decryptPart(part, job.material, &ok));
        // This size includes the tag, so a part encrypted from 16 bytes shows as 00014.
        const QString line = QStringLiteral("#%1 size=%2").arg(i).arg(part.getData().size() / 2, 5, 16,
                                                                     QLatin1Char('0'));
        if (ok) {
            passed.add(line);
        } else {
            refused.add(line);
            ++failed;
        }
    }
    // Both lists are closed before the verdict, so the error with the failure count comes after
    // the part lines.
    passed.finish(QStringLiteral("parts"));
    refused.finish(QStringLiteral("parts"));
    if (failed) {
        log.error(QStringLiteral("DECRYPT::%1 of %2 parts failed the tag check, no .hexd written !!!")
                      .arg(failed)
                      .arg(read.parts.size()));
        return 1;
    }
    QString error;
    if (!writeHexPackFile(job.outputPath, out, &error)) {
        log.error(error.isEmpty() ? QStringLiteral("Cannot Write Hex file From HexPack") : error);
        return 1;
    }
    return 0;
}
