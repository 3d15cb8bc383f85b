// Program-wide constants and working state shared by the window, the console run,
// the dialogs and the multi-port workers. Only the GUI thread writes the variables.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QRegExp>
#include <QSerialPortInfo>
#include <QString>
#include <QStringList>
#include <QTime>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "app/chiptable.h"
#include "app/types.h"

class ParsingSetting;

// --- shared text constants -------------------------------------------------
extern const QString kAppName;          // "Tebrix"
extern const QString kConfigFileName;   // "config.ini"
extern const QString kToolVersion;      // "V3.1.0"
extern const QString kDefaultSeqName;   // "quorvex_seq"
extern const QString kApState;
extern const QString kBootLoader;
extern const QString kFctMode;
extern const QString kSpifSfmod;
extern const QString kStartFlashAddr;
extern const QString kStartFlashAddrAlt;
extern const QString kBaseRunAddr;
extern const QString kSpifRate;
extern const QString kSfmod;
extern const QString kLogAutoSave;
extern const QString kOtp6vPin;
extern const QStringList kCfgRegAddrs;  // four low/high register pairs for a MAC in the register list

// --- reply patterns (case-sensitive) --------------------------------------
// A QRegExp records its last match, so every thread has its own copy of each pattern.
extern const QString kOkPromptText, kErPromptText, kPromptText, kImageRequestText,
    kCmdBannerText, kFctBannerText, kChecksumText, kByeByeText, kCrcReplyText;
extern thread_local QRegExp reOkPrompt;      // "#OK>>:"
extern thread_local QRegExp reErPrompt;      // "#ER>>:"
extern thread_local QRegExp rePrompt;        // ">>:"
extern thread_local QRegExp reImageRequest;  // "by hex mode:"
extern thread_local QRegExp reCmdBanner;     // "cmd>>:"
extern thread_local QRegExp reFctBanner;     // "fct>>:"
extern thread_local QRegExp reChecksum;      // "checksum is:"
extern thread_local QRegExp reByeBye;        // "bye-bye!"
extern thread_local QRegExp reCrcReply;      // "[C]": any capital C

// --- log colours -----------------------------------------------------------
extern const QColor colorRx;
extern const QColor colorTx;
extern const QColor colorSuccess;
extern const QColor colorError;
extern const QColor colorInfo;

// --- reply wait and connected device -------------------------------------
// The reply-wait state belongs to the thread that talks to a port: the GUI thread's
// link, or a multi-port worker's own (each worker thread starts with the defaults).
extern thread_local bool waitingReply;
extern thread_local QByteArray receiveBuf;
extern thread_local quint16 replyTimeout;
extern quint16 configTimeoutDefault;
extern int dwcTimeout;
extern bool flashUnlocked;
extern QString flashId;
extern quint64 flashSize;
extern bool rdrevCode06;
extern bool otp6vChip;
extern bool otp6vState;
extern int otp6vPin;
extern QStringList chipVersionList;
extern std::array<ChipSettingsRow, Chip::kModelCount> chipSettings;
extern int uartRunSplitSize;
extern int hexSplitSize;
extern QTime opStartTime, opEndTime;
// Written by the GUI thread, read by every multi-port worker at each write.
extern std::atomic<bool> echoStripAlways;
extern thread_local bool echoPending;
extern thread_local int echoByteCount, echoRounds, echoBytesSeen;
extern thread_local bool rxHeaderPending;
extern bool cliMode;

// --- state left by the console options -----------------------------------
extern QString consolePort;
extern bool consoleLog;
extern bool dwcPrint;
extern bool partFlagGiven, partFlag0, partFlag1;
extern QString macRegAddr;
extern QString macRegAddrHigh;

// --- settings mirrors and window helpers ---------------------------------
extern QString editorPath;
extern bool logAutoSave;
extern QString logFilePath;
extern bool showLeFeature, showDescription;
extern bool meshCmdFile;
extern ParsingSetting *parsingSettingDlg;
extern int menuTableRow;
extern QTime debugToggleTime;
extern int debugToggleCount;

// --- image, key and configuration-pack state -----------------------------
// The image key is a device secret: it is read from the key settings file at start-up,
// never built into the program, never logged or shown.
extern QString hexKeyText;
extern std::array<quint8, 16> g_sec_key;
extern std::array<quint8, 16> g_ota_sec_key;
extern std::array<quint8, 13> g_sec_iv;
extern quint16 apImageIndex, cpImageIndex;
extern bool binZeroFlag;
extern int flashPartCount;
extern bool keyRow8098Found, keyRow80a8Found;
extern QList<QList<CfgPackRow>> cfgPackRows;
extern QString cfgPackPath;  // absolute path of the pack cfgPackRows came from
extern QList<int> cfgLineNumbers;
extern int cfgLinePos;
extern quint8 efuseMismatchCount;
extern bool efuseKeyRowFound, imageKeyPartFound;
extern QList<QSerialPortInfo> multiPortList;
extern QList<int> multiPortRows;
extern QStringList multiReportList;
extern int multiSuccessCount, multiFailCount;
