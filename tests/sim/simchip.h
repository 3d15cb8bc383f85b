// A simulated chip ROM boot loader on a pseudo-terminal, for tests and benchmarks.
//
// The tool opens `portPath()` with its real QSerialPort code and talks to it as to a
// chip. The simulator runs on its own thread, paces both directions at its current
// baud rate (10 bit times a byte), answers the boot loader's command set, keeps a
// register file, flash (erase to FF, program clears bits), an OTP area and efuse words,
// and lets a test inject faults and read back what it holds and what it was sent.
//
// Commands are recognised when the line goes quiet: the tool sends no terminator, and a
// command line reaches the pseudo-terminal in one write, so the line is whole once
// the simulator has read every byte waiting there. The commands the tool follows
// with another one without waiting for an answer ("clock48 ", "uarts<rate> " and the
// clock words) are recognised by their text, so two of them that wait in the
// pseudo-terminal together are still two commands, whenever the thread gets to them.
// A rate change takes effect in the order of the stream: the answer to "uarts" goes
// out at the old rate, every byte after the command is at the new one. The tool's
// rate is read from the pseudo-terminal when a line starts to arrive; that is the rate
// the line was written at, since the tool changes its rate only after the answer.
// Extra commands can be added with addCommand().
#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class SimChip {
public:
    enum class Fault {
        None,
        ErReply,      // answer "#ER>>:" instead
        Silence,      // answer nothing
        Truncate,     // answer the first half only (no prompt)
        Garble,       // answer bytes that match no pattern
        NulFirst,     // put a zero byte in front of the answer
        Disconnect,   // hang up (in a block: after half of its bytes; at a checksum: before the verdict)
        BadChecksum,  // take the block but refuse its checksum
        AnswerThenHangUp,  // answer in full, and hang up once the tool has read the answer
    };

    // A handler of an added command: gets the argument text after the command word and
    // returns the reply bytes (it may call the accessors below; the lock is held).
    using CommandHandler = std::function<QByteArray(SimChip &, const QString &args)>;

    SimChip();
    ~SimChip();
    SimChip(const SimChip &) = delete;
    SimChip &operator=(const SimChip &) = delete;

    // Opens the pseudo-terminal and starts the thread. False when no pty can be had.
    bool start();
    void stop();
    QString portPath() const { return m_path; }

    // ---- configuration ----------------------------------------------------------
    // Sets the "rdrev+" answer (and the registers) of a chip model index 0-11. The
    // capacity code goes into characters 2-3 of the answer's hex field.
    void setModel(int model, int capacityCode = 0x13);
    void setRdrevAnswer(const QByteArray &answer);  // raw answer text, "#OK>>:" included
    int model() const;
    void setBaud(int baud);
    int baud() const;
    void setPacing(bool on);                       // off: as fast as the pty goes
    void setEcho(bool on);                         // single-wire: every byte comes back
    // Clock-word mode: the chip waits at 9600 for `wordsNeeded` clock words, then
    // prints "cmd>>:" (or "fct>>:") and moves to 115200.
    void setClockWordMode(bool on, int wordsNeeded = 3, bool fct = false);
    void setFlashSize(int bytes);
    void setRevision(const QString &hexDigits);    // the "rdrev " value, e.g. "01"
    // Reply latency: the time from the last byte of a command (or block, or checksum)
    // to the first byte of its answer, as a USB serial adapter adds it.
    void setReplyDelayMs(int ms);
    // Injects `fault` into the next `times` commands whose word starts with `prefix`
    // ("" for any command, "block" for block bytes, "checksum" for the checksum); a
    // prefix longer than the command word is matched against the whole command line.
    // The first `skip` matching commands go through untouched (a chip that vanishes at
    // the second "rdrev+").
    void injectFault(const QString &prefix, Fault fault, int times = 1, int skip = 0);
    // The device can no longer be opened, as after the chip went away, while its
    // pseudo-terminal number stays taken: a freed number goes to the next terminal any
    // process opens, and a run would then reach another test's chip under the old name.
    bool refuseOpens();
    void clearFaults();
    void addCommand(const QString &word, CommandHandler handler);
    // A handler that sees every quiet line as raw bytes before the boot loader does (a
    // binary test interface); it returns true when it took the line, with its answer.
    using RawHandler = std::function<bool(SimChip &, const QByteArray &line, QByteArray *answer)>;
    void setRawHandler(RawHandler handler);
    // Sends bytes to the host as if the chip printed them.
    void emitBytes(const QByteArray &bytes);

    // ---- read-back (thread-safe) --------------------------------------------
    QByteArray flash(quint32 offset, int len) const;
    void setFlash(quint32 offset, const QByteArray &bytes);  // test set-up
    quint32 reg(quint32 address) const;
    void setReg(quint32 address, quint32 value);
    QByteArray memory(quint32 address, int len) const;       // RAM / OTP written by blocks
    QByteArray received() const;   // every byte the host sent
    QStringList commands() const;  // every command line recognised, in order
    int blocksAccepted() const;
    bool otp6vLevel() const;
    // The rate the host's port was set to for its last command line (before any: its
    // present rate; 0 unknown).
    int hostBaud() const;
    // The tool's reaction time, on the simulator's clock: from the last byte of an
    // answer to the first byte the tool sends after it. Cleared by clearLog().
    struct Reaction {
        int count = 0;
        double meanUs = 0;
        qint64 medianUs = 0;  // steadier than the mean on a loaded machine
        qint64 maxUs = 0;
    };
    Reaction reaction() const;
    void clearLog();

    // For handlers (the lock is held while they run).
    QByteArray &flashRef() { return m_flash; }
    QHash<quint32, quint32> &regsRef() { return m_regs; }

