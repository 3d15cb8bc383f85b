/*
 * Turns the text of a CSV pack into rows of name, address, end mark and value, one list of rows
 * for each data line. parseBytes refuses a NUL byte and hands the converted text to parse, which
 * classifies the address cells through readColumn and then brings each data cell into form with
 * cellValue. A structural error is logged and returned with no lines at all. parseLineList turns a
 * typed selection into indexes from 0, and lineAt walks it. The functions keep no state between
 * calls.
 */
#include "flash/cfgpack.h"

#include "app/hextext.h"
#include "app/logsink.h"

namespace cfgpack {

namespace {

// Blank lines at the end are dropped, so they don't count towards the three lines parse needs.
// Those in the middle stay, which keeps index + 1 equal to the line number in the file.
QStringList fileLines(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &l : lines) {
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    }
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

// Key and security packs hold addresses that are not word addresses on purpose.
bool isKeyPack(const QString &fileName)
{
    // The tail starts at the first dot of the name and is matched case-sensitively: "a.key.csv"
    // counts as a key pack, while "my_key.csv" leaves only "csv" and does not.
    const int dot = fileName.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString tail = fileName.mid(dot + 1);
    return tail.contains(QLatin1String("key.csv")) || tail.contains(QLatin1String("sec.csv"));
}

// typedSize receives the length before zeros are added, so a caller can still tell how many digits
// were typed; in columns with an address, dashes are left out of that count unless the end is "S".
QString cellValue(QString cell, const Column &column, const QString &end, int *typedSize)
{
    cell.remove(QLatin1Char('\t'));
    cell = cell.trimmed();
    *typedSize = cell.size();
    // An empty cell must leave here: the MAC padding below would otherwise turn it into twelve
    // zeros.
    if (column.address.text.isEmpty() || end == QLatin1String("S") || cell.isEmpty())
        return cell;  // label columns and text values stay as written
    cell.remove(QLatin1Char('-'));
    *typedSize = cell.size();
    // Comes before the rounding to 8 digits, which would stretch a 12-digit MAC to 16.
    if (column.kind == Column::Kind::Mac)
        return cell.rightJustified(12, QLatin1Char('0'));
    // Rounds up to whole words of 8 hex digits: 5 digits give (5 + 7) / 8 * 8 = 8, and 9 give 16.
    // With "M" the zeros go behind, so "12345" becomes "12345000"; with other ends they go in
    // front, giving "00012345".
    const int padded = (cell.size() + 7) / 8 * 8;
    if (end == QLatin1String("M"))
        return cell.leftJustified(padded, QLatin1Char('0'));
    return cell.rightJustified(padded, QLatin1Char('0'));
}

}  // namespace

// Gives the end of a sentence whose subject is the address, or a null string when it is a word
// address.
QString Address::notWord() const
{
    switch (kind) {
    case Kind::Word: break;
    case Kind::Efuse: return QStringLiteral("names efuse block %1, which only a pack's efuse column burns").arg(block);
    case Kind::NoBlock: return QStringLiteral("names no efuse block (FFFFFF00 to FFFFFF03)");
    case Kind::NotHex: return QStringLiteral("is not 1 to 8 hex digits");
    case Kind::NotAligned: return QStringLiteral("is not a word address (a multiple of 4)");
    }
    return QString();
}

Address readAddress(const QString &text)
{
    Address a;
    a.text = text.trimmed();
    // The efuse blocks' addresses lie above every word of the chip: whatever else is
    // spelled there is a block's address mistyped, not a register.
    if (a.text.startsWith(QLatin1String("FFFFFF"), Qt::CaseInsensitive)) {
        // Only eight characters ending in 00 to 03 name a block: "FFFFFF02" is block 2, while
        // "FFFFFF12" and the bare "FFFFFF" become NoBlock. The size test comes first, so at(6) and
        // at(7) stay inside the text.
        const int block = a.text.size() == 8 && a.text.at(6) == QLatin1Char('0') ? a.text.at(7).unicode() - '0' : -1;
        a.kind = block >= 0 && block <= 3 ? Address::Kind::Efuse : Address::Kind::NoBlock;
        a.block = a.kind == Address::Kind::Efuse ? block : -1;
        return a;
    }
    // The limit of 8 digits also guarantees that the value fits toUInt's 32 bits.
    if (a.text.isEmpty() || a.text.size() > 8 || !HexText::IsHexDigits(a.text))
        return a;
    a.word = a.text.toUInt(nullptr, 16);
    a.kind = a.word % 4 == 0 ? Address::Kind::Word : Address::Kind::NotAligned;
    return a;
}

Column readColumn(const QString &address, const QString &end)
{
    Column c;
    c.address.text = address.trimmed();
    if (c.address.text.isEmpty()) {
        c.kind = end.trimmed().isEmpty() ? Column::Kind::Label : Column::Kind::NoAddress;
        return c;
    }
    c.address = readAddress(address);
    // Must precede the switch: FFF1 is no multiple of 4 and would end as NoWord, and FFF0 would
    // count as SpelledOtherwise.
    if (c.address.text.compare(QLatin1String("FFF0"), Qt::CaseInsensitive) == 0
        || c.address.text.compare(QLatin1String("FFF1"), Qt::CaseInsensitive) == 0) {
        c.kind = Column::Kind::KeyTag;
        return c;
    }
    switch (c.address.kind) {
    case Address::Kind::Efuse:
        c.kind = Column::Kind::Efuse;
        break;
    case Address::Kind::NoBlock:
        c.kind = Column::Kind::NoBlock;
        break;
    case Address::Kind::NotHex:
    case Address::Kind::NotAligned:
        c.kind = Column::Kind::NoWord;
        break;
    // The spelling decides, not just the value: "4000" is the MAC column, but "00004000" has the
    // same word and becomes SpelledOtherwise.
    case Address::Kind::Word:
        if (c.address.text == QLatin1String("4000"))
            c.kind = Column::Kind::Mac;
        else if (c.address.word == 0x4000 || c.address.word == 0x11004000 || c.address.word == 0xFFF0
                 || c.address.word == 0x1100FFF0)
            c.kind = Column::Kind::SpelledOtherwise;
        else
            c.kind = Column::Kind::Words;
        break;
    }
    return c;
}

ParseResult parse(const QString &text, const QString &fileName, LogSink &log)
{
    ParseResult r;
    // Clears the lines already gathered, so a failed load never hands back part of a pack.
    auto fail = [&](const QString &line) {
        r.error = line;
        r.lines.clear();
        log.error(line);
        return r;
    };

    const QStringList lines = fileLines(text);
    if (lines.size() < 3)
        return fail(QStringLiteral(" Error:csv file line number must larger than 2! "));

    // A comma ends a cell wherever it stands; quotes have no special meaning.
    QStringList header = lines.at(0).split(QLatin1Char(','));
    const QStringList addrCells = lines.at(1).split(QLatin1Char(','));
    if (header.size() < addrCells.size())
        return fail(QStringLiteral(" Error:csv file missing column at line 2"));
    for (QString &h : header)
        h = h.remove(QLatin1Char('#')).trimmed();

    QStringList addrs, ends;
    QList<Column> columns;
    const bool keyPack = isKeyPack(fileName);
    for (int c = 0; c < addrCells.size(); ++c) {
        const QString cell = addrCells.at(c).trimmed();
        // The placeholders keep addrs, ends and columns parallel, so one index serves all three.
        if (cell.isEmpty()) {  // a label column: no address
            addrs << QString();
            ends << QString();
            columns << Column();
            continue;
        }
        const QStringList parts = cell.split(QLatin1Char('-'));
        if (parts.size() != 2)
            return fail(QStringLiteral(" Error:csv file error Address format at col %1").arg(c + 1));
        addrs << parts.at(0).trimmed();
        ends << parts.at(1).trimmed();
        columns << readColumn(addrs.last(), ends.last());
        // Only columns written as words need a word address: efuse keys, the MAC and the
        // key tags name no flash word (efuse_wr.csv's FFFFFF01 is no misaligned address).
        // The load goes on: the line's plan refuses the column before anything is sent.
        if (!keyPack && (columns.last().kind == Column::Kind::NoWord || columns.last().kind == Column::Kind::NoBlock))
            log.error(QStringLiteral(" Error:Input flash address is not valid, line number is 2 col is %1")
                          .arg(c + 1));
    }
    // Every column the pack names (by its header or its address) needs its cell in each
    // data line: a shorter line is a line cut inside a cell, a label cell too (its rest
    // would become the next device's line), or one whose values have moved; like a longer
    // line, it stops the load.
    int named = 0;
    // With the header "Name,Key,," and addresses in the first two columns at most, named is 2, and
    // data lines of 2 to 4 cells pass.
    for (int c = 0; c < header.size(); ++c) {
        if (!header.at(c).isEmpty() || (c < addrs.size() && !addrs.at(c).isEmpty()))
            named = c + 1;
    }

    for (int i = 2; i < lines.size(); ++i) {
        const QString line = lines.at(i);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("//")))
            continue;
        const QStringList cells = line.split(QLatin1Char(','));
        // This bound is what makes header.at(c) valid below. The address line may be shorter than
        // the header, hence the size checks on addrs and ends.
        if (cells.size() > header.size())
            return fail(QStringLiteral(" Error:csv file missing column at line %1").arg(i + 1));
        if (cells.size() < named)
            return fail(QStringLiteral(" Error:csv file line %1 has only %2 of its %3 cells")
                            .arg(i + 1)
                            .arg(cells.size())
                            .arg(named));
        QList<CfgPackRow> rows;
        for (int c = 0; c < cells.size(); ++c) {
            CfgPackRow row;
            row.name = header.at(c);
            row.address = c < addrs.size() ? addrs.at(c) : QString();
            row.end = c < ends.size() ? ends.at(c) : QString();
            row.value = cellValue(cells.at(c), columns.value(c), row.end, &row.typedSize);
            rows << row;
        }
        // Skipped blank and "//" lines take no place here, so an index into r.lines is not a file
        // line number.
        r.lines << rows;
    }
    r.ok = true;
    return r;
}

