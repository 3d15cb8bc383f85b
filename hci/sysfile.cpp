/*
 * Turns the text of a command description file into a list of records and looks entries up in that
 * list. Bytes are split into lines, lines are joined into records at each closing ";", and Parse
 * walks the records in file order, where a header record sets the section that decides how the
 * columns of the records after it are read. Lengths are judged on the raw record text before the
 * columns are cleaned, so a refused parameter can still be traced to its file line. The lookups
 * compare code texts exactly and return pointers into the caller's list, so the list must outlive
 * them and stay unchanged meanwhile.
 */
#include "hci/sysfile.h"

#include <QBuffer>
#include <QIODevice>
#include <QRegularExpression>
#include <algorithm>
#include <limits>

#include "app/hextext.h"

void ParamField::setName(const QString &n)
{
    // The flags are rebuilt from zero, so a renamed field keeps none of its old ones. Status and
    // opcode need the whole name to match, the other two only a part of it: "Status[i]" is a
    // repeated member but not the status.
    m_name = n;
    m_flags = 0;
    if (n.compare(QLatin1String("Status"), Qt::CaseInsensitive) == 0)
        m_flags |= Status;
    if (n.compare(QLatin1String("Command_Opcode"), Qt::CaseInsensitive) == 0)
        m_flags |= Opcode;
    if (n.contains(QLatin1String("[i]"), Qt::CaseInsensitive))
        m_flags |= Repeated;
    if (n.contains(QLatin1String("Return_Parameter"), Qt::CaseInsensitive))
        m_flags |= ReturnMarker;
}

namespace SysFile {

namespace {

// A record may end before its last columns; a missing one reads as empty instead of indexing past
// the list.
QString column(const QStringList &fields, int i) { return i < fields.size() ? fields.at(i) : QString(); }

// A code column as two upper-case digits a byte ("e" and "0x0e" give "0E"); a text that
// is no hex number (a mesh command word) stays as it is.
QString normaliseCode(const QString &text)
{
    bool ok = false;
    text.toULongLong(&ok, 16);
    if (!ok)
        return text;
    // "e" becomes "E" and, having an odd number of digits, "0E". The lookups compare texts, so
    // both spellings must end up the same.
    QString digits = text.toUpper();
    if (digits.size() % 2)
        digits.prepend(QLatin1Char('0'));
    return digits;
}

// A code column within its field: a hex number (of any number of digits) no larger than
// `top`, or a text that is no hex number, which the opcode counts as 0.
bool fitsField(const QString &text, quint64 top)
{
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 16);
    if (ok)
        return value <= top;
    // The conversion fails for two reasons: the text is no hex number, or it has too many digits
    // for 64 bits. Seventeen hex digits starting with 1 land here and must count as too large, not
    // as a word.
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits.remove(0, 2);
    return !HexText::IsHexDigits(digits);
}

// Returns the first match in list order, so an earlier duplicate hides a later one. The pointer
// refers to an element of `records`.
template <typename Match>
const CmdRecord *findFirst(const CmdRecordList &records, const QString &code, const QLatin1String &type, Match match)
{
    // Records can hold an empty code, and an empty search text would match the first of them.
    if (code.isEmpty())
        return nullptr;
    for (const CmdRecord &r : records)
        if (r.code() == code && r.type() == type && match(r))
            return &r;
    return nullptr;
}

}  // namespace

QString CommandCode(const QString &ocfText, const QString &ogfText)
{
    // The opcode holds the OCF in its low 10 bits and the OGF in the 6 above. An OCF of 400 would
    // set bit 10, the lowest bit of the OGF, and so name a command of another group.
    if (!fitsField(ocfText, 0x3FF) || !fitsField(ogfText, 0x3F))
        return QString();
    return HexText::MakeOpcodeHex(ocfText, ogfText);
}

