// The main window. Its code is split by subsystem: each folder holds the Velmora
// methods of its subsystem (link/velmora_link.cpp, flash/velmora_flash.cpp, ...) and
// keeps its computing logic in widget-free classes beside them. Each subsystem
// declares its members between its own BEGIN/END marks below.
#pragma once

#include <QByteArray>
#include <QBuffer>
#include <QFile>
#include <QFileInfoList>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QStringList>
#include <QTime>
#include <memory>

#include "app/chiptable.h"
#include "app/dispatcher.h"
#include "app/globals.h"
#include "app/utility.h"
#include "flash/multiport.h"
#include "image/hexpack.h"
#include "link/ringbuffer.h"
#include "packed/sections.h"
#include "settings/projectfile.h"
#include "ui_mainwindow.h"

class QClipboard;
class QTimer;
class CheckVersion;
class runaddrsel;
namespace packplan {
struct PackPlan;
}
struct ConsoleBuildNames;
namespace chipmap {
class ChipMap;
}
namespace writemap {
struct Sources;
}
struct ImageTableRow;
struct ConsoleRunMap;
class OutputSet;

class Velmora : public QMainWindow {
    Q_OBJECT

public:
    explicit Velmora(QWidget *parent = nullptr);
    ~Velmora() override;

    // @@BEGIN shell (app/: members, Utility, dispatcher, helpers, log files, about box)
    // Shared working state of the window. The two receive rings (replyRing, debugRxRing)
    // are declared by the link section, which owns their type.
    QClipboard *clipboard = nullptr;
    QSerialPort serialPort;
    QList<QSerialPortInfo> portInfoList;
    QFileInfoList sysFileList;
    QStringList eventKindList;
    Ui_MainWindow ui;
    Utility util;
    // The chosen description file's bytes, read once (bounded, regular files only) and kept
    // for the line-format lookups; sysFilePath names it.
    std::unique_ptr<QBuffer> sysFile;
    QString sysFilePath;
    QString appDirPath;
    // Why config.ini could not be created or repaired at start-up (empty: it was, or
    // needed nothing): the settings read then are not those the file should hold.
    QString startupConfigError;
    QString sysFileDir;
    QString sysFileName;
    CheckVersion *checkVersionDlg = nullptr;
    runaddrsel *runAddrSel = nullptr;
    bool cmdLineUpdateEnabled = false;
    QList<QStringList> repeatParams;
    int repeatCountRow = 0;
    QString composedEntry;  // the name of the entry the parameter table shows
    QString cmdPacketType;
    QTime rxLogTime;
    qint64 rxDebugUntilMs = 0;  // a received chunk before this (ms since the epoch) continues the page's block
    QMap<QString, QString> quickScriptCodes;
    QByteArray dtmNoData;
    bool quickRfAutoMode = false;
    int dtmReplyCount = 0;
    int chipVersion = Chip::Qmx3802;
    QTimer *rxDebugTimer = nullptr;
    HexPackList hexPackList;  // shared parts (image/hexpack.h)
    int chipIdState = 0;
    int macState = 0;

    void SetGuiMode(bool gui);
    bool IsGuiMode() const;
    // Where widget-free logic of every subsystem writes its log lines.
    LogSink &logSink();
    // The log page's Clear: forget the held log text and its entry count.
    void ResetLogText();

signals:
    void startFlashErase(QString eraseCmd);
    void startFlashWrite();
    void startFlashConnect();

public slots:
    void OpenHelp();
    void TestFunction(QString str);
    void SaveLog(int state);
    void OpenLogFile();
    void SaveDebugLog();
    void EditCfgFile();
    void toolVersionPrintToLog();

    // Runs the device operation of that name (a no-argument slot of this class) between
    // the reply-wait flags; RW_FAILURE when nothing ran (unknown, not available, busy).
    RW_STATUS AOP_Control(QString funcName);
    RW_STATUS AOP_WriteErase();
    void AOP_DeviceConnect();
    RW_STATUS AOP_FlashWriteAction();
    RW_STATUS AOP_lumo();
    void AOP_UartRunAction();
    void AOP_UnlockFlash();
    void AOP_UpdateBaudRate();
    void AOP_CheckBaudRate();
    void AOP_ChangeFctMode();
    RW_STATUS AOP_CheckEfuseState();
    void AOP_WriteRegConfig();
    void AOP_QuickRFStart();
    void AOP_QuickRFEnd();
    void AOP_QuickRFRegRead();
    void AOP_QuickRFRegWrite();
    void AOP_QuickRFRegWriteSub();
    void AOP_QuickRFRegRunPreset();

private:
    bool PortReady();
    bool TimeoutGiven();
    // The dispatcher's rule, then the port and (when asked) the time-out field.
    bool MayDispatch(const QString &name, bool needsTimeout);
    Dispatcher dispatcher;
    UtilityLogSink windowLogSink{util, ui};

public:
    // @@END shell

