// The window's packed image slots: the HexF/Hex16 entries and the run-address choice,
// the two generators' front, key and loading phases, and the HEX tab's boot-loader
// merge. The generation itself is PackedGen::generate on a snapshot of the form.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>

#include "app/delay.h"
#include "app/filenames.h"
#include "app/outputset.h"
#include "app/settingstext.h"
#include "app/wholefile.h"
#include "app/velmora.h"
#include "flash/cfgpack.h"
#include "image/imageencrypt.h"
#include "image/intelhex.h"
#include "image/runaddrsel.h"
#include "image/seckeys.h"
#include "packed/generator.h"
#include "packed/packedglue.h"
#include "packed/seckeyphase.h"
#include "settings/checkversion.h"

using namespace PackedGen;
using Sections::Family;
using Sections::familyOf;

namespace {

const QColor kDarkBlue(3, 35, 154);
const QString kNoOta = QStringLiteral("No OTA");

// A failed boot-loader choice switches the merge off in config.ini, which is written
// whole like every other file (never emptied by a full disk, never through a link).
void forgetBootLoaderMerge()
{
    SettingsText::write(kConfigFileName, SettingsText::Start::FromFile,
                        [](QSettings &s) { s.remove(QStringLiteral("boot_loader")); });
}

QList<std::pair<QComboBox *, std::pair<QLineEdit *, QLineEdit *>>> resourceRows(Ui_MainWindow &ui)
{
    return {{ui.hexTypeBox_4, {ui.hexFileLineEdit_4, ui.startAddrLineEdit_4}},
            {ui.hexTypeBox_9, {ui.hexFileLineEdit_9, ui.startAddrLineEdit_9}},
            {ui.hexTypeBox_10, {ui.hexFileLineEdit_10, ui.startAddrLineEdit_10}},
            {ui.hexTypeBox_11, {ui.hexFileLineEdit_11, ui.startAddrLineEdit_11}},
            {ui.hexTypeBox_12, {ui.hexFileLineEdit_12, ui.startAddrLineEdit_12}}};
}

HexPackList readImage(Velmora &w, const QString &path)
{
    const QString read = FileNames::hasSuffix(path, QStringLiteral("ihex")) ? w.changeIhexToHexFile(path) : path;
    const HexReadResult r = readHexFile(read);
    return r.ok() ? r.parts : HexPackList();
}

bool startsIn(const HexPackPtr &p, quint32 lo, quint32 hi)
{
    return p->addrValue() >= lo && p->addrValue() <= hi;
}

}  // namespace

// ---- image loading -------------------------------------------------------------------

namespace {

// The parts of the copy an encryption run wrote, without their tags.
HexPackList readEncrypted(Velmora &w, const QString &copy, const QString &done, bool *read)
{
    QString error;
    const HexPackList parts = readEncryptedCopy(w.BuildReadPath(copy), read, &error);
    if (*read)
        w.util.AppendColorLog(w.ui, done, colorInfo);
    else
        w.util.AppendColorLog(w.ui, error, colorError);
    return parts;
}

}  // namespace

HexPackList Velmora::LoadAppHexPackList(QString appPath, bool *ok)
{
    const int keyType = ui.encKeyTypeCombBox->currentIndex();
    bool read = false;
    HexPackList parts;
    if (keyType == KeyNone || keyType == KeyCrcChk) {
        parts = util.ReadHexFile(BuildReadPath(appPath), &read);
        util.AppendColorLog(ui, QStringLiteral("Load AppHEx Done[-NO-ENC-]!"), colorInfo);
    } else if (doHexAesEnc() == RW_SUCCESS) {
        // The copy the encryption wrote, whatever name the caller's path would suggest.
        parts = readEncrypted(*this, lastAppHexePath, QStringLiteral("Load AppHEx Done[-ENC-]!"), &read);
    }
    if (ok)
        *ok = read;
    return parts;
}

