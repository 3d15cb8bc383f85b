// The command layer to the chip's ROM boot loader: writes command lines to the serial
// port, waits for reply patterns in the program-wide reply buffer `receiveBuf`, and
// builds the register, flash-controller, transfer, chip-detection and baud-rate
// conversations on top of that. No widgets: the window (and the console, and the
// tests) hand it a port, a log sink and a few hooks for what only they can show.
//
// Reply state lives in the program-wide globals of app/globals.h: `receiveBuf`,
// `waitingReply`, `replyTimeout`, the echo bookkeeping and the reply patterns. Only the
// GUI thread touches them; every wait runs a local event loop (delayMs) so the
// receive side keeps appending to `receiveBuf` while a command waits.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QRegExp>
#include <QString>
#include <QStringList>
#include <functional>

#include "app/chiptable.h"
#include "app/logsink.h"

class QSerialPort;

// What only the caller knows or can show. Every hook may stay empty.
struct BootLinkHooks {
    // True when the link is single-wire (the chip echoes what is sent): the window's
    // "SWU" box at the moment of a write. `echoStripAlways` counts as well.
    std::function<bool()> singleWire;
    // The debug page's "[Tx]" block for every write the port took (bytes before any line
    // end, hex flag).
    std::function<void(const QByteArray &, bool)> txDisplay;
    // Switches the 6 V OTP supply (Chip::otp6vSupply) around writes into the OTP window.
    std::function<void(bool)> setOtp6v;
    // The reply time-out of the detected chip model was loaded: show it.
    std::function<void(quint16)> timeoutLoaded;
    // The link's status line changed ("Port: ..., Baudrate: ..., ...").
    std::function<void(const QString &)> statusLine;
    // Stop bits and parity texts for the status line (defaults "1" and "No").
    std::function<QString()> stopBitsText;
    std::function<QString()> parityText;
    // True when the caller wants its waits to end now (a multi-port worker being
    // stopped): every reply wait then gives up as if it had timed out.
    std::function<bool()> cancelled;
};

// How a reply wait ended (NotSent: the command did not go out, nothing was waited for).
enum class WaitEnd { Found, Refused, TimedOut, PortLost, Cancelled, NotSent };

// The one wording of each cause for a step that failed: "<what> refused", "<what> timed
// out", "<what> cut off: serial port lost", ... (empty for Found).
QString failText(WaitEnd end, const QString &what);

// Where an image block transfer stopped (sendImageWithChecksum).
enum class BlockStep { Done, BlockNotSent, NoChecksumPrompt, ChecksumNotSent, NoReply, Refused };

// One register read.
struct RegRead {
    bool ok = false;      // a reply came and its value parsed as unsigned 32-bit hex
    bool timedOut = false;
    bool refused = false; // the boot loader answered "#ER>>:"
    quint32 value = 0;
    QString text;         // the value text as the chip sent it (empty on a time-out)
};

// What the "rdrev+" answer says, before anything is sent because of it.
struct ChipAnswer {
    int model = Chip::Qmx3812;  // chipVersion index
    bool known = false;     // one of the model numbers was found
    bool logLine = true;    // the 3818 row logs no model line
    bool initRegisters = false;  // the 3818 row's two register initialisations
    bool wakeFlash = false;      // 3820/3822 with capacity code 0x20 or more
    bool sizeSet = false;   // flashSize is to be written
    bool sizeError = false; // capacity code too large for a byte count: size 0, an error
    quint64 flashSize = 0;
    QString flashId;
    int capacityCode = 0;
    bool otp6v = false;     // 3836 family "06" mark: read 0x200B4 to tell 3810
    QString field;          // the hex field after "0x"
};

// Outcome of the clock-word handshake loop.
enum class DwcResult { CommandMode, FctMode, WiringSingle, WiringTwo, TimedOut, Cancelled, WriteFailed };

class BootLink {
public:
    // `chipVersion` points at the window's member; null uses a value of the link's own.
    BootLink(QSerialPort *port, LogSink *log, int *chipVersion = nullptr);
    ~BootLink();
    BootLink(const BootLink &) = delete;
    BootLink &operator=(const BootLink &) = delete;

    QSerialPort *port() const { return m_port; }
    LogSink *log() const { return m_log; }
    int chipVersion() const { return *m_chip; }
    void setChipVersion(int v) { *m_chip = v; }
    BootLinkHooks &hooks() { return m_hooks; }

    // Headless receive side: connects the port's readyRead to a receive pass that strips
    // the echo and appends to `receiveBuf` while `waitingReply` is set (the window uses
    // its own ReceiveMoniter instead). Also usable by the console.
    void attachReceiver();
    void detachReceiver();
    // Runs one receive pass now (what readyRead runs when attached).
    void receivePass();

