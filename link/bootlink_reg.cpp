// Register, revision and flash-controller commands.
#include "link/bootlink.h"

#include "app/chiptable.h"
#include "app/delay.h"
#include "app/globals.h"
#include "app/hextext.h"
#include "link/hexvalue.h"

namespace {

// Turns register, revision and flash requests into text commands for the chip and judges its
// answers. The plain senders return once the command is written, while the reading and verifying
// methods also wait, parse the reply and report the outcome. Flash operations are register writes
// too: a command word goes to the controller register, and one of two helpers handles the answer.
// Replies collect in the shared receiveBuf, which has to be emptied between commands so that an
// old prompt is not taken for the new answer.
const QString kFlashCmdReg = QStringLiteral("4000c890");
const QString kFlashDataReg = QStringLiteral("4000c894");

// Both ends belong to the window: 20000 and 21fff are inside, 22000 is not. Text that does not
// parse counts as outside.
bool inOtpWindow(const QString &address)
{
    quint32 a = 0;
    return HexValue::parseU32(address, &a) && a >= 0x20000u && a <= 0x21FFFu;
}

// Hex digits (an optional "0x" before them) that make a 32-bit number, and nothing else.
bool isWordText(const QString &text)
{
    const QString digits = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2) : text;
    return HexText::IsHexDigits(digits) && HexValue::parseU32(text, nullptr);
}

}  // namespace

// The command word depends on the current model, so *m_chip must be right before this is called.
// Nothing waits for the answer here.
int BootLink::sendWriteCmd(const QString &address, const QString &value)
{
    return sendUarta(Chip::writeWord(*m_chip) + address + QLatin1Char(' ') + value + QLatin1Char(' '));
}

int BootLink::sendReadRegCmd(const QString &address, bool otpSelected)
{
    QString a;
    if (otpSelected || Chip::otpOnly(*m_chip)) {
        a = address;
    } else {
        // A word written at a flash offset is read back through the flash window.
        a = HexValue::text(HexValue::toU32OrZero(address) | 0x11000000u);
    }
    return sendUarta(QStringLiteral("rdreg") + a + QLatin1Char(' '));
}

// Leaves out the flash window that sendReadRegCmd may add, so the register is read at the very
// address given.
int BootLink::sendReadRegRawCmd(const QString &address)
{
    return sendUarta(QStringLiteral("rdreg") + HexValue::normalise(address) + QLatin1Char(' '));
}

int BootLink::sendWriteRegCmd(const QString &address, const QString &value)
{
    return sendUarta(QStringLiteral("wrreg") + address + QLatin1Char(' ') + value + QLatin1Char(' '));
}

int BootLink::sendSubWriteCmd(const QString &address, const QString &highBit, const QString &lowBit,
                               const QString &value)
{
    return sendUarta(QStringLiteral("subwr") + address + QLatin1Char(' ') + highBit + QLatin1Char(' ') + lowBit +
              QLatin1Char(' ') + value + QLatin1Char(' '));
}

// Takes the text between "=0x" and "#OK": a reply ending in "=0x1234#OK" gives "1234", parsed as
// hexadecimal. A reply with neither mark returns the default result.
RegRead BootLink::parseRegReply(const QString &text)
{
    RegRead r;
    const QStringList pieces = text.split(QRegExp(QStringLiteral("=0x|#OK")));
    if (pieces.size() < 2)
        return r;
    r.text = pieces.at(1);
    r.ok = HexValue::parseU32(r.text, &r.value);
    return r;
}

// Does not empty receiveBuf before sending, so callers do that first, as checkChipVersion does.
// Without a usable answer the text is the single character 1, and the refused and timedOut flags
// tell those two cases apart; a failed send or a lost port sets neither.
RegRead BootLink::readRegValue(const QString &address)
{
    // A command that never went out has no answer to wait for (the failed write is logged).
    if (sendReadRegRawCmd(address) != 0) {
        RegRead r;
        r.text = QString(QChar(1));
        return r;
    }
    if (const WaitEnd end = waitFor(replyTimeout, reOkPrompt, &reErPrompt); end != WaitEnd::Found) {
        RegRead r;
        r.text = QString(QChar(1));
        if (end == WaitEnd::Refused) {
            r.refused = true;
            m_log->error(QStringLiteral(" Error:Register read of %1 refused: #ER").arg(address));
            receiveBuf.clear();
        } else if (end != WaitEnd::PortLost) {
            r.timedOut = true;
            m_log->plain(QStringLiteral("Receive #OK timeout"));
        }
        return r;
    }
    RegRead r = parseRegReply(replyText());
    receiveBuf.clear();
    if (!r.ok)
        m_log->error(QStringLiteral(" Error:Register value not readable: ") + r.text.trimmed());
    return r;
}

