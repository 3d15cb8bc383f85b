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
