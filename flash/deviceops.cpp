/*
 * Carries out the maintenance commands on a chip reached through the boot link: calibrating RC32M,
 * dumping words to a log and copying them back, switching to FCT mode, reporting the efuses,
 * unlocking the flash and setting otp6v. Methods returning int give 0 for success and 1 for
 * failure. They all share one receive buffer, which is cleared around commands so that a late
 * answer is not taken for the next one. Once the port is lost, loops end early and failed() keeps
 * quiet, because the link has already reported it. Methods that start with chipAnswers() go on
 * only when the chip replies in command mode.
 */
#include "flash/deviceops.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include "app/chiptable.h"
#include "app/delay.h"
#include "app/globals.h"
#include "app/hextext.h"
#include "app/logsink.h"
#include "app/platform.h"
#include "app/wholefile.h"
#include "flash/efuse3.h"
#include "flash/flashcommon.h"
#include "link/bootlink.h"
#include "link/serialports.h"

using flashcommon::Reply;

namespace {
// Reads into a signed 32-bit number, so 7fffffff is the highest address and 80000000 fails.
// Anything unreadable or negative leaves 0 in *out; dump() can ignore the result because
// dumpRangeProblem() has already refused such texts.
bool parseSigned32Hex(const QString &t, qint64 *out)
{
    bool ok = false;
    const int v = t.trimmed().toInt(&ok, 16);
    *out = ok && v >= 0 ? v : 0;
    return ok;
}
}  // namespace

// Clears the buffer before the read, so that no leftover is taken for the answer, and after it, so
// that the next command starts empty. Any text that is not 8 characters long counts as a failed
// read, and *value then keeps what it held.
bool DeviceOps::readWord(const QString &address, QString *value)
{
    BootLink::clearReceiveBuf();
    const RegRead r = m_link.readRegValue(address);
    BootLink::clearReceiveBuf();
    // The value as the chip prints it, without the line break around it.
    const QString text = r.text.trimmed();
    if (!r.ok || text.size() != 8)
        return false;
    *value = text;
    return true;
}

void DeviceOps::failed(const QString &line)
{
    // A chip gone was named where the link saw it: nothing of it failed for a reason of
    // its own, and no later step is tried.
    if (!m_link.portLost())
        m_log.error(line);
}

bool DeviceOps::chipAnswers()
{
    if (m_link.checkChipVersion() == 0)
        return true;
    failed(QStringLiteral("chip not in cmd mode!"));
    return false;
}

