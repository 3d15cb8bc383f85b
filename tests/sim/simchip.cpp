/*
 * Plays a serial chip on a pseudo-terminal so that a tool can talk to it as to a real port. One
 * thread loops in run(): step() reads what the line rate allows, feed() sorts the bytes into
 * command lines, block data and checksum digits, handleCommand() and dispatch() act on them, and
 * reply() queues answers that writeOut() sends at their own rate. The chip's state is shared with
 * the test's thread under m_mx; the steps of the chip's thread run with it already held, so they
 * must not call the setters and getters that lock it again. start() comes first, and stop() joins
 * the thread before it closes the descriptors.
 */
#include "simchip.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <cerrno>

#include "hostrate.h"

namespace {

// The monotonic clock keeps answer deadlines and line credit right when the wall clock is set.
qint64 nowUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Each parse overwrites *ok, so a good second argument would hide a bad first one. Callers
// therefore read the next argument only while ok still holds. A missing argument clears *ok and
// gives 0.
quint32 hexArg(const QStringList &args, int i, bool *ok)
{
    if (i >= args.size()) {
        *ok = false;
        return 0;
    }
    // Parsed in 64 bits so that 100000000 is seen as too large and refused, not cut down to 0.
    const qulonglong v = args.at(i).toULongLong(ok, 16);
    if (*ok && v > 0xFFFFFFFFull)
        *ok = false;
    return quint32(v);
}

// Compared and sent as they stand; a tool finds the end of an answer by these closing marks.
const QByteArray kOk("\r\n#OK>>:");
const QByteArray kEr("\r\n#ER>>:");

const QStringList &clockWords()
{
    static const QStringList w = {QStringLiteral("UXTL16"), QStringLiteral("URC32M"), QStringLiteral("UDLL48"),
                                  QStringLiteral("UXTDWU"), QStringLiteral("URCDWU"), QStringLiteral("UNOWFI")};
    return w;
}

// Command words, longest first where one is the start of another.
const QStringList &builtinWords()
{
    // The scans in handleCommand() and lineComplete() stop at the first match: with "rdrev" ahead
    // of "rdrev+", the longer command would be taken as "rdrev" with the argument "+".
    static const QStringList w = {
        QStringLiteral("rdrev+"), QStringLiteral("rdrev"),   QStringLiteral("rdreg"),  QStringLiteral("wrreg"),
        QStringLiteral("wrrsd"),  QStringLiteral("write"),   QStringLiteral("subwr"),  QStringLiteral("ufifo3"),
        QStringLiteral("etfsf"),  QStringLiteral("etssf"),   QStringLiteral("cpnum"),  QStringLiteral("apnum"),
        QStringLiteral("cpbin"),  QStringLiteral("apbin"),   QStringLiteral("uartrun"), QStringLiteral("uartbin"),
        QStringLiteral("uarts"),  QStringLiteral("num"),     QStringLiteral("bin"),    QStringLiteral("er512"),
        QStringLiteral("er256"),  QStringLiteral("era4k"),   QStringLiteral("er32k"),  QStringLiteral("er64k"),
        QStringLiteral("spifs"),  QStringLiteral("sfmod"),   QStringLiteral("clock48"), QStringLiteral("otpmd"),
        QStringLiteral("otp6v"),  QStringLiteral("mdump")};
    return w;
}

// Bitwise CRC, lowest bit first, starting at 0 with no final inversion. The single byte 0x01 gives
// 0xC0C1, and empty data gives 0.
quint16 crc16Arc(const QByteArray &data)
{
    quint16 crc = 0;
    for (char c : data) {
        crc ^= quint8(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

// The lock file a serial port library puts beside a device it opens ("LCK..pts_7" for
// /dev/pts/7), in the first of the usual lock folders that exists.
bool serialLockHeld(const char *device)
{
    // "/dev/pts/7" loses its first five characters and becomes "pts_7".
    QString name = QString::fromLatin1(device);
    name.remove(0, name.startsWith(QLatin1String("/dev/")) ? 5 : 0);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char *dir : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp"}) {
        // The first folder this process can write to settles the answer; the ones after it are not
        // looked at.
        if (::access(dir, W_OK) == 0)
            return ::access((QByteArray(dir) + "/LCK.." + name.toLatin1()).constData(), F_OK) == 0;
    }
    return false;
}

// The flash window at 0x11000000 names the flash's offsets; any other address is itself.
quint32 flashOffset(quint32 addr)
{
    // 0x11001000 becomes 0x1000, while 0x12000000 is already past the window and stays as it is.
    return addr >= 0x11000000u && addr < 0x12000000u ? addr - 0x11000000u : addr;
}

}  // namespace

SimChip::SimChip()
{
    // 0xFF is the erased state: programming can only clear bits, so a fresh flash has all of them
    // set.
    m_flash = QByteArray(512 * 1024, char(0xFF));
    setModel(2);
}

// The thread works on this object's members, so it has to be joined before they are destroyed.
SimChip::~SimChip() { stop(); }

// Call it on a stopped chip: assigning over a std::thread that is still joinable ends the program.
// It returns false when no pseudo-terminal could be opened; otherwise the path is set and the
// thread is running.
bool SimChip::start()
{
    int master = -1, slave = -1;
    char name[256] = {};
    // A terminal number freed a moment ago can still carry another process's port lock
    // (its port closes the device before it drops the lock): that one would refuse the
    // tool, so it is held aside while a fresh number is taken.
    QList<QPair<int, int>> aside;
    // Ends when openpty fails, when the name carries no lock, or once 32 pairs are set aside; in
    // that last case the locked terminal is used all the same.
    for (;;) {
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            // The descriptors may still hold the pair just set aside, so -1 marks the failure for
            // the check after the clean-up.
            master = -1;
            break;
        }
        // A tool started as a process of its own must not inherit the chip's side: a
        // copy of it there would keep the line up when the chip hangs up.
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        if (!serialLockHeld(name) || aside.size() >= 32)
            break;
        // Keeping the pair open stops the system from handing out the same number again on the
        // next turn.
        aside.append({master, slave});
    }
    for (const auto &pair : aside) {
        ::close(pair.first);
        ::close(pair.second);
    }
    if (master < 0)
        return false;
    termios t{};
    // Raw mode turns off echo, line editing and newline translation, which would otherwise alter
    // block bytes such as 0x03 or 0x0D on their way through.
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    // Keeping our own slave descriptor open means the master never sees a hang-up
    // while the tool has the port closed (between a close and a reopen).
    m_slave = slave;
    // step() and writeOut() read and write with m_mx held. A blocking call there would hold up
    // each setter and stop() as well.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    m_master = master;
    m_path = QString::fromLatin1(name);
    // Without this the first step() would count the time since an old or zero tick as line time.
    m_lastTickUs = nowUs();
    // Set before the thread exists, since run() leaves at once when it finds the flag false.
    m_run = true;
    m_thread = std::thread([this] { run(); });
    return true;
}

// May be called again: exchange() lets one call join the thread, and closed descriptors are marked
// -1. The join comes before the lock because run() needs m_mx to finish its round.
void SimChip::stop()
{
    if (m_run.exchange(false) && m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> g(m_mx);
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
}

// Each round decides under the lock what to wait for, waits with the lock released so that setters
// can get in, then locks again and does the work in step().
void SimChip::run()
{
    while (m_run) {
        pollfd p{};
        // A wait lasts at most about 1 ms, so a cleared m_run, a changed setting or newly queued
        // bytes are noticed soon without a wake-up call.
        qint64 waitUs = 1000;
        {
            std::lock_guard<std::mutex> g(m_mx);
            if (m_master < 0) {
                p.fd = -1;
            } else {
                p.fd = m_master;
                // With no credit, POLLIN is left out: unread bytes would make ppoll return at
                // once, and the loop would spin until credit had grown.
                if (!m_pacing || m_inCredit >= 1)
                    p.events |= POLLIN;
                if (!m_out.isEmpty()) {
                    // Only the head of the queue counts, as writeOut() sends in order. An answer
                    // still held back shortens the wait to the moment it falls due.
                    const qint64 dueIn = m_out.first().notBeforeUs - nowUs();
                    if (dueIn <= 0 && (!m_pacing || m_outCredit >= 1))
                        p.events |= POLLOUT;
                    else if (dueIn > 0)
                        waitUs = std::min(waitUs, dueIn);
                }
            }
        }
        if (p.fd < 0 || p.events == 0) {
            // Nothing can be polled yet, so a short nap lets credit grow. At 9600 baud 250 us earn
            // 0.24 of a byte.
            usleep(useconds_t(std::min<qint64>(waitUs, 250)));
        } else {
            // waitUs is at most 1000, so the nanoseconds stay at or below 1000000 and the seconds
            // field can be 0.
            const timespec ts{0, long(waitUs * 1000)};
            const int r = ::ppoll(&p, 1, &ts, nullptr);
            // poll reports a hang-up again and again for as long as it lasts; the nap keeps that
            // from becoming a busy loop.
            if (r > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN))
                usleep(250);
        }
        // Runs after a time-out too, because credit and held-back answers move with the clock and
        // not with poll events.
        std::lock_guard<std::mutex> g(m_mx);
        step(nowUs());
    }
}

// Needs m_mx held. The order is credit, input, output, so an answer to bytes just read can leave
// in the same step.
void SimChip::step(qint64 now)
{
    const qint64 dt = std::max<qint64>(0, now - m_lastTickUs);
    m_lastTickUs = now;
    // The oldest queued bytes set the output speed, since after "uarts" they may still belong to
    // the previous rate.
    const int outBaud = m_out.isEmpty() ? m_baud : m_out.first().baud;
    // Ten bits per byte on the line, counting start and stop bit: 115200 baud is 11520 bytes a
    // second, or 0.01152 bytes per microsecond.
    const double inPerUs = double(m_baud) / 10.0 / 1e6;
    const double outPerUs = double(outBaud) / 10.0 / 1e6;
    if (m_pacing) {
        // Credit is capped at 2 ms of line time, but not below 4 bytes, so a thread that wakes
        // late cannot send a long burst. 115200 baud gives a cap of 23.04 bytes; 9600 baud would
        // give 1.92 and gets 4.
        m_inCredit = std::min(std::max(4.0, double(m_baud) / 10.0 * 0.002), m_inCredit + dt * inPerUs);
        m_outCredit = std::min(std::max(4.0, double(outBaud) / 10.0 * 0.002), m_outCredit + dt * outPerUs);
    } else {
        // Without pacing the credit is refilled at each step to far more than one read buffer
        // holds.
        m_inCredit = m_outCredit = 1 << 20;
    }
    if (m_master < 0)
        return;

    if (m_inCredit >= 1) {
        char buf[4096];
        const int want = int(std::min<double>(sizeof buf, m_inCredit));
        const ssize_t n = ::read(m_master, buf, size_t(want));
        if (n > 0) {
            // A non-zero m_answerEndUs means the output queue has run empty and the tool has not
            // written since. The first bytes after that give one reaction time, and 0 ends the
            // measurement.
            if (m_answerEndUs) {
                m_reactionsUs.append(now - m_answerEndUs);
                m_answerEndUs = 0;
            }
            m_inCredit -= double(n);
            const QByteArray bytes(buf, int(n));
            // Logged before any interpretation, so received() also has noise, block data and
            // checksum digits.
            m_rx += bytes;
            if (m_echo)
                queueEcho(bytes);
            // Comes after the echo is queued, so the echo goes ahead of the answer these bytes may
            // cause.
            feed(bytes, now);
        }
        // Nothing more waiting: a command line came in one write, so it is whole.
        const bool drained = n < want;
        // A read that fails for lack of data gives n = -1 and counts as drained, so a line that
        // exactly filled the previous read ends on the next step. feed() may have hung up, hence
        // the new check of m_master.
        if (drained && m_master >= 0 && (m_state == State::Command || m_state == State::ClockWait) &&
            !m_line.isEmpty())
            endLine();
    }
    writeOut(now);
    // The answer is out and the tool has taken every byte of it from the line: a hang-up
    // now loses nothing of it, as a device that goes away right after answering.
    int unread = 0;
    if (m_hangUpWhenRead && m_out.isEmpty() && m_slave >= 0 && ::ioctl(m_slave, FIONREAD, &unread) == 0
        && unread == 0) {
        // Cleared first, so one fault causes one hang-up.
        m_hangUpWhenRead = false;
        hangUp();
    }
}

// A host rate of 0 means unknown and counts as agreement.
bool SimChip::rateAgrees(int rate) const
{
    const int host = ptyHostBaud(m_master);
    return host == 0 || host == rate;
}

// feed() calls this for the first byte of a line; the verdict then holds for the whole line, until
// endLine() uses it.
void SimChip::startLine()
{
    // A line that starts while the two ends disagree on the rate is noise. The tool's
    // port changes its rate only once the chip's answer to "uarts" is in, and the chip
    // answers only a line it has read whole: so the rate the port has when a line starts
    // to arrive is the rate it was written at, however late this thread reads it.
    const int host = ptyHostBaud(m_master);
    m_lineGarbled = !(host == 0 || host == m_baud);
    // Remembered for hostBaud(), which must still answer after the tool has closed its port.
    m_lastHostBaud = m_lineGarbled ? host : m_baud;
}

// Line and flag are cleared before the command runs, so whatever the command does, the next byte
// starts a new line. A garbled line gets no answer and does not show up in commands().
void SimChip::endLine()
{
    const QByteArray line = m_line;
    m_line.clear();
    const bool garbled = m_lineGarbled;
    m_lineGarbled = false;
    if (!garbled)
        handleCommand(line);
}

// Sends from the head of the queue while bytes are due and credit is left. What does not fit stays
// at the head for a later step.
void SimChip::writeOut(qint64 now)
{
    while (m_master >= 0 && !m_out.isEmpty() && m_outCredit >= 1) {
        Out &o = m_out.first();
        if (o.notBeforeUs > now)
            break;
        // With 5 credits, an 8-byte answer sends 5 bytes now and keeps 3.
        const int want = int(std::min<double>(o.bytes.size(), m_outCredit));
        QByteArray chunk = o.bytes.left(want);
        // Sent at a rate the tool does not listen at: noise on its side.
        if (!rateAgrees(o.baud))
            chunk.fill(char(0xFE));
        // The write does not block: a full line gives -1, and the bytes stay queued with their
        // credit unspent.
        const ssize_t n = ::write(m_master, chunk.constData(), size_t(chunk.size()));
        if (n <= 0)
            break;
        o.bytes.remove(0, int(n));
        m_outCredit -= double(n);
        if (!o.bytes.isEmpty())
            break;
        m_out.removeFirst();
        // Taken when the whole queue is empty, so several queued answers count as one and the time
        // starts at the last byte.
        if (m_out.isEmpty())
            m_answerEndUs = now;
    }
}

// A state machine over single bytes, because one read may hold the end of a header and the start
// of its block. The state can change between two bytes of the same buffer.
void SimChip::feed(const QByteArray &bytes, qint64 now)
{
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        switch (m_state) {
        case State::Command:
        case State::ClockWait:
            if (m_line.isEmpty())
                startLine();
            m_line.append(c);
            if (lineComplete(m_line)) {
                // The command may have hung up the line; the rest of the buffer is then dropped.
                endLine();
                if (m_master < 0)
                    return;
            }
            break;
        case State::Block:
            m_block.append(c);
            // The line drops halfway: a block of 4096 bytes is cut after 2048. The minimum of 1
            // makes a one-byte block drop on its byte and not before it.
            if (m_blockDisconnect && m_block.size() >= std::max(1, m_blockLen / 2)) {
                hangUp();
                return;
            }
            // The last data byte brings the request for the checksum; the bytes after it are read
            // as its digits.
            if (m_block.size() >= m_blockLen) {
                m_state = State::Checksum;
                m_sumText.clear();
                reply("checksum is:");
            }
            break;
        case State::Checksum:
            // Other characters are skipped, so blanks or line ends around the digits do no harm.
            // The eighth hex digit completes the checksum without a line end.
            if (isxdigit(quint8(c)))
                m_sumText.append(c);
            if (m_sumText.size() == 8) {
                // Back to commands before the verdict, so a refused block leaves the chip ready
                // for the next command.
                m_state = State::Command;
                const quint32 got = m_sumText.toUInt(nullptr, 16);
                // A plain sum of the bytes modulo 2^32: 01 02 FF must arrive as 00000102.
                quint32 sum = 0;
                for (char b : m_block)
                    sum += quint8(b);
                // For a block that starts in this range, a sent sum of 0 is accepted whatever the
                // data add up to.
                const bool otpWindow = m_blockAddr >= 0x20000 && m_blockAddr <= 0x21FFF;
                Fault f = takeFault(QStringLiteral("checksum"));
                bool good = !m_badChecksum && (got == sum || (got == 0 && otpWindow));
                // Turned into an ordinary refusal; with f reset, reply() sends the error answer
                // unchanged.
                if (f == Fault::BadChecksum) {
                    good = false;
                    f = Fault::None;
                }
                if (f == Fault::Disconnect) {
                    hangUp();
                    return;
                }
                // A block is stored and counted only with a good sum and no fault left; a fault
                // that merely spoils the answer also keeps the data out.
                if (good && f == Fault::None) {
                    if (m_blockToFlash)
                        programFlash(m_blockAddr, m_block);
                    else
                        writeMemory(m_blockAddr, m_block);
                    ++m_blocks;
                }
                reply(good ? kOk : kEr, f);
            }
            break;
        }
    }
}

