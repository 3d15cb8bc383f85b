#include "flash/packplan.h"

#include <algorithm>

#include "app/hextext.h"
#include "flash/cfgpack.h"
#include "flash/flashcommon.h"
#include "flash/regwriter.h"

namespace packplan {

namespace {

// The key area of the flash-offset chips: the image's key-check block and the sec file's
// columns lie from 0x2800 on; the second boot block starts at 0x3000.
constexpr quint32 kKeyAreaStart = 0x2800;
constexpr quint32 kKeyAreaEnd = 0x3000;

// Flash words are addressed by offset or through the flash window (0x11000000 on).
quint32 flashOffset(quint32 address)
{
    return address >= 0x11000000u && address < 0x12000000u ? address - 0x11000000u : address;
}

// The widths of the key area's columns: sec key 8 bytes, plaintext, MIC and IV 16 each,
// the OTA ones alike (the sec file's layout; the QMX3856 file puts its MIC and IV at
// 0x2810 and 0x2820 with the same widths).
int keyColumnBytes(quint32 offset)
{
    switch (offset) {
    case 0x2808: case 0x2908: return 8;
    case 0x2810: case 0x2820: case 0x2830: case 0x2910: case 0x2920: return 16;
    default: return -1;
    }
}

QString columnName(const CfgPackRow &row)
{
    return row.name.isEmpty() ? row.address : row.name;
}

QString columnRef(const CfgPackRow &row)
{
    return QStringLiteral("%1 (%2-%3)").arg(columnName(row), row.address, row.end);
}

bool overlaps(const FlashRange &a, const FlashRange &b)
{
    return qint64(a.start) < qint64(b.start) + b.size && qint64(b.start) < qint64(a.start) + a.size;
}

QString rangeText(const FlashRange &r)
{
    return QStringLiteral("0x%1-0x%2").arg(r.start, 0, 16).arg(qint64(r.start) + r.size - 1, 0, 16);
}

// The reader pads a short cell to whole words (or a MAC to twelve digits); a cell that
// had to be padded was typed short.
bool padded(const CfgPackRow &row)
{
    return row.typedSize >= 0 && row.typedSize != row.value.size();
}

int typedCount(const CfgPackRow &row)
{
    return row.typedSize >= 0 ? row.typedSize : row.value.size();
}

QString refuse(const CfgPackRow &row, const QString &form)
{
    return QStringLiteral(" Error:The pack column %1 does not hold %2!").arg(columnRef(row), form);
}

// An efuse cell: exactly 16 hex digits of a pair the efuse rule takes.
QString efuseWrite(const CfgPackRow &row, PackWrite *w)
{
    if (padded(row))
        return refuse(row, QStringLiteral("16 hex digits"));
    switch (KeyFiles::judgeEfuseValue(row.value, &w->pair)) {
    case KeyFiles::EfuseProblem::None: return QString();
    case KeyFiles::EfuseProblem::NotSixteenHexDigits: return refuse(row, QStringLiteral("16 hex digits"));
    default: return refuse(row, QStringLiteral("a valid efuse pair (an odd number of one bits, word 1 at most 3FFFFFFF)"));
    }
}

QString macWrite(const CfgPackRow &row, const PackTarget &target, PackWrite *w)
{
    QString digits = row.value;
    digits.remove(QLatin1Char(':'));
    if (padded(row) || !HexText::IsHexDigits(digits, 12))
        return refuse(row, QStringLiteral("12 hex digits"));
    const QPair<QString, QString> regs = RegWriter::macRegPair(target.model, target.otpSelected);
    w->macLow = regs.first;
    w->macHigh = regs.second;
    w->macHighValue = digits.left(4);
    w->macLowValue = digits.mid(4);
    w->range = {flashOffset(regs.first.toUInt(nullptr, 16)), 8};
    return QString();
}

// Why a column the one reading refuses is refused.
QString columnProblem(const CfgPackRow &row, const cfgpack::Column &column)
{
    switch (column.kind) {
    case cfgpack::Column::Kind::NoAddress:
        return QStringLiteral(" Error:The pack column %1 names no address!").arg(columnRef(row));
    case cfgpack::Column::Kind::NoBlock:
        return QStringLiteral(" Error:The pack column %1 %2!").arg(columnRef(row), column.address.notWord());
    case cfgpack::Column::Kind::SpelledOtherwise: {
        const bool mac = flashOffset(column.address.word) == 0x4000;
        return QStringLiteral(" Error:The pack column %1 names 0x%2 spelled other than %3, the address of %4!")
            .arg(columnRef(row), QString::number(flashOffset(column.address.word), 16),
                 mac ? QStringLiteral("4000") : QStringLiteral("FFF0"),
                 mac ? QStringLiteral("the MAC's column") : QStringLiteral("the image builder's key tag"));
    }
    default:
        return RegWriter::wordAddressProblem(row.address);
    }
}

QString wordsWrite(const CfgPackRow &row, quint32 address, PackWrite *w)
{
    w->address = address;
    const quint32 start = flashOffset(w->address);
    const int keyBytes = keyColumnBytes(start);
    QString digits;
    if (row.end == QLatin1String("S")) {
        // A text goes as the hex digits of its bytes; a control character in it is a
        // broken line of the file, not a character of the value, and a character outside
        // Latin-1 has no byte to go as.
        if (std::any_of(row.value.cbegin(), row.value.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }))
            return refuse(row, QStringLiteral("a text without control characters"));
        if (std::any_of(row.value.cbegin(), row.value.cend(), [](QChar c) { return c.unicode() > 0xFF; }))
            return refuse(row, QStringLiteral("a text of Latin-1 characters only"));
        if (keyBytes >= 0 && row.value.size() != keyBytes)
            return QStringLiteral(" Error:The pack column %1 holds %2 characters, not its %3!")
                .arg(columnRef(row))
                .arg(row.value.size())
                .arg(keyBytes);
        digits = QString::fromLatin1(row.value.toLatin1().toHex());
    } else {
        if (!HexText::IsHexDigits(row.value))
            return refuse(row, QStringLiteral("hex digits only"));
        // A key cell the spreadsheet cut short (leading zeros dropped) or one typed long
        // is no key of this column: it is not padded into one.
        if (keyBytes >= 0 && (padded(row) || row.value.size() != 2 * keyBytes))
            return QStringLiteral(" Error:The pack column %1 holds %2 hex digits, not its %3!")
                .arg(columnRef(row))
                .arg(typedCount(row))
                .arg(2 * keyBytes);
        digits = row.value;
    }
    digits = digits.leftJustified((digits.size() + 7) / 8 * 8, QLatin1Char('0'));
    for (int i = 0; i < digits.size(); i += 8)
        w->words << digits.mid(i, 8);
    w->range = {start, quint32(digits.size() / 2)};
    if (qint64(start) + w->range.size > qint64(0x100000000))
        return QStringLiteral(" Error:The pack column %1 runs past the end of the address space!").arg(columnRef(row));
    const bool inKeyArea = overlaps(w->range, {kKeyAreaStart, kKeyAreaEnd - kKeyAreaStart});
    if (inKeyArea && (start < kKeyAreaStart || qint64(start) + w->range.size > kKeyAreaEnd))
        return QStringLiteral(" Error:The pack column %1 writes %2, across the key area's bounds (0x2800-0x2fff)!")
            .arg(columnRef(row), rangeText(w->range));
    return QString();
}

}  // namespace

