// The flash writer's entry, the programming sequence and the erase and image write slots.
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>

#include "app/chiptable.h"
#include "app/delay.h"
#include "app/filenames.h"
#include "app/settingstext.h"
#include "app/velmora.h"
#include "app/wholefile.h"
#include "flash/cfgpack.h"
#include "flash/deviceops.h"
#include "flash/efusekeycheck.h"
#include "flash/eraser.h"
#include "flash/flashcommon.h"
#include "flash/imagewriter.h"
#include "flash/packplan.h"
#include "flash/progsequence.h"
#include "flash/regwriter.h"
#include "flash/writemap.h"
#include "image/aes128.h"
#include "image/ccm.h"
#include "image/hexsummary.h"
#include "image/intelhex.h"
#include "image/keysettings.h"
#include "link/bootlink.h"
#include "link/hexvalue.h"
#if __has_include("image/runaddrsel.h")
#include "image/runaddrsel.h"
#define FLASH_HAVE_RUNADDRSEL 1
#endif

namespace {

QString cellText(QTableWidget *t, int row, int col)
{
    QTableWidgetItem *it = t->item(row, col);
    return it ? it->text().trimmed() : QString();
}

// An image row's FLA_ADDR and RUN_ADDR cells as 32-bit hex numbers; false, with the
// refusal naming the cell, for text that is none (read as 0 it would write to address 0).
bool imageRowAddresses(QTableWidget *t, int row, quint32 *flash, quint32 *run, QString *refusal)
{
    const struct {
        int col;
        const char *name;
        quint32 *value;
    } cells[] = {{3, "FLA_ADDR", flash}, {4, "RUN_ADDR", run}};
    for (const auto &c : cells) {
        const QString text = cellText(t, row, c.col);
        if (!HexValue::parseU32(text, c.value)) {
            *refusal = QStringLiteral("IMG row %1: %2 \"%3\" is no 32-bit hex address")
                           .arg(QString::number(row + 1), QLatin1String(c.name), text);
            return false;
        }
    }
    return true;
}

// Rows that take part in a write: image rows with a path, register rows with a type.
QList<int> imageRows(QTableWidget *t)
{
    QList<int> rows;
    for (int r = 0; r < t->rowCount(); ++r)
        if (!cellText(t, r, 1).isEmpty())
            rows << r;
    return rows;
}

QList<int> regRows(QTableWidget *t)
{
    QList<int> rows;
    for (int r = 0; r < t->rowCount(); ++r) {
        auto *box = qobject_cast<QComboBox *>(t->cellWidget(r, 0));
        if (box && box->currentIndex() > 0)
            rows << r;
    }
    return rows;
}

QString corePrefix(const QString &core)
{
    if (core == QLatin1String("M0"))
        return QStringLiteral("cp");
    if (core == QLatin1String("M4"))
        return QStringLiteral("ap");
    return QString();
}

HexPackList readParts(const QString &path)
{
    const HexReadResult r = readHexFile(path);
    return r.ok() ? r.parts : HexPackList();
}

// A part starting in [lo, hi].
bool partStartsIn(const HexPackList &parts, quint32 lo, quint32 hi)
{
    for (const HexPackPtr &p : parts)
        if (p->addrValue() >= lo && p->addrValue() <= hi)
            return true;
    return false;
}

}  // namespace

BootLink &Velmora::FlashLink()
{
    if (!flashLinkObj) {
        flashLinkObj = QSharedPointer<BootLink>::create(&serialPort, &logSink(), &chipVersion);
        BootLinkHooks &h = flashLinkObj->hooks();
        h.singleWire = [this] { return ui.sWUCheckBox->isChecked(); };
        h.timeoutLoaded = [this](quint16 t) { ShowModelTimeout(t); };
        h.setOtp6v = [this](bool on) { SetOtp6v(on); };
    }
    return *flashLinkObj;
}

bool Velmora::FlashTimeout()
{
    if (!flashcommon::parseTimeoutField(ui.timeoutLineEdit->text(), &flashTimeoutRounds)) {
        logSink().error(QStringLiteral(" Error:Timeout value is not valid!"));
        return false;
    }
    replyTimeout = flashTimeoutRounds;
    return true;
}

void Velmora::ResetFlashWriteBoxes()
{
    ui.otpSelCheckBox->setChecked(false);
    ui.lowWriteCheckBox->setChecked(false);
}

