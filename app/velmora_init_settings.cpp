// Start-up settings: the window's working defaults, "config.ini" created or repaired,
// the per-chip table and the event filter's widgets.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QTimer>

#include "app/startupsettings.h"
#include "app/velmora.h"
#include "hci/parsingsetting.h"

// Brings the window to its working defaults and then lays the values of the config file over them.
// The order in InitSettings matters: the chip and the model names are set first because
// PrepareFile and Read take them, PrepareFile runs before ResetConfig reads the same file, and
// only after that is logAutoSave known and the log started. InitSettings also creates the dialog
// and the timer that MakeConnections wires, so it has to run before that method. ResetConfig moves
// one read of the file into widgets and members.
void Velmora::InitSettings()
{
    dtmReplyCount = 0;
    quickRfAutoMode = false;
    cmdLineUpdateEnabled = false;
    clipboard = QApplication::clipboard();
    appDirPath = QDir::currentPath();

    parsingSettingDlg = new ParsingSetting(this);
    parsingSettingDlg->hide();
    // The dialog goes with this window; the program-wide pointer must not outlive it.
    ParsingSetting *const dialog = parsingSettingDlg;
    // The lambda captures the dialog and not this: the window deletes its children in the QObject
    // destructor, when its own members are already gone. The comparison keeps the pointer if it
    // meanwhile names another dialog.
    connect(dialog, &QObject::destroyed, [dialog]() {
        if (parsingSettingDlg == dialog)
            parsingSettingDlg = nullptr;
    });
    rxDebugTimer = new QTimer(this);

    sysFileDir = appDirPath + tr("/") + QStringLiteral("cmdEvtList");
    eventKindList = QStringList{QStringLiteral("Command Complete Event"),
                                QStringLiteral("Command Status Event")};
    quickScriptCodes.clear();
    quickScriptCodes.insert(QStringLiteral("[Test_Setup_Command]"), QStringLiteral("00"));
    // Setup and reset share the code 00, so a code alone does not lead back to one name.
    quickScriptCodes.insert(QStringLiteral("[Test_Reset_Command]"), QStringLiteral("00"));
    quickScriptCodes.insert(QStringLiteral("[Test_Receiver_Command]"), QStringLiteral("01"));
    quickScriptCodes.insert(QStringLiteral("[Test_Transmitter_Command]"), QStringLiteral("10"));
    quickScriptCodes.insert(QStringLiteral("[Test_End_Command]"), QStringLiteral("11"));

    chipVersion = Chip::Qmx3802;
    chipVersionList.append(StartupSettings::ModelNames());

    LoadConfigFileList();
    LoadMultiConfigFileList();
    for (int row = 0; row < ui.seqSetTable->rowCount(); ++row) {
        // A null box leaves the cell without a widget and the loop goes on to the next row.
        if (QComboBox *box = CreateConfigComboBox())
            ui.seqSetTable->setCellWidget(row, 0, box);
    }

    QString configError;
    // A failure here does not stop the start: the text is kept in startupConfigError, shown in
    // red, and ResetConfig still runs.
    StartupSettings::PrepareFile(kConfigFileName, chipVersionList, chipVersion, &configError);
    startupConfigError = configError;
    if (!configError.isEmpty())
        util.AppendColorLog(ui, QStringLiteral(" Error:") + configError, colorError);
    ResetConfig();

    if (logAutoSave) {
        // The check box is not connected yet, so the log file is started directly.
        ui.logAutoSaveCheckBox->setChecked(true);
        SaveLog(Qt::Checked);
    }

    const QList<QObject *> filtered = {
        ui.uartPortComboBox, ui.cfgFileComboBox,     ui.cmdLineEdit,        ui.cmdComboBox,
        ui.dbgMonitorCheckBox, ui.uartTxLineEdit,    ui.hexFileLineEdit,    ui.bootHexFileLineEdit,
        ui.appHexFileLineEdit, ui.hexFileLineEdit_4, ui.hexFileLineEdit_9,  ui.hexFileLineEdit_10,
        ui.hexFileLineEdit_11, ui.hexFileLineEdit_12, ui.batchCfgLine,      ui.multiHexFileLine,
        ui.statusbar,          ui.rfPowerSlider,     ui.rfPresetComboBox};
    for (QObject *o : filtered)
        o->installEventFilter(this);
    // Hover events reach the filter only when the widget asks for them.
    ui.dbgMonitorCheckBox->setAttribute(Qt::WA_Hover, true);
}

void Velmora::ResetConfig()
{
    const StartupSettings::Values v =
        StartupSettings::Read(kConfigFileName, chipVersion, chipVersionList, chipSettings);

    ui.startAddrLineEdit->setText(v.startFlashAddr);
    ui.multiFwAddrLine->setText(v.startFlashAddr);
    ui.baseAddrLineEdit->setText(v.baseRunAddr);

    // Clearing first keeps a repeated call from adding entries twice: with offerM4 set, two calls
    // would otherwise leave M0, M4, M0, M4. It also drops the user's earlier choice.
    for (QComboBox *box : {ui.hexTypeBox, ui.multiHexTypeBox}) {
        box->clear();
        box->addItem(QStringLiteral("M0"));
        if (v.offerM4)
            box->addItem(QStringLiteral("M4"));
    }

    editorPath = v.editorPath;
    logAutoSave = v.logAutoSave;
    // Without a pin in the file the member keeps the value it had.
    if (v.otp6vPinGiven)
        otp6vPin = v.otp6vPin;
    for (const QString &line : v.refused)
        util.AppendColorLog(ui, QStringLiteral(" Error:") + line, colorError);
    // The names and the chip table were inputs of the read above and are replaced by its results,
    // so the next call starts from these.
    chipVersionList = v.modelNames;
    chipSettings = v.chips;
    replyTimeout = v.replyTimeout;
    ui.timeoutLineEdit->setText(QString::number(replyTimeout));
}