HexPackList Velmora::LoadBootHexPackList(QString, bool *ok)
{
    bool read = false;
    HexPackList parts;
    // The boot loader is a plain image, as the console asks: an encrypted or packed file
    // would be encrypted again, under a name that may be its own.
    const QString boot = ui.bootHexFileLineEdit->text();
    const QString suffix = FileNames::suffixOf(boot);
    if (suffix != QLatin1String("hex") && suffix != QLatin1String("ihex"))
        logSink().error(QStringLiteral(" Error:The OTA boot file %1 is no .hex or .ihex image")
                            .arg(QDir::toNativeSeparators(boot)));
    else if (doBootHexAesEnc() == RW_SUCCESS)
        parts = readEncrypted(*this, lastBootHexePath, QStringLiteral("Load BootHEx Done[-ENC-]!"), &read);
    if (ok)
        *ok = read;
    return parts;
}

bool Velmora::HasPartInRamWindow(QString path)
{
    for (const HexPackPtr &p : readImage(*this, path)) {
        if (startsIn(p, 0x1FFF8000, 0x1FFFBFFF)) {
            ui.otpSelCheckBox->setChecked(true);
            return true;
        }
    }
    return false;
}

bool Velmora::HasPartInFlashWindow(QString path)
{
    bool found = false;
    for (const HexPackPtr &p : readImage(*this, path)) {
        if (startsIn(p, 0x20000, 0x21FFF)) {
            ui.otpSelCheckBox->setChecked(true);
            found = true;
        } else if (startsIn(p, 0x40000, 0xBFFFF)) {
            return true;
        }
    }
    return found;
}

// ---- key phase -----------------------------------------------------------------------

bool Velmora::LoadSecPackKeys(bool ota)
{
    packedLineTaken = false;
    packedSecKeyText.clear();
    packedOtpKeyText.clear();
    const SecKeyPhase::Variant v = SecKeyPhase::variantFor(chipVersion, ui.encKeyTypeCombBox->currentIndex());
    if (v == SecKeyPhase::Variant::None)
        return true;
    for (QLineEdit *f : {ui.encKeyLineEdit, ui.bootEncKeyLineEdit}) {
        f->setEnabled(true);
        f->setReadOnly(false);
    }
    const bool key2 = v == SecKeyPhase::Variant::Ota3820 && ota;
    ui.appEncKeyLineEdit->setEnabled(key2);
    ui.appEncKeyLineEdit->setReadOnly(!key2);
    if (!key2)
        ui.appEncKeyLineEdit->setText(QStringLiteral("---NONE---"));

    const QString pack = ui.batchCfgLine->text();
    if (pack.isEmpty()) {
        util.AppendColorLog(ui, QStringLiteral("Please reload .sec.csv file!"), colorError);
        return false;
    }
    // A selection that names no line of the pack serves none: falling back to the
    // position alone would hand line 1's keys to every chip.
    const QString selection = ui.cfgNumLine->text().trimmed();
    if (!selection.isEmpty() && cfgLineNumbers.isEmpty())
        ParseLineList();
    if (!selection.isEmpty() && cfgLineNumbers.isEmpty()) {
        util.AppendColorLog(ui, QStringLiteral(" Error:The line selection \"%1\" names no line of the .sec.csv pack!")
                                    .arg(selection),
                            colorError);
        return false;
    }
    const int line = cfgpack::lineAt(cfgLineNumbers, cfgLinePos, cfgPackRows.size());
    if (line < 0) {
        util.AppendColorLog(ui,
                            QStringLiteral(" Error:The .sec.csv pack has no line left at the current position!")
                                + (selection.isEmpty() ? QString() : QStringLiteral(" (Lines \"%1\")").arg(selection)),
                            colorError);
        return false;
    }
    const SecKeyPhase::Outcome o =
        SecKeyPhase::run(v, ota, cfgPackRows.at(line), pack, ui.otpSelCheckBox->isChecked());
    if (o.key1)
        ui.bootEncKeyLineEdit->setText(*o.key1);
    if (o.key2)
        ui.appEncKeyLineEdit->setText(*o.key2);
    if (o.ivField) {
        ui.encKeyLineEdit->setText(*o.ivField);
        packIvShown = ui.encKeyLineEdit->text();  // as the field holds it (13 characters at most)
    }
    if (!o.ok) {
        util.AppendColorLog(ui, o.error, colorError);
        return false;
    }
    auto fill = [](auto &buffer, const std::optional<QByteArray> &bytes) {
        if (bytes)
            std::copy_n(bytes->constData(), std::min<int>(bytes->size(), int(buffer.size())), buffer.begin());
    };
    fill(g_sec_key, o.secKey);
    fill(g_ota_sec_key, o.otaSecKey);
    fill(g_sec_iv, o.secIv);
    noteSecKeysLoaded(pack, bool(o.secKey), bool(o.otaSecKey), bool(o.secIv));
    packedSecKeyText = o.secKeyText;
    packedOtpKeyText = o.otpKeyText;
    packedLineTaken = v == SecKeyPhase::Variant::Ota3820;
    return true;
}