RW_STATUS Velmora::FlashWriteAction()
{
    receiveBuf.clear();

    if (ui.stackedWidget->currentIndex() == 1) {
        RW_STATUS result = RW_SUCCESS;
        for (int r = 0; r < ui.seqSetTable->rowCount(); ++r) {
            auto *box = qobject_cast<QComboBox *>(ui.seqSetTable->cellWidget(r, 0));
            const QString name = box ? box->currentText() : QString();
            if (name.isEmpty())
                continue;
            int loop = cellText(ui.seqSetTable, r, 1).toInt();
            const int delay = cellText(ui.seqSetTable, r, 2).toInt();
            while (loop > 0) {
                // A project whose files are not all there is neither erased nor written,
                // and neither is one whose image does not read whole; the chip is not
                // even unlocked for it.
                const QString tab = ui.flashTabWidget->tabText(ui.flashTabWidget->currentIndex());
                if (!LoadImageListConfig(name) || !CheckWriteInput(tab))
                    return RW_FAILURE;
                // Where its writes land is judged for the chip before it is unlocked.
                if (FlashLink().checkChipVersion() != 0) {
                    logSink().error(QStringLiteral("chip not in cmd mode!"));
                    return RW_FAILURE;
                }
                if (!JudgeWriteMap(tab))
                    return RW_FAILURE;
                if (!flashUnlocked && !UnlockFlash())
                    return RW_FAILURE;
                if (WriteErase() != RW_SUCCESS)
                    return RW_FAILURE;
                if (WriteImageConfig() != 0)
                    result = RW_FAILURE;
                writeMap.reset();
                // A chip gone ends the sequence on its loss line: the next project
                // would only find no chip to unlock.
                if (FlashLink().portLost())
                    return RW_FAILURE;
                delayMs(delay);
                --loop;
            }
        }
        ResetFlashWriteBoxes();
        return result;
    }

    // What the files and the form decide comes first, then the chip is asked what it is
    // (where the image runs depends on its model), and only then is it changed.
    const QString tab = ui.flashTabWidget->tabText(ui.flashTabWidget->currentIndex());
    if (!CheckWriteInput(tab))
        return RW_FAILURE;
    if (FlashLink().checkChipVersion() != 0) {
        logSink().error(QStringLiteral("chip not in cmd mode!"));
        return RW_FAILURE;
    }
    RW_STATUS result = RW_FAILURE;
    switch (SettleWriteBoxes(tab)) {
    case WriteTarget::Refused:
        return RW_FAILURE;
    case WriteTarget::Known:
        // Every write judged where it lands on this chip before the first command
        // changes it; the write then sends the map it judged.
        if (!JudgeWriteMap(tab))
            break;
        if (!flashUnlocked && !UnlockFlash())
            break;
        if (Chip::otpOnly(chipVersion)) {
            result = AOP_lumo();
            receiveBuf.clear();
        } else {
            result = WriteImageConfig() == 0 ? RW_SUCCESS : RW_FAILURE;
        }
        break;
    case WriteTarget::Ask:
        // Nothing is written until the user has said where the image runs; the console
        // has nobody to ask.
        result = IsGuiMode() ? RW_SUCCESS : RW_FAILURE;
#ifdef FLASH_HAVE_RUNADDRSEL
        {
            // The write goes on at the chooser's OK as an operation of its own: an OK
            // that comes while another one holds the window is refused, and the chooser
            // waits for a later one.
            auto *panel = new runaddrsel();
            runAddrSel = panel;
            panel->take = [this, panel](const QString &choice) {
                const QString name = QStringLiteral("RunAddressChosen");
                if (!MayDispatch(name, true))
                    return false;
                panel->hide();
                chosenRunAddress = choice;
                AOP_Control(name);
                return true;
            };
            panel->show();
        }
#else
        logSink().error(QStringLiteral(" Error:The image does not tell where it runs; choose flash or OTP first"));
        result = RW_FAILURE;
#endif
        break;
    }
    writeMap.reset();
    ResetFlashWriteBoxes();
    return result;
}

Velmora::WriteTarget Velmora::SettleWriteBoxes(const QString &tab)
{
    const int model = chipVersion;
    if (Chip::otpOnly(model)) {
        ui.lowWriteCheckBox->setChecked(true);
        ui.otpSelCheckBox->setChecked(true);
        return WriteTarget::Known;
    }
    if (!Chip::otpChoice(model) || tab == QLatin1String("IMG"))
        return WriteTarget::Known;
    const QString image = tab == QLatin1String("HEX Merge") ? ui.appHexFileLineEdit->text() : ui.hexFileLineEdit->text();
    const QString boot = ui.BankBox->currentText() != QLatin1String("No OTA") ? ui.bootHexFileLineEdit->text() : QString();
    if (!WholeFile::readable(image)) {
        util.ShowMessage(QMessageBox::Critical, QStringLiteral("Cannot open HEX file"));
        return WriteTarget::Refused;
    }
    bool known = false;
    if (model == Chip::Qmx3856) {
        // Its OTP sits at 0x1FFF8000; the 6 V models' OTP window at 0x20000.
        known = partStartsIn(readParts(image), 0x1FFF8000, 0x1FFFBFFF);
        if (known)
            ui.otpSelCheckBox->setChecked(true);
    } else {
        ui.otpSelCheckBox->setChecked(false);
        auto flashWindow = [this](const QString &path) {
            const HexPackList parts = readParts(path);
            const bool otp = partStartsIn(parts, 0x20000, 0x21FFF);
            if (otp)
                ui.otpSelCheckBox->setChecked(true);
            return otp || partStartsIn(parts, 0x40000, 0xBFFFF);
        };
        const bool a = flashWindow(image);
        const bool b = !boot.isEmpty() && flashWindow(boot);
        known = a || b;
    }
    return known ? WriteTarget::Known : WriteTarget::Ask;
}

