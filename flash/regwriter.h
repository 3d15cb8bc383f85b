// Register list, CSV pack line, MAC and efuse key writes. Every word is written and read
// back; a refused command, a missing reply or a read-back that differs is a failure.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "app/types.h"
#include "flash/packplan.h"
#include "image/keyfiles.h"

class BootLink;
class LogSink;

// One row of the register table that takes part ("AT", "MT" or "MAC").
struct RegTableRow {
    QString type;
    QString path;     // AT: file whose words are written from the address on
    QString address;  // AT, MT
    QString value;    // MT: the word; MAC: the six bytes
};

class RegWriter {
public:
    RegWriter(BootLink &link, LogSink &log) : m_link(link), m_log(log) {}

    // "ufifo3 ", then the table rows, then the pack line's writes as packplan::plan judged
    // them (a refused plan sends nothing): its words and MAC first, its efuse burns last,
    // each burn only once everything before it went in. 0 success.
    int writeConfig(const QList<RegTableRow> &rows, const packplan::PackPlan *pack, int model,
                    bool otpSelected);
    // A MAC (":", "-" and blanks ignored) at the two register addresses. 0 success.
    int writeMac(const QString &macText, const QString &lowAddr, const QString &highAddr, bool otpSelected);
    // Efuse block `block` (0 to 3) with its pair, word 0 into the block's first data
    // register, word 1 into the second; a pair the efuse rule (KeyFiles::judgeEfusePair)
    // refuses is never sent. Checked and read back. 0 success.
    int writeEfuseKey(int block, const KeyFiles::EfusePair &pair);
    // The register pair a MAC of the pack or the table goes to, by chip model.
    static QPair<QString, QString> macRegPair(int model, bool otpSelected);
    // Twelve hex digits: low = the last eight, high = the first four.
    static bool parseMac(const QString &text, QString *low, QString *high);
    // The one address rule of words written from a pack, the register table and the
    // multi-port table (cfgpack::readAddress): 1 to 8 hex digits (blanks around them
    // aside), a multiple of 4, and no efuse block's address.
    static bool readWordAddress(const QString &address, quint32 *value = nullptr);
    // Why a word address breaks that rule; empty when it does not.
    static QString wordAddressProblem(const QString &address);

private:
    // Words go to word addresses; any other is refused (and logged).
    bool wordAddressValid(const QString &address);
    int command(const QString &command, const QString &what);
    // The words are logged with their values when `column` is empty; a pack's words
    // (key material) are logged by address and column name alone.
    int writeWords(const QString &address, const QString &hexWords, bool otpSelected,
                   const QString &column = QString());
    int writeMac(const QString &macText, const QString &lowAddr, const QString &highAddr, bool otpSelected,
                 const QString &column);
    int writeMacWords(const QString &low, const QString &high, const QString &lowAddr, const QString &highAddr,
                      bool otpSelected, const QString &column);
    int writeWord(const QString &address, const QString &value, bool otpSelected, const QString &column);
    int writeFile(const QString &path, const QString &address, bool otpSelected);

    BootLink &m_link;
    LogSink &m_log;
};