// Rules are tried in the order they were added, and the first one ready to fire wins. "block" and
// "checksum" match only rules of exactly that name; for commands a rule is a prefix, so "rd"
// covers both "rdreg" and "rdrev", and an empty prefix covers them all.
SimChip::Fault SimChip::takeFault(const QString &word, const QString &line)
{
    const bool special = word == QLatin1String("block") || word == QLatin1String("checksum");
    for (int i = 0; i < m_faults.size(); ++i) {
        FaultRule &r = m_faults[i];
        // A prefix longer than the command word picks one command line ("rdreg4000f180").
        const bool lineMatch = !line.isEmpty() && r.prefix.size() > word.size() && line.startsWith(r.prefix);
        const bool match = special ? r.prefix == word
                                   : (r.prefix != QLatin1String("block") && r.prefix != QLatin1String("checksum") &&
                                      (word.startsWith(r.prefix) || lineMatch));
        // A rule still skipping uses up one skip and lets later rules have a try at the same
        // command.
        if (match && r.skip > 0) {
            --r.skip;
            continue;
        }
        if (match && r.times > 0) {
            // Copied out first, because removeAt() destroys the rule that r refers to.
            const Fault f = r.fault;
            if (--r.times == 0)
                m_faults.removeAt(i);
            return f;
        }
    }
    return Fault::None;
}