private:
    enum class State { ClockWait, Command, Block, Checksum };
    struct FaultRule {
        QString prefix;
        Fault fault;
        int times;
        int skip;
    };

    void run();
    void step(qint64 nowUs);
    void feed(const QByteArray &bytes, qint64 nowUs);
    void handleCommand(const QByteArray &line);
    QByteArray dispatch(const QString &word, const QString &args, bool *switchBaud, int *newBaud);
    Fault takeFault(const QString &word, const QString &line = QString());
    void reply(QByteArray bytes, Fault f = Fault::None);
    void queueOut(const QByteArray &bytes, qint64 notBeforeUs = 0);
    void queueEcho(const QByteArray &bytes);
    void writeOut(qint64 nowUs);
    void switchRate(int baud);
    bool lineComplete(const QByteArray &line) const;
    bool rateAgrees(int rate) const;
    void startLine();
    void endLine();
    void programFlash(quint32 offset, const QByteArray &bytes);
    void writeMemory(quint32 address, const QByteArray &bytes);
    quint32 readWord(quint32 address) const;
    void hangUp();

    mutable std::mutex m_mx;
    std::thread m_thread;
    std::atomic<bool> m_run{false};
    int m_master = -1;
    int m_slave = -1;
    QString m_path;

    // configuration
    int m_model = 2;
    QByteArray m_rdrev;
    int m_baud = 115200;  // the rate of everything read from now on and answered to it
    bool m_pacing = true;
    bool m_echo = false;
    int m_wordsNeeded = 3;
    bool m_fctBanner = false;
    QString m_revision = QStringLiteral("01");
    int m_replyDelayMs = 0;
    QList<FaultRule> m_faults;
    QMap<QString, CommandHandler> m_extra;
    RawHandler m_raw;

    // chip state
    State m_state = State::Command;
    int m_wordsSeen = 0;
    QByteArray m_flash;
    QHash<quint32, quint32> m_regs;
    QMap<quint32, quint8> m_mem;
    bool m_otp6v = false;

    // transfer state
    QByteArray m_block;
    int m_blockLen = 0;
    quint32 m_blockAddr = 0;
    bool m_blockToFlash = true;
    bool m_blockDisconnect = false;
    bool m_hangUpWhenRead = false;  // AnswerThenHangUp: an answer is on its way
    bool m_badChecksum = false;
    QByteArray m_sumText;
    int m_blocks = 0;

    // line state
    QByteArray m_line;
    bool m_lineGarbled = false;
    int m_lastHostBaud = 0;
    // Output waiting for the line, each piece at the rate it was sent at.
    struct Out {
        QByteArray bytes;
        int baud;
        qint64 notBeforeUs;
    };
    QList<Out> m_out;
    QByteArray m_rx;
    QStringList m_cmds;
    double m_inCredit = 0, m_outCredit = 0;
    qint64 m_lastTickUs = 0;
    qint64 m_answerEndUs = 0;   // last byte of an answer written, until the tool's next byte
    QVector<qint64> m_reactionsUs;
};
