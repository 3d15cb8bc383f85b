/*
 * Stands in for the chip's own line handling with two-byte test commands and longer register
 * commands. The constructor hooks handle() into the chip; handle() gathers bytes until a command
 * is whole, logs it and has frame() build the answer from the settings the test made or from the
 * chip's register map. Settings, log and pending bytes share one mutex, which handle() holds while
 * frame() runs, so frame() must not lock it again.
 */
#include "simdtm.h"

#include "simchip.h"

namespace {

// High byte first, with the flag in the top bit: 512 gives 82 00 with reportBit and 02 00 without.
// Only the low 15 bits of the value survive.
QByteArray word(int value, bool reportBit)
{
    QByteArray b(2, 0);
    b[0] = char(((value >> 8) & 0x7F) | (reportBit ? 0x80 : 0));
    b[1] = char(value & 0xFF);
    return b;
}

// The length is explicit because a plain C string would end at its first zero byte.
const QByteArray kSuccess("\x00\x00", 2);

}  // namespace

SimDtm::SimDtm(SimChip &chip) : m_chip(chip)
{
    chip.setRawHandler([this](SimChip &c, const QByteArray &line, QByteArray *answer) {
        return handle(c, line, answer);
    });
}

// The handler holds this object's address, so it comes off here; the chip must outlive this
// object.
SimDtm::~SimDtm() { m_chip.setRawHandler(nullptr); }

void SimDtm::setRxResult(const RxResult &r)
{
    std::lock_guard<std::mutex> g(m_mx);
    m_rx = r;
}

void SimDtm::setTpcal(int value)
{
    std::lock_guard<std::mutex> g(m_mx);
    m_tpcal = value;
}

void SimDtm::setSilent(bool on)
{
    std::lock_guard<std::mutex> g(m_mx);
    m_silent = on;
}

void SimDtm::setEndAnswersStatus(bool on)
{
    std::lock_guard<std::mutex> g(m_mx);
    m_endStatus = on;
}

void SimDtm::setRepeatAnswers(bool on)
{
    std::lock_guard<std::mutex> g(m_mx);
    m_repeat = on;
}

QStringList SimDtm::commands() const
{
    std::lock_guard<std::mutex> g(m_mx);
    return m_commands;
}

void SimDtm::clearCommands()
{
    std::lock_guard<std::mutex> g(m_mx);
    m_commands.clear();
}

bool SimDtm::handle(SimChip &chip, const QByteArray &line, QByteArray *answer)
{
    std::lock_guard<std::mutex> g(m_mx);
    m_pending += line;
    for (;;) {
        if (m_pending.size() < 2)
            break;
        int size = 2;
        // FE 02 carries a four-byte address and a four-byte value, 10 bytes in all; other FE
        // commands carry the address only, 6 bytes.
        if (quint8(m_pending.at(0)) == 0xFE)
            size = quint8(m_pending.at(1)) == 0x02 ? 10 : 6;
        // A partial command stays in m_pending, so one split over two calls is answered when its
        // last byte arrives.
        if (m_pending.size() < size)
            break;
        const QByteArray cmd = m_pending.left(size);
        m_pending.remove(0, size);
        m_commands << QString::fromLatin1(cmd.toHex(' ').toUpper());
        const QByteArray a = frame(chip, cmd);
        if (!m_silent)
            *answer += m_repeat ? a + a : a;
    }
    return true;
}

QByteArray SimDtm::frame(SimChip &chip, const QByteArray &cmd)
{
    const quint8 b0 = quint8(cmd.at(0));
    const quint8 b1 = quint8(cmd.at(1));
    auto regAt = [&cmd](int i) {
        quint32 v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | quint8(cmd.at(i + k));
        return v;
    };
    if (b0 == 0xFE) {
        if (b1 == 0x02) {
            chip.regsRef()[regAt(2)] = regAt(6);
            return QByteArray();
        }
        const quint32 v = chip.regsRef().value(regAt(2));
        QByteArray a = cmd.left(2);
        for (int s = 24; s >= 0; s -= 8)
            a.append(char((v >> s) & 0xFF));
        return a;
    }
    // A count is reported only for a receiver test that is still running; a second end in a row
    // reports 0, that is 80 00.
    if (b0 == 0xC0 && b1 == 0x00) {  // test end
        const int count = m_rxRunning ? m_rx.count : 0;
        m_rxRunning = false;
        return m_endStatus ? kSuccess : word(count, true);
    }
    if (b0 == 0xFF) {
        switch (b1) {
        case 0x04:
            return word(m_tpcal, false);
        case 0x00:
            return word(m_rx.foffRaw, true);
        case 0x08:
            return word(m_rx.rssi, false);
        case 0x0C:
            return word(m_rx.carrSens, false);
        case 0x10:  // automatic reports: count, offset, RSSI, carrier sense
            return kSuccess + word(m_rx.count, true) + word(m_rx.foffRaw, true) + word(m_rx.rssi, true) +
                   word(m_rx.carrSens, true);
        default:
            return QByteArray("\x00\x01", 2);
        }
    }
    // Top bits 01, first bytes 40 to 7F.
    if ((b0 >> 6) == 1)  // receiver test
        m_rxRunning = true;
    return kSuccess;
}
