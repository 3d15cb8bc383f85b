// The command description file ("cmdEvtList/*.csv") reader and the lookups on its
// records. A file is a sequence of records, each one or more lines ending in ";"; the
// fields of a record are separated by ",". A record whose first field reads
// "<Word> Name" opens the section "[<Word>]"; a first field beginning "//" is a comment.
#pragma once

#include <QString>
#include <QStringList>

#include "hci/cmdrecord.h"

class QIODevice;

namespace SysFile {

// A command's OCF and OGF (hex texts) as the opcode's four digits; empty when either is
// a hex number above its field, however many digits it has (the opcode would fold one
// into the other). A text that is no hex number counts as 0.
QString CommandCode(const QString &ocfText, const QString &ogfText);

// The lines of a text, read from the device's current position, without their ends: CR
// LF, LF and a CR alone each end a line, whatever the device's text mode.
QStringList ReadLines(QIODevice &device);

// A record's text (its lines joined, each ending in "\n") and the file line it begins on,
// counted from 1.
struct FileRecord {
    QString text;
    int line = 0;
};

// The records of a file, in order: lines joined until one ends in ";". An unclosed last
// record is taken as it stands.
QList<FileRecord> ReadFileRecords(QIODevice &device);
QStringList ReadRecords(QIODevice &device);  // their texts only

// A parameter's length text ("6B"): every "B" removed, the rest trimmed and read as a
// decimal number of bytes; 0 when it is no number (or below 0). Digits too many for any
// integer give the largest qint64: they are a length, far beyond what a packet carries.
qint64 ParamLength(const QString &lengthText);

// The first parameter of a record's parameter cells (columns 6 and 7) whose length is
// more than an HCI packet carries (ParamField::kMaxBytes).
struct OversizeParam {
    int line = -1;  // lines after the record's first line; -1: every parameter fits
    QString name;
    QString length;  // the length text as the file gives it
    bool found() const { return line >= 0; }
};
OversizeParam FindOversizeParam(const QString &recordText);

// One line for each entry of a file that is left out because a parameter of it is longer
// than a packet carries, naming the file, the parameter's line and the entry. Every reader
// of the file (record list, tree, composition) leaves such an entry out.
QStringList OversizeEntries(const QList<FileRecord> &records, const QString &fileName);

// The section word of a header record ("Command" for "Command Name,..."), or empty.
QString HeaderWord(const QString &recordText);
// A first column beginning "//".
bool IsComment(const QString &recordText);
// The record without the ";" that closes it.
QString WithoutClose(const QString &recordText);
// Column 0 of a record, trimmed, without quotes.
QString FirstColumn(const QString &recordText);

// The records of the sections [Command], [Event], [ErrorCode], [QuickScript] and of
// those whose name holds "MESH". A command whose OCF is above 3FF or OGF above 3F, an
// entry with a parameter longer than a packet carries, and an entry without a name, are
// left out. The device is read from its current position and rewound to 0 afterwards.
CmdRecordList Parse(QIODevice &device);
CmdRecordList ParseText(const QByteArray &text);

// One cell of parameters: a line per parameter, "name#<n>B#value". A length above what an
// int holds is kept as the largest int (every reader refuses it, see FindOversizeParam).
QList<ParamField> ParseParamCell(const QString &cell);

const CmdRecord *FindCommand(const CmdRecordList &records, const QString &code);
// A record with an empty sub-code answers for every sub-event of its event code.
const CmdRecord *FindEvent(const CmdRecordList &records, const QString &code, const QString &subCode);
const CmdRecord *FindErrorCode(const CmdRecordList &records, const QString &code);
// The parameter before the first repeated one (the group's count); -1 when none.
int FindRepeatCountIndex(const CmdRecord &record);
QList<ParamField> GetRepeatedParams(const CmdRecord &record);
// The parameter before the first one of length 0 (it carries that one's length); -1.
int FindLengthParamIndex(const QList<ParamField> &list);

}  // namespace SysFile