// Runs one whole line: raw handler, clean-up, clock words, word lookup, fault, execution, answer,
// and last the change of rate. Needs m_mx held.
void SimChip::handleCommand(const QByteArray &raw)
{
    QByteArray rawAnswer;
    // The raw handler gets the bytes untouched, line ends included. When it returns false the line
    // goes on as a text command.
    if (m_raw && m_state == State::Command && m_raw(*this, raw, &rawAnswer)) {
        reply(rawAnswer);
        return;
    }
    QByteArray line = raw;
    line.replace('\n', QByteArray()).replace('\r', QByteArray());
    // Leading blanks are noise between commands.
    while (!line.isEmpty() && line.at(0) == ' ')
        line.remove(0, 1);
    if (line.isEmpty())
        return;
    const QString s = QString::fromLatin1(line.constData(), line.size());  // a zero byte too

    // While waiting, only an exact clock word counts; anything else is dropped without an answer
    // or a log entry.
    if (m_state == State::ClockWait) {
        if (clockWords().contains(s.trimmed())) {
            m_cmds << s;
            if (++m_wordsSeen >= m_wordsNeeded) {
                reply(m_fctBanner ? QByteArray("\r\nfct>>:") : QByteArray("\r\ncmd>>:"));
                // The banner is queued first, so it still goes out at the old rate.
                switchRate(115200);
                m_state = State::Command;
            }
        }
        return;
    }
    // Logged before the lookup, so unknown commands and those hit by a fault appear in commands()
    // too.
    m_cmds << s;

    // Among added commands the longest match wins, and any match goes ahead of the built-in words:
    // an added "rd" would also take "rdreg".
    QString word;
    for (auto it = m_extra.constBegin(); it != m_extra.constEnd(); ++it)
        if (s.startsWith(it.key()) && it.key().size() > word.size())
            word = it.key();
    if (word.isEmpty()) {
        for (const QString &w : builtinWords())
            if (s.startsWith(w)) {
                word = w;
                break;
            }
    }
    if (word.isEmpty() && clockWords().contains(s.trimmed()))
        word = s.trimmed();
    // Drawn before the command runs, so a Disconnect leaves it undone. The other faults spoil only
    // the answer: a "write" met by Silence still changes the chip.
    const Fault f = takeFault(word.isEmpty() ? s : word, s);
    if (f == Fault::Disconnect) {
        hangUp();
        return;
    }
    if (word.isEmpty()) {
        reply(kEr, f);
        return;
    }
    const QString args = s.mid(word.size());
    bool switchBaud = false;
    int newBaud = 0;
    QByteArray answer;
    // The handler runs on the chip's thread with m_mx held; a call from it to a method that locks,
    // such as reg(), would lock up.
    const auto extra = m_extra.constFind(word);
    if (extra != m_extra.constEnd())
        answer = extra.value()(*this, args);
    else
        answer = dispatch(word, args, &switchBaud, &newBaud);
    // A refused or lost header never starts a block.
    if (m_state == State::Block && f != Fault::None && f != Fault::NulFirst)
        m_state = State::Command;
    // Must come before the change of rate, because queueOut() stamps the bytes with the current
    // m_baud. With any fault on the answer the chip keeps its old rate.
    reply(answer, f);
    if (switchBaud && f == Fault::None)
        switchRate(newBaud);
}

