#include "flash/writemap.h"

#include "link/hexvalue.h"

namespace writemap {

namespace {

// Two words: one write where the high word follows the low one, else one each.
void addMac(chipmap::ChipMap &map, chipmap::Kind kind, const QString &low, const QString &high, const QString &source)
{
    quint32 lo = 0, hi = 0;
    // Texts the register writer would refuse never reach the chip: judged as the last
    // address, they lie in no region.
    if (!HexValue::parseU32(low, &lo))
        lo = 0xFFFFFFFF;
    if (!HexValue::parseU32(high, &hi))
        hi = 0xFFFFFFFF;
    if (quint64(lo) + 4 == hi) {
        map.addWords(kind, lo, 8, source);
        return;
    }
    map.addWords(kind, lo, 4, source);
    map.addWords(kind, hi, 4, source);
}

// Words of a dump log in runs of consecutive addresses: a log of a whole flash is a few
// writes, not one for every word.
void addDumpWords(chipmap::ChipMap &map, const QList<QPair<QString, QString>> &words)
{
    quint64 start = 0, end = 0;
    bool open = false;
    auto flush = [&] {
        if (open)
            map.addWords(chipmap::Kind::DumpWords, quint32(start), quint32(end - start),
                         QStringLiteral("The dump log's words at 0x%1-0x%2").arg(start, 0, 16).arg(end - 1, 0, 16));
        open = false;
    };
    for (const auto &word : words) {
        quint32 a = 0;
        if (!HexValue::parseU32(word.first, &a))
            a = 0xFFFFFFFF;
        if (open && a == end && end - start < 0x80000000ull) {
            end += 4;
            continue;
        }
        flush();
        start = a;
        end = quint64(a) + 4;
        open = true;
    }
    flush();
}

}  // namespace

chipmap::ChipMap build(const Sources &s)
{
    chipmap::ChipMap map(chipmap::Layout(s.model, s.flashSize));
    // In the order the write sends them: the image, the pack line, the write's MAC, then
    // a dump log's words (a command after the write).
    map.addImage(s.packed, chipmap::recordForm(s.model, s.otpSelected));
    map.addPlainImage(s.plain, s.plainStart);
    for (const ImageTableRow &row : s.rows)
        map.addTableRow(row.row, row.prefix, row.flashAddr, row.runAddr, row.data);
    if (s.pack) {
        for (const packplan::PackWrite &w : s.pack->writes) {
            const QString column = QStringLiteral("The pack column ") + w.column;
            if (w.kind == packplan::PackWrite::Kind::Words)
                map.addWords(chipmap::Kind::PackWords, w.address, quint32(w.words.size()) * 4, column);
            else if (w.kind == packplan::PackWrite::Kind::Mac)
                addMac(map, chipmap::Kind::PackMac, w.macLow, w.macHigh, column);
        }
    }
    if (!s.macLow.isEmpty())
        addMac(map, chipmap::Kind::Mac, s.macLow, s.macHigh, s.macSource);
    addDumpWords(map, s.dumpWords);
    for (const Sources::Words &w : s.words)
        map.addWords(chipmap::Kind::OtherWords, w.address, w.size, w.source);
    QList<chipmap::Span> erased;
    for (const auto &e : s.erased)
        erased.append({chipmap::Region::Flash, e.first, e.second});
    map.setErase(erased, s.imageSectors);
    return map;
}

}  // namespace writemap