bool Velmora::CheckWriteInput(const QString &mode)
{
    auto readable = [this](const QString &path, bool packed) {
        const HexReadResult r = readHexFile(path);
        if (!r.ok() || !holdsData(r.parts)) {
            logSink().error(!r.ok() && r.status != HexReadResult::OpenFailed
                                ? QStringLiteral(" Error:") + r.error
                                : (packed ? QStringLiteral(" Error:The HEXF file is not valid: ")
                                          : QStringLiteral(" Error:The HEX file is not valid: "))
                                      + path);
            return false;
        }
        return true;
    };
    if (!PackLineLeft())
        return false;
    if (mode == QLatin1String("IMG")) {
        QList<ImageTableRow> rows;
        return ReadImageTable(&rows);
    }
    if (mode == QLatin1String("HEX")) {
        const QString path = ui.hexFileLineEdit->text();
        const QString suffix = FileNames::suffixOf(path);
        if (suffix == QLatin1String("hexf") || suffix == QLatin1String("hexo"))
            return readable(path, true);
        if (suffix == QLatin1String("hex"))
            return readable(path, false);
        return true;  // no image: only the register list is written
    }
    if (mode == QLatin1String("HEX Merge")) {
        const QString file = ui.appHexFileLineEdit->text();
        if (!WholeFile::readable(file)) {
            logSink().error(QStringLiteral(" Error:Can not open image file ") + file);
            return false;
        }
    }
    return true;
}

bool Velmora::PackInUse() const
{
    // Emptying the Batch page's path field ends the batch.
    return cfgPackLoaded && !ui.batchCfgLine->text().isEmpty();
}

bool Velmora::PackLineLeft()
{
    packplan::PackPlan plan;
    return PackLinePlan(&plan);
}

bool Velmora::PackLinePlan(packplan::PackPlan *plan)
{
    *plan = packplan::PackPlan();
    if (!PackInUse())
        return true;
    const int line = cfgpack::lineAt(cfgLineNumbers, cfgLinePos, cfgPackRows.size());
    if (line < 0) {
        // Every chosen line has gone to a device: writing on without one would give this
        // chip none of its own values (MAC, keys) and still report success.
        plan->problem = QStringLiteral(" Error:No CSV line left for this device!");
    } else {
        // The line is judged whole before the device gets anything of it (where its words
        // land beside the image is the write map's judgement); the register list then
        // writes this plan.
        packplan::PackTarget target;
        target.model = chipVersion;
        target.otpSelected = ui.otpSelCheckBox->isChecked();
        *plan = packplan::plan(cfgPackRows.at(line), target);
    }
    if (!plan->ok())
        logSink().error(plan->problem);
    return plan->ok();
}

RW_STATUS Velmora::RunAddressChosen()
{
    selectedRunAddress(chosenRunAddress);
    // Where the image runs is known now: its map is judged before the unlock.
    const bool written = JudgeWriteMap(ui.flashTabWidget->tabText(ui.flashTabWidget->currentIndex()))
                         && (flashUnlocked || UnlockFlash()) && WriteImageConfig() == 0;
    writeMap.reset();
    ResetFlashWriteBoxes();
    return written ? RW_SUCCESS : RW_FAILURE;
}

RW_STATUS Velmora::LumoFlashWriteAction()
{
    receiveBuf.clear();
    return WriteImageConfig() == 0 ? RW_SUCCESS : RW_FAILURE;
}

