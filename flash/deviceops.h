// Device operations around the programming sequence: RC32M calibration, flash dump and
// copy-back, FCT switch, one flash word read, the efuse reports, flash unlock and the
// 6 V OTP supply. Widget-free; the window's slots read the form and call these. A chip
// lost on the way ends each of them on the loss line: no later step is tried, and no
// step's own failure line follows it.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class BootLink;
class LogSink;

class DeviceOps {
public:
    DeviceOps(BootLink &link, LogSink &log) : m_link(link), m_log(log) {}

    // RC32M calibration; `rounds` is the reply time-out the window's field gave. It writes
    // its word into the flash at kCalibrationWord, blank cells only.
    int calibrateRc32m(quint16 rounds);
    static constexpr quint32 kCalibrationWord = 0x11001818;
    // Reads the words [start, end) (hex texts) into the dump log at `path` (appended).
    int dump(const QString &start, const QString &end, const QString &path);
    // Why a dump of [start, end) cannot run: either text no hex number from 0 to 7FFFFFFF,
    // or the end before the start. Empty when it can.
    static QString dumpRangeProblem(const QString &start, const QString &end);
    // Writes every "address : value" line of the dump log back (write and read back).
    // The model is a "wrrsd"-speaking one (QMX3822) while it runs and restored afterwards.
    // A log with a line that is not such a word line sends nothing, and so does one that
    // is not the user's own file (Platform::OpenOwnFile). Both loops end at once when
    // the port is lost, and after kFailedWordsInARow failed words.
    int copy(const QString &path);
    // The copy of words read and judged earlier (loadDumpLog).
    int copyWords(const QList<QPair<QString, QString>> &words);
    // The dump log at `path` read whole under the copy's rules and taken into its words;
    // false, with the refusal's line (naming the file) in *problem, when it cannot be.
    static bool loadDumpLog(const QString &path, QList<QPair<QString, QString>> *words, QString *problem);
    // The words of a dump log's text, in order: lines without a ":" are passed over; the
    // others need a hex address of 8 digits at most and a value of 8 hex digits. False,
    // with the refusal (naming the line) in *problem, when one has not.
    static bool dumpLogWords(const QString &text, QList<QPair<QString, QString>> *words, QString *problem);
    // Writes the FCT-mode word; 0 when the chip accepted it.
    int changeFctMode();
    // One flash word; logs "flash address: ..." or "flash read failed". 0 on success.
    int flashWordRead(const QString &address);
    // The efuse lock status and the four blocks (QMX3820/3822). 0 when every read worked.
    int efuseStateReport();
    // Efuse block 3's production data. 0 when it was read and decoded.
    int efuse3Report();
    // Flash status unlock by flash ID, then the efuse write registers cleared.
    bool unlockFlash();
    // Switches the 6 V OTP supply (RTS) and, where the chip wants it, "otp6v". 0 done.
    int setOtp6v(bool on, int pin);

    // How often a failing dump word is read again before it is given up.
    static constexpr int kDumpReadTries = 3;
    // Words in a row the chip did not take or answer before a dump or copy stops: a
    // silent chip would otherwise cost a reply time-out (or three) for every word.
    static constexpr int kFailedWordsInARow = 3;
    // The largest dump log a copy reads: the dump of the largest image the tool writes
    // (16 MiB, about 21 bytes a word) fits.
    static constexpr qint64 kMaxDumpLogBytes = qint64(96) << 20;

private:
    // Reads the whole dump log at `path` under Platform::OpenOwnFile's rule. False, with
    // the refusal in *problem and *opened as there, when it cannot be had.
    static bool readDumpLog(const QString &path, QByteArray *bytes, QString *problem, bool *opened);
    bool readEnable(int block);
    bool readWord(const QString &address, QString *value);
    // Logs a step's failure, unless the chip is gone (the link named that once).
    void failed(const QString &line);
    // Asks the chip its model; "chip not in cmd mode!" when a chip still there did not answer.
    bool chipAnswers();

    BootLink &m_link;
    LogSink &m_log;
};