void SimChip::switchRate(int baud)
{
    // The answer already queued keeps the old rate; what comes after is at the new one.
    m_baud = baud;
    // Credit earned at the old rate is dropped, so paced reading starts afresh at the new one.
    m_inCredit = 0;
}

// Returns true when the text alone shows a finished command. On false nothing is lost: step() ends
// the line once the input has run dry.
bool SimChip::lineComplete(const QByteArray &raw) const
{
    // The tool writes the next command without an answer between only after a time-out
    // or for commands that get none; the line's own text tells where such a command
    // ends, whatever the thread's timing. A binary test interface has no such text.
    // No command is this long: a long line (a file sent from the terminal) is not looked
    // at again for every byte.
    if (m_raw || raw.size() > 96)
        return false;
    QByteArray line = raw;
    line.replace('\n', QByteArray()).replace('\r', QByteArray());
    while (!line.isEmpty() && line.at(0) == ' ')
        line.remove(0, 1);
    // These commands have no closing blank, so only the full text can tell their end.
    if (line == "rdrev+" || line == "otpmd 6 0 1 1"
        || clockWords().contains(QString::fromLatin1(line.constData(), line.size())))
        return true;
    // Blank-ended fields after the word, for the commands whose last field ends in a blank.
    static const QHash<QString, int> fields = {
        {QStringLiteral("write"), 2},  {QStringLiteral("wrrsd"), 2},  {QStringLiteral("wrreg"), 2},
        {QStringLiteral("rdreg"), 1},  {QStringLiteral("subwr"), 4},  {QStringLiteral("ufifo3"), 0},
        {QStringLiteral("etfsf"), 0},  {QStringLiteral("etssf"), 0},  {QStringLiteral("cpnum"), 1},
        {QStringLiteral("apnum"), 1},  {QStringLiteral("num"), 1},    {QStringLiteral("uartrun"), 2},
        {QStringLiteral("er512"), 1},  {QStringLiteral("er256"), 1},  {QStringLiteral("era4k"), 1},
        {QStringLiteral("er32k"), 1},  {QStringLiteral("er64k"), 1},  {QStringLiteral("spifs"), 4},
        {QStringLiteral("sfmod"), 2},  {QStringLiteral("uarts"), 1},  {QStringLiteral("clock48"), 0},
        {QStringLiteral("rdrev"), 0}};
    if (!line.endsWith(' '))
        return false;
    const QString s = QString::fromLatin1(line.constData(), line.size());
    for (const QString &w : builtinWords()) {
        if (!s.startsWith(w))
            continue;
        // Words without an entry, such as "cpbin" or "mdump", are ended by the pause after them.
        const auto it = fields.constFind(w);
        if (it == fields.constEnd())
            return false;
        QString rest = s.mid(w.size());
        if (it.value() == 0)
            return rest == QLatin1String(" ");
        // One blank after the word is optional: "rdreg4000f180 " and "rdreg 4000f180 " both leave
        // the single field "4000f180".
        if (rest.startsWith(QLatin1Char(' ')))
            rest.remove(0, 1);
        const QStringList f = rest.split(QLatin1Char(' '));  // the last piece is the empty one after the end
        if (f.size() != it.value() + 1)
            return false;
        // Two blanks in a row do not make a field: "write  1 " splits into an empty piece, "1" and
        // the closing empty piece, and is not complete.
        for (int i = 0; i < it.value(); ++i)
            if (f.at(i).isEmpty())
                return false;
        return true;
    }
    return false;
}

