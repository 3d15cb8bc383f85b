/*
 * Defines the constants and the working state that the rest of the program shares, with their
 * start values. The reply texts come first and the patterns are built from them. State of a port
 * conversation is thread_local, so a change made in one thread does not show in another. The
 * remaining variables exist once and keep their values until some code sets them again, so a new
 * run starts with what the last one left.
 */
#include "app/globals.h"

const QString kAppName = QStringLiteral("Tebrix");
const QString kConfigFileName = QStringLiteral("config.ini");
const QString kToolVersion = QStringLiteral("V3.1.0");
const QString kDefaultSeqName = QStringLiteral("quorvex_seq");
const QString kApState = QStringLiteral("0");
const QString kBootLoader = QStringLiteral("0");
const QString kFctMode = QStringLiteral("0");
const QString kSpifSfmod = QStringLiteral("0");
// Addresses are kept as text without a 0x prefix, so whoever converts them has to name the base.
const QString kStartFlashAddr = QStringLiteral("9000");
const QString kStartFlashAddrAlt = QStringLiteral("3000");
const QString kBaseRunAddr = QStringLiteral("1FFF4000");
const QString kSpifRate = QStringLiteral("DLL48M_div4");
const QString kSfmod = QStringLiteral("sfmod 2 2");
const QString kLogAutoSave = QStringLiteral("0");
const QString kOtp6vPin = QStringLiteral("1");
const QStringList kCfgRegAddrs = {
    QStringLiteral("4000"),     QStringLiteral("4004"),     QStringLiteral("1fff80c0"),
    QStringLiteral("1fff80c4"), QStringLiteral("200c0"),    QStringLiteral("200c4"),
    QStringLiteral("11004000"), QStringLiteral("11004004")};

// These texts are used as regular expressions below, so a character with a special meaning there
// changes what matches: the brackets in "[C]" form a character class and are not looked for in the
// reply.
const QString kOkPromptText = QStringLiteral("#OK>>:");
const QString kErPromptText = QStringLiteral("#ER>>:");
const QString kPromptText = QStringLiteral(">>:");
const QString kImageRequestText = QStringLiteral("by hex mode:");
const QString kCmdBannerText = QStringLiteral("cmd>>:");
const QString kFctBannerText = QStringLiteral("fct>>:");
const QString kChecksumText = QStringLiteral("checksum is:");
const QString kByeByeText = QStringLiteral("bye-bye!");
const QString kCrcReplyText = QStringLiteral("[C]");

thread_local QRegExp reOkPrompt(kOkPromptText, Qt::CaseSensitive);
thread_local QRegExp reErPrompt(kErPromptText, Qt::CaseSensitive);
// This also matches inside the #OK, #ER, cmd and fct prompts, which all end in ">>:", so a match
// here does not tell which of them arrived.
thread_local QRegExp rePrompt(kPromptText, Qt::CaseSensitive);
thread_local QRegExp reImageRequest(kImageRequestText, Qt::CaseSensitive);
thread_local QRegExp reCmdBanner(kCmdBannerText, Qt::CaseSensitive);
thread_local QRegExp reFctBanner(kFctBannerText, Qt::CaseSensitive);
thread_local QRegExp reChecksum(kChecksumText, Qt::CaseSensitive);
thread_local QRegExp reByeBye(kByeByeText, Qt::CaseSensitive);
thread_local QRegExp reCrcReply(kCrcReplyText, Qt::CaseSensitive);

const QColor colorRx(18, 108, 8);
const QColor colorTx(100, 10, 0);
const QColor colorSuccess(0, 150, 0);
const QColor colorError(255, 0, 0);
const QColor colorInfo(0, 0, 255);

thread_local bool waitingReply = false;
thread_local QByteArray receiveBuf;
// Each new thread starts at 4000 again, even if configTimeoutDefault or another thread's copy has
// changed. The type limits the value to 65535.
thread_local quint16 replyTimeout = 4000;
quint16 configTimeoutDefault = 4000;
int dwcTimeout = 5000;
bool flashUnlocked = true;
QString flashId;
quint64 flashSize = 0;
bool rdrevCode06 = false;
bool otp6vChip = false;
bool otp6vState = false;
// The same default as the text kOtp6vPin, held as a number; nothing links the two, so a change to
// one leaves the other as it is.
int otp6vPin = 1;
QStringList chipVersionList;
std::array<ChipSettingsRow, Chip::kModelCount> chipSettings;
int uartRunSplitSize = 2048;
int hexSplitSize = 4096;
// A default QTime is null, so isValid() answers false until a time is stored.
QTime opStartTime, opEndTime;
// Atomic because workers may read it while the GUI thread changes it; the echo counters that
// follow are per thread and need no such protection.
std::atomic<bool> echoStripAlways{false};
thread_local bool echoPending = false;
thread_local int echoByteCount = 0, echoRounds = 0, echoBytesSeen = 0;
thread_local bool rxHeaderPending = false;
bool cliMode = false;

QString consolePort;
bool consoleLog = false;
bool dwcPrint = false;
bool partFlagGiven = false, partFlag0 = false, partFlag1 = false;
// The two defaults are the first low/high pair of kCfgRegAddrs.
QString macRegAddr = QStringLiteral("4000");
QString macRegAddrHigh = QStringLiteral("4004");

QString editorPath;
bool logAutoSave = false;
QString logFilePath;
bool showLeFeature = false, showDescription = false;
bool meshCmdFile = false;
// Null until a dialog is assigned, so it has to be tested before use.
ParsingSetting *parsingSettingDlg = nullptr;
int menuTableRow = 0;
QTime debugToggleTime;
int debugToggleCount = 0;

QString hexKeyText;
std::array<quint8, 16> g_sec_key{};
std::array<quint8, 16> g_ota_sec_key{};
std::array<quint8, 13> g_sec_iv{};
quint16 apImageIndex = 0, cpImageIndex = 0;
bool binZeroFlag = false;
int flashPartCount = 0;
bool keyRow8098Found = false, keyRow80a8Found = false;
QList<QList<CfgPackRow>> cfgPackRows;
QString cfgPackPath;
QList<int> cfgLineNumbers;
int cfgLinePos = 0;
// Counts from 0 to 255; one more wraps to 0.
quint8 efuseMismatchCount = 0;
bool efuseKeyRowFound = false, imageKeyPartFound = false;
QList<QSerialPortInfo> multiPortList;
QList<int> multiPortRows;
QStringList multiReportList;
int multiSuccessCount = 0, multiFailCount = 0;