ParseResult parseBytes(const QByteArray &bytes, const QString &fileName, LogSink &log)
{
    // Checked on the raw bytes, before conversion. The line number is the count of LF bytes ahead
    // of the NUL, plus one.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0) {
        ParseResult r;
        r.error = QStringLiteral(" Error:csv file %1 line %2 holds a NUL byte!")
                      .arg(fileName)
                      .arg(bytes.left(nul).count('\n') + 1);
        log.error(r.error);
        return r;
    }
    return parse(QString::fromLocal8Bit(bytes.constData(), bytes.size()), fileName, log);
}

// Numbers from 1 become indexes from 0, in the order typed and with duplicates kept: "1-3,5" for 5
// lines gives 0, 1, 2, 4. Empty text gives an empty list with *ok true. After a refusal the list
// may still hold the items read before the bad one, so *ok has to be looked at.
QList<int> parseLineList(const QString &text, int lineCount, LogSink &log, bool *ok)
{
    QList<int> out;
    if (ok)
        *ok = true;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return out;
    auto refuse = [&]() {
        log.error(QStringLiteral(" Error:Input line number is out of index!"));
        if (ok)
            *ok = false;
        return out;
    };
    for (const QString &rawItem : t.split(QLatin1Char(','))) {
        const QString item = rawItem.trimmed();
        if (item.isEmpty())
            continue;
        const QStringList ends = item.split(QLatin1Char('-'));
        if (ends.size() > 2)
            return refuse();
        bool okA = false, okB = true;
        // An open range such as "-3" or "2-" leaves an empty half, which toInt rejects, so it is
        // refused.
        const int a = ends.at(0).trimmed().toInt(&okA);
        const int b = ends.size() == 2 ? ends.at(1).trimmed().toInt(&okB) : a;
        if (!okA || !okB || a < 1 || b < 1 || a > lineCount || b > lineCount)
            return refuse();
        for (int n = a; n <= b; ++n)
            out << n - 1;
    }
    return out;
}

