// The window's encryption slots: IV field preparation, the IV block, application and
// boot image encryption and ".hexe" decryption. They read the form, take keys from the
// key settings file and the security key buffers, and leave the work to imageencrypt.
#include "app/velmora.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include "app/chiptable.h"
#include "app/filenames.h"
#include "image/hexvariants.h"
#include "image/imageencrypt.h"
#include "image/intelhex.h"
#include "image/seckeys.h"

namespace {

// What the image summaries show for an IV the key phase took from the pack.
const QString kPackIvNotShown = QStringLiteral("(the pack line's, not shown)");

// Reads the key settings file afresh, so keys filled in while the tool runs take effect.
KeySettings loadKeySettings()
{
    KeySettings keys = KeySettings::load();
    hexKeyText = keys.hexKeyText();
    return keys;
}

std::optional<QByteArray> bufferIf(bool loaded, const quint8 *data, int size)
{
    if (!loaded)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(data), size);
}

// Before an encryption reads the IV field: the key type is applied again, except that
// an IV typed for ENC_IV is kept (putting the prompt back would encrypt with the prompt).
void prepareIvField(Velmora &w, int index)
{
    if (index == int(EncKeyType::EncIv)) {
        w.ui.encKeyLineEdit->setEnabled(true);
        w.ui.encKeyLineEdit->setReadOnly(false);
        return;
    }
    w.IVInputSelection(index);
}

}  // namespace

KeyInputs Velmora::CryptoKeyInputs(const KeySettings &keys)
{
    const QString pack = ui.batchCfgLine->text();
    KeyInputs in;
    in.settings = keys;
    in.ivFieldText = ui.encKeyLineEdit->text();
    in.secKey = bufferIf(secKeyLoadedFrom(pack), g_sec_key.data(), 16);
    in.otaSecKey = bufferIf(otaSecKeyLoadedFrom(pack), g_ota_sec_key.data(), 16);
    in.secIv = bufferIf(secIvLoadedFrom(pack), g_sec_iv.data(), kIvLength);
    return in;
}

char Velmora::HexDigitChar(int value) { return hexDigitChar(value); }

void Velmora::IVInputSelection(int index)
{
    QLineEdit *iv = ui.encKeyLineEdit;
    switch (index) {
    case int(EncKeyType::EncIv):
        iv->setEnabled(true);
        iv->setReadOnly(false);
        util.AppendColorLog(ui, QStringLiteral("INPUT IV[13] for Encryption !!!"), colorSuccess);
        iv->setText(kIvPromptText);
        return;
    case int(EncKeyType::SecMic):
        iv->setReadOnly(false);
        return;
    case int(EncKeyType::ChipId): {
        if (ccmFamily(chipVersion))
            return;
        iv->setEnabled(true);
        // The flash side reads the chip ID into the TID and SID fields; without it (or
        // without a chip) the TID stays empty and the IV is marked invalid below.
        const bool read = QMetaObject::invokeMethod(this, "checkChipIdOnly", Qt::DirectConnection);
        const QString tid = read ? ui.id_lineEdit_TID->text() : QString();
        if (!tid.isEmpty()) {
            iv->setText(ivTextFromChipId(tid, ui.id_lineEdit_SID->text()));
            iv->setReadOnly(true);
        } else {
            util.AppendColorLog(ui, QStringLiteral("IV by CHIPID Break:: Fail!"), colorError);
            iv->setReadOnly(false);
            iv->setText(kIvInvalidIdText);
        }
        return;
    }
    default:
        for (QLineEdit *field : {iv, ui.bootEncKeyLineEdit, ui.appEncKeyLineEdit}) {
            field->setText(kIvNoneText);
            field->setEnabled(false);
        }
        return;
    }
}

QString Velmora::IVBlockGen(bool *ok)
{
    if (ok)
        *ok = false;
    const int keyType = ui.encKeyTypeCombBox->currentIndex();
    const QString ivText = ivTextFromField(ui.encKeyLineEdit->text());
    if (keyType == int(EncKeyType::None) || keyType == int(EncKeyType::CrcChk)) {
        util.AppendColorLog(ui, QStringLiteral("IV BLOCK GEN [-NO-ENC-]"), colorSuccess);
        if (ok)
            *ok = true;
        return QString();
    }
    const KeySettings keys = loadKeySettings();
    if (!keys.ivWalk()) {
        util.AppendColorLog(ui, QStringLiteral("IV BLOCK GEN [FAIL!!!]"), colorError);
        util.AppendColorLog(ui, keys.missingText(KeySettings::IvWalkParams), colorError);
        return QString();
    }
    const IvWalk walk = *keys.ivWalk();
    QRandomGenerator &rng = *QRandomGenerator::system();
    const uint16_t seed =
        keyType == int(EncKeyType::ChipId) ? walk.chipIdSeed : randomIvSeed(walk, rng);
    const QString text = ivBlockText(buildIvBlock(walk, seed, ivText, rng));
    if (!ivBlockTextHoldsIv(walk, text, ivText)) {
        util.AppendColorLog(ui, QStringLiteral("IV BLOCK GEN [FAIL!!!]"), colorError);
        return QString();  // a block that does not give back the IV would mislead the chip
    }
    util.AppendColorLog(ui, QStringLiteral("IV BLOCK GEN [OK  !!!]"), colorSuccess);
    if (ok)
        *ok = true;
    return text;
}