bool Velmora::IvFieldFromPack() const
{
    return !packIvShown.isEmpty() && ui.encKeyLineEdit->text() == packIvShown;
}

// The merge generator's chip keys are used up only by an image that was written: a
// build that fails later leaves the line for the next one.
void Velmora::AdvanceSecPackLine()
{
    ++cfgLinePos;
    QString text;
    ShowCfgPackLine(text, cfgLinePos);
    ui.csvParser->setText(text);
}

// ---- the generators ------------------------------------------------------------------

void Velmora::ResetTransferState()
{
    echoPending = true;
    receiveBuf.clear();
    apImageIndex = 0;
    cpImageIndex = 0;
    echoBytesSeen = 0;
    echoRounds = 0;
}

int Velmora::doGenerateHexfMergeFile() { return RunPackedGenerator(true); }

bool Velmora::BootLoaderMergeSet()
{
    return SettingsText::readKeys(kConfigFileName).value(QStringLiteral("boot_loader")).toInt() == 2;
}

int Velmora::doGenerateHexfFile() { return RunPackedGenerator(false); }

QString Velmora::BuildReadPath(const QString &path) const
{
    // A file an earlier build of the run holds is read where it waits for its name.
    const OutputSet *set = buildOutputs ? buildOutputs : heldOutputs.data();
    return set ? set->readablePath(path) : path;
}

void Velmora::HoldBuildOutputs()
{
    if (!heldOutputs)
        heldOutputs = QSharedPointer<OutputSet>::create();
}

bool Velmora::CommitHeldOutputs(QString *error)
{
    const QSharedPointer<OutputSet> held = heldOutputs;
    heldOutputs.reset();
    return !held || held->commit(error);
}

int Velmora::RunPackedGenerator(bool mergeVariant)
{
    // Every file of the build (the conversion, block copies, encrypted images, the image
    // and its merge) is staged and takes its name only once the whole build is done: a
    // build that fails anywhere leaves every earlier file as it was. While a console run
    // holds its builds' files they join its set and wait for its last judgement.
    OutputSet own;
    OutputSet &outputs = heldOutputs ? *heldOutputs : own;
    packedLineTaken = false;
    for (const auto &kept : keptFiles)
        outputs.keep(kept.first, kept.second);
    const QString app = ui.appHexFileLineEdit->text();
    OutputSet *const outer = buildOutputs;
    buildOutputs = &outputs;
    int r = BuildPackedOutputs(mergeVariant, outputs);
    buildOutputs = outer;
    QString error;
    if (r == 0 && !heldOutputs && !outputs.commit(&error)) {
        util.AppendColorLog(ui, QStringLiteral(" Error:") + error, colorError);
        r = 1;
    }
    if (r != 0) {
        // The conversion the field was pointed at, and the encrypted copies, were not written.
        ui.appHexFileLineEdit->setText(app);
        lastPackedImagePath.clear();
        lastAppHexePath.clear();
        lastBootHexePath.clear();
        return r;
    }
    if (packedLineTaken && mergeVariant)
        AdvanceSecPackLine();
    return 0;
}

