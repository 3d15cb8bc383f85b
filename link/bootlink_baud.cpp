// Baud-rate change and baud search.
#include "link/bootlink.h"

#include <QSerialPort>

#include "app/chiptable.h"
#include "app/delay.h"
#include "app/globals.h"
#include "link/serialports.h"

QString BootLink::statusText(qint32 rate) const
{
    const QString stop = m_hooks.stopBitsText ? m_hooks.stopBitsText() : QStringLiteral("1");
    const QString parity = m_hooks.parityText ? m_hooks.parityText() : QStringLiteral("No");
    return SerialPorts::statusLine(m_port ? m_port->portName() : QString(), rate,
                                   QString::number(stop.toInt()), parity);
}

bool BootLink::setPortRate(qint32 rate)
{
    // A port that went away refused nothing: its loss is what was named.
    if (m_lost)
        return false;
    if (!m_port || !m_port->isOpen() || rate <= 0 || !m_port->setBaudRate(rate)) {
        m_log->error(QStringLiteral(" Error:The port refused the baud rate %1").arg(rate));
        return false;
    }
    return true;
}

int BootLink::changeBaudRate(const QString &rateText, bool console)
{
    qint32 rate = 0;
    if (!SerialPorts::parseRate(rateText, &rate)) {
        m_log->error(QStringLiteral(" Error:Baud rate \"%1\" is not a number").arg(rateText));
        return 1;
    }
    ReplyWaitScope scope;
    receiveBuf.clear();
    const bool wasOpen = m_port && m_port->isOpen();
    const int firstCheck = checkChipVersion();
    // A chip gone at the question is named there; nothing is sent after it.
    if ((wasOpen && m_lost) || (console && firstCheck != 0))
        return 1;
    receiveBuf.clear();

    if (Chip::clock48AtFastRates(*m_chip) && (rate == 1500000 || rate == 1000000)) {
        receiveBuf.clear();
        sendUartaLine(QStringLiteral("UARTA, \"clock48 "), false);
        delayMs(30);
        receiveBuf.clear();
    }
    const QByteArray cmd = "uarts" + QByteArray::number(rate) + ' ';
    receiveBuf.clear();
    if (serialWrite(cmd, cmd.size(), false, true) != 0) {
        m_log->info(QStringLiteral(" Error:Send update command failed!"));
        return 1;
    }
    m_log->info(QStringLiteral("Send update command successfully!"));
    const qint32 oldRate = m_port->baudRate();
    // The chip answers at the rate it leaves: the port follows only once that answer is
    // in, so a refusal keeps the link where it stands and nothing the chip sends is lost
    // to the change.
    const WaitEnd answer = waitFor(int(replyTimeout), reOkPrompt, &reErPrompt);
    if (answer == WaitEnd::PortLost)
        return 1;  // named where it was seen; the rate stays as it was
    // The chip is asked "rdrev+" at the new rate as well, so a missing answer to "uarts"
    // is judged there and an "#OK" alone does not pass: it does not show that the chip
    // follows. The oldest boot loader's refusal of the question is its answer
    // (checkChipVersion takes it so), so every model gets the check.
    auto failed = [&](const QString &why) {
        if (!why.isEmpty())
            m_log->plain(why);
        m_log->plain(QStringLiteral("Chip modified failed"));
        m_log->error(console ? QStringLiteral("Baud rate modified failed")
                             : QStringLiteral(" Error:Baud rate modified failed"));
        m_log->plain(QStringLiteral("Current baudRate: ") + QString::number(m_port->baudRate()));
        receiveBuf.clear();
        return 1;
    };
    if (answer == WaitEnd::Refused)
        return failed(QStringLiteral(" Error:The chip refused baud rate %1").arg(rate));
    delayMs(30);
    if (!setPortRate(rate))
        return 1;
    const int modelBefore = *m_chip;
    const bool answered = checkChipVersion() == 0;
    if (m_lost)
        return 1;
    // The oldest model's refusal counts only for that model: another one that refuses
    // the question at the new rate has not answered it.
    const bool refused = answered && Chip::answersRdrev(*m_chip) != Chip::answersRdrev(modelBefore);
    if (!answered || refused) {
        *m_chip = modelBefore;
        // The console goes back to the rate the chip was last heard at; the window
        // leaves the port where it asked the chip to go.
        if (console)
            setPortRate(oldRate);
        if (refused)
            return failed(QStringLiteral(" Error:The chip refused the check at baud rate %1 (#ER)").arg(rate));
        return failed(console ? QStringLiteral(" Error:Receive #OK or #ER timeout!") : QString());
    }
    if (!setPortRate(rate))
        return 1;
    m_log->success(QStringLiteral("Baud rate modified successfully"));
    m_log->plain(QStringLiteral("Current baudRate: ") + QString::number(rate));
    if (m_hooks.statusLine)
        m_hooks.statusLine(statusText(rate));
    if (console)
        receiveBuf.clear();
    return 0;
}

int BootLink::searchBaudRate(const QStringList &candidates, int startIndex)
{
    receiveBuf.clear();
    const int n = candidates.size();
    if (n <= 0 || !m_port)
        return -1;
    // A closed port can carry no check command: say so before any rate is touched.
    if (!m_port->isOpen()) {
        m_log->info(QStringLiteral(" Error:Send check command failed!"));
        return -1;
    }
    const qint32 startRate = m_port->baudRate();
    const int s = startIndex < 0 ? 0 : startIndex;
    for (int i = 0; i < n; ++i) {
        const int k = (s + i) % n;
        const QString t = candidates.at(k);
        qint32 rate = 0;
        // A clock word or any other text is no rate: nothing is sent for it.
        if (!SerialPorts::parseRate(t, &rate))
            continue;
        // A port lost or closed meanwhile ends the search: its close was reported.
        if (m_lost || !m_port->isOpen())
            break;
        if (!m_port->setBaudRate(rate)) {
            m_log->error(QStringLiteral(" Error:The port refused the baud rate %1").arg(rate));
            continue;
        }
        const QByteArray cmd = "uarts" + QByteArray::number(rate) + ' ';
        if (serialWrite(cmd, cmd.size(), false, true) != 0) {
            m_log->info(QStringLiteral(" Error:Send check command failed!"));
            break;
        }
        m_log->info(QStringLiteral("Check baudRate ") + t);
        delayMs(500);
        // A chip gone during the pause answered nothing worth a rate, even if its last
        // bytes came in before the loss: the search ends on the loss, named once.
        if (!m_lost && m_port->isOpen() && SerialPorts::deviceGone(*m_port, m_port->error()))
            notePortLost();
        if (m_lost || !m_port->isOpen())
            return -1;
        if (receiveBuf.contains('#')) {
            m_log->success(QStringLiteral("Baud rate checked successfully: the chip answers at %1").arg(rate));
            m_log->plain(QStringLiteral("Current baudRate: ") + t);
            if (m_hooks.statusLine)
                m_hooks.statusLine(statusText(rate));
            return k;
        }
        receiveBuf.clear();
    }
    if (m_lost || !m_port->isOpen())
        return -1;  // the device went away during the search; its close was reported
    if (m_port->baudRate() != startRate)
        m_port->setBaudRate(startRate);
    m_log->error(QStringLiteral(" Error:No baud rate answered; back at %1").arg(startRate));
    return -1;
}