void Velmora::doHexAesEncTrigger()
{
    const Dispatcher::Hold hold(dispatcher, QStringLiteral("doHexAesEncTrigger"), logSink());
    if (!hold)
        return;
    const int keyType = ui.encKeyTypeCombBox->currentIndex();
    if (keyType == int(EncKeyType::None) || keyType == int(EncKeyType::CrcChk)) {
        util.AppendColorLog(ui, QStringLiteral("ENCRYPT::[-NO-ENC]"), colorError);
        return;
    }
    if (doHexAesEnc() == RW_SUCCESS)
        util.AppendColorLog(ui, QStringLiteral("ENCRYPT Finish: OK!!!"), colorSuccess);
    else
        util.AppendColorLog(ui, QStringLiteral("ENCRYPT Break:: Fail!"), colorError);
}

RW_STATUS Velmora::doHexAesEnc()
{
    lastAppHexePath.clear();
    const bool ota = ui.BankBox->currentText() != QLatin1String("No OTA");
    if (!ui.encKeyLineEdit->isEnabled() && !ccmFamily(chipVersion)) {
        util.AppendColorLog(ui, QStringLiteral("ENCRYPT::IV KEY Disable!"), colorError);
        return RW_FAILURE;
    }
    // The input is judged before the chip is asked anything: naming some models sets
    // registers, which a run that cannot encrypt must not have done.
    const QString input = ui.appHexFileLineEdit->text();
    if (input.isEmpty()) {
        util.AppendColorLog(ui, QStringLiteral("ENCRYPT::NOT HEX IN !!! CHECK !!!"), colorError);
        return RW_FAILURE;
    }
    const HexReadResult judged = HexVariants::readImageFile(BuildReadPath(input));
    if (!judged.ok()) {
        util.AppendColorLog(ui, judged.error, colorError);
        util.AppendColorLog(ui, QStringLiteral("ENCRYPT::NOT HEX IN !!! CHECK !!!"), colorError);
        return RW_FAILURE;
    }
    // The chip, when one is connected, names the model; without one the current choice stays.
    // A write builds its image inside its own reply wait: that wait must still be set
    // afterwards, or the erase and write replies would go to the log instead.
    const bool waiting = waitingReply;
    waitingReply = true;
    CheckChipVersion();
    waitingReply = waiting;
    const int chip = chipVersion;
    const int keyType = ui.encKeyTypeCombBox->currentIndex();
    if (!ccmFamily(chip))
        prepareIvField(*this, keyType);
    const KeySettings keys = loadKeySettings();
    const QString ivText = ivTextFromField(ui.encKeyLineEdit->text());

    QString source;
    QString error;
    if (FileNames::hasSuffix(input, QStringLiteral("ihex"))) {
        source = HexVariants::convertIhexFile(input, &error);
        if (!source.isEmpty() && ota)
            source = doGenerateHex16File(source);
    } else if (qmx3820Family(chip) && ota) {
        source = doGenerateHex16File(input);
    } else {
        source = input;
    }
    if (source.isEmpty()) {
        if (!error.isEmpty())
            util.AppendColorLog(ui, error, colorError);
        util.AppendColorLog(ui, QStringLiteral("ENCRYPT::NOT HEX IN !!! CHECK !!!"), colorError);
        return RW_FAILURE;
    }

    if (Chip::securedImages(chip) && !partFlagGiven) {
        partFlag1 = ui.imgSecCheckBox->isChecked();
        partFlag0 = ui.authFlagCheckBox->isChecked();
    }
    const auto material = resolveMaterial(appCipher(chip, ota, keyType), CryptoKeyInputs(keys), &error);
    if (!material) {
        util.AppendColorLog(ui, error, colorError);
        return RW_FAILURE;
    }
    EncryptFileJob job;
    job.sourcePath = BuildReadPath(source);
    job.outputs = buildOutputs;
    job.writer = QStringLiteral("The application's encryption");
    // Named as the source, but in the input's folder: an .ihex input's conversions live in
    // the tool's private folder, the encrypted image beside the user's file.
    const QString named = QFileInfo(input).absolutePath() + QLatin1Char('/') + QFileInfo(source).fileName();
    job.outputPath = appEncryptedPath(named, chipVersionList.value(chip), qmx3820Family(chip) && ota);
    job.modifiedPath = source;
    job.ivText = IvFieldFromPack() ? kPackIvNotShown : ivText;
    job.material = *material;
    job.window = appPlainWindow(chip, ota, partFlag1, ui.otpSelCheckBox->isChecked());
    if (runEncryptFile(job, logSink()) != 0)
        return RW_FAILURE;
    lastAppHexePath = job.outputPath;
    return RW_SUCCESS;
}