int Velmora::BuildPackedOutputs(bool mergeVariant, OutputSet &outputs)
{
    // Phase 1: chip, address fields, resource row 1, input check. The layout and the key
    // type are read once here: the generator and the section writers must build for the
    // same ones, whatever the form shows after the log lines below let events run.
    const int bank = ui.BankBox->currentIndex();
    const QString bankText = ui.BankBox->currentText();
    const int keyType = ui.encKeyTypeCombBox->currentIndex();
    const bool ota = bankText != kNoOta;
    // Judged before anything is asked of the chip: one file cannot be both images, and
    // every copy made of it would be named from both.
    const QString bootField = ui.bootHexFileLineEdit->text().trimmed();
    const QString appField = ui.appHexFileLineEdit->text().trimmed();
    if (ota && FileNames::sameFile(bootField, appField)) {
        util.AppendColorLog(ui, QStringLiteral(" Error:The boot image %1 and the application image %2 are one file")
                                    .arg(QDir::toNativeSeparators(bootField), QDir::toNativeSeparators(appField)),
                            colorError);
        return 1;
    }
    // The write sequence runs this inside its own reply wait: it must still be set
    // afterwards, or the erase and write replies would go to the log instead.
    const bool waiting = waitingReply;
    waitingReply = true;
    const int check = CheckChipVersion();
    waitingReply = waiting;
    if (mergeVariant && check != 0 && serialPort.isOpen()) {
        util.AppendColorLog(ui, QStringLiteral("chip not in cmd mode!"), colorError);
        return 1;
    }
    const FrontFields front = frontFields(chipVersion, ota, false);
    if (front.tickLowWrite)
        ui.lowWriteCheckBox->setChecked(true);
    if (front.tickOtp)
        ui.otpSelCheckBox->setChecked(true);
    const QString fla = frontFields(chipVersion, ota, ui.otpSelCheckBox->isChecked()).flaAddr;
    ui.startAddrLineEdit->setText(fla);
    ui.multiFwAddrLine->setText(fla);
    ui.baseAddrLineEdit->setText(runAddressFor(chipVersion));

    const int row1 = ui.hexTypeBox_4->currentIndex();
    const bool otaRow = mergeVariant && (row1 == ResOta || row1 == ResOtac);
    const bool binRow = mergeVariant ? (row1 == ResXip || otaRow)
                                     : (row1 == ResXip && FileNames::hasSuffix(ui.hexFileLineEdit_4->text(), QStringLiteral("bin")));
    // An OTA row without a binary builds the update image of the application as it
    // stands; a binary it names must convert, or the image would list an older one.
    const bool appAsItStands = otaRow && ui.hexFileLineEdit_4->text().trimmed().isEmpty()
        && !ui.appHexFileLineEdit->text().isEmpty();
    const bool converts = binRow && !appAsItStands;
    outputs.addInputs(converts ? BinToHexInputs() : BuildInputFiles());
    if (converts && packedglue::binToHex(*this) != 0) {
        util.AppendColorLog(ui, QStringLiteral(" Error:bin read failed!"), colorError);
        ResetTransferState();
        return 1;
    }
    if (mergeVariant && row1 == ResHexo)
        return packedglue::mergeHexo(*this);
    if (!packedglue::checkInputs(*this)) {
        util.ShowMessage(QMessageBox::Critical, QStringLiteral("Invalid hex input files"));
        return 1;
    }
    // A file of more parts than its section table holds is refused by its count before
    // anything else reads, encrypts or logs it: a file of millions of one-byte parts would
    // otherwise cost gigabytes and a log line a part before the table refused it.
    const QString appNow = ui.appHexFileLineEdit->text();
    const QString tooMany = tablePartsRefusal(
        chipVersion, ota, keyType, Sections::appKind(appNow, ui.appHexTypeBox->currentIndex() == 1),
        BuildReadPath(appNow), ota ? BuildReadPath(ui.bootHexFileLineEdit->text()) : QString());
    if (!tooMany.isEmpty()) {
        util.AppendColorLog(ui, tooMany, colorError);
        return 1;
    }

    // Phase 2: keys (a pack line the key phase served is used up once the build is in place).
    if (!LoadSecPackKeys(ota))
        return 1;

    // Phase 3: the application image.
    Inputs in;
    in.variant = mergeVariant ? Variant::Merge : Variant::WriteSequence;
    in.appPath = ui.appHexFileLineEdit->text();
    in.bootPath = ui.bootHexFileLineEdit->text();
    QString loadPath = in.appPath;
    switch (applicationForm(in.appPath, chipVersion, ota)) {
    case AppForm::AsIs:
        break;
    case AppForm::Converted:
        loadPath = changeIhexToHexFile(in.appPath);
        break;
    case AppForm::Hex16:
        loadPath = doGenerateHex16File(in.appPath);
        break;
    case AppForm::ConvertedHex16:
        loadPath = changeIhexToHexFile(in.appPath);
        if (!loadPath.isEmpty())
            loadPath = doGenerateHex16File(loadPath);
        break;
    }
    bool loaded = false;
    if (!loadPath.isEmpty())
        in.appImage = LoadAppHexPackList(loadPath, &loaded);
    if (!loaded) {
        // A packed image without its application would still be "built".
        util.AppendColorLog(ui, QStringLiteral(" Error:The application image could not be loaded"), colorError);
        return 1;
    }
    if (!holdsData(in.appImage)) {
        // Tables, key block and end record alone: an image with nothing for the chip to run.
        util.AppendColorLog(ui, QStringLiteral(" Error:The application image %1 holds no data")
                                    .arg(QDir::toNativeSeparators(in.appPath)),
                            colorError);
        return 1;
    }

    // Phase 4: OTA images instead of a packed image.
    const int row1Now = ui.hexTypeBox_4->currentIndex();
    if (mergeVariant && (row1Now == ResOta || row1Now == ResOtac))
        return packedglue::otaImage(*this, row1Now == ResOtac);

    // Phases 5 to 8 on a snapshot of the form.
    bool ivMade = false;
    in.ivBlockText = IVBlockGen(&ivMade);
    if (!ivMade && (chipVersion == Sections::Qmx3802 || chipVersion == Sections::Qmx3812)) {
        // The chip finds its IV block at 0x2300; without it the image cannot be decrypted.
        util.AppendColorLog(ui, QStringLiteral(" Error:No IV block for the image at 0x2300: the chip could not "
                                               "decrypt it"),
                            colorError);
        return 1;
    }
    // The boot encryption settles the part flags from the SEC box: it runs before the
    // section writers' inputs are read, so the table states the flags of the bytes written.
    HexPackList encryptedBoot;
    const bool encryptBoot = ota && bootIsEncrypted(chipVersion, keyType, in.bootPath);
    if (encryptBoot) {
        bool ok = false;
        encryptedBoot = LoadBootHexPackList(in.bootPath, &ok);
        if (!ok)
            encryptedBoot.clear();
    }
    in.chip = chipVersion;
    in.modelNames = chipVersionList;
    in.bank = bank;
    in.ota = ota;
    in.otp = ui.otpSelCheckBox->isChecked();
    in.oapApp = ui.appHexTypeBox->currentIndex() == 1;
    in.keyType = keyType;
    in.flaAddr = ui.startAddrLineEdit->text();
    in.appAddr = ui.APPAddrLineEdit->text();
    in.batchPath = ui.batchCfgLine->text();
    in.portOpen = serialPort.isOpen();
    in.flashSize = flashSize;  // the chip's, asked at the start of this build (0: none asked)
    in.bootLoaderMerge = mergeVariant && BootLoaderMergeSet();
    in.secKeyText = packedSecKeyText;
    in.otpKeyText = packedOtpKeyText;
    const auto rows = resourceRows(ui);
    for (int i = 0; i < rows.size(); ++i)
        in.rows[i] = {rows[i].first->currentIndex(), rows[i].second.first->text(), rows[i].second.second->text()};
    Sections::SectionInputs writerInputs = SectionInputsFromForm();
    writerInputs.modeIndex = bank;
    writerInputs.modeText = bankText;
    writerInputs.keyType = keyType;

    Hooks hooks = packedglue::hooks(*this, writerInputs, mergeVariant);
    hooks.loadBootEncrypted = [encryptedBoot](const QString &) { return encryptedBoot; };
    hooks.ihexToHex = [this](const QString &p) { return changeIhexToHexFile(p); };
    hooks.hex16Copy = [this](const QString &p) { return doGenerateHex16File(p); };
    hooks.hex4Copy = [this](const QString &p) { return doGenerateHex4File(p); };
    hooks.chooseBootLoader = [this] {
        return bootLoaderChooser ? bootLoaderChooser() : Utility::OpenFileDialog(0, QStringLiteral("*.hexf"));
    };
    hooks.forgetBootLoaderMerge = forgetBootLoaderMerge;
    hooks.message = [this](const QString &text) { util.ShowMessage(QMessageBox::Critical, text); };
    hooks.outputs = &outputs;

    const Result r = generate(in, hooks, logSink());
    if (r.appAddrChanged)
        ui.APPAddrLineEdit->setText(r.appAddr);
    if (r.reachedEnd && in.keyType == KeySecMic)
        for (QLineEdit *f : {ui.encKeyLineEdit, ui.bootEncKeyLineEdit, ui.appEncKeyLineEdit})
            f->setEnabled(false);
    lastPackedImagePath = r.status == 0 ? r.outputPath : QString();
    return r.status;
}

