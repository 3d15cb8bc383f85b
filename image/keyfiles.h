// Security key files of one chip, made from one data line of a key pack ("*.key.csv"):
// the sec file ("{name up to its first dot}.sec.csv": header cells, address cells, values)
// and, for the QMX3820/3822, "efuse_wr.csv". The production line reads the keys from them
// in clear, so their formats stay as they are; they are written owner-only, and nothing
// here ever puts a key value into a message.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "app/types.h"

namespace KeyFiles {

enum class Family {
    None,     // no key files for this model
    Qmx3820,  // QMX3820/3822: sec file and efuse file
    Qmx3856,  // sec file with a MIC over a fixed plaintext and a derived key
    Qmx3830,  // QMX3830/3833: sec file with the opkey pair and the chip ID
};

Family familyOf(int chipVersion);

// True when the 64 bits of the pair hold an odd number of one bits.
bool WordPairParity(const quint32 pair[2]);

// An efuse value is 16 hex digits read as two numbers, most significant digit first:
// word 0 from characters 0-7, word 1 from characters 8-15. Word 0 goes into the first
// data register of the efuse block and into key bytes 0-3, word 1 into the second and
// key bytes 4-7.
struct EfusePair {
    quint32 word0 = 0;
    quint32 word1 = 0;
};
// What is wrong with an efuse value; the chip's efuse bits cannot be cleared, so every
// writer and checker of a pair asks this one rule before anything is burned.
enum class EfuseProblem {
    None,
    NotSixteenHexDigits,
    EvenParity,      // the 64 bits hold an even number of one bits
    Word1AboveLimit, // word 1 uses its two top bits (above 0x3FFFFFFF)
};
// A valid pair holds an odd number of one bits and its word 1 is at most 0x3FFFFFFF.
EfuseProblem judgeEfusePair(const EfusePair &pair);
// Reads the value (exactly 16 hex digits) into *pair, then judges the pair.
EfuseProblem judgeEfuseValue(const QString &value, EfusePair *pair = nullptr);
// 8 lower-case digits of a 32-bit word, least significant byte first ("34120000").
QString ToLeHexKeyWord(qint64 value);
// 8 lower-case digits of a 32-bit word, most significant first ("00001234").
QString ToLeHexKeyWord2(qint64 value);

// The file name's part after its first dot is exactly "key.csv".
bool isKeyPackName(const QString &packPath);
// {absolute folder}/{file name up to its first dot}.sec.csv
QString secFilePath(const QString &packPath);
// {absolute folder}/efuse_wr.csv
QString efuseFilePath(const QString &packPath);

// A second efuse key is declared by the pack's header cells ("efuse1") or address cells
// (FFFFFF01, any letter case); comments and values do not count.
bool declaresEfuse1(const QString &packText);

// Constants of the key files that the product sets in keys.ini.
struct Constants {
    QByteArray keyHalf3856;    // 8 bytes: bytes 8-15 of the QMX3856 sec key
    QByteArray plain3856;      // 16 bytes: the QMX3856 MIC plaintext
    QByteArray plain3830;      // 16 bytes: the QMX3830/3833 plaintext
    quint32 opkeyC1 = 0;       // bases of the opkey words (low 16 bits zero)
    quint32 opkeyC2 = 0;
};

struct Inputs {
    Family family = Family::None;
    QList<CfgPackRow> line;    // the selected data line, cells in column order
    bool efuse1 = false;       // QMX3820/3822: the pack declares efuse 1
    Constants constants;
    quint16 r1 = 0, r2 = 0;    // QMX3830/3833: random draws, 0..32767
};

struct Result {
    bool ok = false;
    // Whether the line passed its row checks, so the selection moves on to the next line
    // (also when a later check fails).
    bool consumed = false;
    QString error;             // the log line of a refusal; never holds a key value
    QByteArray secText;
    QByteArray efuseText;      // empty for families without an efuse file
};

Result generate(const Inputs &in);

// Writes the files owner-only (temporary files included, from their creation on) and
// replaces the previous ones only when both are on the disk, so a failed run leaves the
// previous files whole. An empty efuse text writes no efuse file.
//
// The pair is replaced recoverably: before the first rename the new pair is stored whole,
// owner-only, in the journal beside the efuse file (journalPath); it goes once both are in
// place. A run stopped between the renames (killed, power lost) thus leaves the journal,
// and the next run completes the pair from it (recoverPair, which writeFiles calls first);
// a run stopped before the journal is in place leaves the previous pair, and the next run
// removes the new files' temporaries. Each such step is reported in *notes.
bool writeFiles(const QString &secPath, const QByteArray &secText, const QString &efusePath,
                const QByteArray &efuseText, QString *error, QStringList *notes = nullptr);

// "{folder of efusePath}/efuse_wr.csv.tebrix-journal"
QString journalPath(const QString &efusePath);

// The file is one of a key file pair: a sec file ("{name}.sec.csv") or "efuse_wr.csv".
// A run that reads one recovers the pair beside it first (recoverPair).
bool isPairFile(const QString &path);

// Completes a pair replacement that an earlier run left unfinished beside efusePath, or
// removes the temporary files of one that never reached its journal (also those of the
// sec file at secPath, when given). Each step goes into *notes as a log line. False, with
// the reason in *error, when an unfinished pair could not be completed (a journal that is
// a symbolic link, another's or no journal of a pair included): no new pair may be written
// and the pair may not be read then.
bool recoverPair(const QString &efusePath, const QString &secPath, QStringList *notes, QString *error);

}  // namespace KeyFiles
