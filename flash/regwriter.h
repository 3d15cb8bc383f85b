// Register list, CSV pack line, MAC and efuse key writes. Every word is written and read
// back; a refused command, a missing reply or a read-back that differs is a failure.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "app/types.h"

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

    // "ufifo3 ", then the table rows, then the pack line's rows. 0 success.
    int writeConfig(const QList<RegTableRow> &rows, const QList<CfgPackRow> *packLine, int model,
                    bool otpSelected);
    // A MAC (":", "-" and blanks ignored) at the two register addresses. 0 success.
    int writeMac(const QString &macText, const QString &lowAddr, const QString &highAddr, bool otpSelected);
    // Efuse block `block` (0 to 3) with its two words, checked and read back. 0 success.
    int writeEfuseKey(int block, quint32 word1, quint32 word2);

    // The 64 bits hold an odd number of ones.
    static bool wordPairParity(quint32 word1, quint32 word2);
    // Word 1 of an efuse pair must not use its two top bits.
    static bool efusePairValid(quint32 word1, quint32 word2)
    {
        return wordPairParity(word1, word2) && word1 <= 0x3FFFFFFF;
    }
    // The register pair a MAC of the pack or the table goes to, by chip model.
    static QPair<QString, QString> macRegPair(int model, bool otpSelected);
    // Twelve hex digits: low = the last eight, high = the first four.
    static bool parseMac(const QString &text, QString *low, QString *high);
    // "FFF0"/"FFF1" of a security pack: the derived keys the packed-image builder reads,
    // tags and not flash addresses; never written into the chip.
    static bool isKeyTag(const QString &address);

    // What a pack row is written as.
    enum class PackRowKind { Skipped, EfuseKey, Mac, Words };
    static PackRowKind packRowKind(const CfgPackRow &row);
    // Why a word address cannot take a word (not hex, not a multiple of 4); empty when it can.
    static QString wordAddressProblem(const QString &address);
    // Why a pack row's value does not have its column's form: hex digits only, 16 of them
    // for an efuse key and 12 for a MAC (":" between the bytes allowed), and a text ("S")
    // column without a control character. Empty when it has; names the column, never the
    // value. Whatever passes goes into the chip's command line as it stands.
    static QString packValueProblem(const CfgPackRow &row);
    // The first address or value problem among a pack line's rows that are written;
    // empty when there is none.
    static QString packLineProblem(const QList<CfgPackRow> &line);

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
    int writeWord(const QString &address, const QString &value, bool otpSelected, const QString &column);
    int writeFile(const QString &path, const QString &address, bool otpSelected);

    BootLink &m_link;
    LogSink &m_log;
};