    // @@BEGIN form (ui/ and app/velmora_init*.cpp: start-up, settings, wiring, event filter)
    void InitUi();
    void InitSettings();
    void MakeConnections();
    bool eventFilter(QObject *watched, QEvent *event) override;
    // "(2426MHz)": the channel the RF_CHN slider and the PHY choice select.
    QString ChannelFrequencyText() const;
    // The file dialogs of the event filter; a test may put its own chooser here.
    QString (*fileChooser)(const QString &filter) = nullptr;
    QString ChooseFile(const QString &filter);
    static QString ChooserName(const QObject *field);
    // The folding "UART Setting" group around the port bar.
    class ExtendedGroupBox *uartSettingBox = nullptr;
    // Sizes the window to the free area of a screen: the controls side as wide as its
    // content needs where the screen has room, the log side taking the rest.
    void FitToScreen(const QRect &available);

public slots:
    // Applies "config.ini" to the form, the chip table and the reply time-out.
    void ResetConfig();

private:
    void WrapSidesInScrollAreas();
    void showEvent(QShowEvent *event) override;
    int drawnHeight = 0;  // the height the form was drawn at
    bool fittedToScreen = false;
    void ChooseResourceFile(QLineEdit *pathField, QComboBox *typeBox, QLineEdit *addrField,
                            bool firstRow);
    void ToggleDebugPage();

public:
    // @@END form

    // @@BEGIN link (link/: serial ports, command layer, receive monitor, debug page)
public:
    // Received bytes for the decoders and quick-RF replies, and for the debug page's
    // chunk mode.
    RingBuffer replyRing;
    RingBuffer debugRxRing;

    // Serial ports (link/velmora_link_port.cpp).
    QList<QSerialPortInfo> RefreshPortList();
    void UpdatePortComboBox();
    void UpdatePortToolTip();  // the older name of UpdatePortComboBox
    bool OpenSerialPort();
    void CloseSerialPort();

    // Command layer (link/velmora_link_cmd.cpp): thin forms of BootLink for the window.
    int SerialWrite(const QByteArray &data, int count, bool hexDisplay, bool lineEnd);
    int SendUartaLine(const QString &line, bool logIt);
    int WaitForReply(int rounds, QRegExp pattern, const QString &timeoutText);
    int CheckOkOrError();
    int CheckImageRequest();
    int CheckPrompt();
    void RemoveRxBytes(int n);
    void BeginWaitReply();
    void EndWaitReply();
    void SendWriteCmd(QString address, QString value);
    void SendReadRegCmd(QString address);
    void SendReadRegRawCmd(QString address);
    void SendWriteRegCmd(QString address, QString value);
    void SendSubWriteCmd(QString address, QString highBit, QString lowBit, QString value);
    QString ReadRegValue(QString address);
    bool ReadChipRevision();
    void ReadRegWithLog(QString address);
    int WriteRegAndVerify(QString address, QString value, bool logIt);
    void FlashResetEnable();
    void FlashReset();
    void FlashWriteEnable();
    void FlashWriteReserveData(QString value);
    void FlashWriteReserve(int bytes);
    void FlashSectorErase4K();
    void FlashBlockErase32K();
    void FlashBlockErase64K();
    int SendCmdAndWait(const QByteArray &command, QString kind);
    int SendImageWithChecksum(QByteArray block, bool checksumOn);
    int ChangeBaudRate();
    // Single-image steps on one row of the image table.
    int SendApnum(int count);
    int SendCpnum(int count);
    int SendApbin(int row);
    int SendCpbin(int row);
    int SendImageFile(int row);

    // Receive side and debug page (link/velmora_link_rx.cpp).
    void TakeReceivedBurst();
    void AppendRxData(const QByteArray &chunk);
    bool ParseDtmReply();
    void RunRxDecoder();
    void ShowRxOnDebugPage(const QByteArray &chunk);
    void PrintDebugBlock(const QByteArray &data, const QString &tag, bool hex);
    void AddToDebugPage(const QString &text, const QString &tag, bool newBlock);
    void PrintRxChunks();

public slots:
    int CheckChipVersion();
    void DeviceConnect();
    void DWCConnect();
    void UpdateBaudRate();
    void CheckBaudRate();
    void ReceiveMoniter();
    void ClearRxBuffer();
    // The ring's Clear button, the log's Clear and a tab switch: not while an operation runs.
    void ClearRxBufferAsked();
    void ClearReceiveBuf();
    void ChangeParsingSetting(bool leFeature, bool description);
    void PrintRxDebugInfo();
    void CopyAction();
    void PasteAction();
    void SetParsingConfig();