int Velmora::WriteImageConfig()
{
    SequenceInput in;
    in.mode = ui.flashTabWidget->tabText(ui.flashTabWidget->currentIndex());
    in.portOpen = serialPort.isOpen();
    in.timeoutText = ui.timeoutLineEdit->text();
    in.hexPath = ui.hexFileLineEdit->text();
    in.appHexPath = ui.appHexFileLineEdit->text();
    in.eraseType = ui.eraTypeComboBox->currentIndex();
    in.mac = ui.macLineEdit->text().trimmed();
    in.prefix = corePrefix(ui.hexTypeBox->currentText());
    in.crcCheckChoice = ui.encKeyTypeCombBox->currentIndex() == 4;
    in.consoleMode = !IsGuiMode();
    in.fctMode = SettingsText::readKeys(kConfigFileName).value(QStringLiteral("fct_mode")).toInt();
    in.otpSelected = ui.otpSelCheckBox->isChecked();
    in.lowWrite = ui.lowWriteCheckBox->isChecked();

    // The image the console built for this application ahead of the erase is sent as built.
    const bool prebuilt = !prebuiltWriteImage.isEmpty() && prebuiltWriteApp == in.appHexPath;
    QList<ImageTableRow> tableRows;

    SequenceHooks h;
    h.checkTables = [this, &tableRows] { return ReadImageTable(&tableRows); };
    h.writeImageTable = [this](const chipmap::ChipMap &map) { return WriteImageTable(map); };
    // The map judged before the chip was unlocked, when there was one; else the one of
    // this write's image, judged now, for this write alone.
    QSharedPointer<chipmap::ChipMap> ownMap;
    h.chipMap = [this, &tableRows, &ownMap, in](const writemap::Sources &image) -> const chipmap::ChipMap * {
        if (writeMap)
            return writeMap.data();
        writemap::Sources s = image;
        if (in.mode == QLatin1String("IMG"))
            s.rows = tableRows;
        ownMap = JudgeMap(s, in.mode == QLatin1String("HEX"));
        return ownMap.data();
    };
    h.generateMerge = [this, prebuilt] { return prebuilt ? 0 : doGenerateHexfFile(); };
    h.packedImagePath = [this, prebuilt] { return prebuilt ? prebuiltWriteImage : lastPackedImagePath; };
    h.writeRegConfig = [this] { return int(WriteRegConfig()); };
    h.verifyEfuse = [this](const QString &path) { return VerifyEfuseKeyConfig(path, ui.batchCfgLine->text()); };
    h.restoreBaud = [this] {
        ui.baudRateComboBox->setCurrentText(QStringLiteral("115200"));
        return Link().changeBaudRate(ui.baudRateComboBox->currentText(), false);
    };
    h.readPacked = [this](const QString &path) {
        const HexReadResult r = readHexFile(path);
        hexPackList = r.ok() ? r.parts : HexPackList();
        ui.hexParser->setText(r.ok() ? HexSummary::flashImageSummary(hexPackList, QFileInfo(path).lastModified())
                                     : r.error);
        return hexPackList;
    };
    h.readPlain = [this](const QString &path) {
        const HexReadResult r = readHexFile(path);
        bool ok = false;
        const quint32 start = ui.startAddrLineEdit->text().toUInt(&ok, 16);
        const HexSummary::PlainImage img = HexSummary::plainImageSummary(
            r.ok() ? r.parts : HexPackList(), ui.baseAddrLineEdit->text(), ok ? start : 0x9000,
            QFileInfo(path).lastModified());
        hexPackList = img.parts;
        ui.hexParser->setText(r.ok() ? img.text : r.error);
        return hexPackList;
    };
    h.setPlainAddresses = [this](const QString &start, const QString &run) {
        ui.startAddrLineEdit->setText(start);
        ui.baseAddrLineEdit->setText(run);
    };
    h.setOtpSelected = [this](bool on) { ui.otpSelCheckBox->setChecked(on); };
    h.setLowWrite = [this](bool on) { ui.lowWriteCheckBox->setChecked(on); };
    h.setOtp6v = [this](bool on) { return SetOtp6v(on); };
    h.timeoutText = [this] { return ui.timeoutLineEdit->text(); };
    h.packLineLeft = [this] { return PackLineLeft(); };

    ProgrammingSequence seq(FlashLink(), logSink());
    return seq.run(in, h);
}

bool Velmora::CheckImageTableInput()
{
    auto refuse = [this](const QString &text) {
        // The box goes when it is closed; the log keeps why nothing was written.
        logSink().error(text);
        QMessageBox box(QMessageBox::Critical, QStringLiteral(" "), text, QMessageBox::Ok, this);
        box.setWindowFlags(box.windowFlags() | Qt::MSWindowsFixedSizeDialogHint);
        if (IsGuiMode())
            box.exec();
        return false;
    };
    for (int r : imageRows(ui.imgWriteTable)) {
        if (cellText(ui.imgWriteTable, r, 3).isEmpty() || cellText(ui.imgWriteTable, r, 4).isEmpty())
            return refuse(QStringLiteral("Please input flash address"));
        QString refusal;
        if (!imageRowAddresses(ui.imgWriteTable, r, nullptr, nullptr, &refusal))
            return refuse(refusal);
    }
    for (int r : regRows(ui.regWriteTable)) {
        QString value = cellText(ui.regWriteTable, r, 4);
        if (auto *edit = qobject_cast<QLineEdit *>(ui.regWriteTable->cellWidget(r, 4)))
            value = edit->text().remove(QLatin1Char(':')).trimmed();  // the MAC editor's separators
        if (cellText(ui.regWriteTable, r, 1).isEmpty() && value.isEmpty())
            return refuse(QStringLiteral("Please input value or open a file"));
    }
    return true;
}