RW_STATUS Velmora::GenerateHexfFile()
{
    const int r = doGenerateHexfMergeFile();
    if (r != 0)
        util.AppendColorLog(ui, QStringLiteral("[HEXF Generation]::ERROR !!!"), colorError);
    else
        util.AppendColorLog(ui, QStringLiteral("[HEXF Generation]::DONE !!!"), colorSuccess);
    ui.otpSelCheckBox->setChecked(false);
    ui.lowWriteCheckBox->setChecked(false);
    return r == 0 ? RW_SUCCESS : RW_FAILURE;
}

RW_STATUS Velmora::GenerateHexfFromOptions(int deviceMode, QString bootPath, QString appPath,
                                           QStringList resPaths, QStringList resAddrs, int encryptMode,
                                           QString ivText)
{
    ui.bootHexFileLineEdit->setText(bootPath);
    ui.appHexFileLineEdit->setText(appPath);
    if (deviceMode >= 0 && deviceMode <= BankTovra)
        ui.BankBox->setCurrentIndex(deviceMode);
    static const int keyTypeOf[] = {KeyNone, KeyChipId, KeyEncIv, KeySecMic};
    if (encryptMode >= 0 && encryptMode <= 3) {
        const int keyType = keyTypeOf[encryptMode];
        ui.encKeyTypeCombBox->setCurrentIndex(keyType);
        IVInputSelection(keyType);
        if (keyType == KeyEncIv)
            ui.encKeyLineEdit->setText(ivText);
    }
    const auto rows = resourceRows(ui);
    for (int i = 0; i < resPaths.size() && i < rows.size(); ++i) {
        rows[i].first->setCurrentIndex(ResRes);
        rows[i].second.first->setEnabled(true);
        rows[i].second.second->setEnabled(true);
        rows[i].second.first->setText(resPaths[i]);
        rows[i].second.second->setText(resAddrs.value(i));
    }
    return GenerateHexfFile();
}