RW_STATUS Velmora::doBootHexAesEnc()
{
    lastBootHexePath.clear();
    if (!ui.encKeyLineEdit->isEnabled()) {
        util.AppendColorLog(ui, QStringLiteral("ENCRYPT::IV KEY Disable!"), colorError);
        return RW_FAILURE;
    }
    const int chip = chipVersion;
    if (!ccmFamily(chip))
        prepareIvField(*this, ui.encKeyTypeCombBox->currentIndex());
    const KeySettings keys = loadKeySettings();
    const QString ivText = ivTextFromField(ui.encKeyLineEdit->text());

    const QString input = ui.bootHexFileLineEdit->text();
    QString error;
    QString source = input;
    if (!input.isEmpty() && FileNames::hasSuffix(input, QStringLiteral("ihex")))
        source = HexVariants::convertIhexFile(input, &error);
    if (input.isEmpty() || source.isEmpty()) {
        if (!error.isEmpty())
            util.AppendColorLog(ui, error, colorError);
        util.AppendColorLog(ui, QStringLiteral("ENCRYPT::NOT HEX IN !!! CHECK !!!"), colorError);
        return RW_FAILURE;
    }
    if (qmx3820Family(chip)) {
        partFlag1 = ui.imgSecCheckBox->isChecked();
        partFlag0 = ui.authFlagCheckBox->isChecked();
    }
    const auto material = resolveMaterial(bootCipher(chip, partFlag1), CryptoKeyInputs(keys), &error);
    if (!material) {
        util.AppendColorLog(ui, error, colorError);
        return RW_FAILURE;
    }
    EncryptFileJob job;
    job.sourcePath = BuildReadPath(source);
    job.outputs = buildOutputs;
    job.writer = QStringLiteral("The boot image's encryption");
    job.outputPath = bootEncryptedPath(input);
    job.modifiedPath = input;
    job.ivText = IvFieldFromPack() ? kPackIvNotShown : ivText;
    job.material = *material;
    job.window = bootPlainWindow(chip, partFlag1);
    job.summarySizeInDigits = true;
    if (runEncryptFile(job, logSink()) != 0)
        return RW_FAILURE;
    lastBootHexePath = job.outputPath;
    return RW_SUCCESS;
}

RW_STATUS Velmora::doHexAesDec()
{
    const KeySettings keys = loadKeySettings();
    const QString ivText = ivTextFromField(ui.encKeyLineEdit->text());
    const QString input = ui.appHexFileLineEdit->text();
    if (input.isEmpty()) {
        util.AppendColorLog(ui, QStringLiteral("ENCRYPT::NOT HEX IN !!! CHECK !!!"), colorError);
        return RW_FAILURE;
    }
    if (!FileNames::hasSuffix(input, QStringLiteral("hexe"))) {
        util.AppendColorLog(ui, QStringLiteral("ENCRYPT::ERROR File format(*.hexe) !!! CHECK !!!"),
                            colorError);
        return RW_FAILURE;
    }
    for (auto item : {KeySettings::HexKeyText, KeySettings::VariantParams}) {
        if (!keys.has(item)) {
            util.AppendColorLog(ui, keys.missingText(item), colorError);
            return RW_FAILURE;
        }
    }
    DecryptFileJob job;
    job.inputPath = input;
    job.outputPath = decryptedPath(input);
    job.ivText = IvFieldFromPack() ? kPackIvNotShown : ivText;
    job.material.kind = CipherKind::BlockCcm;
    job.material.key = *keys.blockKey();
    job.material.nonce = ivBytes(ivText);
    job.material.variant = *keys.ccmVariant();
    return runDecryptFile(job, logSink()) == 0 ? RW_SUCCESS : RW_FAILURE;
}