// Runs once per chip: checks that the calibration word is still unset, starts the measurement
// through registers, then stores the result and reads it back. Each step returns 1 on failure, so
// nothing is stored after a step that went wrong.
int DeviceOps::calibrateRc32m(quint16 rounds)
{
    QString word;
    BootLink::clearReceiveBuf();
    const QString at = flashcommon::hex(kCalibrationWord);
    if (!readWord(at, &word)) {
        failed(QStringLiteral(" Error:Read calibration word failed!"));
        return 1;
    }
    // Anything but all ones means a value is already stored, and it is not written over. The
    // comparison is by text and case-sensitive, so it counts on the lower-case digits the chip
    // prints.
    if (word != QLatin1String("ffffffff")) {
        m_log.error(QStringLiteral("already calibrated"));
        return 1;
    }
    BootLink::clearReceiveBuf();
    delayMs(5);
    // Stays in force after this method returns; readEnable() polls with the same value.
    replyTimeout = rounds;

    // Each write's answer: a time-out is a plain line, "#ER>>:" a red one; both end the run.
    auto answered = [this](const QString &what) {
        // Takes the prompt of the command just sent, so it has to be called once after each write
        // and before the buffer is cleared. A result other than time-out or refusal, such as a
        // lost port, ends the run without a line here.
        const Reply r = flashcommon::judgePrompt(m_link);
        if (r == Reply::TimedOut)
            m_log.plain(what + QStringLiteral(",Receive #OK or #ER timeout!"));
        else if (r == Reply::Refused)
            m_log.error(what + QStringLiteral(",but Receive #ER!"));
        return r == Reply::Ok;
    };

    struct Step { const char *addr, *hi, *lo, *val; };
    // Sent in this order: bit 8 of 4000f018 is set, then bit 1 of 4000f05c is written 0 and then
    // 1, so that it goes from 0 to 1 whatever it held before.
    static const Step steps[] = {{"4000f018", "8", "8", "1"}, {"4000f05c", "1", "1", "0"}, {"4000f05c", "1", "1", "1"}};
    for (const Step &s : steps) {
        BootLink::clearReceiveBuf();
        m_link.sendSubWriteCmd(QLatin1String(s.addr), QLatin1String(s.hi), QLatin1String(s.lo), QLatin1String(s.val));
        if (!answered(QStringLiteral("calibrating")))
            return 1;
    }
    QString result;
    if (!readWord(QStringLiteral("4000f060"), &result)) {
        failed(QStringLiteral(" Error:Read calibration result failed!"));
        return 1;
    }
    const quint32 v = result.toUInt(nullptr, 16) & 0xFFFF;
    // The low 16 bits are stored twice, in both halves of the word: a result of 0012a1b2 gives
    // a1b2a1b2.
    const quint32 cal = v | (v << 16);
    BootLink::clearReceiveBuf();
    m_link.sendWriteCmd(at, flashcommon::hex(cal));
    if (!answered(QStringLiteral("write calibration value")))
        return 1;
    QString back;
    // Compared as numbers, so the letter case of the answer does not matter.
    if (!readWord(at, &back) || back.toUInt(nullptr, 16) != cal) {
        failed(QStringLiteral("write calibration value,but read back differs!"));
        return 1;
    }
    m_log.success(QStringLiteral("RC32M calibrate successfully"));
    BootLink::clearReceiveBuf();
    return 0;
}

// Reads both ends just as dump() will, so what passes here is what gets dumped. Returns an empty
// text for a usable range.
QString DeviceOps::dumpRangeProblem(const QString &start, const QString &end)
{
    auto address = [](const QString &t, qint64 *v) {
        bool ok = false;
        *v = t.trimmed().toInt(&ok, 16);
        return ok && *v >= 0;
    };
    qint64 s = 0, e = 0;
    if (!address(start, &s) || !address(end, &e))
        return QStringLiteral(" Error:The dump range \"%1\" to \"%2\" is no pair of hex addresses!").arg(start, end);
    // The end is exclusive, and equal ends pass: such a dump reads no word and succeeds.
    if (e < s)
        return QStringLiteral(" Error:The dump range ends at 0x%1, before its start 0x%2!").arg(e, 0, 16).arg(s, 0, 16);
    return QString();
}