int Velmora::VerifyEfuseKeyConfig(QString imagePath, QString csvPath)
{
    efuseKeyRowFound = false;
    const HexReadResult img = readHexFile(imagePath);
    hexPackList = img.ok() ? img.parts : HexPackList();
    if (!img.ok()) {
        logSink().error(img.error);
        return 1;
    }
    QList<QPair<quint32, QByteArray>> parts;
    for (const HexPackPtr &p : hexPackList)
        parts.append({p->addrValue(), p->bytes()});

    // The pair the line burns into block 0, by the plan's reading of the line (every
    // spelling of the block's address), judged against this image.
    packplan::PackPlan plan;
    if (!csvPath.isEmpty()) {
        if (!ui.cfgNumLine->text().trimmed().isEmpty() && cfgLineNumbers.isEmpty())
            ParseLineList();
        const int idx = cfgpack::lineAt(cfgLineNumbers, cfgLinePos, cfgPackRows.size());
        if (idx >= 0) {
            packplan::PackTarget target;
            target.model = chipVersion;
            target.otpSelected = ui.otpSelCheckBox->isChecked();
            plan = packplan::plan(cfgPackRows.at(idx), target);
            if (!plan.ok()) {
                logSink().error(plan.problem);
                return 1;
            }
        }
    }
    const KeyFiles::EfusePair *efuse0 = plan.efuse(0);

    // The data tag's CCM constants are device configuration from the key settings file.
    const KeySettings keys = KeySettings::load();
    const std::optional<CcmVariant> variant = keys.ccmVariant();
    EfuseKeyCheck check(
        [](const EfuseKeyCheck::Block &key, const EfuseKeyCheck::Block &in) {
            EfuseKeyCheck::Block out{};
            aes_crypt_block(key.data(), nullptr, in.data(), out.data(), 0);
            return out;
        },
        [variant](const EfuseKeyCheck::Block &key, const std::array<uint8_t, 13> &nonce, const QByteArray &data) {
            std::array<uint8_t, 4> tag{};
            QByteArray out(data.size(), '\0');
            if (variant)
                aes_ccm_block_encrypt(*variant, key.data(), nonce.data(),
                                      reinterpret_cast<const uint8_t *>(data.constData()), data.size(),
                                      reinterpret_cast<uint8_t *>(out.data()), tag.data());
            return tag;
        });
    EfuseKeyCheckState st{efuseMismatchCount, efuseKeyRowFound, imageKeyPartFound};
    if (!variant && efuse0) {
        logSink().error(keys.missingText(KeySettings::VariantParams));
        return 1;
    }
    const int result = check.verify(parts, efuse0, st, logSink());
    efuseMismatchCount = st.failCount;
    efuseKeyRowFound = st.keyRowFound;
    imageKeyPartFound = st.checkBlockFound;
    return result;
}

int Velmora::ReadRegister(quint32 address, QString &value)
{
    receiveBuf.clear();
    // The caller's reply wait (and its quick-RF flag) go on after this read.
    ReplyWaitScope scope(&quickRfAutoMode);
    // A refusal or a reply without a value is no read: the value is left as it was.
    const RegRead r = FlashLink().readRegValue(HexValue::text(address));
    if (!r.ok)
        return 1;
    value = r.text.trimmed();
    return 0;
}

int Velmora::SetOtp6v(bool on)
{
    DeviceOps ops(FlashLink(), logSink());
    return ops.setOtp6v(on, SettingsText::readKeys(kConfigFileName).value(QStringLiteral("otp6v_pin"), QStringLiteral("1")).toInt());
}

bool Velmora::UnlockFlash()
{
    DeviceOps ops(FlashLink(), logSink());
    return ops.unlockFlash();
}

// Before any erase: the erase can run as asked (address field, and a flash size known
// for this chip), the chip answers in command mode, the time-out of the field applies,
// and a locked flash is unlocked first. Nothing is sent to a chip that cannot be erased.
bool Velmora::EraseReady(int type)
{
    const QString addr = ui.eraAddrLineEdit->text();
    QString problem = FlashEraser::inputProblem(type, addr);
    if (problem.isEmpty()) {
        if (FlashLink().checkChipVersion() != 0) {
            logSink().error(QStringLiteral("chip not in cmd mode!"));
            return false;
        }
        problem = FlashEraser::sizeProblem(type, flashSize);
        if (problem.isEmpty() && type == ErasePreserve)
            problem = FlashEraser::keptIntervalsProblem(addr, flashSize);
    }
    if (!problem.isEmpty()) {
        logSink().error(problem);
        logSink().error(QStringLiteral(" Error:Erase failed!"));
        return false;
    }
    replyTimeout = flashTimeoutRounds;
    return flashUnlocked || UnlockFlash();
}