    // Terminal command line (link/velmora_link_terminal.cpp): sends the RF_CMD line by
    // its prefix and keeps its history; refused while an operation or another send runs.
    void DeviceSend();
    // The UART debug page's sender: text, hex bytes, a file, or a file of timed lines,
    // in batches and loops. Refused while an operation or another send runs.
    void UartDebugSend();

public:
    // The senders of one terminal line (the whole line, prefix included): 0 when every
    // byte went out, 1 when the line was refused (the reason is logged) or the port
    // took less. Other operations call them directly (the quick RF tests compose a
    // "uartf, " line); they do not look at the busy state.
    int SendUarthLine(const QString &line);
    int SendUartfLine(const QString &line);
    int SendUartbLine(const QString &line, bool logIt);
    int SendCliLine(const QString &line);
    int SendCliCommand(const QString &command);
    // Puts the box's current text first in its items, before at most ten former ones.
    void UpdateCmdHistory(QComboBox *box);
    // The serial settings dialog for a port of the table cell (row, col) of the
    // multi-port register table; the cell gets the settings text and the port.
    void AddNewComPort(int row, int col);

private:
    // The one command layer of the main port (shared with the flash operations), with
    // the window's hooks for the debug page and the status line.
    class BootLink &Link();
    void SetPortBoxesEnabled(bool enabled);
    // The Timeout setting of the chip model just found, shown in the time-out field; a
    // different value the user had there is named in the log as replaced.
    void ShowModelTimeout(quint16 rounds);
    void PortErrorOccurred(int error);
    // Connects the port's errors to PortErrorOccurred, once, whichever open comes first.
    void HookPortErrors();
    bool portErrorHooked = false;
    bool rxPassRunning = false;
    bool windowClosing = false;  // a looped debug-page send stops when the window goes
    void closeEvent(QCloseEvent *event) override;
    void DebugNote(const QString &text);
    bool DebugSendPass(const QList<QByteArray> &writes, bool hex, int gapMs);
    QList<QPair<bool, bool>> replyWaitStack;  // flags found by BeginWaitReply

public:
    // @@END link

    // @@BEGIN image (image/: HEX files, encryption)
    // --- encryption (image/velmora_crypto.cpp) ---
public:
    // The encrypted copies the last successful runs wrote; the image loaders read exactly
    // these files. Empty after a refused or failed run.
    QString lastAppHexePath;
    QString lastBootHexePath;
    static char HexDigitChar(int value);
    // What the ciphers may draw keys from: the key settings, the IV field and the
    // security key buffers loaded from the pack named in the batch path field.
    KeyInputs CryptoKeyInputs(const KeySettings &keys);

public slots:
    void IVInputSelection(int index);
    // The IV block text; *ok false (and "") when it could not be made or failed its check.
    QString IVBlockGen(bool *ok = nullptr);
    void doHexAesEncTrigger();
    RW_STATUS doHexAesEnc();
    RW_STATUS doBootHexAesEnc();
    RW_STATUS doHexAesDec();

public:
    // --- HEX images (image/velmora_image.cpp) ---
public:
    // Reads a plain HEX image (".ihex" converted first) into hexPackList with the part at
    // the run address first and returns its summary; the list is emptied when the image
    // cannot be read or has no part at the run address.
    QString GetHexPackList(QString filePath);

public slots:
    // Reads a packed image into hexPackList and returns the list of its sections.
    QString GetHexFlashPack(QString filePath);
    // Writes {dir}/{base}.hex beside an ".ihex" image and returns its path; empty (after
    // a message) when the input cannot be read or the output not written.
    QString changeIhexToHexFile(QString filePath);
    // The image cut into 16 KB or 4 KB blocks; the written path, or empty for an input of
    // another suffix or when reading or writing failed.
    QString doGenerateHex16File(QString appFilePath);
    QString doGenerateHex4File(QString appFilePath);
    // The same for the application path of the HEX Merge page, reported in the log.
    void GenerateHex16File();
    void GenerateHex4File();

private:
    bool WriteBlockForm(const QString &inputPath, const QString &outputPath, quint32 blockSize);
    QString GenerateBlockFile(const QString &inputPath, int form);
    void GenerateBlockFileFromForm(int form, const QString &label);

