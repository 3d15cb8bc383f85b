// The console operations of the main window: each fills the widgets the window's
// operation reads and calls the same slot a button would, so a console write is a write
// button press with the fields filled in.
#include <QFileInfo>
#include <QMetaObject>

#include "app/console_result.h"
#include "app/delay.h"
#include "app/velmora.h"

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
    // Device paths (/dev/ttyUSB0, a pseudo-terminal) are not always in the port list;
    // one that exists is offered as its own entry.
    if (index < 0 && !port.isEmpty() && port.contains(QLatin1Char('/')) && QFileInfo::exists(port)) {
        ui.uartPortComboBox->addItem(port);
        index = ui.uartPortComboBox->count() - 1;
    }
    if (index < 0) {
        // Never fall back to whatever port happens to be selected.
        util.AppendColorLog(ui, QStringLiteral(" Error:Serial open failed!! "), colorError);
        util.AppendLog(ui, QStringLiteral("Error Type: no serial port named \"") + port + QStringLiteral("\""));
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
    const QFileInfo given(port);
    const QFileInfo opened(QStringLiteral("/dev/") + open);
    return given.isAbsolute() && given.exists() && opened.exists()
        && given.canonicalFilePath() == opened.canonicalFilePath();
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
    const QString d = digits.toLower();
    if (d == QLatin1String("3812"))
        chipVersion = 1;
    else if (d == QLatin1String("3820") || d == QLatin1String("3850"))
        chipVersion = 2;
    else if (d == QLatin1String("3822") || d == QLatin1String("3852") || d == QLatin1String("3825"))
        chipVersion = 3;
    else if (d == QLatin1String("3830"))
        chipVersion = 5;
    else if (d == QLatin1String("3833"))
        chipVersion = 7;
    else
        chipVersion = 0;
    util.AppendLog(ui, QStringLiteral("===") + digits + QStringLiteral("==="));
}

void Velmora::ConsoleErase()
{
    // The answer is judged from receiveBuf afterwards: an erase that never ran must not
    // be judged by an earlier command's "#OK>>:".
    receiveBuf.clear();
    AOP_WriteErase();
}

void Velmora::ConsoleSelectEraseType1()
{
    ui.eraTypeComboBox->setCurrentIndex(1);
}

void Velmora::ConsoleSetAppAddr(QString addr)
{
    ui.APPAddrLineEdit->setText(addr);
}

void Velmora::ConsoleEraseAt(QString intervals)
{
    ui.eraTypeComboBox->setCurrentIndex(2);
    ui.eraAddrLineEdit->setText(intervals);
    receiveBuf.clear();
    AOP_WriteErase();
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
    ConsoleLoadCfgLine(lines, path);
    ui.BankBox->setCurrentIndex(otaMode);
    return getHarrowenKey();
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

int Velmora::ConsoleWrite()
{
    const bool ready = serialPort.isOpen() && !ui.timeoutLineEdit->text().isEmpty();
    const int logFrom = util.logHtml.size();
    AOP_FlashWriteAction();
    if (!ready)
        return 1;
    return ConsoleLog::hasFailureEntry(util.logHtml.mid(logFrom)) ? 1 : 0;
}

int Velmora::ConsoleWriteWithMac(QString runAddr, QString path, QString mac)
{
    ui.baseAddrLineEdit->setText(runAddr);
    ui.macLineEdit->setText(mac);
    ui.flashTabWidget->setCurrentIndex(1);
    ui.hexFileLineEdit->setText(path);
    return ConsoleWrite();
}

int Velmora::ConsoleWriteHexf(QString runAddr, QString path)
{
    ui.baseAddrLineEdit->setText(runAddr);
    ui.flashTabWidget->setCurrentIndex(1);
    ui.hexFileLineEdit->setText(path);
    return ConsoleWrite();
}

int Velmora::ConsoleWriteHex(QString runAddr, QString appPath)
{
    ui.baseAddrLineEdit->setText(runAddr);
    ui.flashTabWidget->setCurrentIndex(2);
    ui.appHexFileLineEdit->setText(appPath);
    return ConsoleWrite();
}

void Velmora::ConsoleLoadCfgLine(QString lines, QString path)
{
    ui.flashCfgTab->setCurrentIndex(1);
    ui.cfgNumLine->setText(lines);
    ui.batchCfgLine->setText(path);
    GetFlashCfgPack();
}

int Velmora::ConsoleGenerateHexf(QString runAddr, QString appPath)
{
    ui.baseAddrLineEdit->setText(runAddr);
    ui.flashTabWidget->setCurrentIndex(2);
    ui.appHexFileLineEdit->setText(appPath);
    const int logFrom = util.logHtml.size();
    if (!ConsoleInvoke("GenerateHexfFile"))
        return 1;
    return ConsoleLog::hasFailureEntry(util.logHtml.mid(logFrom)) ? 1 : 0;
}

int Velmora::ConsoleMerge(int deviceMode, QString bootPath, QString appPath, QStringList resFiles,
                          QStringList resAddrs, int encryptMode, QString ivText)
{
    const int logFrom = util.logHtml.size();
    const bool ran = QMetaObject::invokeMethod(
        this, "GenerateHexfFromOptions", Qt::DirectConnection, Q_ARG(int, deviceMode), Q_ARG(QString, bootPath),
        Q_ARG(QString, appPath), Q_ARG(QStringList, resFiles), Q_ARG(QStringList, resAddrs),
        Q_ARG(int, encryptMode), Q_ARG(QString, ivText));
    if (!ran) {
        util.AppendColorLog(ui, QStringLiteral(" Error:The packed image generator is not available in this build"),
                            colorError);
        return 1;
    }
    return ConsoleLog::hasFailureEntry(util.logHtml.mid(logFrom)) ? 1 : 0;
}

void Velmora::ConsoleReadFlash(QString request)
{
    flashReadActionCMD(request);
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

void Velmora::ConsoleEfuseCheck()
{
    AOP_CheckEfuseState();
}

void Velmora::ConsoleWriteCmd(QString text)
{
    ui.cmdComboBox->setCurrentText(text);
    WriteCmdAction();
    delayMs(1000);
}

bool Velmora::ConsoleInvoke(const char *operation)
{
    if (QMetaObject::invokeMethod(this, operation, Qt::DirectConnection))
        return true;
    util.AppendColorLog(ui,
                        QStringLiteral(" Error:") + QString::fromLatin1(operation)
                            + QStringLiteral(" is not available in this build"),
                        colorError);
    return false;
}