QStringList ReadLines(QIODevice &device)
{
    // In text mode a file saved with CR line ends reads as a single line: the bytes are
    // read as they are and every kind of line end is taken here.
    const bool textMode = device.isTextModeEnabled();
    // The caller's text mode is put back after the read, so the device leaves here in the mode it
    // came in.
    device.setTextModeEnabled(false);
    // Every byte: the QByteArray form of the conversion would stop at a NUL byte.
    const QByteArray bytes = device.readAll();
    const QString text = QString::fromUtf8(bytes.constData(), bytes.size());
    device.setTextModeEnabled(textMode);
    QStringList lines;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        lines << text.mid(start, i - start);
        // CR LF is one line end: the LF is stepped over, or each such line would be followed by an
        // empty one. "a", CR LF, CR, "b" gives "a", "" and "b".
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Only a last line without an end is added here; a text that closes with a line end gives no
    // extra empty line.
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

QList<FileRecord> ReadFileRecords(QIODevice &device)
{
    QList<FileRecord> records;
    FileRecord current;
    int lineNumber = 0;
    for (const QString &line : ReadLines(device)) {
        ++lineNumber;
        // The text is empty only before a record's first line, as even a blank line adds "\n".
        // Blank lines between two records therefore belong to the later one, and its line number
        // is that of the first blank line.
        if (current.text.isEmpty())
            current.line = lineNumber;
        current.text += line + QLatin1Char('\n');
        // The ";" must be the very last character of the line; one inside a line does not end the
        // record.
        if (line.endsWith(QLatin1Char(';'))) {
            records << current;
            current = FileRecord();
        }
    }
    // Blank lines after the last record are no record of their own.
    if (!current.text.trimmed().isEmpty())
        records << current;
    return records;
}

QStringList ReadRecords(QIODevice &device)
{
    QStringList texts;
    for (const FileRecord &r : ReadFileRecords(device))
        texts << r.text;
    return texts;
}

qint64 ParamLength(const QString &lengthText)
{
    // "xB", the mark of a variable length, becomes "x", which is no number and so gives 0.
    // FindLengthParamIndex relies on that 0.
    const QString digits = QString(lengthText).remove(QLatin1Char('B')).trimmed();
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    if (ok)
        return qMax<qint64>(0, n);
    // Digits alone that failed to convert can only be too many. Giving 0 for them would make a
    // huge length look like a variable one and pass the size check.
    const bool allDigits = !digits.isEmpty() && std::all_of(digits.cbegin(), digits.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    return allDigits ? std::numeric_limits<qint64>::max() : 0;
}

OversizeParam FindOversizeParam(const QString &record)
{
    // Columns are split at every comma (quotes protect nothing); a cell is cleaned as
    // SplitCsvFields cleans it, so its lines read as ParseParamCell reads them. The record
    // is read without its closing ";", as Parse reads it: a length written right before
    // it ("P#300B";) is the length the parser keeps.
    const QString recordText = WithoutClose(record);
    OversizeParam found;
    int start = 0;
    // The columns before 6 are walked only to find where the parameter cells start.
    for (int column = 0; column <= 7; ++column) {
        const int comma = recordText.indexOf(QLatin1Char(','), start);
        const int end = comma < 0 ? recordText.size() : comma;
        if (column >= 6) {
            const QString raw = recordText.mid(start, end - start);
            // One "0x" anywhere in the cell makes all its lines be stripped and upper-cased, so
            // the flag is taken from the whole cell, not line by line.
            const bool hex = QString(raw).remove(QLatin1Char('"')).contains(QLatin1String("0x"));
            int first = 0;
            while (first < raw.size() && raw.at(first).isSpace())
                ++first;
            const int linesBefore = recordText.leftRef(start + first).count(QLatin1Char('\n'));
            const QStringList lines = raw.mid(first).split(QLatin1Char('\n'));
            for (int k = 0; k < lines.size(); ++k) {
                QString line = QString(lines.at(k)).remove(QLatin1Char('"'));
                if (hex)
                    line = line.remove(QLatin1String("0x")).toUpper();
                const QStringList parts = line.trimmed().split(QLatin1Char('#'));
                if (parts.size() < 2)
                    continue;  // a line without a length (the composition shows it too)
                if (ParamLength(parts.at(1)) > ParamField::kMaxBytes) {
                    found.line = linesBefore + k;
                    found.name = parts.at(0).trimmed();
                    found.length = parts.at(1).trimmed();
                    return found;
                }
            }
        }
        if (comma < 0)
            break;
        start = comma + 1;
    }
    return found;
}

QStringList OversizeEntries(const QList<FileRecord> &records, const QString &fileName)
{
    QStringList lines;
    for (const FileRecord &r : records) {
        // Headers, comments and nameless records are passed over because Parse makes no entry of
        // them, whatever their lengths.
        if (!HeaderWord(r.text).isEmpty() || IsComment(r.text) || FirstColumn(r.text).isEmpty())
            continue;
        const OversizeParam p = FindOversizeParam(r.text);
        if (p.found())
            lines << QStringLiteral("%1 line %2: the parameter %3 of %4 is longer than an HCI packet carries (%5 "
                                    "bytes): %6 is left out")
                         .arg(fileName)
                         .arg(r.line + p.line)
                         .arg(p.name, p.length)
                         .arg(ParamField::kMaxBytes)
                         .arg(FirstColumn(r.text).simplified());
    }
    return lines;
}

QString WithoutClose(const QString &recordText)
{
    QString t = recordText;
    // Record texts end in "\n", so the white space has to go first or the ";" would not be the
    // last character. Only one ";" is taken off.
    while (!t.isEmpty() && t.back().isSpace())
        t.chop(1);
    if (t.endsWith(QLatin1Char(';')))
        t.chop(1);
    return t;
}

QString FirstColumn(const QString &recordText)
{
    return WithoutClose(recordText).section(QLatin1Char(','), 0, 0).trimmed().remove(QLatin1Char('"'));
}

QString HeaderWord(const QString &recordText)
{
    // Exactly one word may stand before "Name": "ErrorCode Name" opens a section, "Error Code
    // Name" does not.
    static const QRegularExpression re(QStringLiteral("^(\\w+) Name$"));
    const QRegularExpressionMatch m = re.match(FirstColumn(recordText));
    return m.hasMatch() ? m.captured(1) : QString();
}

bool IsComment(const QString &recordText) { return FirstColumn(recordText).startsWith(QLatin1String("//")); }

QList<ParamField> ParseParamCell(const QString &cell)
{
    QList<ParamField> list;
    const QStringList lines = cell.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const QStringList parts = line.split(QLatin1Char('#'));
        const QString name = parts.at(0).trimmed();
        if (name.isEmpty())
            continue;
        // A line without "#" gives length 0. The value after a second "#" is not kept.
        const qint64 length = parts.size() > 1 ? ParamLength(parts.at(1)) : 0;
        // The limit is applied before the cast: 4294967302 cut down to 32 bits would otherwise
        // turn into a harmless-looking 6.
        list << ParamField(name, int(qMin<qint64>(length, std::numeric_limits<int>::max())));
    }
    return list;
}

CmdRecordList ParseText(const QByteArray &text)
{
    // QBuffer works on a non-const array that must live as long as it does, hence the local copy.
    QByteArray copy = text;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    return Parse(buffer);
}

CmdRecordList Parse(QIODevice &device)
{
    CmdRecordList records;
    // Carried from record to record. Until the first header it is empty, and records met then are
    // dropped by the last branch below.
    QString section;
    for (const FileRecord &fileRecord : ReadFileRecords(device)) {
        const QString &text = fileRecord.text;
        const QString word = HeaderWord(text);
        if (!word.isEmpty()) {
            section = QLatin1Char('[') + word + QLatin1Char(']');
            continue;
        }
        if (IsComment(text) || FindOversizeParam(text).found())
            continue;
        const QStringList c = HexText::SplitCsvFields(WithoutClose(text));
        const QString name = c.at(0);
        if (name.isEmpty())
            continue;
        CmdRecord r;
        r.setName(name);
        if (section == QLatin1String("[Command]") || section == QLatin1String("[Event]")) {
            r.setLeFeature(column(c, 1));
            r.setDescription(column(c, 2));
            if (section == QLatin1String("[Command]")) {
                // An empty code means that the OCF or OGF is out of range; the whole command is
                // skipped rather than listed under a wrong opcode.
                const QString code = CommandCode(column(c, 3), column(c, 4));
                if (code.isEmpty())
                    continue;
                r.setCode(code);
                r.setType(QStringLiteral("Command"));
            } else {
                // Unlike a command's, the two code columns of an event stay apart, as event code
                // and sub-event code.
                r.setCode(normaliseCode(column(c, 3)));
                r.setSubCode(normaliseCode(column(c, 4)));
                r.setType(QStringLiteral("Event"));
            }
            r.setParams(ParseParamCell(column(c, 6)));
            r.setReturnParams(ParseParamCell(column(c, 7)));
        } else if (section == QLatin1String("[ErrorCode]")) {
            r.setCode(normaliseCode(column(c, 3)));
            r.setType(QStringLiteral("ErrorCode"));
        } else if (section == QLatin1String("[QuickScript]")) {
            // No code is set in this section, so findFirst has nothing to find these entries by.
            r.setLeFeature(column(c, 1));
            r.setDescription(column(c, 2));
        } else if (section.contains(QLatin1String("MESH"))) {
            r.setCode(column(c, 1));
            r.setDescription(column(c, 2));
        } else {
            continue;
        }
        records << r;
    }
    device.seek(0);
    return records;
}

const CmdRecord *FindCommand(const CmdRecordList &records, const QString &code)
{
    return findFirst(records, code, QLatin1String("Command"), [](const CmdRecord &) { return true; });
}

const CmdRecord *FindEvent(const CmdRecordList &records, const QString &code, const QString &subCode)
{
    // The first hit ends the search, so where a record with an empty sub-code stands before a
    // specific one of the same event, the former answers.
    return findFirst(records, code, QLatin1String("Event"),
                     [&subCode](const CmdRecord &r) { return r.subCode().isEmpty() || r.subCode() == subCode; });
}

const CmdRecord *FindErrorCode(const CmdRecordList &records, const QString &code)
{
    return findFirst(records, code, QLatin1String("ErrorCode"), [](const CmdRecord &) { return true; });
}

int FindRepeatCountIndex(const CmdRecord &record)
{
    const QList<ParamField> &p = record.params();
    // With the parameters Status, Num, Handle[i] the result is 1, the index of Num.
    for (int i = 0; i < p.size(); ++i)
        if (p.at(i).isRepeated())
            return i - 1;  // -1 also when the first parameter is itself a member
    return -1;
}

QList<ParamField> GetRepeatedParams(const CmdRecord &record)
{
    QList<ParamField> out;
    for (const ParamField &f : record.params())
        if (f.isRepeated())
            out << f;
    return out;
}

int FindLengthParamIndex(const QList<ParamField> &list)
{
    // For "Data_Length#1B" followed by "Data#xB" the result is 0. A first parameter that itself
    // has length 0 gives -1, the same as none found.
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).byteLength() == 0)
            return i - 1;
    return -1;
}

}  // namespace SysFile