    // --- security key files (image/velmora_keyfiles.cpp) ---
public slots:
    // The GenKey button: the key files for the connected chip's model, or (no chip
    // connected) for the model the user names in the chip-model dialog.
    void GenerateKey();
    // From the next line of the loaded key pack, the sec file (and for the QMX3820/3822
    // "efuse_wr.csv") beside the pack. 0 when written; 1 after a line giving the reason.
    int getHarrowenKey();

private:
    bool keyGenRunning = false;

public:
    // @@END image

    // @@BEGIN sections (packed/: section writers of packed images, OTP table queries)
public:
    // One snapshot of the form, keys and run flags for one generation's writers.
    Sections::SectionInputs SectionInputsFromForm();
    // Runs a writer on a part list or on a HEX file (read here; an unreadable file is
    // refused). Logs the writer's warnings, leaves its count in flashPartCount and
    // returns its text or its refusal, which the generator reports.
    Sections::SectionResult BuildSection(Sections::Writer writer, HexPackList &parts,
                                         const Sections::SectionInputs &in);
    Sections::SectionResult BuildSectionFromFile(Sections::Writer writer, const QString &hexPath,
                                                 const Sections::SectionInputs &in);
    // The writers by name: list writers reorder the caller's list where they say so.
    Sections::SectionResult BuildSegmentTable(HexPackList &parts, const Sections::SectionInputs &in);
    Sections::SectionResult BuildSegmentList(HexPackList &parts, const Sections::SectionInputs &in);
    Sections::SectionResult BuildSectionsOta(HexPackList &parts, const Sections::SectionInputs &in);
    Sections::SectionResult BuildFlashWindowTable(const QString &hexPath, const Sections::SectionInputs &in);
    Sections::SectionResult BuildSegmentData(const QString &hexPath, const Sections::SectionInputs &in);
    Sections::SectionResult BuildSectionsFlash(const QString &hexPath, const Sections::SectionInputs &in);
    Sections::SectionResult BuildSectionsFlash100(const QString &hexPath, const Sections::SectionInputs &in);
    Sections::SectionResult BuildSectionsCcm(const QString &hexPath, const Sections::SectionInputs &in);
    Sections::SectionResult BuildSectionsOap2(const QString &hexPath, const Sections::SectionInputs &in);
    Sections::SectionResult BuildSectionsSecMic(const QString &hexPath, const Sections::SectionInputs &in);
    Sections::SectionResult BuildSectionsBlockEnc(const QString &hexPath, const Sections::SectionInputs &in);
    Sections::SectionResult BuildSectionsHex16(const QString &hexPath, const Sections::SectionInputs &in);
    // The HEX Merge rows name the images the current mode needs (files, not folders).
    bool CheckHexfInputs();
    // QMX3830/3833 table on the connected chip: the address of the first of
    // `entriesNeeded` free entries from entry `start` on (0: none, or a read failed);
    // the boot version ("fail" when it cannot be read).
    int FindFreeAppSlot(int start, int entriesNeeded = 1);
    QString ReadBootVersion();

public:
    // @@END sections

    // @@BEGIN ota (packed/: OTA images, bin to HEX conversion, HEXO merge)
public slots:
    // Resource row 1's binary file to "{dir}/{base}.hex" at the row's FLA_ADDR, which then
    // becomes the application image. 0 on success; 1 after a line giving the reason.
    int doGenerateBinToHexFile();
    // Resource row 1's ".hexo" joined with the application into "{dir}/{base}_merge.hexo".
    int MergeHexoFile();

public:
    // The packed-image generator's OTA step: the image (".ota.bin", or ".otac.bin" when
    // compressed) of the parts, the application image in its 16 KB-block form. It is
    // named from resource row 1's file, or from the application when the row is empty.
    // 0 when written; 1 after a line giving the reason.
    int doGenerateOtaImage(const HexPackList &parts, bool compressed);

private:
    // The files a build of the HEX Merge page reads: boot loader, application, the rows.
    QStringList BuildInputFiles() const;
    // Those of a build that converts resource row 1's binary into the application.
    QStringList BinToHexInputs() const;
    // The HEX files this window's bin-to-HEX step wrote: one of them in the application
    // field is an earlier build's conversion, which a new conversion may replace.
    QStringList binToHexOutputs;

public:
    // @@END ota