RW_STATUS Velmora::WriteErase()
{
    const int type = ui.eraTypeComboBox->currentIndex();
    if (!FlashTimeout() || !EraseReady(type))
        return RW_FAILURE;
    FlashEraser eraser(FlashLink(), logSink());
    const int r = eraser.eraseByType(type, ui.eraAddrLineEdit->text(), flashSize);
    if (type == EraseHexf)
        return r == 0 ? RW_SUCCESS : RW_FAILURE;  // nothing erased yet: no success line
    if (r == 0)
        logSink().success(QStringLiteral("Erase successfully!"));
    else
        logSink().error(QStringLiteral(" Error:Erase failed!"));
    return r == 0 ? RW_SUCCESS : RW_FAILURE;
}

RW_STATUS Velmora::WritePreErase()
{
    if (!FlashTimeout())
        return RW_FAILURE;
    if (ui.eraAddrLineEdit->text().trimmed().isEmpty()) {
        util.ShowMessage(QMessageBox::Critical, QStringLiteral("Please write the address interval to preserve"));
        return RW_FAILURE;
    }
    if (!EraseReady(ErasePreserve))
        return RW_FAILURE;
    FlashEraser eraser(FlashLink(), logSink());
    const int r = eraser.erasePreserving(ui.eraAddrLineEdit->text(), flashSize);
    if (r == 0)
        logSink().success(QStringLiteral("Erase successfully!"));
    else
        logSink().error(QStringLiteral(" Error:Erase failed!"));
    return r == 0 ? RW_SUCCESS : RW_FAILURE;
}

RW_STATUS Velmora::WriteTotalErase(QString filePath)
{
    const HexPackList parts = readParts(filePath);
    if (parts.isEmpty()) {
        logSink().error(QStringLiteral(" Error:The HEXF file is not valid."));
        return RW_FAILURE;
    }
    // The sectors its records land in on this chip, as the map places them.
    writemap::Sources s;
    s.packed = parts;
    const QSharedPointer<chipmap::ChipMap> map = JudgeMap(s, false);
    if (!map)
        return RW_FAILURE;
    waitingReply = true;
    FlashEraser eraser(FlashLink(), logSink());
    const int r = eraser.eraseSectors(map->imageFlashRanges());
    waitingReply = false;
    return r == 0 ? RW_SUCCESS : RW_FAILURE;
}

RW_STATUS Velmora::WriteHexFlash(QString filePath)
{
    const HexReadResult img = readHexFile(filePath);
    hexPackList = img.ok() ? img.parts : HexPackList();
    ui.hexParser->setText(img.ok() ? HexSummary::flashImageSummary(hexPackList, QFileInfo(filePath).lastModified())
                                   : img.error);
    if (hexPackList.isEmpty()) {
        // The reason in the log as well: the summary field is not what a console shows.
        logSink().error(img.ok() ? QStringLiteral(" Error:The HEXF file is not valid.")
                                 : QStringLiteral(" Error:The HEXF file is not valid: ") + img.error);
        return RW_FAILURE;
    }
    writemap::Sources s;
    s.packed = hexPackList;
    const QSharedPointer<chipmap::ChipMap> map = JudgeMap(s, false);
    if (!map)
        return RW_FAILURE;
    ImageWriteOptions o;
    o.model = chipVersion;
    o.prefix = corePrefix(ui.hexTypeBox->currentText());
    o.lowWrite = ui.lowWriteCheckBox->isChecked();
    o.consoleMode = !IsGuiMode();
    if (chipVersion >= 0 && chipVersion < int(chipSettings.size()))
        o.splitSetting = chipSettings[size_t(chipVersion)].hexwriteSplit;
    o.crcCheckTail = Chip::crcCheckFlag(chipVersion) && ui.encKeyTypeCombBox->currentIndex() == 4;
    o.otp6vChip = otp6vChip;
    o.readBackCheck = Chip::readBackAfterWrite(chipVersion);
    o.setOtp6v = [this](bool on) { return SetOtp6v(on); };
    waitingReply = true;
    ImageWriter writer(FlashLink(), logSink());
    return writer.writePacked(*map, o) == 0 ? RW_SUCCESS : RW_FAILURE;
}