// Carries out one built-in command and returns its answer. A new rate is handed back through the
// pointers and not applied here, so the caller can queue the answer first. A block header also
// moves m_state on.
QByteArray SimChip::dispatch(const QString &word, const QString &argText, bool *switchBaud, int *newBaud)
{
    const QStringList a = argText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool ok = true;
    if (word == QLatin1String("rdrev+"))
        return m_rdrev;
    if (word == QLatin1String("rdrev"))
        return QByteArray("\r\nrev:0x") + m_revision.toLatin1() + "\r\n#OK>>:";
    if (word == QLatin1String("write") || word == QLatin1String("wrrsd")) {
        const quint32 addr = hexArg(a, 0, &ok);
        const quint32 val = ok ? hexArg(a, 1, &ok) : 0;
        if (!ok)
            return kEr;
        const quint32 off = flashOffset(addr);
        // An address within the flash is programmed, which can only clear bits; any other one sets
        // a register.
        if (off + 4 <= quint32(m_flash.size())) {
            QByteArray w(4, 0);
            // Lowest byte first: 0x12345678 is stored as 78 56 34 12, the order readWord() puts
            // together again.
            for (int i = 0; i < 4; ++i)
                w[i] = char((val >> (8 * i)) & 0xFF);
            programFlash(off, w);
        } else {
            m_regs[addr] = val;
        }
        return kOk;
    }
    if (word == QLatin1String("rdreg")) {
        const quint32 addr = hexArg(a, 0, &ok);
        if (!ok)
            return kEr;
        // Padded to eight lower-case digits: a value of 0x30 is answered as 0x00000030.
        return QStringLiteral("\r\n=0x%1\r\n#OK>>:").arg(readWord(addr), 8, 16, QLatin1Char('0')).toLatin1();
    }
    if (word == QLatin1String("wrreg")) {
        const quint32 addr = hexArg(a, 0, &ok);
        const quint32 val = ok ? hexArg(a, 1, &ok) : 0;
        if (!ok)
            return kEr;
        // Goes to the register map at any address; unlike "write" it does not touch the flash.
        m_regs[addr] = val;
        return kOk;
    }
    if (word == QLatin1String("subwr")) {
        const quint32 addr = hexArg(a, 0, &ok);
        // Each number has its own flag, because toInt() would overwrite a shared one. The bit
        // positions are decimal, the value is hexadecimal.
        bool ok2 = a.size() >= 4, ok3 = ok2;
        const int hi = ok2 ? a.at(1).toInt(&ok2) : 0;
        const int lo = ok3 ? a.at(2).toInt(&ok3) : 0;
        const quint32 val = ok ? hexArg(a, 3, &ok) : 0;
        if (!ok || !ok2 || !ok3 || lo < 0 || hi > 31 || lo > hi)
            return kEr;
        // The full width is handled apart because shifting a 32-bit value by 32 is undefined. Bits
        // 7 to 4 give the mask 0xF0: writing 0xA over 0x123 leaves 0x1A3.
        const quint32 mask = (hi - lo == 31 ? 0xFFFFFFFFu : ((1u << (hi - lo + 1)) - 1u)) << lo;
        m_regs[addr] = (m_regs.value(addr) & ~mask) | ((val << lo) & mask);
        return kOk;
    }
    if (word == QLatin1String("cpbin") || word == QLatin1String("apbin") || word == QLatin1String("bin") ||
        word == QLatin1String("uartbin")) {
        // The length is the third argument for all four commands; the address is the fourth for
        // "uartbin" and the second for the others, which still need four arguments.
        const quint32 len = hexArg(a, 2, &ok);
        if (!ok || a.size() < 4 || len > 16u * 1024 * 1024)
            return kEr;
        if (word == QLatin1String("uartbin")) {
            m_blockAddr = hexArg(a, 3, &ok);
            m_blockToFlash = false;
        } else {
            const quint32 addr = hexArg(a, 1, &ok);
            m_blockAddr = flashOffset(addr);
            const bool otpModel = m_model == 5 || m_model == 7;
            const bool otpWindow = m_model >= 8 && m_blockAddr >= 0x20000 && m_blockAddr <= 0x21FFF;
            // The block must fit the flash as a whole, or it goes to the memory map. With 512 KiB,
            // offset 0x7F000 and length 0x1000 end exactly at 0x80000 and fit; one byte more does
            // not.
            m_blockToFlash = !otpModel && !otpWindow && m_blockAddr + len <= quint32(m_flash.size());
        }
        if (!ok)
            return kEr;
        m_blockLen = int(len);
        m_block.clear();
        m_blockDisconnect = false;
        m_badChecksum = false;
        // The fault is drawn with the header but acts later: Disconnect in the middle of the data,
        // BadChecksum at the verdict. Other kinds are used up here without effect.
        const Fault bf = takeFault(QStringLiteral("block"));
        m_blockDisconnect = bf == Fault::Disconnect;
        m_badChecksum = bf == Fault::BadChecksum;
        m_state = State::Block;
        // With no data byte to come, feed() would never reach its length check, so the request for
        // the checksum goes out with the header's answer.
        if (m_blockLen == 0) {
            m_state = State::Checksum;
            m_sumText.clear();
            return QByteArray("\r\nby hex mode:\nchecksum is:");
        }
        return QByteArray("\r\nby hex mode:\n");
    }
    if (word == QLatin1String("er512") || word == QLatin1String("er256") || word == QLatin1String("era4k") ||
        word == QLatin1String("er32k") || word == QLatin1String("er64k")) {
        const quint32 addr = hexArg(a, 0, &ok);
        if (!ok)
            return kEr;
        // The size for "era4k", the one word not tested below.
        quint32 size = 4096;
        if (word == QLatin1String("er512"))
            size = 512 * 1024;
        else if (word == QLatin1String("er256"))
            size = 256 * 1024;
        else if (word == QLatin1String("er32k"))
            size = 32 * 1024;
        else if (word == QLatin1String("er64k"))
            size = 64 * 1024;
        // Rounded down to the start of its area, which works because the sizes are powers of two:
        // "era4k" at 0x11001234 clears 0x1000 to 0x1FFF.
        const quint32 off = flashOffset(addr) & ~(size - 1);
        for (quint32 i = off; i < off + size && i < quint32(m_flash.size()); ++i)
            m_flash[int(i)] = char(0xFF);
        return kOk;
    }
    if (word == QLatin1String("uarts")) {
        bool rok = false;
        const int rate = argText.trimmed().toInt(&rok, 10);
        if (!rok || rate <= 0)
            return kEr;
        *switchBaud = true;
        *newBaud = rate;
        return kOk;
    }
    if (word == QLatin1String("otp6v")) {
        if (a.size() < 2)
            return kEr;
        m_otp6v = a.at(1) == QLatin1String("1");
        return kOk;
    }
    if (word == QLatin1String("mdump")) {
        const quint32 addr = hexArg(a, 0, &ok);
        const quint32 size = ok ? hexArg(a, 1, &ok) : 0;
        if (!ok || size > 1024 * 1024)
            return kEr;
        QByteArray data;
        // Written memory goes before flash at the same address, and what neither holds reads as
        // 0xFF.
        for (quint32 i = 0; i < size; ++i) {
            const quint32 at = addr + i;
            if (m_mem.contains(at))
                data.append(char(m_mem.value(at)));
            else if (at < quint32(m_flash.size()))
                data.append(m_flash.at(int(at)));
            else
                data.append(char(0xFF));
        }
        const quint16 crc = crc16Arc(data);
        // The low byte is printed first: a CRC of 0x12AB reads "ab12".
        return QStringLiteral("\r\nCRC:%1%2\r\n#OK>>:")
            .arg(crc & 0xFF, 2, 16, QLatin1Char('0'))
            .arg(crc >> 8, 2, 16, QLatin1Char('0'))
            .toLatin1();
    }
    // Outside the waiting state a clock word just brings the banner again; rate and state stay as
    // they are.
    if (clockWords().contains(word))
        return m_fctBanner ? QByteArray("\r\nfct>>:") : QByteArray("\r\ncmd>>:");
    // ufifo3, etfsf, etssf, cpnum/apnum/num, uartrun, spifs, sfmod, clock48, otpmd
    return kOk;
}

