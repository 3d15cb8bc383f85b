#include "flash/cfgpack.h"

#include "app/logsink.h"
#include "flash/regwriter.h"

namespace cfgpack {

namespace {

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
    const int dot = fileName.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString tail = fileName.mid(dot + 1);
    return tail.contains(QLatin1String("key.csv")) || tail.contains(QLatin1String("sec.csv"));
}

QString cellValue(QString cell, const QString &addr, const QString &end, int *typedSize)
{
    cell.remove(QLatin1Char('\t'));
    cell = cell.trimmed();
    *typedSize = cell.size();
    if (addr.isEmpty() || end == QLatin1String("S") || cell.isEmpty())
        return cell;  // label columns and text values stay as written
    cell.remove(QLatin1Char('-'));
    *typedSize = cell.size();
    if (addr == QLatin1String("4000"))
        return cell.rightJustified(12, QLatin1Char('0'));
    const int padded = (cell.size() + 7) / 8 * 8;
    if (end == QLatin1String("M"))
        return cell.leftJustified(padded, QLatin1Char('0'));
    return cell.rightJustified(padded, QLatin1Char('0'));
}

}  // namespace

ParseResult parse(const QString &text, const QString &fileName, LogSink &log)
{
    ParseResult r;
    auto fail = [&](const QString &line) {
        r.error = line;
        r.lines.clear();
        log.error(line);
        return r;
    };

    const QStringList lines = fileLines(text);
    if (lines.size() < 3)
        return fail(QStringLiteral(" Error:csv file line number must larger than 2! "));

    QStringList header = lines.at(0).split(QLatin1Char(','));
    const QStringList addrCells = lines.at(1).split(QLatin1Char(','));
    if (header.size() < addrCells.size())
        return fail(QStringLiteral(" Error:csv file missing column at line 2"));
    for (QString &h : header)
        h = h.remove(QLatin1Char('#')).trimmed();

    QStringList addrs, ends;
    const bool keyPack = isKeyPack(fileName);
    for (int c = 0; c < addrCells.size(); ++c) {
        const QString cell = addrCells.at(c).trimmed();
        if (cell.isEmpty()) {  // a label column: no address
            addrs << QString();
            ends << QString();
            continue;
        }
        const QStringList parts = cell.split(QLatin1Char('-'));
        if (parts.size() != 2)
            return fail(QStringLiteral(" Error:csv file error Address format at col %1").arg(c + 1));
        addrs << parts.at(0).trimmed();
        ends << parts.at(1).trimmed();
        // Only columns written as words need a word address: efuse keys, the MAC and the
        // key tags name no flash word (efuse_wr.csv's FFFFFF01 is no misaligned address).
        if (!keyPack && RegWriter::columnKind(addrs.last()) == RegWriter::PackRowKind::Words
            && !RegWriter::readWordAddress(addrs.last()))
            log.error(QStringLiteral(" Error:Input flash address is not valid, line number is 2 col is %1")
                          .arg(c + 1));
    }
    // Every column the pack names (by its header or its address) needs its cell in each
    // data line: a shorter line is a line cut inside a cell, a label cell too (its rest
    // would become the next device's line), or one whose values have moved; like a longer
    // line, it stops the load.
    int named = 0;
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
            row.value = cellValue(cells.at(c), row.address, row.end, &row.typedSize);
            rows << row;
        }
        r.lines << rows;
    }
    r.ok = true;
    return r;
}

ParseResult parseBytes(const QByteArray &bytes, const QString &fileName, LogSink &log)
{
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
    return line < lineCount ? line : -1;
}

QString rowHex(const CfgPackRow &row)
{
    if (row.end == QLatin1String("S"))
        return QString::fromLatin1(row.value.toLatin1().toHex());
    return row.value.toLower();
}

QString formatLine(const QList<CfgPackRow> &line, int lineIndex)
{
    QString out = QStringLiteral("Current line number: %1 \n\n").arg(lineIndex + 1);
    for (int i = 0; i < line.size(); ++i) {
        const CfgPackRow &r = line.at(i);
        out += QStringLiteral("NO.%1  Name: %2,  Addr: %3,  End: %4,  Val: %5,  Hex: %6\n")
                   .arg(i + 1)
                   .arg(r.name, r.address, r.end, r.value, rowHex(r));
    }
    return out;
}

}  // namespace cfgpack