// True means that the second character after "0x" is '1': "0x31a2#OK" gives true, "0x20a2#OK"
// gives false. A missing answer also returns true, so a caller that must tell the two apart has to
// pass timedOut. Only the OK prompt ends this wait, so a refusal lasts the full 4 seconds and
// counts as a time-out, as does a lost port.
bool BootLink::readChipRevision(bool *timedOut)
{
    receiveBuf.clear();
    sendUarta(QStringLiteral("rdrev "));
    if (!pollFor(4000, reOkPrompt)) {
        if (!m_lost)
            m_log->plain(QStringLiteral("check ChipVersion Fail !!! ") + replyText());
        if (timedOut)
            *timedOut = true;
        return true;
    }
    if (timedOut)
        *timedOut = false;
    const QStringList pieces = replyText().split(QRegExp(QStringLiteral("0x|#OK")));
    const QString piece = pieces.size() > 1 ? pieces.at(1) : QString();
    return piece.size() >= 2 && piece.at(1) == QLatin1Char('1');
}

void BootLink::readRegWithLog(const QString &address)
{
    ReplyWaitScope scope;
    const QByteArray cmd = (QStringLiteral("rdreg ") + HexValue::normalise(address) + QLatin1Char(' ')).toLatin1();
    if (serialWrite(cmd, cmd.size(), false, true) != 0) {
        m_log->info(QStringLiteral("Send read cmd failed!"));
        return;
    }
    m_log->info(QStringLiteral("Send read cmd successfully!"));
    // Either prompt ends this wait, so a refusal is logged below as raw text, just like a value.
    if (waitForReply(replyTimeout, rePrompt, QStringLiteral("Error timeout!")) != 0)
        return;
    m_log->log(replyText(), LogKind::Rx);
}

// With logIt off the announcement is dropped, but a failure is still logged in a shorter form. The
// padding to eight digits affects the log only: "1f" is shown as 0000001f and sent as "1f".
int BootLink::writeRegAndVerify(const QString &address, const QString &value, bool logIt, bool otpSelected)
{
    return writeWord(address, value,
                     logIt ? QStringLiteral("write address: 0x%1, value: 0x%2").arg(address).arg(value, 8, QLatin1Char('0'))
                           : QString(),
                     logIt ? QStringLiteral("write address 0x") + address + QStringLiteral(" failed!")
                           : QStringLiteral("write failed!"),
                     otpSelected);
}

// Both log lines carry the description in place of the value, so the key's digits do not appear in
// them.
int BootLink::writeKeyRegAndVerify(const QString &address, const QString &value, const QString &what,
                                   bool otpSelected)
{
    return writeWord(address, value, QStringLiteral("write address: 0x%1 (%2)").arg(address, what),
                     QStringLiteral("write address 0x%1 (%2) failed!").arg(address, what), otpSelected);
}

// Returns 0 only after the chip has acknowledged the write and the word read back equals the one
// wanted. There are at most two attempts; "continue" uses one up, and "break" gives up at once
// where another try could not get through.
int BootLink::writeWord(const QString &address, const QString &value, const QString &logLine,
                        const QString &failLine, bool otpSelected)
{
    // Both texts go into the chip's command line as they stand.
    if (!isWordText(address)) {
        m_log->error(QStringLiteral(" Error:The register address is not a hexadecimal word!"));
        return 1;
    }
    if (!isWordText(value)) {
        m_log->error(QStringLiteral(" Error:The value for address 0x%1 is not a hexadecimal word!").arg(address));
        return 1;
    }
    if (!logLine.isEmpty())
        m_log->info(logLine);
    const bool otpModel = Chip::otp6vSupply(*m_chip);
    const bool inWindow = inOtpWindow(address);
    quint32 want = 0;
    // Comparing numbers rather than text lets "1F" match a reply of "0000001f".
    HexValue::parseU32(value, &want);
    for (int attempt = 0; attempt < 2; ++attempt) {
        receiveBuf.clear();
        // Set anew for each attempt, because the supply is switched off again after every write
        // inside the window. Writes outside the window ask for it to be off.
        if (otpModel && m_hooks.setOtp6v)
            m_hooks.setOtp6v(inWindow);
        receiveBuf.clear();
        const bool sent = sendWriteCmd(address, value) == 0;
        if (!sent || waitForReplyOrRefusal(replyTimeout, reOkPrompt, QStringLiteral("Receive #OK timeout")) != 0) {
            if (otpModel) {
                // The failure path must switch the supply off too, or it would stay on after the
                // last attempt.
                if (inWindow && m_hooks.setOtp6v)
                    m_hooks.setOtp6v(false);
                delayMs(5);
            }
            if (!sent || m_lost)
                break;  // the port took nothing: a second attempt would not go out either
            continue;
        }
        // Off before the read-back, so the supply is on only for the write itself.
        if (otpModel && inWindow && m_hooks.setOtp6v)
            m_hooks.setOtp6v(false);
        receiveBuf.clear();
        if (sendReadRegCmd(address, otpSelected) != 0)
            break;
        if (waitForReplyOrRefusal(replyTimeout, reOkPrompt, QStringLiteral("Receive #OK timeout")) != 0) {
            if (m_lost)
                break;
            // A failed read-back repeats the write as well, not just the read.
            continue;
        }
        const RegRead r = parseRegReply(replyText());
        receiveBuf.clear();
        // A read-back that does not parse is a failed attempt, never a value of 0.
        if (r.ok && r.value == want)
            return 0;
    }
    // A chip gone was named where the link saw it: the word did not fail for a reason of
    // the chip's.
    if (!m_lost)
        m_log->error(failLine);
    return 1;
}

