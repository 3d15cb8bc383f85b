// CSV configuration packs: per-device values (keys, efuse words, MACs, register words),
// one data line per device, and the choice of lines a batch of writes walks through.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "app/types.h"

class LogSink;

namespace cfgpack {

// The most a pack file may hold: some 200,000 device lines of 80 characters. A larger file
// is refused before it is read; its lines would take many times its size in memory.
constexpr qint64 kMaxPackBytes = qint64(16) << 20;

// What an address names wherever one is typed for the chip: a pack's address cell, a
// register table row, a Multi_FW ADDRESS cell. FFFFFF00 to FFFFFF03 (any letter case) are
// the four efuse blocks; any other address that begins with FFFFFF (FFFFFF04, FFFFFFF0, a
// block's address cut short as FFFFFF0) lies in no block and is no word the chip has
// either; any other is a word address of 1 to 8 hex digits and a multiple of 4. Blanks
// around the text aside.
struct Address {
    enum class Kind { Word, Efuse, NoBlock, NotHex, NotAligned };
    Kind kind = Kind::NotHex;
    QString text;       // as read: blanks around it removed
    quint32 word = 0;   // Word, NotAligned
    int block = -1;     // Efuse: 0 to 3
    // Why it is no word address, to follow the address in a log line ("names no efuse
    // block ..."); empty for a word address.
    QString notWord() const;
};
Address readAddress(const QString &text);

// What a pack column is, read from the two halves of its address cell (the address and the
// end). This one reading serves the pack reader (how a cell is padded), the plan (what a
// line writes and burns) and through it every path that writes, burns or checks a line.
//   - neither address nor end: a label column, never written;
//   - an end without an address ("-M", "-K"): refused, its cells would be dropped;
//   - FFF0 and FFF1 (any letter case): the derived keys of a security pack, tags for the
//     image builder that never go into the chip;
//   - the text 4000: the MAC, written to the registers the chip model takes it at;
//   - an efuse block (readAddress): burned;
//   - any other word address: words from there on; another spelling of the MAC's or a
//     tag's address (04000, 11004000, 0FFF0) is refused, being neither plainly the MAC or
//     the tag nor plainly words over it;
//   - an address readAddress takes for no word: refused.
// The end decides how a cell reads: "S" a text, "M" digits padded on the right, anything
// else (a letter such as "K", an end address) digits padded on the left; the MAC's to 12.
struct Column {
    // The kinds a line may hold first, the refused ones from NoAddress on.
    enum class Kind { Label, KeyTag, Mac, Efuse, Words, NoAddress, NoBlock, SpelledOtherwise, NoWord };
    Kind kind = Kind::Label;
    Address address;
    bool written() const { return kind == Kind::Mac || kind == Kind::Efuse || kind == Kind::Words; }
    bool refused() const { return kind >= Kind::NoAddress; }
};
Column readColumn(const QString &address, const QString &end);

// Result of reading a pack's text. On failure `lines` is empty and `error` holds the
// log line that was written.
struct ParseResult {
    bool ok = false;
    QList<QList<CfgPackRow>> lines;
    QString error;
};

// Turns the text of a pack file into data lines. `fileName` is the file's name (not its
// path): the alignment warning is not given for "key.csv"/"sec.csv" packs.
ParseResult parse(const QString &text, const QString &fileName, LogSink &log);

// The same on the file's bytes, read whole: a NUL byte is refused with the file's name and
// line (it must not end the text and drop the lines after it). Local 8-bit text.
ParseResult parseBytes(const QByteArray &bytes, const QString &fileName, LogSink &log);

// Builds the 0-based line choice from a text such as "1-5, 8"; numbers count from 1.
// An out-of-range or unreadable entry logs the error, stops the parsing and leaves
// what was parsed before it. Sets `ok` false in that case.
QList<int> parseLineList(const QString &text, int lineCount, LogSink &log, bool *ok = nullptr);

// Index of the data line at a position of the choice (the position itself when the
// choice is empty); -1 when the position lies past the end.
int lineAt(const QList<int> &choice, int position, int lineCount);

// The display of one data line, as the pack view shows it.
QString formatLine(const QList<CfgPackRow> &line, int lineIndex);

// The "Hex" column of the display: the value's bytes in hex ("S" rows are text).
QString rowHex(const CfgPackRow &row);

}  // namespace cfgpack