// ---- entry slots and the run-address choice ----------------------------------------

int Velmora::GenerateAfterChipChoice(const QString &name, const std::function<void()> &build)
{
    if (!IsGuiMode()) {
        util.AppendColorLog(ui, QStringLiteral(" Error:No chip connected to name its model"), colorError);
        return 1;
    }
    OpenChipChooser(name, [this, name, build] {
        const Dispatcher::Hold hold(dispatcher, name, logSink());
        if (hold)
            build();
    });
    return 0;
}

int Velmora::GenerateInfo()
{
    const Dispatcher::Hold hold(dispatcher, QStringLiteral("GenerateInfo"), logSink());
    if (!hold)
        return 1;
    if (!serialPort.isOpen())
        return GenerateAfterChipChoice(QStringLiteral("GenerateInfo"), [this] { ShowRunAddressFrame(); });
    const bool waiting = waitingReply;
    waitingReply = true;
    const int check = CheckChipVersion();
    delayMs(5);
    waitingReply = waiting;
    if (check != 0 && serialPort.isOpen()) {
        util.AppendColorLog(ui, QStringLiteral("chip not in cmd mode!"), colorError);
        util.AppendColorLog(ui, QStringLiteral("[HEXF Generation]::ERROR !!!"), colorError);
        return 1;
    }
    const Family f = familyOf(chipVersion);
    if (f == Family::Qmx3856 || f == Family::Qmx3836)
        return RunAddressDecision();
    return GenerateHexfFile();
}