    // @@BEGIN flash (flash/: programming sequence, device operations, tables)
public:
    // The command layer the flash operations talk through (shared with the link page).
    class BootLink &FlashLink();
    // The programming sequence; 0 when every step succeeded.
    int WriteImageConfig();
    bool CheckImageTableInput();
    int VerifyEfuseKeyConfig(QString imagePath, QString csvPath);
    int ReadRegister(quint32 address, QString &value);
    int ReadRegister(QString &value, quint32 address) { return ReadRegister(address, value); }
    int SetOtp6v(bool on);
    // The IMG table's rows, every file read whole and holding data; false after the
    // refusal's message. Judged before the chip is asked anything; the write sends these.
    bool ReadImageTable(QList<ImageTableRow> *rows);
    int WriteImageTable(const chipmap::ChipMap &map);
    // The map (flash/chipmap.h) of the write the page `tab` describes, for the chip
    // identified last, judged whole and kept in writeMap for the write to send; false
    // after the refusal's line. `extra` holds what a console run writes beside it (its
    // --mac, a dump log's words) and what it erases first. A HEX Merge write that builds
    // its image is mapped once the image is built.
    bool JudgeWriteMap(const QString &tab, const writemap::Sources *extra = nullptr);
    // The map of these writes (the pack line in use added when `withPack`) for the chip
    // identified last, judged; null after the refusal's line.
    QSharedPointer<chipmap::ChipMap> JudgeMap(writemap::Sources s, bool withPack);
    // The judged map of the write under way; null between writes.
    QSharedPointer<chipmap::ChipMap> writeMap;
    int WriteHexImages();
    int WriteUartRunImage();
    int WriteMacAddress();
    int WriteEfuseKey(int block, QString value);
    void ShowCfgPackLine(QString &out, int index);
    QComboBox *ResetTypeComboBox();
    QComboBox *CreateConfigComboBox();
    void SetRowConfigComboBox();
    void ResetFlashWriteBoxes();
    // Where the write of the page `tab` puts its image on the chip identified last: the
    // OTP and LW boxes set for it (Known), an image that does not say (Ask: the user
    // chooses), or refused after its message.
    enum class WriteTarget { Known, Ask, Refused };
    WriteTarget SettleWriteBoxes(const QString &tab);
    // A packed image the console built for the write of prebuiltWriteApp ahead of the
    // steps that change the chip; the HEX Merge write sends it instead of building again.
    QString prebuiltWriteImage;
    QString prebuiltWriteApp;
    QString chosenRunAddress;  // "flash" or "OTP", as the chooser's OK said
    void ShowFlashWritePage(const QString &projectName);

public slots:
    RW_STATUS FlashWriteAction();
    RW_STATUS LumoFlashWriteAction();
    // The chooser's text as typed: the page of that kind of project (image or sequence).
    void SwitchFlashWriteMode(QString fileName);
    void ClearTableAction();
    // The write of FlashWriteAction once the run-address chooser has said where the
    // image runs (chosenRunAddress), as an operation of its own.
    RW_STATUS RunAddressChosen();
    bool UnlockFlash();
    RW_STATUS WriteErase();
    RW_STATUS WritePreErase();
    RW_STATUS WriteTotalErase(QString filePath);
    RW_STATUS WriteHexFlash(QString filePath);
    void UartRunAction();
    RW_STATUS WriteRegConfig();
    RW_STATUS GetFlashCfgPack();
    void ParseLineList();
    void ClearRegTable();
    void RegTableEnable(QString typeStr);
    void UpperTableData(int row, int column);
    void ClearFlashTable();
    void ClearTableRow();
    void TableMenuRequested(QPoint pos);
    void LogMenuRequested(QPoint pos);
    void checkChipId();
    void checkChipIdOnly();
    void writeChipId();
    void checkMAC();
    void writeMAC();

private slots:
    RW_STATUS WriteCmdAction();
    RW_STATUS RC32Mcalibrate();
    RW_STATUS VekDump(QString startAddr, QString endAddr);
    RW_STATUS VekCopy();
    RW_STATUS VekGetEfuse3();
    void ChangeFctMode();
    RW_STATUS flashReadActionCMD(QString rdInfo);
    RW_STATUS CheckEfuseState();

private:
    QSharedPointer<class BootLink> flashLinkObj;
    // A CSV pack was loaded: every device written from now on needs a line of its own,
    // also once the chosen lines are spent and the pack has been emptied.
    bool cfgPackLoaded = false;
    // The image a write will send, read and checked before anything touches the chip.
    bool CheckWriteInput(const QString &mode);
    // A loaded pack whose path is still named on the Batch page.
    bool PackInUse() const;
    // False (after its message) when the pack in use has no line left for the next device,
    // or one the register list would refuse.
    bool PackLineLeft();
    // The writes of that line (none without a pack in use); false, after its message, when
    // there is no line or it is refused.
    bool PackLinePlan(packplan::PackPlan *plan);
    QString DumpLogPath() const;
    // The dump log's words a console run judged before the port opened: the copy writes
    // these, not the file as it is then.
    QList<QPair<QString, QString>> judgedDumpWords;
    bool dumpWordsJudged = false;
    // The console run's command writes the RC32M calibration word into the flash.
    bool commandCalibrates = false;
    bool FlashTimeout();
    bool EraseReady(int eraseType);
    quint16 flashTimeoutRounds = 0;

public:
    // @@END flash