const KeyFiles::EfusePair *PackPlan::efuse(int block) const
{
    for (const PackWrite &w : writes) {
        if (w.kind == PackWrite::Kind::Efuse && w.block == block)
            return &w.pair;
    }
    return nullptr;
}

int efuseBlock(const QString &address)
{
    const cfgpack::Address a = cfgpack::readAddress(address);
    return a.kind == cfgpack::Address::Kind::Efuse ? a.block : -1;
}

PackPlan plan(const QList<CfgPackRow> &line, const PackTarget &target)
{
    PackPlan p;
    QList<const CfgPackRow *> rowOf;
    for (const CfgPackRow &row : line) {
        const cfgpack::Column column = cfgpack::readColumn(row.address, row.end);
        if (column.refused()) {
            p.problem = columnProblem(row, column);
            break;
        }
        if (!column.written())
            continue;
        // An empty cell would leave this chip without the column's value (the one before
        // it stays in the chip) and still count as written.
        if (row.value.isEmpty()) {
            p.problem = QStringLiteral(" Error:The pack column %1 is empty!").arg(columnRef(row));
            break;
        }
        PackWrite w;
        w.column = columnName(row);
        switch (column.kind) {
        case cfgpack::Column::Kind::Efuse:
            w.kind = PackWrite::Kind::Efuse;
            w.block = column.address.block;
            // Burned bits stay: a second pair for a block would burn over the first.
            if (p.efuse(w.block))
                p.problem = QStringLiteral(" Error:The pack column %1 names efuse%2 a second time!")
                                .arg(columnRef(row))
                                .arg(w.block);
            else
                p.problem = efuseWrite(row, &w);
            break;
        case cfgpack::Column::Kind::Mac:
            w.kind = PackWrite::Kind::Mac;
            p.problem = macWrite(row, target, &w);
            break;
        default:
            w.kind = PackWrite::Kind::Words;
            p.problem = wordsWrite(row, column.address.word, &w);
            break;
        }
        if (!p.problem.isEmpty())
            break;
        p.writes << w;
        rowOf << &row;
    }
    // Ranges against each other (the same start included: the last would win without a
    // word).
    for (int i = 0; p.problem.isEmpty() && i < p.writes.size(); ++i) {
        const PackWrite &a = p.writes.at(i);
        if (a.kind == PackWrite::Kind::Efuse)
            continue;
        for (int j = 0; j < i; ++j) {
            const PackWrite &b = p.writes.at(j);
            if (b.kind != PackWrite::Kind::Efuse && overlaps(a.range, b.range)) {
                p.problem = QStringLiteral(" Error:The pack columns %1 and %2 overlap (%3 and %4)!")
                                .arg(columnRef(*rowOf.at(j)), columnRef(*rowOf.at(i)), rangeText(b.range),
                                     rangeText(a.range));
                break;
            }
        }
    }
    if (!p.ok())
        p.writes.clear();
    return p;
}

}  // namespace packplan