// Applies the fault to the answer on its way into the queue. Disconnect and BadChecksum change
// nothing here, as the callers deal with them earlier.
void SimChip::reply(QByteArray bytes, Fault f)
{
    switch (f) {
    case Fault::ErReply:
        bytes = kEr;
        break;
    case Fault::Silence:
        return;
    case Fault::Truncate:
        // The 8-byte OK answer shrinks to its first 4 bytes, so its end mark is missing.
        bytes = bytes.left(bytes.size() / 2);
        break;
    case Fault::Garble:
        for (char &c : bytes)
            c = char(c ^ 0x20);
        break;
    case Fault::NulFirst:
        bytes.prepend('\0');
        break;
    case Fault::AnswerThenHangUp:
        // Only a mark: step() hangs up once the queue is empty and the tool has read everything.
        m_hangUpWhenRead = true;
        break;
    default:
        break;
    }
    // A time of 0 lies in the past, so the answer is due at once.
    queueOut(bytes, m_replyDelayMs > 0 ? nowUs() + qint64(m_replyDelayMs) * 1000 : 0);
}

void SimChip::queueOut(const QByteArray &bytes, qint64 notBeforeUs)
{
    // An empty entry would jam the queue: writeOut() stops when a write takes 0 bytes, and would
    // find the same entry first each time.
    if (!bytes.isEmpty())
        m_out.append({bytes, m_baud, notBeforeUs});
}