    // @@BEGIN hci (hci/: description files, command tree and composition, decoders, quick RF)
public:
    // Bytes of a packet too long for the receive ring, still to be dropped as they come.
    qint64 hciSkipPending = 0;
    // The test mode a quick RF Start began (empty when none runs); End ends that mode.
    QString quickRfStartedMode;
    bool quickRfStarting = false;  // Start is between its commands
    bool quickRfStopped = false;   // End ran during Start's waits: Start sends no more

    // The quick RF ranges that hold from the start: TX power 0 to 63, XTAL 0 to 31.
    void InitQuickRf();
    void AddParamRow(QTableWidget *table, const QStringList &row, const QString &comment, int rowIndex,
                     bool isTest, bool withComment);
    // Writes the bytes of one test-interface command and logs them; false (after "Device not
    // connected") when the port is closed.
    bool SendTestCommand(const QByteArray &bytes);
    // Sends a quick RF command and takes its two-byte reply (empty after a time-out or in the
    // automatic-receive mode).
    QByteArray SendDtmAndWait(const QByteArray &bytes);
    // A line saying where description files were looked for, when there are none.
    void NoteNoSysFiles();

public slots:
    QFileInfoList FindSysFile();
    void ShowSysFile();
    void LoadSysFile(int index);
    // Further loaders the window keeps (no control reaches them): the same tree without
    // touching the records, and the older line format with its own selection.
    void LoadSysFileByLine(int index);
    void LoadCfgFile(int index);
    void GetSelectedCmd(QTreeWidgetItem *item, int column);
    void OpenSysFile();
    void NewSysFile();
    void EditSysFile();
    bool DecodeHciPacket();
    bool DecodeDtmEvent();
    void GetSelectedData(QTreeWidgetItem *item, int column);
    // A double click sends the entry's line; a section header is nothing to send.
    void SendTreeEntry(QTreeWidgetItem *item, int column);
    void UpdateCmdLine(int row, int column, bool isTest = false);
    void LoadCmdComment(QTableWidgetItem *item);

    void QuickRFStart();
    void QuickRFEnd();
    void QuickRFRegRead();
    void QuickRFRegWrite();
    void QuickRFRegWriteSub();
    void QuickRFRegRunPreset();
    void SaverfParam();
    void PhyModeChanged(QString text);
    void SetTxFreqText(int value);
    void SetTxLenText(int value);
    void SetTxPktText(int value);
    void SetTxPowerText(int value);
    void SetTxTpCalText(int value);
    void SetFreqOffText(int value);
    void SetXtalCapText(int value);
    void SetTxFreqValue(QString text);
    void SetTxLenValue(QString text);
    void SetTxPktValue(QString text);
    void SetTxPowerValue(QString text);
    void SetTxTpCalValue(QString text);
    void SetFreqOffValue(QString text);
    void SetXtalCapValue(QString text);
    void FreqOffChanged(int index);
    void ChipVersionChanged(int index);
    void EnableSetTpcal(int state);

private:
    // A message box's own event loop stalls a running operation's waits until it closes:
    // while one holds the window the text goes to the log as an error line instead.
    void ShowOrLog(int icon, const QString &text);
    void EditInEditor(const QString &filePath);
    bool OpenChosenSysFile(int index, const QString &failText);
    void ShowCmdTree(const QList<struct CmdTreeNode> &tree);
    QStringList ReadSysFileRecords();  // logs each entry left out for a too-long parameter
    QByteArray WaitRfReply(int bytes);
    // showValue: the value read goes into the page's value field (a plain read).
    bool QuickRfReadRegister(quint32 address, quint32 *value, bool showValue = true);
    bool QuickRfPortReady();
    void LogRf(const QString &text);

public:
    // @@END hci