int DeviceOps::dump(const QString &start, const QString &end, const QString &path)
{
    // A range that reads as something else than asked would dump other words.
    const QString range = dumpRangeProblem(start, end);
    if (!range.isEmpty()) {
        m_log.error(range);
        return 1;
    }
    // Appended line by line as the words come, each line checked: the dump may hold the
    // chip's key area, so the file is owner-only and never written through a link.
    QString reason;
    // Appending nothing shows that the log can be written before the first word is read from the
    // chip. What the log already holds stays in front of the new lines.
    if (!Platform::AppendToFile(path, QByteArray(), &reason)) {
        m_log.error(QStringLiteral(" Error:Can not open dump log %1: %2").arg(path, reason));
        return 1;
    }
    m_log.success(QStringLiteral("start dumping"));
    qint64 s = 0, e = 0;
    parseSigned32Hex(start, &s);
    parseSigned32Hex(end, &e);
    qint64 words = 0;
    int tries = 0;
    int failedInARow = 0;
    // The address has no step in the loop head: it moves on after a good read or after the last
    // failed try, so that a failed word is read again.
    for (qint64 a = s; a < e;) {
        BootLink::clearReceiveBuf();
        delayMs(5);
        // Setting these bits turns a flash offset into its window address and leaves a window
        // address as it is: 3000 and 11003000 both read 11003000. The log holds this full form,
        // which copy() later writes to.
        const QString addr = flashcommon::hex(quint32(a) | 0x11000000u);
        QString value;
        if (readWord(addr, &value)) {
            if (!Platform::AppendToFile(path, (addr + QStringLiteral(" : ") + value + QLatin1Char('\n')).toLocal8Bit(),
                                        &reason)) {
                m_log.error(QStringLiteral(" Error:Cannot write dump log %1: %2").arg(path, reason));
                BootLink::clearReceiveBuf();
                return 1;
            }
            ++words;
            a += 4;
            tries = 0;
            failedInARow = 0;
        } else if (m_link.portLost()) {
            break;  // named where the link saw it; no later word can be read
        } else if (++tries >= kDumpReadTries) {
            // A word given up is left out of the log and the dump goes on, so the log can have
            // gaps; the return value tells of them.
            m_log.error(QStringLiteral(" Error:dump read failed at 0x%1").arg(addr));
            a += 4;
            tries = 0;
            // Counts words given up, not single tries, and one good word sets it back to 0. It
            // keeps a silent chip from being asked for the whole range.
            if (++failedInARow >= kFailedWordsInARow) {
                m_log.error(QStringLiteral(" Error:dump stopped: the chip answered none of the last %1 words")
                                .arg(failedInARow));
                break;
            }
        }
    }
    delayMs(5);
    BootLink::clearReceiveBuf();
    // Succeeds only if every word arrived: 3000 to 3010 needs 4. A word given up or an early stop
    // leaves the count short.
    return words == (e - s) / 4 ? 0 : 1;
}

// Splits each line at its colon: "11003000 : 0000abcd" becomes the address 11003000 and the value
// 0000ABCD. One bad line refuses the whole log.
bool DeviceOps::dumpLogWords(const QString &text, QList<QPair<QString, QString>> *words, QString *problem)
{
    words->clear();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList pieces = lines.at(i).split(QLatin1Char(':'));
        // Passes over lines without a colon, such as the empty piece after the last line break,
        // and lines that begin with one.
        if (pieces.size() < 2 || pieces.at(0).isEmpty())
            continue;  // no word line
        // Trimming also removes the carriage return of a log saved with Windows line ends.
        const QString address = pieces.at(0).trimmed();
        const QString value = pieces.at(1).trimmed().toUpper();
        // Both go into the chip's command line as they stand.
        if (pieces.size() != 2 || !HexText::IsHexDigits(address) || address.size() > 8
            || !HexText::IsHexDigits(value, 8)) {
            *problem = QStringLiteral("Copy Fail, line %1 of the dump log is not \"address : value\" "
                                      "(hex digits, 8 of them for the value) !!!")
                           .arg(i + 1);
            // Emptied, so that a caller cannot go on to copy the lines read before the bad one.
            words->clear();
            return false;
        }
        words->append({address, value});
    }
    return true;
}

bool DeviceOps::readDumpLog(const QString &path, QByteArray *bytes, QString *problem, bool *opened)
{
    // Only the user's own log, under its size limit and whole: taken as text, a NUL would
    // end the log there, and the words after it were lost while the copy went on as if
    // the log were whole.
    return WholeFile::readText(path, kMaxDumpLogBytes, bytes, problem, opened, WholeFile::Owner::User);
}

bool DeviceOps::loadDumpLog(const QString &path, QList<QPair<QString, QString>> *words, QString *problem)
{
    // Whole or not at all: a dump too large to hold would otherwise copy nothing and succeed.
    // Only the user's own log goes into the chip, as only such a log is appended to.
    QByteArray bytes;
    QString why;
    bool opened = false;
    // `opened` tells the two failures apart: a log that was opened but refused gets the reader's
    // reason, one that could not be opened is reported as not found.
    if (!readDumpLog(path, &bytes, &why, &opened)) {
        *problem = opened ? QStringLiteral(" Error:") + why
                          : QStringLiteral("Copy Fail,can not find the dump log %1 !!!").arg(path);
        return false;
    }
    // Every line is checked before the first word goes out.
    return dumpLogWords(QString::fromLocal8Bit(bytes.constData(), bytes.size()), words, problem);
}

