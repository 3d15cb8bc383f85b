// What a chosen command-tree entry puts into the parameter table and the send line, and
// how the table's values become a "uartf, " line: an HCI command or event packet (each
// multi-byte value one token, high digits first, which the terminal sends low byte first)
// or a two-byte Direct Test Mode command.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "hci/cmdrecord.h"

namespace CmdCompose {

struct Row {
    QString name;
    QString length;  // "2B", "xB", "6bits", ...
    QString value;
    QString comment;
};

enum class Kind {
    Hci,          // the table composes an HCI packet
    Test,         // the table composes a Direct Test Mode command
    TestEvent,    // shown only
    QuickScript,  // a ready line
    Mesh,         // a "CLI, " line
    ErrorCode,    // shown only: a status value is nothing to send
};

struct Selection {
    Kind kind = Kind::Hci;
    QString name;            // the entry's name, as refusals name it
    QString packetType;      // "01", "04"; empty keeps the previous one
    QList<Row> rows;         // table rows from row 0
    QList<Row> repeatParams; // members of a repeated group ("[i]" in their names)
    int repeatCountRow = -1; // the table row of the group's count
    QString line;            // the line to show before the table composes one
    QString comment;         // plain text for the description view
    QString commentHtml;     // the parameter table of a test entry (escaped)
};

// `section` is the parent item's text ("[Command]"); `parentRecord` is the parent's
// record text (the answering event of an entry under "[Command Complete Event]").
Selection Select(const QString &section, const QString &record, const QString &parentRecord,
                 const QMap<QString, QString> &quickScriptCodes, bool meshMode);

// An entry of the older line format: "opCode:<code>," and the parameters between "{" and
// "}", each "name:<name>, lenth:<n>, deVal:<value>, comment:<text>". The line carries the
// opcode and the values only (no packet type, no length).
Selection SelectLineFormat(const QString &fileLine);

// A value cell as the table holds it.
struct Cell {
    QString value;   // hex digits, ":" and blanks already removed
    QString length;
};

struct Composed {
    QString line;
    QString error;  // not empty: nothing may be sent
};

constexpr int kMaxGroupCount = 32;
// The most rows a parameter table is built with, row 0 (the code) included, each with its
// editor: rows of no bytes pass every byte bound, and a description file may list
// thousands. A packet carries at most 255 bytes of parameters; a row that carries bytes
// takes at least one, and a row of none stands for a member whose length the row before
// it gives ("0B", "xB"), so a table a packet can fill needs at most two rows a byte.
constexpr int kMaxRows = 1 + 2 * ParamField::kMaxBytes;

// Bytes given by a length text "<n>B"; 0 for "xB" and other texts (SysFile::ParamLength).
qint64 ByteCount(const QString &lengthText);
// Bits of a Direct Test Mode field: "<n>bits", or 8 per byte of "<n>B"; 0 unknown.
int BitWidth(const QString &lengthText);

// Why a selection's rows (its group members too) cannot be shown: a row longer than an
// HCI packet carries, whose editor would be that long. Empty when every row fits.
QString OversizeRow(const Selection &selection);
// Why a table of `rows` rows (row 0 included) is not built: more than kMaxRows.
QString RowsRefusal(qint64 rows);
// Why a selection's table is not built, as the one line the window logs, naming the entry:
// OversizeRow, for an HCI packet rows whose total is more than it carries (TotalRefusal),
// else more rows than a table holds (RowsRefusal). Empty when the table may be built.
QString Refusal(const Selection &selection);
// Why no rows are made for a repeated group's count, as the one line the window logs,
// naming the entry: a count above kMaxGroupCount, parameters above what a packet
// carries, or more rows than a table holds. `lengths` are the rows after row 0 up to the
// count's row, `members` the group's lengths. Judged before a row is made; a count below
// 0 (no number) makes no rows.
QString GroupRefusal(const QString &entry, const QStringList &lengths, const QStringList &members, qint64 count);

// Why parameters cannot be sent: the rows after row 0 (the code), given by their length
// texts, and `groupCount` passes of a group's members take more than an HCI packet carries
// (255 bytes). Empty when they fit. Judged from the lengths alone, before any row is made.
QString TotalRefusal(const QStringList &lengths, const QStringList &memberLengths = {}, qint64 groupCount = 0);

// Refuses (error, no line) a row longer than a packet carries and a total above 255.
Composed ComposeHci(const QString &packetType, const QList<Cell> &rows);
Composed ComposeTest(const QList<Cell> &rows);
// The count of a repeated group or a linked length, read as the hex it is sent as; -1
// when it is no number; hex digits too many for a qint64 give its largest value.
qint64 ReadHexCount(const QString &value);

}  // namespace CmdCompose
