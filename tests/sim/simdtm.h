// The chip's two-wire Direct Test Mode interface, added to a SimChip: two-byte commands
// answered by two-byte events, the vendor set-up and result commands (3A-3F xx, FF xx) and
// the register commands (FE 01 + address: six-byte answer; FE 02 + address + value: no
// answer). While it is attached every line the tool sends goes to it.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <mutex>

class SimChip;

class SimDtm {
public:
    struct RxResult {
        int count = 0;     // packets received by a receiver test
        int foffRaw = 512; // the frequency-offset value (512 is 0 kHz)
        int rssi = 0;      // shown negated
        int carrSens = 0;
    };

    explicit SimDtm(SimChip &chip);
    ~SimDtm();

    void setRxResult(const RxResult &r);
    void setTpcal(int value);
    // No answers at all (a chip that is not in test mode).
    void setSilent(bool on);
    // The end of a test answers with a status event instead of a packet report.
    void setEndAnswersStatus(bool on);
    // Every answer comes twice (a chip that repeats itself).
    void setRepeatAnswers(bool on);
    // Each command received, as upper-case hex pairs separated by blanks ("3A 28").
    QStringList commands() const;
    void clearCommands();

private:
    bool handle(SimChip &chip, const QByteArray &line, QByteArray *answer);
    QByteArray frame(SimChip &chip, const QByteArray &cmd);

    SimChip &m_chip;
    mutable std::mutex m_mx;
    QByteArray m_pending;
    QStringList m_commands;
    RxResult m_rx;
    int m_tpcal = 0;
    bool m_silent = false;
    bool m_endStatus = false;
    bool m_repeat = false;
    bool m_rxRunning = false;
};
