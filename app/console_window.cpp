// The console operations of the main window: each fills the widgets the window's
// operation reads and calls the same slot a button would, so a console write is a write
// button press with the fields filled in.
#include <QFileInfo>

#include "app/chiptable.h"
#include "app/console_host.h"
#include "app/console_options.h"
#include "app/delay.h"
#include "app/filenames.h"
#include "app/platform.h"
#include "app/velmora.h"
#include "app/wholefile.h"
#include "flash/deviceops.h"
#include "flash/eraser.h"
#include "flash/flashcommon.h"
#include "flash/writemap.h"
#include "image/hexvariants.h"
#include "link/bootlink.h"
#include "packed/generator.h"

namespace {

// Index of the entry whose text is exactly `text`, or -1.
int exactIndex(QComboBox *box, const QString &text)
{
    return box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

}  // namespace

bool Velmora::ConsoleSelectPort(const QString &port)
{
    int index = exactIndex(ui.uartPortComboBox, port);
    // A port the system does not list (a pseudo-terminal, a device named by its path) is
    // offered as its own entry when its device exists, named by its path or by the name
    // the tool prints for it once open ("pts/3" for /dev/pts/3).
    const QString device = Platform::SerialPortDevice(port);
    if (index < 0 && !device.isEmpty() && QFileInfo::exists(device)) {
        ui.uartPortComboBox->addItem(device);
        index = ui.uartPortComboBox->count() - 1;
    }
    if (index < 0) {
        // Never fall back to whatever port happens to be selected.
        QStringList listed;
        for (int i = 0; i < ui.uartPortComboBox->count(); ++i)
            listed << ui.uartPortComboBox->itemText(i);
        util.AppendColorLog(ui, QStringLiteral(" Error:Serial open failed!! "), colorError);
        util.AppendLog(ui, QStringLiteral("Error Type: no serial port named \"%1\" (-P; %2)")
                               .arg(port, listed.isEmpty() ? QStringLiteral("the system lists no port")
                                                           : QStringLiteral("the system lists ")
                                                                 + listed.join(QLatin1String(", "))));
        return false;
    }
    ui.uartPortComboBox->setCurrentIndex(index);
    return true;
}

bool Velmora::ConsolePortOpenAs(const QString &port) const
{
    if (!serialPort.isOpen() || port.isEmpty())
        return false;
    const QString open = serialPort.portName();
    if (open == port)
        return true;
    // QSerialPort names a device path by its part below /dev.
    const QString given = Platform::SerialPortDevice(port);
    const QString opened = Platform::SerialPortDevice(open);
    if (given.isEmpty() || opened.isEmpty() || !QFileInfo::exists(given) || !QFileInfo::exists(opened))
        return false;
    return QFileInfo(given).canonicalFilePath() == QFileInfo(opened).canonicalFilePath();
}

void Velmora::ConsoleOpenPort(QString port)
{
    if (!ConsoleSelectPort(port))
        return;
    echoStripAlways = false;
    DeviceConnect();
}

void Velmora::ConsoleDwcConnect(QString port, QString clockWord)
{
    if (!ConsoleSelectPort(port))
        return;
    if (clockWord == QLatin1String("UXTDWU")) {
        ui.baudRateComboBox->setCurrentIndex(11);
        echoStripAlways = false;
    } else if (clockWord == QLatin1String("UXTL16")) {
        ui.baudRateComboBox->setCurrentIndex(8);
        echoStripAlways = true;
    } else if (clockWord == QLatin1String("URC32M")) {
        ui.baudRateComboBox->setCurrentIndex(9);
        echoStripAlways = true;
    } else if (clockWord == QLatin1String("UDLL48")) {
        ui.baudRateComboBox->setCurrentIndex(10);
        echoStripAlways = true;
    }
    AOP_DeviceConnect();
}

void Velmora::ConsoleVersionLog()
{
    toolVersionPrintToLog();
}

void Velmora::ConsoleSetChipVersion(QString digits)
{
    // The run refuses digits that name no model before it gets here.
    chipVersion = qMax(int(Chip::Qmx3802), ConsoleValues::chipModelForDigits(digits));
    util.AppendLog(ui, QStringLiteral("===") + digits + QStringLiteral("==="));
}

int Velmora::ConsoleErase()
{
    receiveBuf.clear();
    return AOP_WriteErase();
}

void Velmora::ConsoleSelectEraseType1()
{
    ui.eraTypeComboBox->setCurrentIndex(1);
}

void Velmora::ConsoleSetAppAddr(QString addr)
{
    ui.APPAddrLineEdit->setText(addr);
}

int Velmora::ConsoleEraseAt(QString intervals)
{
    ui.eraTypeComboBox->setCurrentIndex(2);
    ui.eraAddrLineEdit->setText(intervals);
    receiveBuf.clear();
    return AOP_WriteErase();
}

void Velmora::ConsoleSendReadReg(QString addr)
{
    receiveBuf.clear();
    ClearRxBuffer();
    ReadRegWithLog(addr);
    delayMs(30);
}

int Velmora::ConsoleGenerateCsv(QString lines, QString path, int otaMode)
{
    const int loaded = ConsoleLoadCfgLine(lines, path);
    ui.BankBox->setCurrentIndex(otaMode);
    if (loaded != 0)
        return 1;
    return getHarrowenKey() == 0 ? 0 : 1;
}

int Velmora::ConsoleChangeBaud(QString rate)
{
    const int index = exactIndex(ui.baudRateComboBox, rate);
    if (index < 0)
        return 1;
    ui.baudRateComboBox->setCurrentIndex(index);
    return ChangeBaudRate();
}

void Velmora::ConsoleSetLowWrite()
{
    ui.lowWriteCheckBox->setChecked(true);
}

int Velmora::ConsoleCheckImageFile(QString path)
{
    // Judged as the build or the write will read it, but nothing of it is kept: the run
    // reads it again once the chip is known, and a file of millions of parts would
    // otherwise cost their memory before the port is even opened.
    HexReadOptions judgeOnly;
    judgeOnly.keepParts = false;
    const HexReadResult r = HexVariants::readImageFile(path, nullptr, QStringLiteral("Cannot open ") + path, judgeOnly);
    if (!r.ok()) {
        logSink().error(QStringLiteral(" Error:") + r.error);
        return 1;
    }
    return 0;
}

namespace {

// A "_merge" file is written only when the settings ask for it.
ConsoleBuildNames consoleNames(const QString &appPath, const QStringList &models)
{
    const PackedGen::OutputNames names = PackedGen::possibleOutputs(appPath, models);
    return {Velmora::BootLoaderMergeSet() ? names.merge : QStringList(), names.unstamped};
}

}  // namespace

ConsoleBuildNames Velmora::ConsoleBuildOutputs(const QString &appPath) const
{
    return consoleNames(appPath, chipVersionList);
}

ConsoleBuildNames Velmora::ConsoleChipBuildOutputs(const QString &appPath) const
{
    // A model without a row has no name: every model's names are judged then.
    const QString name = chipVersionList.value(chipVersion);
    return consoleNames(appPath, name.isEmpty() ? chipVersionList : QStringList{name});
}

int Velmora::ConsoleCheckResourceFile(QString path)
{
    if (!FileNames::hasSuffix(path, QStringLiteral("bin")))
        return ConsoleCheckImageFile(path);
    QByteArray bytes;
    QString why;
    if (!WholeFile::read(path, &bytes, &why)) {
        logSink().error(QStringLiteral(" Error:") + why);
        return 1;
    }
    if (bytes.isEmpty()) {
        logSink().error(QStringLiteral(" Error:%1 holds no data").arg(path));
        return 1;
    }
    return 0;
}

int Velmora::ConsoleIdentify()
{
    ReplyWaitScope scope(&quickRfAutoMode);
    if (FlashLink().checkChipVersion() != 0) {
        logSink().error(QStringLiteral("chip not in cmd mode!"));
        return 1;
    }
    return 0;
}

int Velmora::ConsoleBuildWriteImage(QString runAddr, QString appPath)
{
    ui.baseAddrLineEdit->setText(runAddr);
    ui.flashTabWidget->setCurrentIndex(2);
    ui.appHexFileLineEdit->setText(appPath);
    prebuiltWriteImage.clear();
    // The boxes as the write sets them for the identified chip, so the image is the one
    // the write would have built; the write sets them again itself.
    int r = 1;
    if (SettleWriteBoxes(QStringLiteral("HEX Merge")) == WriteTarget::Known) {
        ReplyWaitScope scope(&quickRfAutoMode);
        r = doGenerateHexfFile();
    } else {
        logSink().error(QStringLiteral(" Error:The image does not tell where it runs; choose flash or OTP first"));
    }
    ResetFlashWriteBoxes();
    if (r != 0)
        return 1;
    prebuiltWriteImage = lastPackedImagePath;
    prebuiltWriteApp = appPath;
    return 0;
}

QString Velmora::ConsoleEraseIntervalsProblem(const QString &intervals) const
{
    QString problem = FlashEraser::inputProblem(ErasePreserve, intervals).trimmed();
    if (problem.startsWith(QLatin1String("Error:")))
        problem = problem.mid(6).trimmed();
    return problem;
}

int Velmora::ConsoleCheckWriteKeys(QString path)
{
    if (!FileNames::hasSuffix(path, QStringLiteral("hexf")) && !FileNames::hasSuffix(path, QStringLiteral("hexo")))
        return 0;
    ReplyWaitScope scope(&quickRfAutoMode);
    // A chip that does not answer is left to the erase, which fails on its own check.
    if (FlashLink().checkChipVersion() != 0 || !flashcommon::checksEfuseKeys(chipVersion))
        return 0;
    if (VerifyEfuseKeyConfig(path, ui.batchCfgLine->text()) != 0) {
        logSink().error(QStringLiteral(" Error:Verify efuse failed!"));
        return 1;
    }
    return 0;
}

int Velmora::ConsoleCheckPackLine()
{
    return PackLineLeft() ? 0 : 1;
}

int Velmora::ConsoleJudgeRunMap(const ConsoleRunMap &run)
{
    // What the run writes beside the image, and what it erases first.
    writemap::Sources extra;
    if (!run.mac.isEmpty()) {
        extra.macLow = run.macAddress;
        extra.macHigh = QString::number(run.macAddress.toULongLong(nullptr, 16) + 4, 16);
        extra.macSource = QStringLiteral("--mac %1+%2").arg(run.macAddress, run.mac);
    }
    if (run.commandWrites && dumpWordsJudged)
        extra.dumpWords = judgedDumpWords;
    if (run.commandWrites && commandCalibrates)
        extra.words.append({DeviceOps::kCalibrationWord, 4, QStringLiteral("The RC32M calibration word")});
    switch (run.eraseMode) {
    case 0: {
        const int type = ui.eraTypeComboBox->currentIndex();
        extra.erased = FlashEraser::erasedSpans(type, ui.eraAddrLineEdit->text(), flashSize);
        extra.imageSectors = type == EraseHexf;
        break;
    }
    case 1:
        extra.imageSectors = true;
        break;
    case 2: {
        // The intervals kept are offsets of the flash this chip reported.
        const QString problem = FlashEraser::keptIntervalsProblem(run.keptIntervals, flashSize);
        if (!problem.isEmpty()) {
            logSink().error(problem);
            return 1;
        }
        extra.erased = FlashEraser::erasedSpans(ErasePreserve, run.keptIntervals, flashSize);
        break;
    }
    default:
        break;
    }
    // The image as the write of -w will send it: a plain Intel-HEX file as the image built
    // from it, a packed image as it stands, with the OTP choice its write makes.
    QString tab;
    if (!run.writePath.isEmpty()) {
        const bool plain = FileNames::hasSuffix(run.writePath, QStringLiteral("hex"));
        tab = plain ? QStringLiteral("HEX Merge") : QStringLiteral("HEX");
        ui.flashTabWidget->setCurrentIndex(plain ? 2 : 1);
        (plain ? ui.appHexFileLineEdit : ui.hexFileLineEdit)->setText(run.writePath);
        const WriteTarget target = SettleWriteBoxes(tab);
        if (target != WriteTarget::Known) {
            if (target == WriteTarget::Ask)
                logSink().error(QStringLiteral(" Error:The image does not tell where it runs; choose flash or OTP first"));
            ResetFlashWriteBoxes();
            return 1;
        }
    }
    const bool fits = JudgeWriteMap(tab, &extra);
    writeMap.reset();
    ResetFlashWriteBoxes();
    return fits ? 0 : 1;
}

int Velmora::ConsoleCommitBuildOutputs()
{
    QString error;
    if (CommitHeldOutputs(&error))
        return 0;
    logSink().error(QStringLiteral(" Error:") + error);
    return 1;
}

int Velmora::ConsoleWriteWithMac(QString runAddr, QString path, QString mac)
{
    ui.baseAddrLineEdit->setText(runAddr);
    ui.macLineEdit->setText(mac);
    ui.flashTabWidget->setCurrentIndex(1);
    ui.hexFileLineEdit->setText(path);
    return AOP_FlashWriteAction() == RW_SUCCESS ? 0 : 1;
}

int Velmora::ConsoleWriteHexf(QString runAddr, QString path)
{
    ui.baseAddrLineEdit->setText(runAddr);
    ui.flashTabWidget->setCurrentIndex(1);
    ui.hexFileLineEdit->setText(path);
    return AOP_FlashWriteAction() == RW_SUCCESS ? 0 : 1;
}

int Velmora::ConsoleWriteHex(QString runAddr, QString appPath)
{
    ui.baseAddrLineEdit->setText(runAddr);
    ui.flashTabWidget->setCurrentIndex(2);
    ui.appHexFileLineEdit->setText(appPath);
    const RW_STATUS r = AOP_FlashWriteAction();
    // One write per build: a later write builds its own image again.
    prebuiltWriteImage.clear();
    return r == RW_SUCCESS ? 0 : 1;
}

int Velmora::ConsoleLoadCfgLine(QString lines, QString path)
{
    ui.flashCfgTab->setCurrentIndex(1);
    ui.cfgNumLine->setText(lines);
    ui.batchCfgLine->setText(path);
    return GetFlashCfgPack() == RW_SUCCESS ? 0 : 1;
}

int Velmora::ConsoleGenerateHexf(QString runAddr, QString appPath)
{
    ui.baseAddrLineEdit->setText(runAddr);
    ui.flashTabWidget->setCurrentIndex(2);
    ui.appHexFileLineEdit->setText(appPath);
    return GenerateHexfFile() == RW_SUCCESS ? 0 : 1;
}

int Velmora::ConsoleMerge(int deviceMode, QString bootPath, QString appPath, QStringList resFiles,
                          QStringList resAddrs, int encryptMode, QString ivText)
{
    return GenerateHexfFromOptions(deviceMode, bootPath, appPath, resFiles, resAddrs, encryptMode, ivText)
                   == RW_SUCCESS
               ? 0
               : 1;
}

int Velmora::ConsoleReadFlash(QString request)
{
    return flashReadActionCMD(request) == RW_SUCCESS ? 0 : 1;
}

int Velmora::ConsoleCheckReply()
{
    return CheckOkOrError() == 0 ? 0 : 1;
}

void Velmora::ConsoleSaveLog()
{
    SaveLog(2);
}

void Velmora::ConsoleForceUnlock()
{
    flashUnlocked = false;
}

int Velmora::ConsoleEfuseCheck()
{
    return AOP_CheckEfuseState() == RW_SUCCESS ? 0 : 1;
}

int Velmora::ConsoleWriteCmd(QString text)
{
    ui.cmdComboBox->setCurrentText(text);
    const RW_STATUS r = WriteCmdAction();
    delayMs(1000);
    // A line the port took, or a sub-command done, counts only while the chip is still
    // there: a loss in the meantime is the run's outcome.
    return r == RW_SUCCESS && !FlashLink().portLost() ? 0 : 1;
}
