// Chip model detection from the boot loader's "rdrev+" answer.
#include "link/bootlink.h"

#include <QSerialPort>

#include "app/chiptable.h"
#include "app/delay.h"
#include "app/globals.h"
#include "link/chipmodels.h"
#include "link/hexvalue.h"

namespace {

// 2 to the power of the capacity code, when that is a byte count at all.
bool sizeForCode(int code, quint64 *size)
{
    if (code < 0 || code > 31)
        return false;
    *size = quint64(quint32(1) << code);
    return true;
}

}  // namespace

ChipAnswer BootLink::parseChipAnswer(const QString &answer)
{
    ChipAnswer a;
    const QStringList pieces = answer.split(QRegExp(QStringLiteral("0x|#OK")));
    a.field = pieces.size() > 1 ? pieces.at(1) : QString();
    bool ok = false;
    a.capacityCode = a.field.mid(2, 2).toInt(&ok, 16);
    if (!ok)
        a.capacityCode = 0;

    auto shiftedSize = [&a] {
        a.sizeSet = true;
        if (!sizeForCode(a.capacityCode, &a.flashSize)) {
            a.flashSize = 0;
            a.sizeError = true;
        }
    };

    a.known = true;
    if (answer.contains(QLatin1String("3820")) || answer.contains(QLatin1String("3822"))) {
        a.model = answer.contains(QLatin1String("3820")) ? Chip::Qmx3820 : Chip::Qmx3822;
        a.flashId = a.field.mid(2, 6);
        a.sizeSet = true;
        if (a.capacityCode >= 0x20) {
            a.flashSize = 0x80000;
            a.wakeFlash = true;
        } else {
            sizeForCode(a.capacityCode, &a.flashSize);
        }
    } else if (answer.contains(QLatin1String("3800CK"))) {
        a.model = Chip::Qmx3856;
        shiftedSize();
    } else if (answer.contains(QLatin1String("3830"))) {
        a.model = Chip::Qmx3830;
        a.sizeSet = true;
        a.flashSize = 0;
    } else if (answer.contains(QLatin1String("3833"))) {
        a.model = Chip::Qmx3833;
        a.sizeSet = true;
        a.flashSize = 0;
    } else if (answer.contains(QLatin1String("3818"))) {
        a.model = Chip::Qmx3812;
        a.logLine = false;
        a.initRegisters = true;
    } else if (answer.contains(QLatin1String("3860"))) {
        a.model = Chip::Qmx3860;
        shiftedSize();
    } else if (answer.contains(QLatin1String("3836"))) {
        a.model = Chip::Qmx3836;
        shiftedSize();
        a.flashId = a.field.mid(0, 8);
        bool idOk = false;
        const int id = a.flashId.toInt(&idOk, 16);
        if (idOk && id != 0 && a.flashId.toLower() != QLatin1String("00ffffff"))
            a.model = Chip::Qmx3835;
        a.otp6v = a.field.size() >= 17 && a.field.mid(15, 2) == QLatin1String("06");
    } else if (answer.contains(QLatin1String("3800RV"))) {
        a.model = Chip::Qmx3800;
        shiftedSize();
    } else {
        a.known = false;
        a.model = Chip::Qmx3812;
    }
    return a;
}

void BootLink::loadModelTimeout()
{
    const int idx = *m_chip;
    if (idx < 0 || idx >= int(chipSettings.size()))
        return;
    bool ok = false;
    const uint t = chipSettings[size_t(idx)].timeout.toUInt(&ok, 10);
    // An empty or broken setting keeps the time-out in force rather than making every
    // wait give up at once.
    if (ok && t > 0 && t <= 0xFFFF) {
        replyTimeout = quint16(t);
        if (m_hooks.timeoutLoaded)
            m_hooks.timeoutLoaded(replyTimeout);
    }
    receiveBuf.clear();
}

