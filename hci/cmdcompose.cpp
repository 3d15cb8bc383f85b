/*
 * Turns a command-tree record into table rows and text to show, and turns table cells back into a
 * "uartf, " line. Select and SelectLineFormat fill a Selection by splitting the record's text.
 * Refusal and GroupRefusal then judge such a selection, or a repeat count, from its length texts
 * alone and return a reason, empty when it may be built. ComposeHci and ComposeTest work later on
 * the cells as they then stand, and ComposeHci judges the lengths again because cells may differ
 * from the rows first shown. The functions share no changing state; what links them is the row
 * order, with row 0 holding the code.
 */
#include "hci/cmdcompose.h"

#include <QRegularExpression>

#include <limits>

#include "app/hextext.h"
#include "hci/sysfile.h"

namespace CmdCompose {

namespace {

// A record with too few columns yields empty text here, so callers can ask for fixed column
// numbers without checking the size first.
QString col(const QStringList &c, int i) { return i < c.size() ? c.at(i) : QString(); }

// A record's columns as the parser reads them: without the ";" that closes the record, so
// a length written right before it ("P#30B";) is the length the parser keeps.
QStringList columns(const QString &record) { return HexText::SplitCsvFields(SysFile::WithoutClose(record)); }

// Splits a multi-line cell into its parameter lines. Quotes go first and blank lines are dropped,
// so an empty cell gives an empty list and no parameter rows.
QStringList cellLines(const QString &cell)
{
    QStringList out;
    for (const QString &l : QString(cell).remove(QLatin1Char('"')).split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty())
            out << l.trimmed();
    return out;
}

// Trailing "#" parts may be missing: "Status#1B" has no part 2 and reads as an empty default.
QString part(const QStringList &parts, int i) { return i < parts.size() ? parts.at(i).trimmed() : QString(); }

// The parameter rows of a list of "name#length#default" lines; members of a repeated
// group are collected instead, and lines after the group have no row (the group's rows
// are built from its count).
void addParamRows(Selection &s, const QStringList &lines, const QStringList &record)
{
    // Once set, this stays set for the rest of the list. For the lines Num, A[i], B[i], C, Num
    // becomes a row, A[i] and B[i] go to repeatParams, and C is dropped.
    bool inGroup = false;
    for (const QString &l : lines) {
        const QStringList p = l.split(QLatin1Char('#'));
        Row row{part(p, 0), part(p, 1), QString(), part(p, 0)};
        // The subevent code comes from column 4 of the record passed in, not from the line's own
        // default. For a Command Complete entry that record is the parent event, not the command.
        if (row.name.compare(QLatin1String("Subevent_Code"), Qt::CaseInsensitive) == 0)
            row.value = col(record, 4);
        if (row.name.contains(QLatin1String("[i]"), Qt::CaseInsensitive)) {
            // The count is taken to be the last row added before the group's first member. Select
            // puts a code row in before calling this, so the index is at least 0: with opCode and
            // Num ahead of the group it is 1.
            if (!inGroup)
                s.repeatCountRow = s.rows.size() - 1;
            inGroup = true;
            s.repeatParams << row;
        } else if (!inGroup) {
            s.rows << row;
        }
    }
}

// Builds the description as HTML, so cell text from the record is escaped before it is joined in;
// the markup itself is the fixed text here.
QString testTable(const QString &description)
{
    QString html = QStringLiteral("<table width='100%' border='1' cellspacing='0'>"
                                  "<tr><th width='20%'>Parameter</th><th width='20%'>Value</th>"
                                  "<th width='60%'>Description</th></tr>");
    for (const QString &l : QString(description).remove(QLatin1Char('"')).split(QLatin1Char('\n'))) {
        const QStringList p = l.trimmed().split(QLatin1Char('#'));
        html += QStringLiteral("<tr>");
        // Three cells are written even for a shorter line, with blanks for missing parts, so the
        // columns stay aligned with the header.
        for (int i = 0; i < 3; ++i)
            html += QStringLiteral("<td>") + part(p, i).toHtmlEscaped() + QStringLiteral("</td>");
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

}  // namespace

// The order of the branches matters: exact section names are tried first, then any section
// containing "Test", and mesh mode decides only what is left. The command and event branches, and
// unknown sections outside mesh mode, run on to the shared tail that adds description and
// parameters; the others return early.
Selection Select(const QString &section, const QString &record, const QString &parentRecord,
                 const QMap<QString, QString> &quickScriptCodes, bool meshMode)
{
    Selection s;
    const QStringList c = columns(record);
    s.name = col(c, 0);
    QString code;
    const bool test = section.contains(QLatin1String("Test"));
    if (section == QLatin1String("[Command]")) {
        s.packetType = QStringLiteral("01");
        code = HexText::MakeOpcodeHex(col(c, 3), col(c, 4));
        s.rows << Row{QStringLiteral("opCode"), QStringLiteral("2B"), code, QStringLiteral("opCode")};
    } else if (section == QLatin1String("[Event]")) {
        s.packetType = QStringLiteral("04");
        code = col(c, 3);
        s.rows << Row{QStringLiteral("Event_Code"), QStringLiteral("1B"), code, QStringLiteral("Event Code")};
    } else if (section == QLatin1String("[Command Complete Event]") ||
               section == QLatin1String("[Command Status Event]")) {
        // The command as the event that answers it: the event's parameters with the
        // command's return parameters in place of the "Return_Parameter" line.
        const QString opcode = HexText::MakeOpcodeHex(col(c, 3), col(c, 4));
        const QStringList e = columns(parentRecord);
        s.packetType = QStringLiteral("04");
        s.rows << Row{QStringLiteral("Event_Code"), QStringLiteral("1B"), col(e, 3), QStringLiteral("Event Code")};
        QStringList lines = cellLines(col(e, 6));
        for (int i = 0; i < lines.size(); ++i)
            if (lines.at(i).contains(QLatin1String("Return_Parameter"))) {
                // Removing a line changes the list being walked, so the loop ends straight after
                // it and only the first marker line is replaced.
                lines.removeAt(i);
                lines << cellLines(col(c, 7));
                break;
            }
        addParamRows(s, lines, e);
        // Runs after addParamRows because the Command_Opcode row comes from the event's own lines
        // and does not exist before.
        for (Row &r : s.rows)
            if (r.name.compare(QLatin1String("Command_Opcode"), Qt::CaseInsensitive) == 0) {
                r.value = opcode;
                break;
            }
        return s;  // the description stays the one shown before
    } else if (section == QLatin1String("[ErrorCode]")) {
        s.kind = Kind::ErrorCode;
        s.rows << Row{QStringLiteral("value"), QStringLiteral("1B"), col(c, 3), QStringLiteral("Event Code")};
        s.comment = col(c, 0);
        return s;
    } else if (section == QLatin1String("[QuickScript]")) {
        s.kind = Kind::QuickScript;
        s.line = col(c, 1) + QStringLiteral(", ") + col(c, 2) + QLatin1Char(' ');
        return s;
    } else if (test) {
        const QStringList lines = cellLines(col(c, 6));
        const bool command = section.contains(QLatin1String("Command"));
        s.kind = command ? Kind::Test : Kind::TestEvent;
        // The CMD row must come first, since ComposeTest reads its fields by position. A section
        // with no entry in quickScriptCodes gets an empty value, which ComposeTest counts as 0.
        if (command)
            s.rows << Row{QStringLiteral("CMD"), QStringLiteral("2bits"), quickScriptCodes.value(section),
                          QStringLiteral("CMD Code")};
        for (const QString &l : lines) {
            const QStringList p = l.split(QLatin1Char('#'));
            s.rows << Row{part(p, 0), part(p, 1), command ? part(p, 2) : HexText::PadHexText(part(p, 2), 1), l};
        }
        s.line = QStringLiteral("uartf, ");
        s.commentHtml = testTable(col(c, 2));
        return s;
    } else if (meshMode) {
        s.kind = Kind::Mesh;
        s.line = QStringLiteral("CLI, ") + col(c, 1);
        // Splitting removes the "<", so it is put back on each piece: "<a><b>" becomes two lines,
        // "<a>" and "<b>".
        for (const QString &p : col(c, 2).split(QLatin1Char('<')))
            if (!p.isEmpty())
                s.comment += QLatin1Char('<') + p + QLatin1Char('\n');
        return s;
    }
    if (s.rows.isEmpty())
        s.rows << Row{};  // another section: row 0 has no code, the parameters follow it
    s.comment = QStringLiteral("LE Feature Requirements: ") + col(c, 1) + QLatin1Char('\n') +
                QStringLiteral("Description: ") + col(c, 2);
    addParamRows(s, cellLines(col(c, 6)), c);
    return s;
}

Selection SelectLineFormat(const QString &fileLine)
{
    // The patterns keep the key in group 1 and the value in group 2, hence the 2 passed in most
    // calls.
    auto capture = [](const char *pattern, const QString &text, int n) {
        return HexText::RegCapture(QLatin1String(pattern), text, n);
    };
    Selection s;
    s.name = capture("(cmdName:)([^,]+)(,)", fileLine, 2);
    const QString opcode = capture("(opCode:)([^,]+)(,)", fileLine, 2);
    s.rows << Row{QStringLiteral("opCode"), QStringLiteral("-"), opcode, QStringLiteral("just opCode")};
    s.line = QStringLiteral("uartf, ") + QString(opcode).remove(QLatin1String("0x")) + QLatin1Char(' ');
    const QString body = capture("(\\{)(.+)(\\})", fileLine, 2);
    // Inside the braces each piece starts right after "name:", so the parameter's name is the text
    // up to the first comma. An opcode 0x0C03 with one deVal 0x01 gives the line "uartf, 0C03 01
    // ", while the rows keep the "0x".
    for (const QString &p : body.split(QStringLiteral("name:"), Qt::SkipEmptyParts)) {
        const QString value = capture("(deVal:)([^,]+)((?:,)?)", p, 2);
        s.rows << Row{capture("(?:\\s*)([^,]+)(,)", p, 1), capture("(lenth:)([^,]+)(,)", p, 2), value,
                      capture("(comment:)([^,]+)((?:,)?)", p, 2)};
        s.line += QString(value).remove(QLatin1String("0x")) + QLatin1Char(' ');
    }
    return s;
}

qint64 ByteCount(const QString &lengthText) { return SysFile::ParamLength(lengthText); }

// "6bits" gives 6, "12bits" is capped to 8 and "1B" gives 8. The cap also keeps the shift in
// ComposeTest small; a 0 makes it use its default width.
int BitWidth(const QString &lengthText)
{
    static const QRegularExpression bits(QStringLiteral("^\\s*(\\d+)\\s*bits?\\s*$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = bits.match(lengthText);
    if (m.hasMatch())
        return qMin(8, m.captured(1).toInt());
    return ByteCount(lengthText) > 0 ? 8 : 0;
}

QString OversizeRow(const Selection &selection)
{
    // Group members are checked as well, before any count is known, because one pass with an
    // oversized member could never fit.
    for (const QList<Row> *rows : {&selection.rows, &selection.repeatParams})
        for (const Row &r : *rows) {
            const qint64 n = ByteCount(r.length);
            if (n > ParamField::kMaxBytes)
                return QStringLiteral("the parameter %1 of %2 is longer than an HCI packet carries (%3 bytes)")
                    .arg(r.name, r.length)
                    .arg(ParamField::kMaxBytes);
        }
    return QString();
}

QString RowsRefusal(qint64 rows)
{
    // The limit works out as 1 + 2 * 255 = 511 rows, and exactly 511 still passes.
    if (rows <= kMaxRows)
        return QString();
    return QStringLiteral("the table would take %1 rows; it holds at most %2").arg(rows).arg(kMaxRows);
}

namespace {

QString entryName(const QString &name)
{
    // simplified() turns line breaks inside a name into single blanks, which keeps the refusal on
    // one line.
    return QLatin1Char('"') + name.simplified() + QLatin1Char('"');
}

}  // namespace

QString Refusal(const Selection &selection)
{
    QString why = OversizeRow(selection);
    // Only HCI entries have a byte total to judge. Row 0 is left out because the code is not part
    // of the parameters, and group members wait for GroupRefusal, when their count is known.
    if (why.isEmpty() && selection.kind == Kind::Hci) {
        QStringList lengths;
        for (int k = 1; k < selection.rows.size(); ++k)
            lengths << selection.rows.at(k).length;
        why = TotalRefusal(lengths);
    }
    if (why.isEmpty())
        why = RowsRefusal(selection.rows.size());
    if (why.isEmpty())
        return why;
    return QStringLiteral("The entry %1 is not shown: %2").arg(entryName(selection.name), why);
}

QString GroupRefusal(const QString &entry, const QStringList &lengths, const QStringList &members, qint64 count)
{
    QString why;
    if (count > kMaxGroupCount) {
        why = QStringLiteral("a count of %1 is more than %2").arg(count).arg(kMaxGroupCount);
    } else {
        // The count is at most 32 here, so the row product below stays small, and a negative count
        // becomes zero passes. With 2 lengths, 4 members and a count of 3 the table takes 1 + 2 +
        // 12 = 15 rows.
        const qint64 passes = qMax<qint64>(0, count);
        why = TotalRefusal(lengths, members, passes);
        if (why.isEmpty())
            why = RowsRefusal(1 + lengths.size() + passes * members.size());
    }
    if (why.isEmpty())
        return why;
    return QStringLiteral("No rows were made for the group of %1: %2").arg(entryName(entry), why);
}

QString TotalRefusal(const QStringList &lengths, const QStringList &memberLengths, qint64 groupCount)
{
    // Summed without overflow: a length may read as the largest qint64.
    const qint64 top = std::numeric_limits<qint64>::max();
    // Each length is cut to the room left below the maximum, so the sum stops at the top instead
    // of wrapping to a negative number that would pass the check.
    auto sum = [top](const QStringList &list) {
        qint64 total = 0;
        for (const QString &l : list)
            total += qMin(ByteCount(l), top - total);
        return total;
    };
    qint64 total = sum(lengths);
    const qint64 members = sum(memberLengths);
    // Dividing the room left tests the product without computing it, and the guard keeps the
    // divisor above 0. With 5 bytes of rows and 10 passes of 30 bytes, the total is 305 and is
    // refused.
    if (groupCount > 0 && members > 0)
        total += members > (top - total) / groupCount ? top - total : members * groupCount;
    if (total <= ParamField::kMaxBytes)
        return QString();
    return QStringLiteral("the parameters take %1 bytes; an HCI packet carries at most %2").arg(total).arg(ParamField::kMaxBytes);
}

qint64 ReadHexCount(const QString &value)
{
    const QString digits = QString(value).remove(QLatin1String("0x"));
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok, 16);
    if (ok)
        return n;
    // Digits that failed to convert are a number too large, not a typing error. The largest value
    // makes GroupRefusal name the count as too high, where -1 would quietly make no rows.
    return HexText::IsHexDigits(digits) ? std::numeric_limits<qint64>::max() : -1;
}

Composed ComposeHci(const QString &packetType, const QList<Cell> &rows)
{
    Composed out;
    if (rows.isEmpty())
        return out;
    // Every length, then their total, is judged before a value is padded to it.
    for (int k = 0; k < rows.size(); ++k) {
        const qint64 len = ByteCount(rows.at(k).length);
        if (len > ParamField::kMaxBytes) {
            out.error = QStringLiteral("The parameter in row %1 takes %2 bytes; an HCI packet carries at most %3")
                            .arg(k)
                            .arg(len)
                            .arg(ParamField::kMaxBytes);
            return out;
        }
    }
    QStringList lengths;
    for (int k = 1; k < rows.size(); ++k)
        lengths << rows.at(k).length;
    out.error = TotalRefusal(lengths);
    if (!out.error.isEmpty()) {
        // TotalRefusal returns a fragment meant to follow a colon; here it stands alone as a
        // sentence, so its first letter is raised.
        out.error[0] = out.error.at(0).toUpper();
        return out;
    }
    // Row 0 of an entry of another section holds no code: nothing stands in its place.
    const Cell &head = rows.at(0);
    // A code whose length text gives no bytes is still padded to one byte.
    const QString first = head.value.isEmpty() && head.length.isEmpty()
                              ? QString()
                              : HexText::PadHexText(head.value, int(qMax<qint64>(1, ByteCount(head.length))));
    int total = 0;
    QString params;
    for (int k = 1; k < rows.size(); ++k) {
        // The length sent is summed from the length texts, not from the digits typed: rows of "2B"
        // and "1B" give 3. The checks above hold the total to 255, so it fits the single length
        // byte.
        const int len = int(ByteCount(rows.at(k).length));
        params += HexText::PadHexText(QString(rows.at(k).value).remove(QLatin1String("0x")), len) + QLatin1Char(' ');
        total += len;
    }
    out.line = QStringLiteral("uartf, ") + packetType + QLatin1Char(' ') + first + QLatin1Char(' ') +
               HexText::ToHexText(total, 1) + QLatin1Char(' ') + params;
    return out;
}

Composed ComposeTest(const QList<Cell> &rows)
{
    Composed out;
    // The fourth row may be missing and then counts as 0; rows after the fourth are ignored.
    if (rows.size() < 3) {
        out.error = QStringLiteral("A test command needs at least three rows");
        return out;
    }
    // Each field is cut to its width, so a value too wide cannot reach the command bits
    // (channel 40 must not become C0, Test End).
    static const int defaults[4] = {2, 6, 6, 2};
    // The first and last fields are typed in binary, the two between them in hex. Text that does
    // not parse in its base counts as 0.
    static const int bases[4] = {2, 16, 16, 2};
    int f[4] = {0, 0, 0, 0};
    for (int i = 0; i < qMin(4, rows.size()); ++i) {
        bool ok = false;
        const int v = rows.at(i).value.toInt(&ok, bases[i]);
        int width = BitWidth(rows.at(i).length);
        if (width <= 0)
            width = defaults[i];
        f[i] = ok ? v & ((1 << width) - 1) : 0;
    }
    // The values 10, 13, 25 and 01 become 2, 0x13, 0x25 and 1, giving 0x80 | 0x13 = 0x93 and 0x94
    // | 1 = 0x95. The mask drops bits pushed past the byte when a length text allows a field wider
    // than its default.
    const int byte1 = ((f[0] << 6) | f[1]) & 0xFF;
    const int byte2 = ((f[2] << 2) | f[3]) & 0xFF;
    out.line = QStringLiteral("uartf, ") + HexText::ToHexText(byte1, 1) + QLatin1Char(' ') +
               HexText::ToHexText(byte2, 1) + QLatin1Char(' ');
    return out;
}

}  // namespace CmdCompose