int lineAt(const QList<int> &choice, int position, int lineCount)
{
    if (position < 0)
        return -1;
    if (choice.isEmpty())
        return position < lineCount ? position : -1;
    if (position >= choice.size())
        return -1;
    const int line = choice.at(position);
    // Tested again here, so a choice made for a longer pack gives -1 instead of an index past the
    // end.
    return line < lineCount ? line : -1;
}

QString rowHex(const CfgPackRow &row)
{
    // Text values show the hex of their Latin-1 bytes: "AB1" becomes "414231". Other values are
    // only lowercased.
    if (row.end == QLatin1String("S"))
        return QString::fromLatin1(row.value.toLatin1().toHex());
    return row.value.toLower();
}

QString formatLine(const QList<CfgPackRow> &line, int lineIndex)
{
    QString out = QStringLiteral("Current line number: %1 \n\n").arg(lineIndex + 1);
    for (int i = 0; i < line.size(); ++i) {
        const CfgPackRow &r = line.at(i);
        // The five texts go into one arg() call, which fills their places together; in chained
        // calls, a "%5" inside a name would be replaced by a later value.
        out += QStringLiteral("NO.%1  Name: %2,  Addr: %3,  End: %4,  Val: %5,  Hex: %6\n")
                   .arg(i + 1)
                   .arg(r.name, r.address, r.end, r.value, rowHex(r));
    }
    return out;
}

}  // namespace cfgpack
