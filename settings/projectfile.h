// Project files: named snapshots of the flash-writer page ("config/<name>.ini", image
// and sequence layouts) and of the multi-port page ("config/<name>.multi.ini"), read
// and written through QSettings in INI format. No widgets: the window fills a
// `ProjectData` from its form and applies one read back.
//
// A key the file does not hold is reported as absent (std::nullopt), so the window can
// leave what the page shows. Files are replaced atomically: the new content is written
// and checked in full before it takes the old file's place.
#pragma once

#include "app/settingstext.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QSettings;

namespace projectfile {

constexpr int kTableRows = 16;      // image, register and sequence tables
constexpr int kMergeRows = 7;       // HEX Merge rows
constexpr int kMultiRows = 17;      // multi-port table: "ALL" and 16 ports

// One row of the image table.
struct ImageRow {
    int type = 0;  // type selector index ("M0", "M4")
    QString path, size, flaAddr, runAddr;
};

// One row of the register table. `typeText` is the stored text (empty when missing).
struct RegRow {
    QString typeText;
    QString path, size, addr, value;
    int type() const { return typeText.toInt(); }
};

// One HEX Merge row.
struct MergeRow {
    std::optional<int> hexType;
    QString hexFile;
    std::optional<QString> startAddr;  // rows 1 to 6
};

// One row of the sequence table. `gap`: the file holds none of the element's keys (an
// element number the writer left out between two rows).
struct SeqRow {
    QString file, loop, delay;
    bool gap = false;
};

struct ProjectData {
    std::optional<QString> timeout;
    std::optional<int> eraseSize;
    std::optional<QString> eraseAddress;

    // Image layout.
    std::optional<QString> hexFile;
    QMap<int, ImageRow> images;       // element number -> row
    std::optional<QString> csvFile, cfgNum;
    std::optional<bool> isRepeat;
    QMap<int, RegRow> regs;
    QMap<int, MergeRow> merge;
    std::optional<int> bankAndFct, encKeyType;
    std::optional<QString> encKeyIv;
    // The box choices whose text is no number, by the name the window gives the value
    // ("EraseSize", "HexMerge 1 hexType", "imagelist 2 type", "configlist 3 type"). Such a
    // choice reads as -1, which no box offers (a register type as its text).
    QMap<QString, QString> notNumbers;

    // Sequence layout.
    bool sequence = false;
    QMap<int, SeqRow> seq;
};

struct MultiRow {
    QString port;  // rows 1 to 16
    QString addr0, val0, addr1, val1;
};

struct MultiData {
    std::optional<QString> timeout;
    std::optional<QString> hexFile;
    std::optional<int> baudRate, stopBits, parity;
    // As ProjectData::notNumbers: "baudrate", "stopbits" or "parity" whose text is no number.
    QMap<QString, QString> notNumbers;
    // The rate as shown, also one typed that the list lacks ("baudrate" stays the index
    // of the list, which other tools read).
    std::optional<QString> baudText;
    QMap<int, MultiRow> rows;  // element number -> row; elements of rows 1-16 with a port
    bool hasRows = false;      // the file holds the "configlist" array
};

// Paths relative to the working folder.
QString folder();                                  // "config"
QString imagePath(const QString &name);            // "config/<name>.ini"
QString multiPath(const QString &name);            // "config/<name>.multi.ini"

// The names a project may not have, with the reason; empty when the name is fine.
// Refused: empty, a path ("/", "\", ".."), ".ini" inside, ".multi" at the end, and what
// Windows cannot hold in a file name (project folders travel between machines):
// control characters, ':', '?', '*', '|', '<', '>', '"', a trailing dot or blank, and
// the device names (CON, NUL, COM1, ...).
QString refuseName(const QString &name);

// Project names in `dir` (the "config" folder), sorted by file name. Image and sequence
// projects come from "*.ini" without ".multi.ini"; multi-port ones from "*.multi.ini".
QStringList imageNames(const QString &dir);
QStringList multiNames(const QString &dir);
// The file of project `name` in `dir` found without regard to letter case (names that
// differ only in case are one file on Windows): "<dir>/<file name>", the exact spelling
// first; empty when there is none.
QString findImage(const QString &dir, const QString &name);
QString findMulti(const QString &dir, const QString &name);

// A sequence project's name begins with "quorvex_seq".
bool isSequenceName(const QString &name);

// Reading, through the one reader of settings files (SettingsText::read: regular files
// only, at most ReadLimit::kSettings, no NUL byte). A missing file reads as one without
// keys (Missing); a refused one leaves *d without keys, with *error naming the file and
// the reason.
SettingsText::ReadStatus readProject(const QString &path, bool sequence, ProjectData *d, QString *error);
SettingsText::ReadStatus readMulti(const QString &path, MultiData *d, QString *error);
// The same without the reason: `exists` is false only for a missing file.
ProjectData readProject(const QString &path, bool sequence, bool *exists = nullptr);
MultiData readMulti(const QString &path, bool *exists = nullptr);

// Writing, all keys of the layout, then an atomic replace. False (and `error`) when the
// file could not be written; the old file is then left as it was.
bool writeProject(const QString &path, const ProjectData &d, QString *error);
bool writeMulti(const QString &path, const MultiData &d, QString *error);

// Writes an INI file whole or leaves the old one: `fill` sets the keys of a fresh settings
// object; false with *error "Cannot write <path>: <reason>".
bool writeSettingsFile(const QString &path, const std::function<void(QSettings &)> &fill, QString *error);

}  // namespace projectfile