int DeviceOps::copy(const QString &path)
{
    QList<QPair<QString, QString>> words;
    QString problem;
    if (!loadDumpLog(path, &words, &problem)) {
        m_log.error(problem);
        return 1;
    }
    return copyWords(words);
}

int DeviceOps::copyWords(const QList<QPair<QString, QString>> &words)
{
    // The link's model is changed for the whole copy and must be put back on every way out, which
    // is why the loop below leaves by break and never by return.
    const int savedModel = m_link.chipVersion();
    // The dump's words go back with "wrrsd", as to a QMX3822.
    m_link.setChipVersion(Chip::Qmx3822);
    int failed = 0;
    int failedInARow = 0;
    for (const auto &word : words) {
        if (m_link.writeRegAndVerify(word.first, word.second, true, false) == 0) {
            failedInARow = 0;
            continue;
        }
        // A word that fails does not stop the copy; the later ones are still written, but the
        // result is then 1.
        ++failed;
        if (m_link.portLost())
            break;  // named where the link saw it
        // A word that verifies resets this count, so scattered failures do not end the copy, only
        // an unbroken row of them.
        if (++failedInARow >= kFailedWordsInARow) {
            m_log.error(QStringLiteral(" Error:copy stopped: the chip took none of the last %1 words").arg(failedInARow));
            break;
        }
    }
    m_link.setChipVersion(savedModel);
    return failed ? 1 : 0;
}

int DeviceOps::changeFctMode()
{
    if (!chipAnswers()) {
        failed(QStringLiteral("Send fct cmd failed!"));
        return 1;
    }
    BootLink::clearReceiveBuf();
    const int m = m_link.chipVersion();
    // Checked before anything is sent, so a model without this switch never receives the write.
    if (!Chip::fctSwitch(m)) {
        m_log.error(QStringLiteral("Send fct cmd failed!"));
        return 1;
    }
    const Reply r = flashcommon::sendUarta(m_link, QStringLiteral("write11002800 0 "));
    BootLink::clearReceiveBuf();
    if (r != Reply::Ok) {
        // A time-out gets a line of its own ahead of the general failure line, which tells it from
        // a refusal.
        if (r == Reply::TimedOut)
            m_log.plain(QStringLiteral("Receive #OK timeout"));
        failed(QStringLiteral("Send fct cmd failed!"));
        return 1;
    }
    m_log.success(QStringLiteral("Send fct cmd successfully!"));
    return 0;
}

int DeviceOps::flashWordRead(const QString &address)
{
    BootLink::clearReceiveBuf();
    const RegRead r = m_link.readRegValue(address);
    // Waits before clearing, so what the chip still sends within these 20 ms is dropped as well.
    delayMs(20);
    BootLink::clearReceiveBuf();
    const QString text = r.text.trimmed();
    if (r.ok && text.size() == 8) {
        m_log.info(QStringLiteral("flash address: ") + address + QStringLiteral("  value: 0x") + text);
        return 0;
    }
    failed(QStringLiteral("flash read failed"));
    return 1;
}

// Has to succeed before a block's words are read; both efuse reports call it first. `block` runs
// from 0 to 3.
bool DeviceOps::readEnable(int block)
{
    BootLink::clearReceiveBuf();
    // Each block has its own enable bit from bit 16 up, so block 3 uses bit 19. High and low bit
    // are the same, which leaves the other bits of the register out of the write.
    const QString bit = QString::number(16 + block);
    m_link.sendSubWriteCmd(QStringLiteral("4000f054"), bit, bit, QStringLiteral("1"));
    if (!m_link.pollFor(replyTimeout, rePrompt)) {
        if (!m_link.portLost())
            m_log.plain(QStringLiteral("not receive #ok or #error.efuse read enable fail,block:%1").arg(block));
        return false;
    }
    // A prompt did arrive, but it may be the error one, so its kind is checked separately from the
    // time-out.
    if (m_link.checkOkOrError() != 0) {
        m_log.plain(QStringLiteral("efuse read enable fail,block:%1").arg(block));
        return false;
    }
    return true;
}