int BootLink::checkChipVersion()
{
    flashId.clear();
    // A size belongs to the chip that reported it: a model whose answer gives none must
    // not inherit another chip's (a whole-flash erase would go by it).
    flashSize = 0;
    otp6vChip = false;
    rdrevCode06 = false;
    if (!m_port || !m_port->isOpen()) {
        loadModelTimeout();
        return 1;
    }
    delayMs(15);
    receiveBuf.clear();
    sendUarta(QStringLiteral("rdrev+"));

    const WaitEnd end = waitFor(4000, reOkPrompt, &reErPrompt);
    if (end == WaitEnd::PortLost) {
        receiveBuf.clear();
        return 1;  // named where it was seen
    }
    const bool ok = end == WaitEnd::Found;
    const bool er = end == WaitEnd::Refused;
    if (!ok && !er) {
        m_log->error(QStringLiteral(" Error:check ChipVersion Fail !!! ") + replyText());
        receiveBuf.clear();
        flashUnlocked = true;
        return 1;
    }
    if (!ok) {
        // The oldest model refuses the question.
        *m_chip = Chip::Qmx3802;
        m_log->plain(QStringLiteral("=== ") + ChipModels::name(Chip::Qmx3802) + QStringLiteral(" === "));
        receiveBuf.clear();
        loadModelTimeout();
        return 0;
    }

    delayMs(15);
    const ChipAnswer a = parseChipAnswer(replyText());
    *m_chip = a.model;
    if (a.sizeSet)
        flashSize = a.flashSize;
    flashId = a.flashId;
    // A code beyond any byte count is what a chip without flash reports (a flashless
    // QMX3836 answers "ff"): no size, and no failure of the detection.
    if (a.sizeError)
        m_log->plain(QStringLiteral("Flash capacity code 0x%1: no flash size")
                         .arg(a.capacityCode, 2, 16, QLatin1Char('0')));

    if (a.wakeFlash) {
        receiveBuf.clear();
        sendWriteRegCmd(QStringLiteral("4000c890"), QStringLiteral("ab000001"));
        if (waitForReply(replyTimeout, rePrompt, QStringLiteral(" Error:Receive #OK or #ER timeout!")) != 0) {
            receiveBuf.clear();
            return 1;
        }
        if (checkOkOrError() != 0) {
            m_log->error(QStringLiteral(" Error:Reset flash failed!"));
            receiveBuf.clear();
            return 1;
        }
        m_log->success(QStringLiteral("Reset flash successfully!"));
    }

    if (a.initRegisters) {
        for (const char *reg : {"1fff0354", "1fff0358"}) {
            delayMs(5);
            receiveBuf.clear();
            sendWriteRegCmd(QString::fromLatin1(reg), QStringLiteral("0"));
            waitForReply(replyTimeout, rePrompt, QStringLiteral("init timeout!"));
            if (m_lost) {
                receiveBuf.clear();
                return 1;  // named where it was seen: no chip to set up
            }
            if (checkOkOrError() != 0)
                m_log->error(QStringLiteral("init failed!"));
        }
        *m_chip = Chip::Qmx3812;
        receiveBuf.clear();
        loadModelTimeout();
        return 0;
    }

    if (a.otp6v) {
        otp6vChip = true;
        rdrevCode06 = true;
        receiveBuf.clear();
        const RegRead r = readRegValue(QStringLiteral("200b4"));
        if (!r.ok) {
            // Without the option bits the model is unknown: do not guess one.
            m_log->error(QStringLiteral(" Error:check ChipVersion Fail !!! option register unreadable"));
            receiveBuf.clear();
            return 1;
        }
        if (((r.value >> 4) & 7u) != 7u)
            *m_chip = Chip::Qmx3810;
    }

    if (a.logLine)
        m_log->plain(QStringLiteral("=== ") + ChipModels::name(*m_chip) + QStringLiteral(" === "));
    receiveBuf.clear();
    loadModelTimeout();
    return 0;
}