    // ---- command layer ----------------------------------------------------------
    // Writes `count` bytes of `bytes` (the echo count); a line feed follows for the chip
    // models that want one (Chip::lineFeed) when `lineEnd` is set. 0 when the port took
    // every byte, else 1 (logged, naming the port).
    int serialWrite(const QByteArray &bytes, int count, bool hexDisplay, bool lineEnd);
    int serialWrite(const QByteArray &bytes, bool hexDisplay = false, bool lineEnd = true)
    {
        return serialWrite(bytes, bytes.size(), hexDisplay, lineEnd);
    }
    // As serialWrite, then waits (events running) until the port has handed every byte
    // on: a device gone, a write the system refuses or a line that does not drain within
    // twice its time on the wire (2 s at least) gives 1. A failure is logged, naming the port.
    int serialWriteAndDrain(const QByteArray &bytes, int count, bool hexDisplay, bool lineEnd);
    // Sends the text between the first and second double quote of a `UARTA, "..."` line;
    // 0 when the port took it (only then is it logged, when asked), else 1 as serialWrite.
    int sendUartaLine(const QString &line, bool logIt);
    // Shorthand: sends `command` as a UARTA line without its log line.
    int sendUarta(const QString &command) { return sendUartaLine(QStringLiteral("UARTA, \"") + command + QLatin1Char('"'), false); }

    // Waits up to rounds + 1 ms for `pattern` in `receiveBuf`. 0 matched; 1 not (the
    // time-out text is logged as a plain line, when not empty, only for a time-out: a
    // lost port is named as such).
    int waitForReply(int rounds, const QRegExp &pattern, const QString &timeoutText);
    // As waitForReply, but a refusal ("#ER>>:") ends the wait at once (1), logged as
    // "Receive #ER!" where a time-out would log its text.
    int waitForReplyOrRefusal(int rounds, const QRegExp &pattern, const QString &timeoutText);
    // The same counting: how the wait ended. A refusal ends it early when `refusal` is
    // given; the port going away (or closing) ends it at once, whatever its time-out, and
    // is logged once (lostLine).
    WaitEnd waitFor(int rounds, const QRegExp &pattern, const QRegExp *refusal = nullptr);
    // waitFor as a yes or no: true when the pattern showed up.
    bool pollFor(int rounds, const QRegExp &pattern, const QRegExp *refusal = nullptr)
    {
        return waitFor(rounds, pattern, refusal) == WaitEnd::Found;
    }
    // True once a wait or a write of this link found its port gone, or the owner of the
    // port said so (notePortLost); a write the port takes clears it.
    bool portLost() const { return m_lost; }
    // Why a write of this link did not go out: the port lost, or not sent.
    WaitEnd writeEnd() const { return m_lost ? WaitEnd::PortLost : WaitEnd::NotSent; }
    // Records the loss and logs it, once per loss (SerialPorts::lostLine).
    void notePortLost();
    void clearPortLost() { m_lost = false; }
    // "#OK>>:" without "#ER>>:" gives 0; logs as the boot loader's verdict.
    int checkOkOrError();
    // "by hex mode:" present: 0, and the buffer is cut behind the request.
    int checkImageRequest();
    // ">>:" present: 0; always empties the buffer.
    int checkPrompt();
    void removeRxBytes(int n);
    static void clearReceiveBuf();
    // The reply buffer as text for the pattern tests: every byte, NULs included,
    // one character per byte (positions are byte positions).
    static QString replyText();
    static bool replyHas(const QRegExp &pattern);

    // ---- register and flash-controller commands --------------------------------
    int sendWriteCmd(const QString &address, const QString &value);
    int sendReadRegCmd(const QString &address, bool otpSelected);
    int sendReadRegRawCmd(const QString &address);
    int sendWriteRegCmd(const QString &address, const QString &value);
    int sendSubWriteCmd(const QString &address, const QString &highBit, const QString &lowBit,
                         const QString &value);
    // Sends "rdreg" for `address` (normalised), waits for "#OK>>:" and parses the value.
    // A refusal ends the wait at once; it, a time-out and a reply without a readable
    // value are each logged and give no value.
    RegRead readRegValue(const QString &address);
    // Takes the value between "=0x" and "#OK" out of `receiveBuf` (no wait, no clear).
    static RegRead parseRegReply(const QString &text);
    // "rdrev ": true when the second digit of the revision is 1. A time-out is reported
    // through `timedOut` (and, as the efuse report expects, gives true).
    bool readChipRevision(bool *timedOut = nullptr);
    // Console register read: "rdreg " + address, the reply is logged by the receive side.
    void readRegWithLog(const QString &address);
    // Writes a word and reads it back (two attempts). 0 equal, 1 failed. An address or
    // value that is no hexadecimal word (a blank, a line break, another command in it) is
    // refused before anything is sent. `logIt` logs the address and the value.
    int writeRegAndVerify(const QString &address, const QString &value, bool logIt, bool otpSelected);
    // The same for key material: the log names the word by `what` (its pack column, the
    // chip ID) beside the address, never by its value, also when the write fails.
    int writeKeyRegAndVerify(const QString &address, const QString &value, const QString &what,
                             bool otpSelected);