int DeviceOps::efuseStateReport()
{
    if (!chipAnswers())
        return 1;
    BootLink::clearReceiveBuf();
    if (!Chip::efuseKeys(m_link.chipVersion())) {
        m_log.error(QStringLiteral("efuse check option only for 3820 3822 3852"));
        BootLink::clearReceiveBuf();
        return 1;
    }
    // Counts what could not be read. The report goes on past such a failure to show the rest, and
    // only a lost port ends it at once.
    int failures = 0;
    BootLink::clearReceiveBuf();
    delayMs(5);
    QString lockText;
    bool lockKnown = readWord(QStringLiteral("4000f180"), &lockText);
    quint32 lock = 0;
    if (lockKnown)
        lock = lockText.toUInt(&lockKnown, 16);
    if (lockKnown) {
        m_log.success(QStringLiteral("EFUSE LOCK Status: ") + lockText);
    } else if (m_link.portLost()) {
        return 1;  // named where the link saw it
    } else {
        m_log.error(QStringLiteral(" Error:Read efuse lock status failed!"));
        ++failures;
    }
    for (int i = 0; i < 4; ++i) {
        // A lost chip answers no later block either.
        if (m_link.portLost())
            return 1;
        delayMs(10);
        BootLink::clearReceiveBuf();
        if (!readEnable(i)) {
            ++failures;
            continue;
        }
        delayMs(5);
        QString w1, w2;
        // Each block takes two words, 8 bytes: block 2 is read at 4000f170 and 4000f174.
        const quint32 base = 0x4000f160u + 8u * quint32(i);
        if (!readWord(flashcommon::hex(base), &w1) || !readWord(flashcommon::hex(base + 4), &w2)) {
            if (m_link.portLost())
                return 1;
            m_log.error(QStringLiteral(" Error:Read efuse block %1 failed!").arg(i));
            ++failures;
            continue;
        }
        // Blocks 0 to 2 take the efuse keys of the key files and packs: their words are
        // key material. Block 3 holds the production data its own report decodes.
        if (i < 3)
            m_log.success(QStringLiteral("block: %1, data: an efuse key block, not shown").arg(i));
        else
            m_log.success(QStringLiteral("block: %1, data 1:%2 data 2:%3").arg(i).arg(w1, w2));
        // A block counts as unused only when both words are zero. The used and locked lines go out
        // through error() but are findings, not failures, and leave the result alone.
        if (w1 == QLatin1String("00000000") && w2 == QLatin1String("00000000"))
            m_log.success(QStringLiteral("block: %1, block unused").arg(i));
        else
            m_log.error(QStringLiteral("block: %1, block used").arg(i));
        // A cleared bit means locked: a lock word ending in e (binary 1110) marks block 0 as
        // locked and blocks 1 to 3 as open.
        if (lockKnown && !((lock >> i) & 1u))
            m_log.error(QStringLiteral("block: %1, block locked").arg(i));
    }
    BootLink::clearReceiveBuf();
    delayMs(5);
    BootLink::clearReceiveBuf();
    if (m_link.portLost())
        return 1;
    bool timedOut = false;
    const bool secure = m_link.readChipRevision(&timedOut);
    if (m_link.portLost())
        return 1;
    // The time-out is tested first, because the returned flag says nothing about the chip when no
    // answer came.
    if (timedOut) {
        m_log.error(QStringLiteral(" Error:Read rom_sec_boot failed!"));
        ++failures;
    } else if (secure) {
        m_log.error(QStringLiteral("rom_sec_boot:1"));
    } else {
        m_log.success(QStringLiteral("rom_sec_boot:0"));
    }
    BootLink::clearReceiveBuf();
    return failures ? 1 : 0;
}