void SimChip::queueEcho(const QByteArray &bytes)
{
    // The echo is the line itself: it overtakes answers still held back by the latency.
    int at = 0;
    const qint64 now = nowUs();
    // Entries already due may be partly sent, so the echo goes in behind them and does not split
    // them.
    while (at < m_out.size() && m_out.at(at).notBeforeUs <= now)
        ++at;
    m_out.insert(at, {bytes, m_baud, 0});
}

void SimChip::programFlash(quint32 offset, const QByteArray &bytes)
{
    for (int i = 0; i < bytes.size(); ++i) {
        const quint32 at = offset + quint32(i);
        // Bytes past the end of the flash are dropped. Within it, 0x3C programmed over 0xF0 leaves
        // 0x30.
        if (at >= quint32(m_flash.size()))
            break;
        // Programming only clears bits; setting them takes an erase.
        m_flash[int(at)] = char(quint8(m_flash.at(int(at))) & quint8(bytes.at(i)));
    }
}

// A sparse map with one entry per byte, so blocks may go to any address without memory being set
// aside for it.
void SimChip::writeMemory(quint32 address, const QByteArray &bytes)
{
    for (int i = 0; i < bytes.size(); ++i)
        m_mem[address + quint32(i)] = quint8(bytes.at(i));
}

// Looks in the flash window first, then at registers, then at written memory; an address found in
// none of them reads 0. Flash is reached only through its 0x11000000 window, not by a bare offset.
quint32 SimChip::readWord(quint32 addr) const
{
    if (addr >= 0x11000000u && addr - 0x11000000u + 4 <= quint32(m_flash.size())) {
        const int off = int(addr - 0x11000000u);
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v |= quint32(quint8(m_flash.at(off + i))) << (8 * i);
        return v;
    }
    if (m_regs.contains(addr))
        return m_regs.value(addr);
    // The first byte decides; missing neighbours count as 0 in the word.
    if (m_mem.contains(addr)) {
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v |= quint32(m_mem.value(addr + quint32(i))) << (8 * i);
        return v;
    }
    return 0;
}

bool SimChip::refuseOpens()
{
    // Locks the terminal's far side: new opens fail from now on, while descriptors already open
    // keep working.
    int lock = 1;
    return m_master >= 0 && ::ioctl(m_master, TIOCSPTLCK, &lock) == 0;
}

// Closes the chip's two descriptors, so the tool sees the line go down. It does not take m_mx,
// which step() already holds, and it leaves the thread running: run() idles on a master of -1
// until stop().
void SimChip::hangUp()
{
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
}

// ---- configuration and read-back -----------------------------------------

void SimChip::setModel(int model, int capacityCode)
{
    std::lock_guard<std::mutex> g(m_mx);
    m_model = model;
    // Indexed by the model number; the empty entry fills the unused 0.
    static const char *texts[] = {"", "QMX3818", "QMX3820", "QMX3822", "QMX3800CK", "QMX3830",
                                  "QMX3860", "QMX3833", "QMX3836", "QMX3836", "QMX3836", "QMX3800RV"};
    // An unknown model makes "rdrev+" answer with the error text.
    if (model <= 0 || model > 11) {
        m_rdrev = kEr;
        return;
    }
    // Only the low byte is used, as two digits: 0x13 gives the id 0013c840123456700 for model 2.
    // Model 8 has a fixed field and ignores the code.
    const QString code = QStringLiteral("%1").arg(capacityCode & 0xFF, 2, 16, QLatin1Char('0'));
    QString field;
    if (model == 8)
        field = QStringLiteral("00000000") + QStringLiteral("1234567") + QStringLiteral("00");
    else
        field = QStringLiteral("00") + code + QStringLiteral("c840") + QStringLiteral("1234567") +
                (model == 10 ? QStringLiteral("06") : QStringLiteral("00"));
    if (model == 10)
        m_regs[0x200b4] = 0x30;  // option bits 6..4 = 3: not the full part
    m_rdrev = QByteArray("\r\nchip ") + texts[model] + " id:0x" + field.toLatin1() + "\r\n#OK>>:";
}

// Holds until the next setModel(), which builds the answer anew.
void SimChip::setRdrevAnswer(const QByteArray &answer)
{
    std::lock_guard<std::mutex> g(m_mx);
    m_rdrev = answer;
}

int SimChip::model() const
{
    std::lock_guard<std::mutex> g(m_mx);
    return m_model;
}

void SimChip::setBaud(int baud)
{
    std::lock_guard<std::mutex> g(m_mx);
    // Answers already queued keep the rate they were queued with.
    m_baud = baud;
}

int SimChip::baud() const
{
    std::lock_guard<std::mutex> g(m_mx);
    return m_baud;
}