    // @@BEGIN console (app/console*: command-line options, console run)
public:
    // Console operations: fill the widgets an operation reads, then run the same slot as
    // the button. The int results are 0 when the step did what was asked.
    void ConsoleOpenPort(QString port);
    void ConsoleDwcConnect(QString port, QString clockWord);
    bool ConsolePortOpenAs(const QString &port) const;
    void ConsoleVersionLog();
    void ConsoleSetChipVersion(QString digits);
    int ConsoleErase();
    void ConsoleSelectEraseType1();
    void ConsoleSetAppAddr(QString addr);
    int ConsoleEraseAt(QString intervals);
    void ConsoleSendReadReg(QString addr);
    int ConsoleGenerateCsv(QString lines, QString path, int otaMode);
    int ConsoleChangeBaud(QString rate);
    void ConsoleSetLowWrite();
    int ConsoleCheckImageFile(QString path);
    int ConsoleCheckWriteKeys(QString path);
    int ConsoleCheckPackLine();
    int ConsoleCheckCommand(const QString &text, bool *writesChip);
    int ConsoleJudgeRunMap(const ConsoleRunMap &run);
    int ConsoleCommitBuildOutputs();
    ConsoleBuildNames ConsoleBuildOutputs(const QString &appPath) const;
    ConsoleBuildNames ConsoleChipBuildOutputs(const QString &appPath) const;
    int ConsoleCheckResourceFile(QString path);
    int ConsoleIdentify();
    int ConsoleBuildWriteImage(QString runAddr, QString appPath);
    QString ConsoleEraseIntervalsProblem(const QString &intervals) const;
    int ConsoleWriteWithMac(QString runAddr, QString path, QString mac);
    int ConsoleWriteHexf(QString runAddr, QString path);
    int ConsoleWriteHex(QString runAddr, QString appPath);
    int ConsoleLoadCfgLine(QString lines, QString path);
    int ConsoleGenerateHexf(QString runAddr, QString appPath);
    int ConsoleMerge(int deviceMode, QString bootPath, QString appPath, QStringList resFiles,
                     QStringList resAddrs, int encryptMode, QString ivText);
    int ConsoleReadFlash(QString request);
    int ConsoleCheckReply();
    void ConsoleSaveLog();
    void ConsoleForceUnlock();
    int ConsoleEfuseCheck();
    int ConsoleWriteCmd(QString text);

private:
    bool ConsoleSelectPort(const QString &port);

public:
    // @@END console

    // @@BEGIN packed (packed/: packed image generator, boot-loader merge, run-address choice)
public:
    // The application and boot images as the generator places them: encrypted through
    // the image encryption unless the key type asks for none. *ok (when given) is false
    // when the image could not be read or encrypted; the loaders' messages say why.
    HexPackList LoadAppHexPackList(QString appPath, bool *ok = nullptr);
    HexPackList LoadBootHexPackList(QString bootPath, bool *ok = nullptr);
    // Whether an image has a part in the RAM window 0x1FFF8000-0x1FFFBFFF (ticks OTP), or
    // in the flash windows 0x20000-0x21FFF (ticks OTP) / 0x40000-0xBFFFF.
    bool HasPartInRamWindow(QString path);
    bool HasPartInFlashWindow(QString path);
    // The key phase: keys and IV of the current ".sec.csv" line; false stops the build.
    bool LoadSecPackKeys(bool ota);
    // The IV field still holds what the key phase took from the pack: key material, which
    // no log line and no project gets.
    bool IvFieldFromPack() const;
    void AdvanceSecPackLine();
    // Chooses the boot loader of a "_merge" file; tests may put their own chooser here.
    QString (*bootLoaderChooser)() = nullptr;
    // The settings ask a merge build to join a boot loader and its image ("_merge" file).
    static bool BootLoaderMergeSet();

public slots:
    // The two packed image generators: 0 when the image was written, 1 otherwise.
    int doGenerateHexfMergeFile();
    int doGenerateHexfFile();
    // Runs the merge generator and reports its result, which the console judges.
    RW_STATUS GenerateHexfFile();
    RW_STATUS GenerateHexfFromOptions(int deviceMode, QString bootPath, QString appPath, QStringList resPaths,
                                      QStringList resAddrs, int encryptMode, QString ivText);
    // The HexF and Hex16 buttons: chip model first (asked, or chosen in a dialog).
    int GenerateInfo();
    int ShowRunAddressFrame();
    int GenerateHex16Info();
    // The HEX tab's Merge: a boot loader in front of the ".hexf" named there.
    int HexfMergeInfo();
    void receiveData(QString model);
    void selectedRunAddress(QString choice);
    void ResFieldChange(QString text);

private:
    int RunPackedGenerator(bool mergeVariant);
    int BuildPackedOutputs(bool mergeVariant, OutputSet &outputs);
    int RunAddressDecision();
    // Without a chip to ask, the chip-model dialog names the model; its OK runs `build`
    // holding the window as `name`.
    int GenerateAfterChipChoice(const QString &name, const std::function<void()> &build);
    void ResetTransferState();
    QString packedSecKeyText;  // key block texts of the last key phase
    QString packedOtpKeyText;
    bool packedLineTaken = false;  // the key phase served a pack line that a written image uses up
    QString packIvShown;  // what the key phase put into the IV field: the pack's, never a project's

public:
    // The packed image the last generation wrote (empty after a failure).
    QString lastPackedImagePath;
    // Files no build may replace, each with what it is to the caller (the console's "-w"
    // image: "the file -w writes").
    QList<QPair<QString, QString>> keptFiles;
    // The running build's outputs (null between builds): its copies, encrypted images and
    // the image are staged there and take their names together once the build is done.
    OutputSet *buildOutputs = nullptr;
    // From HoldBuildOutputs on (a console run judging), every build stages its files into
    // one held set, to take their names at CommitHeldOutputs after the run's last
    // judgement; a run that ends before drops them with the window.
    void HoldBuildOutputs();
    bool CommitHeldOutputs(QString *error);
    QSharedPointer<OutputSet> heldOutputs;
    // The file a step of the running build reads for `path`: the one the build staged
    // under that name, else the path itself.
    QString BuildReadPath(const QString &path) const;

public:
    // @@END packed

