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
// out of its field (the opcode would fold one into the other).
QString CommandCode(const QString &ocfText, const QString &ogfText);

// The raw record texts of a file, in order: lines joined until one ends in ";". An
// unclosed last record is taken as it stands.
QStringList ReadRecords(QIODevice &device);

// The section word of a header record ("Command" for "Command Name,..."), or empty.
QString HeaderWord(const QString &recordText);
// A first column beginning "//".
bool IsComment(const QString &recordText);
// The record without the ";" that closes it.
QString WithoutClose(const QString &recordText);
// Column 0 of a record, trimmed, without quotes.
QString FirstColumn(const QString &recordText);

// The records of the sections [Command], [Event], [ErrorCode], [QuickScript] and of
// those whose name holds "MESH". A command whose OCF is above 3FF or OGF above 3F, and an
// entry without a name, are left out. The device is read from its current position and
// rewound to 0 afterwards.
CmdRecordList Parse(QIODevice &device);
CmdRecordList ParseText(const QByteArray &text);

// One cell of parameters: a line per parameter, "name#<n>B#value".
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