int Velmora::ShowRunAddressFrame()
{
    const Family f = familyOf(chipVersion);
    if (f == Family::Qmx3830) {
        ui.lowWriteCheckBox->setChecked(true);
        ui.otpSelCheckBox->setChecked(true);
        const int r = GenerateHexfFile();
        receiveBuf.clear();
        return r;
    }
    if (f == Family::Qmx3856 || f == Family::Qmx3836)
        return RunAddressDecision();
    return GenerateHexfFile();
}

int Velmora::RunAddressDecision()
{
    const QString app = ui.appHexFileLineEdit->text();
    if (!WholeFile::readable(app)) {
        util.ShowMessage(QMessageBox::Critical, QStringLiteral("Cannot open HEX file"));
        util.AppendColorLog(ui, QStringLiteral("[HEXF Generation]::ERROR !!!"), colorError);
        return 1;
    }
    const QString boot = ui.BankBox->currentText() != kNoOta ? ui.bootHexFileLineEdit->text() : QString();
    bool found = false;
    if (familyOf(chipVersion) == Family::Qmx3856) {
        found = HasPartInRamWindow(app);
    } else {
        ui.otpSelCheckBox->setChecked(false);
        found = HasPartInFlashWindow(app);
        if (!boot.isEmpty())
            found = HasPartInFlashWindow(boot) || found;
    }
    // The console has nobody to ask: it builds with the OTP box as the image left it.
    if (found || !IsGuiMode())
        return GenerateHexfFile();
    // The build starts at the chooser's OK, which may come while something else holds
    // the window: it is refused then, and the chooser waits for a later OK.
    auto *panel = new runaddrsel();
    runAddrSel = panel;
    panel->take = [this, panel](const QString &choice) {
        const Dispatcher::Hold hold(dispatcher, QStringLiteral("GenerateInfo"), logSink());
        if (!hold)
            return false;
        panel->hide();
        selectedRunAddress(choice);
        GenerateHexfFile();
        return true;
    };
    panel->show();
    return 0;
}

int Velmora::GenerateHex16Info()
{
    const Dispatcher::Hold hold(dispatcher, QStringLiteral("GenerateHex16Info"), logSink());
    if (!hold)
        return 1;
    if (!serialPort.isOpen())
        return GenerateAfterChipChoice(QStringLiteral("GenerateHex16Info"), [this] { GenerateHex16File(); });
    GenerateHex16File();
    return 0;
}