namespace {

// The two reply shapes of the flash-controller operations.
void okShape(BootLink &link, const QString &reg, quint32 word)
{
    link.sendWriteRegCmd(reg, HexValue::text(word));
    link.waitForReplyOrRefusal(replyTimeout, reOkPrompt, QStringLiteral("Receive #OK timeout"));
    receiveBuf.clear();
}

// Waits for either prompt and logs one of the two given lines. A time-out returns early, with
// neither line logged and receiveBuf left as it is.
void verdictShape(BootLink &link, quint32 word, const QString &good, const QString &bad)
{
    link.sendWriteRegCmd(kFlashCmdReg, HexValue::text(word));
    if (link.waitForReply(replyTimeout, rePrompt, QStringLiteral("Receive #OK or #ER timeout!")) != 0)
        return;
    if (link.checkOkOrError() == 0)
        link.log()->success(good);
    else
        link.log()->error(bad);
    receiveBuf.clear();
}

}  // namespace

// Serial flash accepts the reset command 0x99 only directly after this 0x66, so flashReset has to
// follow with no other flash command between them.
void BootLink::flashResetEnable() { okShape(*this, kFlashCmdReg, HexValue::flashCmdWord(0x66, 0, 0, 0, false, 0)); }

void BootLink::flashReset()
{
    verdictShape(*this, HexValue::flashCmdWord(0x99, 0, 0, 0, false, 0), QStringLiteral("Reset flash successfully!"),
                 QStringLiteral("Reset flash failed!"));
}

// Serial flash drops its write enable after each program or erase, so this has to precede every
// one of them.
void BootLink::flashWriteEnable() { okShape(*this, kFlashCmdReg, HexValue::flashCmdWord(0x06, 0, 0, 0, false, 0)); }

// Loads the data register only; the flash is not written until flashWriteReserve sends the program
// command, so this has to come first.
void BootLink::flashWriteReserveData(const QString &value)
{
    sendWriteRegCmd(kFlashDataReg, value);
    waitForReplyOrRefusal(replyTimeout, reOkPrompt, QStringLiteral("Receive #OK timeout"));
    receiveBuf.clear();
}

void BootLink::flashWriteReserve(int bytes)
{
    verdictShape(*this, HexValue::flashCmdWord(0x02, 3, 0, bytes, false, 0),
                 QStringLiteral("Write reserve successfully!"), QStringLiteral("Write reserve failed!"));
}

// The three erases differ only in their opcode: 0x20 for 4 KB, 0x52 for 32 KB, 0xD8 for 64 KB. The
// success line reflects the chip's "#OK" to the register write; the flash contents are not read
// back here.
void BootLink::flashSectorErase4K()
{
    verdictShape(*this, HexValue::flashCmdWord(0x20, 3, 0, 0, false, 0), QStringLiteral("Erase successfully!"),
                 QStringLiteral("Erase failed!"));
}

void BootLink::flashBlockErase32K()
{
    verdictShape(*this, HexValue::flashCmdWord(0x52, 3, 0, 0, false, 0), QStringLiteral("Erase successfully!"),
                 QStringLiteral("Erase failed!"));
}

void BootLink::flashBlockErase64K()
{
    verdictShape(*this, HexValue::flashCmdWord(0xD8, 3, 0, 0, false, 0), QStringLiteral("Erase successfully!"),
                 QStringLiteral("Erase failed!"));
}
