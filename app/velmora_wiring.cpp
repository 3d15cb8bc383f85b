// The window's connections, made once at the end of the constructor. Signature texts
// keep each row readable beside the slot it reaches; two function objects: one resets the
// log's held text after the view itself was cleared, one explains an empty RF_CMD page.
#include <QTimer>
#include <memory>

#include "app/velmora.h"
#include "hci/parsingsetting.h"

// Ties the widgets, the serial port, the debug timer and the parsing dialog to the slots that do
// the work. It creates no widgets and sets no values, so everything it names must exist already:
// parsingSettingDlg and rxDebugTimer come from InitSettings. Running after the defaults are set
// also keeps those first changes from reaching the slots. It must run once only, since a second
// run would double each connection and every click would act twice. Where one signal has several
// receivers, they are called in the order of the rows.
void Velmora::MakeConnections()
{
    // A mistyped name in SIGNAL or SLOT still compiles: Qt looks the text up at run time, prints a
    // warning and leaves the row unconnected. After renaming a slot, search for its name here as
    // well.
    connect(ui.connectButton, SIGNAL(clicked()), this, SLOT(AOP_DeviceConnect()));
    connect(ui.autoChkButton, SIGNAL(clicked()), this, SLOT(AOP_CheckBaudRate()));
    connect(ui.udtBdButton, SIGNAL(clicked()), this, SLOT(AOP_UpdateBaudRate()));
    connect(ui.sendButton, SIGNAL(clicked()), this, SLOT(DeviceSend()));
    // The slot gets the check state as a number: 2 (Qt::Checked) starts a new log file, while 0
    // clears the path and the two fields. InitSettings has ticked the box by now, so its log is
    // not started a second time.
    connect(ui.logAutoSaveCheckBox, SIGNAL(stateChanged(int)), this, SLOT(SaveLog(int)));
    connect(ui.rfParamSaveButton, SIGNAL(clicked()), this, SLOT(SaverfParam()));
    connect(ui.cfgEditButton, SIGNAL(clicked()), this, SLOT(EditCfgFile()));
    connect(ui.bufClearButton, SIGNAL(clicked()), this, SLOT(ClearRxBufferAsked()));
    // Three receivers hang on this button and run in this order: the view is emptied,
    // ClearRxBufferAsked is called, then ResetLogText. Keep the last one behind the clear.
    connect(ui.logClearButton, SIGNAL(clicked()), ui.logger, SLOT(clear()));
    connect(ui.logClearButton, SIGNAL(clicked()), this, SLOT(ClearRxBufferAsked()));
    connect(ui.logClearButton, &QPushButton::clicked, this, [this](bool) { ResetLogText(); });
    connect(ui.logOpenButton, SIGNAL(clicked()), this, SLOT(OpenLogFile()));
    connect(ui.hexMerge_button, SIGNAL(clicked()), this, SLOT(GenerateInfo()));
    connect(ui.getHex16Button, SIGNAL(clicked()), this, SLOT(GenerateHex16Info()));
    connect(ui.hexfMergeButton, SIGNAL(clicked()), this, SLOT(HexfMergeInfo()));
    connect(ui.treeWidget, SIGNAL(itemClicked(QTreeWidgetItem *, int)), this,
            SLOT(GetSelectedData(QTreeWidgetItem *, int)));
    // With the mouse, the first click of a double click also sends itemClicked, so GetSelectedData
    // has run for the entry before SendTreeEntry does.
    connect(ui.treeWidget, SIGNAL(itemDoubleClicked(QTreeWidgetItem *, int)), this,
            SLOT(SendTreeEntry(QTreeWidgetItem *, int)));
    connect(ui.rfCmdTable, SIGNAL(itemClicked(QTableWidgetItem *)), this,
            SLOT(LoadCmdComment(QTableWidgetItem *)));
    // The index also changes when the program fills or empties the box, and an emptied box sends
    // -1, so LoadSysFile has to cope with both.
    connect(ui.cfgFileComboBox, SIGNAL(currentIndexChanged(int)), this, SLOT(LoadSysFile(int)));
    connect(ui.actionOpenSysFile, SIGNAL(triggered()), this, SLOT(OpenSysFile()));
    connect(ui.actionNewSysFile, SIGNAL(triggered()), this, SLOT(NewSysFile()));
    connect(ui.actionEditSysFile, SIGNAL(triggered()), this, SLOT(EditSysFile()));
    connect(ui.action_Copy, SIGNAL(triggered()), this, SLOT(CopyAction()));
    connect(ui.action_Paste, SIGNAL(triggered()), this, SLOT(PasteAction()));
    connect(ui.actionConfig, SIGNAL(triggered()), this, SLOT(ProgramConfiguration()));
    connect(ui.actionOpenHelp, SIGNAL(triggered()), this, SLOT(OpenHelp()));
    connect(ui.phyComboBox, SIGNAL(currentTextChanged(const QString &)), this,
            SLOT(PhyModeChanged(const QString &)));
    // The seven sliders and their line edits are wired both ways, and both signals also follow
    // changes made by the program. A slot that updates its partner therefore triggers the opposite
    // slot. This ends by itself because Qt sends neither signal for an unchanged value: a slider
    // moved to 12 sets the text "12", the text sets the slider to 12 again, and nothing more is
    // sent.
    connect(ui.rfFreqSlider, SIGNAL(valueChanged(int)), this, SLOT(SetTxFreqText(int)));
    connect(ui.rfLenSlider, SIGNAL(valueChanged(int)), this, SLOT(SetTxLenText(int)));
    connect(ui.rfPktSlider, SIGNAL(valueChanged(int)), this, SLOT(SetTxPktText(int)));
    connect(ui.rfPowerSlider, SIGNAL(valueChanged(int)), this, SLOT(SetTxPowerText(int)));
    connect(ui.rfTpCalSlider, SIGNAL(valueChanged(int)), this, SLOT(SetTxTpCalText(int)));
    connect(ui.rfFreqOffSlider, SIGNAL(valueChanged(int)), this, SLOT(SetFreqOffText(int)));
    connect(ui.rfXtalCapSlider, SIGNAL(valueChanged(int)), this, SLOT(SetXtalCapText(int)));
    connect(ui.rfFreqLineEdit, SIGNAL(textChanged(const QString &)), this,
            SLOT(SetTxFreqValue(const QString &)));
    connect(ui.rfLenLineEdit, SIGNAL(textChanged(const QString &)), this,
            SLOT(SetTxLenValue(const QString &)));
    connect(ui.rfPktLineEdit, SIGNAL(textChanged(const QString &)), this,
            SLOT(SetTxPktValue(const QString &)));
    connect(ui.rfPowerLineEdit, SIGNAL(textChanged(const QString &)), this,
            SLOT(SetTxPowerValue(const QString &)));
    connect(ui.rfTpCalLineEdit, SIGNAL(textChanged(const QString &)), this,
            SLOT(SetTxTpCalValue(const QString &)));
    connect(ui.rfFreqOffLineEdit, SIGNAL(textChanged(const QString &)), this,
            SLOT(SetFreqOffValue(const QString &)));
    connect(ui.rfXtalCapLineEdit, SIGNAL(textChanged(const QString &)), this,
            SLOT(SetXtalCapValue(const QString &)));
    connect(ui.rfFreqOffBox, SIGNAL(currentIndexChanged(int)), this, SLOT(FreqOffChanged(int)));
    connect(ui.TXpowerChipVersionSel, SIGNAL(currentIndexChanged(int)), this, SLOT(ChipVersionChanged(int)));
    connect(ui.tpcalManuCheckBox, SIGNAL(stateChanged(int)), this, SLOT(EnableSetTpcal(int)));
    connect(ui.txStartBtn, SIGNAL(clicked()), this, SLOT(AOP_QuickRFStart()));
    connect(ui.txEndBtn, SIGNAL(clicked()), this, SLOT(AOP_QuickRFEnd()));
    connect(ui.regRead, SIGNAL(clicked()), this, SLOT(AOP_QuickRFRegRead()));
    connect(ui.regWrite, SIGNAL(clicked()), this, SLOT(AOP_QuickRFRegWrite()));
    connect(ui.subWrite, SIGNAL(clicked()), this, SLOT(AOP_QuickRFRegWriteSub()));
    connect(ui.rfPreRunButton, SIGNAL(clicked()), this, SLOT(AOP_QuickRFRegRunPreset()));
    // One readyRead is not one message: the port reports bytes as they arrive, so a reply may be
    // spread over several calls or share one with the next.
    connect(&serialPort, SIGNAL(readyRead()), this, SLOT(ReceiveMoniter()));
    connect(ui.imgWriteTable, SIGNAL(cellDoubleClicked(int, int)), this, SLOT(SelectImagePathAction(int, int)));
    // The slot gets only row and column, the same pair for each table wired to it, so the
    // arguments do not tell which table changed. A slot that writes a cell of such a table calls
    // itself again unless the table's signals are blocked.
    connect(ui.imgWriteTable, SIGNAL(cellChanged(int, int)), this, SLOT(UpperTableData(int, int)));
    connect(ui.regWriteTable, SIGNAL(cellDoubleClicked(int, int)), this, SLOT(SelectImagePathAction(int, int)));
    connect(ui.regWriteTable, SIGNAL(cellChanged(int, int)), this, SLOT(UpperTableData(int, int)));
    connect(ui.seqSetTable, SIGNAL(cellChanged(int, int)), this, SLOT(UpperTableData(int, int)));
    // The index is dropped because ReadConfig takes no argument; the slot has to ask the box for
    // its current entry.
    connect(ui.configComboBox, SIGNAL(currentIndexChanged(int)), this, SLOT(ReadConfig()));
    // Picking an entry of an editable box also changes its edit text, so one choice can reach both
    // this slot and ReadConfig.
    connect(ui.configComboBox, SIGNAL(editTextChanged(const QString)), this,
            SLOT(SwitchFlashWriteMode(const QString)));
    connect(ui.writeImgBtn, SIGNAL(clicked()), this, SLOT(AOP_FlashWriteAction()));
    connect(ui.uarRunButton, SIGNAL(clicked()), this, SLOT(AOP_UartRunAction()));
    connect(ui.multiEraseBtn, SIGNAL(clicked()), this, SLOT(FwThreadErase()));
    connect(ui.multiWriteBtn, SIGNAL(clicked()), this, SLOT(FwThreadWrite()));
    connect(ui.multiConBtn, SIGNAL(clicked()), this, SLOT(MultiFwConnect()));
    connect(ui.clearImgTable, SIGNAL(clicked()), this, SLOT(ClearTableAction()));
    connect(ui.sendCmdBtn, SIGNAL(clicked()), this, SLOT(WriteCmdAction()));
    connect(ui.fctChangeButton, SIGNAL(clicked()), this, SLOT(AOP_ChangeFctMode()));
    connect(ui.efuseBlockCheck, SIGNAL(clicked()), this, SLOT(AOP_CheckEfuseState()));
    connect(ui.saveConfigBtn, SIGNAL(clicked()), this, SLOT(SaveConfig()));
    connect(ui.eraseAllBtn, SIGNAL(clicked()), this, SLOT(AOP_WriteErase()));
    connect(ui.clearBufBtn, SIGNAL(clicked()), this, SLOT(ClearReceiveBuf()));
    connect(ui.debugSaveButton, SIGNAL(clicked()), this, SLOT(SaveDebugLog()));
    // SaveDebugLog takes its text straight from this view, so a save after the clear holds only
    // what was added since.
    connect(ui.debugClearButton, SIGNAL(clicked()), ui.debugger, SLOT(clear()));
    connect(ui.checkID_button, SIGNAL(clicked()), this, SLOT(checkChipId()));
    connect(ui.writeID_button, SIGNAL(clicked()), this, SLOT(writeChipId()));
    connect(ui.writeMAC_button, SIGNAL(clicked()), this, SLOT(writeMAC()));
    connect(ui.encButton, SIGNAL(clicked()), this, SLOT(doHexAesEncTrigger()));
    connect(ui.encKeyTypeCombBox, SIGNAL(currentIndexChanged(int)), this, SLOT(IVInputSelection(int)));
    // Five boxes share this slot and pass only their text. Qt strips const and the reference from
    // signature texts, so this row also matches a slot declared with a plain QString.
    connect(ui.hexTypeBox_4, SIGNAL(currentTextChanged(const QString &)), this,
            SLOT(ResFieldChange(const QString &)));
    connect(ui.hexTypeBox_9, SIGNAL(currentTextChanged(const QString &)), this,
            SLOT(ResFieldChange(const QString &)));
    connect(ui.hexTypeBox_10, SIGNAL(currentTextChanged(const QString &)), this,
            SLOT(ResFieldChange(const QString &)));
    connect(ui.hexTypeBox_11, SIGNAL(currentTextChanged(const QString &)), this,
            SLOT(ResFieldChange(const QString &)));
    connect(ui.hexTypeBox_12, SIGNAL(currentTextChanged(const QString &)), this,
            SLOT(ResFieldChange(const QString &)));
    // The dialog pointer must be set by now; with a null sender Qt only warns and the dialog's
    // changes would never reach the window.
    connect(parsingSettingDlg, SIGNAL(elementChanged(bool, bool)), this, SLOT(ChangeParsingSetting(bool, bool)));
    // Runs at every change of page, ahead of the function object connected to the same signal
    // below.
    connect(ui.tabWidget, SIGNAL(currentChanged(int)), this, SLOT(ClearRxBufferAsked()));
    // The first look at an empty RF_CMD page says why it is empty.
    auto sysFilesNoted = std::make_shared<bool>(false);
    // The flag is shared because the lambda is stored as a copy whose captures are const; it lives
    // as long as the connection. Naming this as the context ends the connection with the window.
    connect(ui.tabWidget, &QTabWidget::currentChanged, this, [this, sysFilesNoted] {
        // Visits to other pages leave the flag alone: going to another page, to cmdTab, away and
        // back to cmdTab gives one call, at the first arrival.
        if (*sysFilesNoted || ui.tabWidget->currentWidget() != ui.cmdTab)
            return;
        *sysFilesNoted = true;
        // The flag is set before this call, so a page change during it cannot start it a second
        // time.
        NoteNoSysFiles();
    });
    // The short form of connect takes this window as the receiver. The signal comes only from
    // widgets whose context menu policy is Qt::CustomContextMenu, and its point is relative to the
    // widget, so a menu needs it mapped to the screen.
    connect(ui.imgWriteTable, SIGNAL(customContextMenuRequested(QPoint)), SLOT(TableMenuRequested(QPoint)));
    connect(ui.regWriteTable, SIGNAL(customContextMenuRequested(QPoint)), SLOT(TableMenuRequested(QPoint)));
    connect(ui.seqSetTable, SIGNAL(customContextMenuRequested(QPoint)), SLOT(TableMenuRequested(QPoint)));
    connect(ui.logger, SIGNAL(customContextMenuRequested(QPoint)), SLOT(LogMenuRequested(QPoint)));
    connect(ui.uartTxSendBtn, SIGNAL(clicked()), this, SLOT(UartDebugSend()));
    // This only connects the timer; the ticks begin when something starts it.
    connect(rxDebugTimer, SIGNAL(timeout()), this, SLOT(PrintRxDebugInfo()));
    connect(ui.debugger, SIGNAL(customContextMenuRequested(QPoint)), SLOT(LogMenuRequested(QPoint)));
    connect(ui.multiFwSaveBtn, SIGNAL(clicked()), this, SLOT(SaveMultiConfig()));
    connect(ui.multiRegTable, SIGNAL(cellChanged(int, int)), this, SLOT(UpperTableData(int, int)));
    // Shares its slot with clearImgTable, and clicked() carries nothing that tells the two buttons
    // apart.
    connect(ui.multiFwClrBtn, SIGNAL(clicked()), this, SLOT(ClearTableAction()));
    connect(ui.multiFwCfgBox, SIGNAL(currentIndexChanged(int)), this, SLOT(ReadMultiConfig()));
    connect(ui.flashCfgResetBtn, SIGNAL(clicked()), this, SLOT(GetFlashCfgPack()));
    connect(ui.genKeyButton, SIGNAL(clicked()), this, SLOT(GenerateKey()));
    connect(ui.unlockFlashButton, SIGNAL(clicked()), this, SLOT(AOP_UnlockFlash()));
}