void Velmora::receiveData(QString model)
{
    const int index = chipVersionList.indexOf(model);
    if (index >= 0)
        chipVersion = index;
    util.AppendLog(ui, QStringLiteral("===") + model + QStringLiteral("==="));
}

void Velmora::selectedRunAddress(QString choice)
{
    if (choice == QLatin1String("flash"))
        ui.otpSelCheckBox->setChecked(false);
    else if (choice == QLatin1String("OTP"))
        ui.otpSelCheckBox->setChecked(true);
    util.AppendLog(ui, QStringLiteral("run address is : ") + choice);
}

void Velmora::ResFieldChange(QString)
{
    for (const auto &row : resourceRows(ui)) {
        const bool off = row.first->currentText() == QLatin1String("--");
        for (QLineEdit *f : {row.second.first, row.second.second}) {
            if (off)
                f->clear();
            f->setEnabled(!off);
        }
    }
}

// ---- the HEX tab's boot-loader merge -------------------------------------------------

int Velmora::HexfMergeInfo()
{
    const Dispatcher::Hold hold(dispatcher, QStringLiteral("HexfMergeInfo"), logSink());
    if (!hold)
        return 1;
    if (hexPackList.isEmpty()) {
        util.AppendColorLog(ui, QStringLiteral(" Error:The merge file is empty."), kDarkBlue);
        return 1;
    }
    const QFileInfo fi(ui.hexFileLineEdit->text());
    if (FileNames::hasSuffix(fi.filePath(), QStringLiteral("hex"))) {
        util.AppendColorLog(ui, QStringLiteral(" Error:The merge file is not valid."), kDarkBlue);
        return 1;
    }
    if (!FileNames::hasSuffix(fi.filePath(), QStringLiteral("hexf")))
        return 1;
    const QString source = fi.absoluteFilePath();
    const QString target = fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral("_merge.hexf");
    if (!BootLoaderMergeSet()) {
        util.AppendColorLog(ui, QStringLiteral(" Error:[HEXF Merge] Fail: ") + source + QStringLiteral(" !!!"), colorError);
        return 1;
    }
    const QString bootPath = bootLoaderChooser ? bootLoaderChooser() : Utility::OpenFileDialog(0, QStringLiteral("*.hexf"));
    const MergeInput boot = readMergeInput(bootPath);
    if (boot.status == MergeInput::Unopened) {
        util.ShowMessage(QMessageBox::Critical, QStringLiteral("Cannot open bootLoader files"));
        forgetBootLoaderMerge();
        return 1;
    }
    // The image as it is now, not as the page loaded it: it may have been emptied since.
    const MergeInput image = readMergeInput(source);
    for (const MergeInput *in : {&boot, &image}) {
        if (in->status != MergeInput::Read) {
            util.AppendColorLog(ui, QStringLiteral(" Error:") + in->error, colorError);
            return 1;
        }
    }
    const QString refusal = FileNames::replacedInput(target, {bootPath, source});
    if (!refusal.isEmpty()) {
        util.AppendColorLog(ui, QStringLiteral(" Error:") + refusal, colorError);
        return 1;
    }
    const QByteArray text = joinedMergeText(boot.text, image.text);
    QString error;
    // The merge of an image kept from others (one with keys) is owner-only as well.
    const bool keyed = !(QFile::permissions(source) & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
    if (!WholeFile::write(target, text, keyed ? WholeFile::Access::OwnerOnly : WholeFile::Access::Default,
                          &error)) {  // an earlier merge file stays whole
        util.AppendColorLog(ui, QStringLiteral(" Error:") + error, colorError);
        return 1;
    }
    util.AppendColorLog(ui, QStringLiteral("[HEXF Merge] Success: ") + target + QStringLiteral(" !!!"), colorSuccess);
    return 0;
}