bool Velmora::ReadImageTable(QList<ImageTableRow> *rows)
{
    rows->clear();
    if (!CheckImageTableInput())
        return false;
    for (int r : imageRows(ui.imgWriteTable)) {
        ImageTableRow row;
        row.row = r + 1;
        row.path = cellText(ui.imgWriteTable, r, 1);
        QString core = cellText(ui.imgWriteTable, r, 0);
        if (auto *box = qobject_cast<QComboBox *>(ui.imgWriteTable->cellWidget(r, 0)))
            core = box->currentText();
        row.prefix = corePrefix(core);
        QString refusal;
        if (!imageRowAddresses(ui.imgWriteTable, r, &row.flashAddr, &row.runAddr, &refusal)) {
            logSink().error(QStringLiteral(" Error:") + refusal);
            return false;
        }
        // Every row whole before the first is sent: a later file that cannot be read
        // would otherwise stop the write with the earlier rows already in the chip.
        bool opened = false;
        if (!WholeFile::read(row.path, &row.data, &refusal, &opened, ReadLimit::kImage)) {
            logSink().error(opened ? QStringLiteral(" Error:") + refusal
                                   : QStringLiteral(" Error:Can not open image file ") + row.path);
            return false;
        }
        if (row.data.isEmpty()) {
            logSink().error(QStringLiteral(" Error:Image file is empty: %1").arg(row.path));
            return false;
        }
        rows->append(row);
    }
    return true;
}

int Velmora::WriteImageTable(const chipmap::ChipMap &map)
{
    if (!FlashTimeout())
        return 1;
    ImageWriter writer(FlashLink(), logSink());
    return writer.writeTable(map, chipVersion);
}

int Velmora::WriteHexImages()
{
    const QString path = ui.hexFileLineEdit->text();
    const HexReadResult r = readHexFile(path);
    bool ok = false;
    const quint32 start = ui.startAddrLineEdit->text().toUInt(&ok, 16);
    const HexSummary::PlainImage img = HexSummary::plainImageSummary(
        r.ok() ? r.parts : HexPackList(), ui.baseAddrLineEdit->text(), start, QFileInfo(path).lastModified());
    hexPackList = img.parts;
    ui.hexParser->setText(r.ok() ? img.text : r.error);
    if (!FlashTimeout())
        return 1;
    if (!ok) {
        logSink().error(QStringLiteral(" Error:Flash start address is not valid!"));
        return 1;
    }
    writemap::Sources s;
    s.plain = hexPackList;
    s.plainStart = start;
    const QSharedPointer<chipmap::ChipMap> map = JudgeMap(s, false);
    if (!map)
        return 1;
    ImageWriter writer(FlashLink(), logSink());
    return writer.writePlainHex(*map, corePrefix(ui.hexTypeBox->currentText()));
}

int Velmora::WriteUartRunImage()
{
    const QString path = ui.hexFileLineEdit->text();
    const HexReadResult r = readHexFile(path);
    const HexSummary::PlainImage img = HexSummary::plainImageSummary(
        r.ok() ? r.parts : HexPackList(), ui.baseAddrLineEdit->text(), 0, QFileInfo(path).lastModified());
    hexPackList = img.parts;
    ui.hexParser->setText(r.ok() ? img.text : r.error);
    if (!FlashTimeout())
        return 1;
    // The chip reads the run address its own way: a sign, "0x" or a word would run the
    // image somewhere nobody asked for, so only hex digits go out.
    const QString runAddr = ui.baseAddrLineEdit->text().trimmed();
    if (!flashcommon::readHexAddress(runAddr)) {
        logSink().error(QStringLiteral(" Error:Run address \"%1\" is no hex address!").arg(runAddr));
        return 1;
    }
    // How the image is cut into blocks depends on the chip's model: asked of this chip,
    // not left from the one before it. The answer loads the model's time-out; the
    // field's is the one this run keeps.
    if (FlashLink().checkChipVersion() != 0) {
        logSink().error(QStringLiteral("chip not in cmd mode!"));
        return 1;
    }
    replyTimeout = flashTimeoutRounds;
    ImageWriteOptions o;
    o.model = chipVersion;
    o.lowWrite = ui.lowWriteCheckBox->isChecked();
    o.consoleMode = !IsGuiMode();
    if (chipVersion >= 0 && chipVersion < int(chipSettings.size()))
        o.splitSetting = chipSettings[size_t(chipVersion)].uartrunSplit;
    if (o.lowWrite)
        uartRunSplitSize = imagewriter::blockSize(o, 2048) ? imagewriter::blockSize(o, 2048) : 2048;
    ImageWriter writer(FlashLink(), logSink());
    return writer.uartRun(hexPackList, runAddr, o);
}

void Velmora::UartRunAction()
{
    if (WriteUartRunImage() == 0)
        logSink().success(QStringLiteral("Uart run successfully!"));
}