    void flashResetEnable();
    void flashReset();
    void flashWriteEnable();
    void flashWriteReserveData(const QString &value);
    void flashWriteReserve(int bytes);
    void flashSectorErase4K();
    void flashBlockErase32K();
    void flashBlockErase64K();

    // ---- image transfer --------------------------------------------------------
    // Sends a "num"/"uartrun" announcement or a "bin" header and waits for its reply.
    // `end`, when given, tells how the wait ended (Found also for an answer judged bad).
    int sendCmdAndWait(const QByteArray &command, const QString &kind, WaitEnd *end = nullptr);
    // Sends one block, waits for "checksum is:", sends the byte sum, judges the reply.
    // `step`, when given, tells where a failure happened; blockEnd() why.
    int sendImageWithChecksum(const QByteArray &block, bool checksumOn, BlockStep *step = nullptr);
    // The cause of a block transfer that stopped at `step`, for failText.
    WaitEnd blockEnd(BlockStep step) const;
    static quint32 byteSum(const QByteArray &block);
    static QByteArray checksumText(const QByteArray &block, bool checksumOn);

    // ---- chip model detection --------------------------------------------------
    // "rdrev+": sets chipVersion, flashId, flashSize, otp6vChip (and rdrevCode06).
    // 0 identified, 1 failed (also with the port closed).
    int checkChipVersion();
    static ChipAnswer parseChipAnswer(const QString &answer);
    // Loads the reply time-out of the current model's settings row.
    void loadModelTimeout();

    // ---- baud rate ---------------------------------------------------------------
    // The console change (`console` true) and the window's "Update" (false) of
    // the link's rate to `rateText`. 0 done, 1 failed. A text that is no number is
    // refused before anything is sent; a port that refuses the rate is a failure.
    int changeBaudRate(const QString &rateText, bool console);
    // Tries the candidates (texts, the last item excluded by the caller) from
    // `startIndex` on; returns the index at which the chip answered, or -1. A failed
    // search puts the port back at the rate it started from.
    int searchBaudRate(const QStringList &candidates, int startIndex);
    // Sets the port to `rate`; false (and an error line) when the port refuses it.
    bool setPortRate(qint32 rate);
    QString statusText(qint32 rate) const;

    // ---- clock-word handshake --------------------------------------------------
    // The wiring test: sends the word once (echo stripping off for that write, unless
    // `echoStripAlways`) and checks whether it came back as the wiring demands.
    // CommandMode means "wiring as expected, go on".
    DwcResult dwcWiringTest(const QString &word, bool singleWireWord);
    // Repeats the word every 50 ms until "cmd>>:" or "fct>>:". `limitMs` > 0 bounds
    // it (counted from `started`); `cancelled` is asked after every wait.
    DwcResult dwcHandshake(const QString &word, int limitMs, const QElapsedTimer &started,
                           bool printEach, const std::function<bool()> &cancelled);
    // The set-up after a command-mode handshake, on the reopened link: chip check,
    // "otpmd 6 0 1 1" (Chip::needsOtpMode), unlock and efuse clears (Chip::flashStatusUnlock).
    void dwcSetup();

    // A wait of the link's kind (local event loop).
    static void pause(int ms);

private:
    int writeFailed(const QString &why);
    // A write that found the port gone: the loss is noted and named (notePortLost).
    int lostWrite();
    // writeRegAndVerify with the log line (none when empty) and the failure line given.
    int writeWord(const QString &address, const QString &value, const QString &logLine,
                  const QString &failLine, bool otpSelected);
    // Waits (events running) until the port has handed every queued byte on, `limitMs` at
    // most. False, with the reason in *why, when the port failed, closed or did not drain.
    bool waitUntilSent(qint64 limitMs, QString *why);

    QSerialPort *m_port;
    LogSink *m_log;
    NullLogSink m_nullLog;
    int m_ownChip = 0;
    int *m_chip;
    BootLinkHooks m_hooks;
    bool m_attached = false;
    bool m_inPass = false;
    bool m_lost = false;
    void *m_conn = nullptr;
};

// Arms the reply wait for a scope and restores what it found: `waitingReply` and,
// when given, the quick-RF automatic-receive flag (cleared inside the scope).
class ReplyWaitScope {
public:
    explicit ReplyWaitScope(bool *quickRfAutoMode = nullptr);
    ~ReplyWaitScope();
    ReplyWaitScope(const ReplyWaitScope &) = delete;
    ReplyWaitScope &operator=(const ReplyWaitScope &) = delete;

private:
    bool m_oldWaiting;
    bool *m_quickRf;
    bool m_oldQuickRf = false;
};
