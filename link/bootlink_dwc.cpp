// The clock-word handshake and the set-up that follows it.
#include "link/bootlink.h"

#include "app/chiptable.h"
#include "app/delay.h"
#include "app/globals.h"

// Gets a chip's attention by sending it a clock word, works out from what comes back how the line
// is wired and whether a banner has appeared, and then prepares the chip for use. The wiring test
// sends the word once, the handshake repeats it until a banner, a time limit, a loss or a cancel
// ends it, and the set-up detects the model before sending what that model needs. All three judge
// replies through the shared receiveBuf, so each empties it first, and the set-up also relies on
// the model and flags that checkChipVersion stores.
DwcResult BootLink::dwcWiringTest(const QString &word, bool singleWireWord)
{
    receiveBuf.clear();
    delayMs(20);
    // This one write must not arm the echo stripping (unless the console asked for it
    // always): the echo is what the test looks for.
    const auto savedProbe = m_hooks.singleWire;
    m_hooks.singleWire = nullptr;
    sendUarta(word);
    m_hooks.singleWire = savedProbe;
    delayMs(100);

    // The echo is compared with the kind of word sent: an echo of a two-wire word means the line
    // is single-wire, and complete silence after a single-wire word means it is two-wire.
    const bool cameBack = replyText().contains(word);
    const QString first = QString::fromUtf8("Error: dwc连接模式与当前串口拨码状态不匹配!");
    if (cameBack && !singleWireWord) {
        m_log->log(first, LogKind::Rx);
        m_log->log(QString::fromUtf8("当前串口拨码状态: 单线"), LogKind::Rx);
        receiveBuf.clear();
        return DwcResult::WiringSingle;
    }
    if (receiveBuf.isEmpty() && singleWireWord) {
        m_log->log(first, LogKind::Rx);
        m_log->log(QString::fromUtf8("当前串口拨码状态: 双线"), LogKind::Rx);
        receiveBuf.clear();
        return DwcResult::WiringTwo;
    }
    // Reached when no mismatch was proved; it does not mean that a banner was seen.
    return DwcResult::CommandMode;
}

// The caller starts the timer, so time spent before this call counts towards the limit. A limit of
// 0 or less, or a timer that was not started, leaves the loop without a time limit.
DwcResult BootLink::dwcHandshake(const QString &word, int limitMs, const QElapsedTimer &started, bool printEach,
                                 const std::function<bool()> &cancelled)
{
    receiveBuf.clear();
    bool first = true;
    for (;;) {
        if (limitMs > 0 && started.isValid() && started.elapsed() > limitMs) {
            m_log->plain(QStringLiteral(" Error:Dwc connect timeout"));
            return DwcResult::TimedOut;
        }
        sendUartaLine(QStringLiteral("UARTA, \"") + word, printEach || first);
        if (first && !printEach)
            m_log->log(QStringLiteral("DWC Connecting......"), LogKind::Tx);
        first = false;
        delayMs(50);
        const QString text = replyText();
        if (text.contains(kCmdBannerText) || text.contains(kFctBannerText)) {
            // The extra 10 ms let the rest of the banner arrive before the text is read again. If
            // both banners are in the buffer, the FCT one decides.
            delayMs(10);
            return replyText().contains(kFctBannerText) ? DwcResult::FctMode : DwcResult::CommandMode;
        }
        // A chip gone takes no more words: the handshake ends on the loss, named where
        // the link saw it, rather than sending into nothing until its time is up.
        if (m_lost)
            return DwcResult::WriteFailed;
        // Checked after the banner, so a chip that answers in the same round as a stop request
        // still counts as connected.
        if (cancelled && cancelled())
            return DwcResult::Cancelled;
    }
}

void BootLink::dwcSetup()
{
    receiveBuf.clear();
    // The result is not used. When the question times out, the model stays as it was and
    // flashUnlocked becomes true, so the steps below run for the earlier model without the unlock
    // rows.
    checkChipVersion();
    if (m_lost)
        return;  // named where it was seen: there is no chip to set up
    delayMs(5);
    const int m = *m_chip;
    if (Chip::needsOtpMode(m, otp6vChip)) {
        receiveBuf.clear();
        const QByteArray cmd("otpmd 6 0 1 1");
        if (serialWrite(cmd, cmd.size(), false, true) != 0) {
            m_log->info(QStringLiteral(" Error:Send otpmd command failed!"));
        } else {
            m_log->info(QStringLiteral("Send otpmd command successfully!"));
            // A time-out abandons the whole set-up, while a failed send or a refusal is only
            // logged and the flash steps still follow.
            if (waitForReply(replyTimeout, rePrompt, QStringLiteral(" Error:Receive #OK or #ER timeout!")) != 0)
                return;
            if (checkOkOrError() == 0)
                m_log->success(QStringLiteral("otpmd set successfully!"));
            else
                m_log->error(QStringLiteral(" Error:otpmd set failed!"));
        }
        delayMs(5);
    }
    if (Chip::flashStatusUnlock(m)) {
        struct Row {
            const char *reg, *value, *timeoutLine, *erLine;
            bool unlock;
        };
        // Sent from top to bottom: three flash unlock writes, then three clearing writes. The loop
        // bound is a literal 6 and the long pause is tied to index 2, so both must follow a change
        // to the table.
        static const Row rows[] = {
            {"4000c890", "6000001", "send flash unlock successfully,Receive #OK or #ER timeout!",
             " Error:send flash unlock successfully,but Receive #ER!", true},
            {"4000c8a8", "0", "send flash unlock successfully,Receive #OK or #ER timeout!",
             " Error:send flash unlock successfully,but Receive #ER!", true},
            {"4000c890", "1008001", "send flash unlock successfully,Receive #OK or #ER timeout!",
             " Error:send flash unlock successfully,but Receive #ER!", true},
            {"4000f054", "0", " Error:send clearance of efuse clock successfully,Receive #OK or #ER timeout!",
             " Error:send clearance of efuse clock successfully,but Receive #ER!", false},
            {"4000f140", "0", " Error:send clearance of efuse data1 successfully,Receive #OK or #ER timeout!",
             " Error:send clearance of efuse data1 successfully,but Receive #ER!", false},
            {"4000f144", "0", " Error:send clearance of efuse data2 successfully,Receive #OK or #ER timeout!",
             " Error:send clearance of efuse data2 successfully,but Receive #ER!", false},
        };
        for (int i = 0; i < 6; ++i) {
            const Row &r = rows[i];
            // With flashUnlocked set, only the last three rows go out, and the 100 ms pause after
            // the third row is skipped with it.
            if (r.unlock && flashUnlocked)
                continue;
            receiveBuf.clear();
            sendWriteRegCmd(QString::fromLatin1(r.reg), QString::fromLatin1(r.value));
            if (waitForReply(replyTimeout, rePrompt, QString::fromLatin1(r.timeoutLine)) != 0)
                return;
            if (checkOkOrError() != 0)
                m_log->error(QString::fromLatin1(r.erLine));
            if (i == 2)
                delayMs(100);
        }
    }
    receiveBuf.clear();
}