void SimChip::setPacing(bool on)
{
    std::lock_guard<std::mutex> g(m_mx);
    m_pacing = on;
}

void SimChip::setEcho(bool on)
{
    std::lock_guard<std::mutex> g(m_mx);
    m_echo = on;
}

void SimChip::setClockWordMode(bool on, int wordsNeeded, bool fct)
{
    std::lock_guard<std::mutex> g(m_mx);
    // Switching the mode off returns to commands but leaves the rate where it is; switching it on
    // starts at 9600 baud with the word count at 0.
    m_state = on ? State::ClockWait : State::Command;
    m_wordsNeeded = wordsNeeded;
    m_wordsSeen = 0;
    m_fctBanner = fct;
    if (on)
        m_baud = 9600;
}

void SimChip::setFlashSize(int bytes)
{
    std::lock_guard<std::mutex> g(m_mx);
    // Replaces the whole flash by an erased one, so earlier contents are gone.
    m_flash = QByteArray(bytes, char(0xFF));
}

void SimChip::setRevision(const QString &hexDigits)
{
    std::lock_guard<std::mutex> g(m_mx);
    m_revision = hexDigits;
}

void SimChip::setReplyDelayMs(int ms)
{
    std::lock_guard<std::mutex> g(m_mx);
    m_replyDelayMs = ms;
}

// The first skip matches pass untouched, then the fault hits the next times matches: skip 1 and
// times 2 spoil the second and third.
void SimChip::injectFault(const QString &prefix, Fault fault, int times, int skip)
{
    std::lock_guard<std::mutex> g(m_mx);
    m_faults.append({prefix, fault, times, skip});
}

void SimChip::clearFaults()
{
    std::lock_guard<std::mutex> g(m_mx);
    m_faults.clear();
}

void SimChip::addCommand(const QString &word, CommandHandler handler)
{
    std::lock_guard<std::mutex> g(m_mx);
    m_extra.insert(word, std::move(handler));
}

// While a raw handler is set, lineComplete() gives no verdict, so lines end only at a pause in the
// input.
void SimChip::setRawHandler(RawHandler handler)
{
    std::lock_guard<std::mutex> g(m_mx);
    m_raw = std::move(handler);
}

// Output nobody asked for. It goes round reply(), so no fault touches it, and it carries the
// chip's current rate.
void SimChip::emitBytes(const QByteArray &bytes)
{
    std::lock_guard<std::mutex> g(m_mx);
    queueOut(bytes);
}

QByteArray SimChip::flash(quint32 offset, int len) const
{
    std::lock_guard<std::mutex> g(m_mx);
    // A range that runs past the end comes back shorter than len.
    return m_flash.mid(int(offset), len);
}

void SimChip::setFlash(quint32 offset, const QByteArray &bytes)
{
    std::lock_guard<std::mutex> g(m_mx);
    // Sets the bytes directly, so unlike programming it can also turn 0 bits back to 1. Bytes past
    // the end are ignored.
    for (int i = 0; i < bytes.size() && int(offset) + i < m_flash.size(); ++i)
        m_flash[int(offset) + i] = bytes.at(i);
}

quint32 SimChip::reg(quint32 address) const
{
    std::lock_guard<std::mutex> g(m_mx);
    // Sees the register map alone, not flash or memory; a register not yet set reads 0.
    return m_regs.value(address);
}

void SimChip::setReg(quint32 address, quint32 value)
{
    std::lock_guard<std::mutex> g(m_mx);
    m_regs[address] = value;
}

QByteArray SimChip::memory(quint32 address, int len) const
{
    std::lock_guard<std::mutex> g(m_mx);
    QByteArray out;
    // Bytes not yet written come back as 0xFF here, while readWord() counts them as 0.
    for (int i = 0; i < len; ++i)
        out.append(char(m_mem.value(address + quint32(i), 0xFF)));
    return out;
}

QByteArray SimChip::received() const
{
    std::lock_guard<std::mutex> g(m_mx);
    return m_rx;
}

QStringList SimChip::commands() const
{
    std::lock_guard<std::mutex> g(m_mx);
    return m_cmds;
}

int SimChip::blocksAccepted() const
{
    std::lock_guard<std::mutex> g(m_mx);
    // Counts over the chip's whole life; clearLog() does not reset it.
    return m_blocks;
}

bool SimChip::otp6vLevel() const
{
    std::lock_guard<std::mutex> g(m_mx);
    return m_otp6v;
}

int SimChip::hostBaud() const
{
    std::lock_guard<std::mutex> g(m_mx);
    // A port restores its settings when it closes: what counts is the rate the tool
    // used for its last command.
    return m_lastHostBaud ? m_lastHostBaud : ptyHostBaud(m_master);
}

void SimChip::clearLog()
{
    std::lock_guard<std::mutex> g(m_mx);
    m_rx.clear();
    m_cmds.clear();
    m_reactionsUs.clear();
    // Drops a measurement in progress, so the next bytes are not timed against an answer from
    // before the clearing.
    m_answerEndUs = 0;
}

// Sums up the times from the end of an answer to the tool's next bytes. With no samples, only the
// count of 0 is filled in.
SimChip::Reaction SimChip::reaction() const
{
    std::lock_guard<std::mutex> g(m_mx);
    Reaction r;
    r.count = m_reactionsUs.size();
    if (r.count == 0)
        return r;
    // A copy is sorted, so the log itself keeps its order.
    QVector<qint64> sorted = m_reactionsUs;
    std::sort(sorted.begin(), sorted.end());
    r.meanUs = double(std::accumulate(sorted.begin(), sorted.end(), qint64(0))) / r.count;
    // With an even count this is the upper of the two middle values: index 2 of 4 samples.
    r.medianUs = sorted.at(r.count / 2);
    r.maxUs = sorted.last();
    return r;
}