RW_STATUS Velmora::WriteRegConfig()
{
    if (!FlashTimeout())
        return RW_FAILURE;
    QList<RegTableRow> rows;
    for (int r : regRows(ui.regWriteTable)) {
        RegTableRow row;
        row.type = qobject_cast<QComboBox *>(ui.regWriteTable->cellWidget(r, 0))->currentText();
        row.path = cellText(ui.regWriteTable, r, 1);
        row.address = cellText(ui.regWriteTable, r, 3);
        row.value = cellText(ui.regWriteTable, r, 4);
        if (auto *edit = qobject_cast<QLineEdit *>(ui.regWriteTable->cellWidget(r, 4)))
            row.value = edit->text().trimmed();
        rows << row;
    }
    packplan::PackPlan plan;
    if (!PackLinePlan(&plan))
        return RW_FAILURE;
    const bool packLine = PackInUse();
    RegWriter writer(FlashLink(), logSink());
    const int r = writer.writeConfig(rows, packLine ? &plan : nullptr, chipVersion, ui.otpSelCheckBox->isChecked());
    if (packLine) {
        // The line is spent on this device whatever happened: a value that may have
        // reached the chip must not go to a second one.
        ++cfgLinePos;
        QString text;
        ShowCfgPackLine(text, cfgLinePos);
        ui.csvParser->setText(text);
    }
    return r == 0 ? RW_SUCCESS : RW_FAILURE;
}

int Velmora::WriteMacAddress()
{
    if (!FlashTimeout())
        return 1;
    RegWriter writer(FlashLink(), logSink());
    return writer.writeMac(ui.macLineEdit->text(), macRegAddr, macRegAddrHigh, ui.otpSelCheckBox->isChecked());
}

int Velmora::WriteEfuseKey(int block, QString value)
{
    KeyFiles::EfusePair pair;
    if (KeyFiles::judgeEfuseValue(value, &pair) != KeyFiles::EfuseProblem::None) {
        logSink().error(QStringLiteral(" Error:efuse%1 key is not valid!").arg(block));
        return 1;
    }
    RegWriter writer(FlashLink(), logSink());
    return writer.writeEfuseKey(block, pair);
}

QSharedPointer<chipmap::ChipMap> Velmora::JudgeMap(writemap::Sources s, bool withPack)
{
    s.model = chipVersion;
    s.flashSize = flashSize;
    s.otpSelected = s.otpSelected || ui.otpSelCheckBox->isChecked();
    packplan::PackPlan plan;
    if (withPack && PackInUse()) {
        if (!PackLinePlan(&plan))
            return {};
        s.pack = &plan;
    }
    auto map = QSharedPointer<chipmap::ChipMap>::create(writemap::build(s));
    const QString problem = map->judge();
    if (!problem.isEmpty()) {
        logSink().error(problem);
        return {};
    }
    return map;
}

bool Velmora::JudgeWriteMap(const QString &tab, const writemap::Sources *extra)
{
    writeMap.reset();
    writemap::Sources s = extra ? *extra : writemap::Sources();
    bool withPack = false;
    if (tab == QLatin1String("HEX")) {
        // The image as the HEX tab's write reads and places it.
        const QString path = ui.hexFileLineEdit->text();
        const QString suffix = FileNames::suffixOf(path);
        if (suffix == QLatin1String("hexf") || suffix == QLatin1String("hexo")) {
            s.packed = readParts(path);
            s.otpSelected = suffix == QLatin1String("hexo");
            const QString mac = ui.macLineEdit->text().trimmed();
            if (s.macLow.isEmpty() && !mac.isEmpty()) {
                s.macLow = macRegAddr;
                s.macHigh = macRegAddrHigh;
                s.macSource = QStringLiteral("The MAC %1").arg(mac);
            }
        } else if (suffix == QLatin1String("hex") && !Chip::plainHexRunAddr(chipVersion).isEmpty()) {
            s.plain = HexSummary::plainImageSummary(readParts(path), Chip::plainHexRunAddr(chipVersion), 0x9000,
                                                    QDateTime())
                          .parts;
            s.plainStart = 0x9000;
        }
        withPack = true;
    } else if (tab == QLatin1String("HEX Merge")) {
        // Only an image built ahead of the write is known now; one the write builds is
        // mapped once built, before the chip is set up for it.
        if (prebuiltWriteImage.isEmpty() || prebuiltWriteApp != ui.appHexFileLineEdit->text())
            return true;
        s.packed = readParts(BuildReadPath(prebuiltWriteImage));
        withPack = true;
    } else if (tab == QLatin1String("IMG")) {
        if (!ReadImageTable(&s.rows))
            return false;
    }
    writeMap = JudgeMap(s, withPack);
    return !writeMap.isNull();
}