    // @@BEGIN settings (settings/: project files, settings and chip-version dialogs;
    // flash/velmora_multiport.cpp: multi-port writing)
public:
    // Loads the image and register lists of image project `name` for the sequence
    // write; false (and the failure logged) when a listed file is missing.
    bool LoadImageListConfig(QString name);
    void LoadConfigFileList();
    void LoadMultiConfigFileList();
    void LoadRfPresetList();
    // The replace question of a save; a test may answer it here.
    bool (*replaceAsker)() = nullptr;

    void ResetMultiPortTable();
    QString BuildEraseCommand();
    bool BuildWriteJob(multiport::FwWriteJob *job);
    // Reads the Multi_FW page's image as Write would send it and shows its summary.
    multiport::Image ShowMultiImage();

public slots:
    void SaveConfig();
    void ReadConfig();
    void SaveMultiConfig();
    void ReadMultiConfig();
    void SelectImagePathAction(int row, int column);
    void ProgramConfiguration();
    // The chip index a CheckVersion dialog was closed with.
    void receiveChipIndex(int index);

public:
    // Opens the chip-model dialog; its OK sets the model and runs `then`, refused (the
    // dialog staying open) while anything holds the window, as `name` would be.
    void OpenChipChooser(const QString &name, const std::function<void()> &then);

public slots:
    void MultiFwConnect();
    void FwThreadErase();
    void FwThreadWrite();
    void receiveMessage(FW_REPORT report);

private:
    struct MergeRowWidgets;
    QList<MergeRowWidgets> MergeRows();
    void WarnMissing(const QString &label, const QString &path);
    bool ProjectChooserLocked();
    void ShowHeldProject(QComboBox *chooser, const QString &held);
    QString heldImageProject, heldMultiProject;  // the projects the pages hold, by name
    bool AskReplace();
    QString BlankProjectChoice(bool multi);
    QString ProjectSavePath(QComboBox *chooser, bool multi);
    QString ProjectFile(const QString &name, bool multi);
    void ReportNoProjectFile(const QString &name);
    // A project file that is there but could not be read: the line, and false.
    bool ReportUnreadProject(const QString &name, const QString &error);
    void ReportSave(bool written, const QString &error);
    void FillImageRow(int row, const projectfile::ImageRow &r, const QMap<QString, QString> &notNumbers);
    void FillRegRow(int row, const projectfile::RegRow &r, const QMap<QString, QString> &notNumbers);
    void ReadMergeRows(const projectfile::ProjectData &d);

    QComboBox *MultiPortBox(int row) const;
    // The run of the multi-port page going on (its start's name), empty when none is: it
    // holds the window from the first worker's start until its last report is shown.
    QString MultiPortRun() const;
    bool MultiPortWorking() const;
    QString multiRunName;
    // Refuses, with the page's own line, while a multi-port run goes on.
    bool MultiPortBusy();
    bool MultiPortReady();
    void StartMultiPortWorker(multiport::Worker *w, const QString &port);
    // The ports the last Connect checked (names or device paths) and their table rows
    // (multiPortRows); the workers of the running or last run.
    QStringList multiPortNames;
    QList<QPointer<multiport::Worker>> multiWorkers;
    int multiReportsPending = 0;  // reports of the run still to be shown
    // Reports that came while another was being shown (its log lines let events run):
    // shown next, in arrival order, by the call showing the first.
    QList<FW_REPORT> multiReportsQueued;
    bool multiReportShowing = false;
    void ShowMultiReport(const FW_REPORT &report);

public:
    // @@END settings
};