int DeviceOps::efuse3Report()
{
    if (!chipAnswers())
        return 1;
    BootLink::clearReceiveBuf();
    if (!Chip::efuseKeys(m_link.chipVersion())) {
        m_log.error(QStringLiteral("efuse check option only for 3820 3822 3852"));
        BootLink::clearReceiveBuf();
        return 1;
    }
    BootLink::clearReceiveBuf();
    delayMs(10);
    BootLink::clearReceiveBuf();
    if (!readEnable(3))
        return 1;
    delayMs(5);
    QString w1, w2;
    // The same two addresses that efuseStateReport() works out for block 3.
    if (!readWord(QStringLiteral("4000f178"), &w1) || !readWord(QStringLiteral("4000f17c"), &w2)) {
        failed(QStringLiteral(" Error:Read efuse block 3 failed!"));
        return 1;
    }
    // Must come before reportLines(), which takes no argument and reports what this call decoded.
    efuse3_decode(efuse3::bytesFromWords(w1, w2));
    for (const QString &line : efuse3::reportLines())
        m_log.success(line);
    return 0;
}

bool DeviceOps::unlockFlash()
{
    if (!chipAnswers())
        return false;
    const int m = m_link.chipVersion();
    QStringList cmds;
    // Models outside this group skip the status commands and get only the register write added
    // below.
    if (Chip::flashStatusUnlock(m)) {
        // Write enable, a zero status, then write-status with one status byte, or two
        // for the flash makers whose second status byte holds protection bits.
        const QString id = flashId.toLower();
        // Only the first two digits of the ID, its maker byte, are compared, in lower case. An ID
        // that is empty or from another maker gets the one-byte form.
        const bool twoBytes = id.startsWith(QLatin1String("c8")) || id.startsWith(QLatin1String("85")) ||
                              id.startsWith(QLatin1String("0b"));
        cmds << QStringLiteral("wrreg4000c890 6000001 ") << QStringLiteral("wrreg4000c894 0 ")
             << (twoBytes ? QStringLiteral("wrreg4000c890 1009001 ") : QStringLiteral("wrreg4000c890 1008001 "));
    }
    cmds << QStringLiteral("wrreg4000f054 0 ");  // efuse program/read enables off
    // Sent strictly in order and stopped at the first one not accepted, so the status write never
    // follows a write enable that failed.
    for (const QString &c : cmds) {
        const Reply r = flashcommon::sendUarta(m_link, c);
        if (r != Reply::Ok) {
            failed(QStringLiteral(" Error:Unlock flash failed at \"%1\"!").arg(c.trimmed()));
            return false;
        }
    }
    m_log.success(QStringLiteral("Unlock flash successfully!"));
    return true;
}

int DeviceOps::setOtp6v(bool on, int pin)
{
    // Nothing is sent when the wanted state is already recorded, so repeated calls are harmless
    // and return success.
    if (on == otp6vState)
        return 0;
    // The serial port's RTS line follows `on` for every model; without an open port the call fails
    // before anything changes.
    if (!m_link.port() || !SerialPorts::setRequestToSend(*m_link.port(), on, &m_log))
        return 1;
    delayMs(5);
    BootLink::clearReceiveBuf();
    const int m = m_link.chipVersion();
    if (Chip::sendsOtp6vCommand(m, otp6vChip)) {
        const QString cmd = QStringLiteral("otp6v %1 %2").arg(pin).arg(on ? 1 : 0);
        if (flashcommon::sendDirect(m_link, cmd) != Reply::Ok) {
            failed(QStringLiteral(" Error:otp6v set failed!"));
            return 1;
        }
        m_log.success(QStringLiteral("otp6v set successfully!"));
    }
    // Recorded only once each needed step has succeeded. After a failure the old state stands, so
    // the next call with the same value tries again instead of returning early.
    otp6vState = on;
    return 0;
}
