// CSV value packs: any bytes are parsed or refused; a pack that parses shows every line,
// a line choice typed beside it is parsed against the pack's line count, and a line the
// register list takes is one list of writes that keeps the rules: every value it sends
// holds nothing but hex digits of whole words (no blank, no line break, no other command
// for the chip's command line), each efuse block is burned at most once with a valid
// pair, no two ranges overlap, none crosses the key area's bounds, and no column is taken
// that the one reading of a column (cfgpack::readColumn) refuses; and a line the chip's
// map takes beside an image has no word or MAC over the image.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "app/hextext.h"
#include "app/logsink.h"
#include "flash/cfgpack.h"
#include "flash/packplan.h"
#include "flash/regwriter.h"
#include "flash/writemap.h"
#include "image/keyfiles.h"

namespace {

bool overlap(const packplan::FlashRange &a, const packplan::FlashRange &b)
{
    return qint64(a.start) < qint64(b.start) + b.size && qint64(b.start) < qint64(a.start) + a.size;
}

void checkLine(const QList<CfgPackRow> &line)
{
    packplan::PackTarget target;
    target.model = 2;
    const packplan::PackPlan plan = packplan::plan(line, target);
    const packplan::FlashRange image{0x3000, 0x100};
    writemap::Sources sources;
    sources.model = 2;  // a QMX3820 of 512 KB
    sources.flashSize = 0x80000;
    sources.packed = {HexPackPtr::create(HexPack::fromBytes(QStringLiteral("11003000"), QByteArray(0x100, '\x5a')))};
    sources.pack = &plan;
    chipmap::ChipMap map = writemap::build(sources);
    const bool mapped = map.judge().isEmpty();
    if (!plan.ok()) {
        if (!plan.writes.isEmpty())
            __builtin_trap();
        return;
    }
    bool burned[4] = {};
    int written = 0;
    for (const CfgPackRow &row : line) {
        const cfgpack::Column column = cfgpack::readColumn(row.address, row.end);
        // A column the one reading refuses refuses its line.
        if (column.refused())
            __builtin_trap();
        written += column.written();
    }
    if (plan.writes.size() != written)
        __builtin_trap();
    for (int i = 0; i < plan.writes.size(); ++i) {
        const packplan::PackWrite &w = plan.writes.at(i);
        switch (w.kind) {
        case packplan::PackWrite::Kind::Efuse:
            if (w.block < 0 || w.block > 3 || burned[w.block]
                || KeyFiles::judgeEfusePair(w.pair) != KeyFiles::EfuseProblem::None)
                __builtin_trap();
            burned[w.block] = true;
            continue;
        case packplan::PackWrite::Kind::Mac:
            if (!HexText::IsHexDigits(w.macLowValue, 8) || !HexText::IsHexDigits(w.macHighValue, 4))
                __builtin_trap();
            if (mapped && overlap(w.range, image))
                __builtin_trap();
            break;
        case packplan::PackWrite::Kind::Words:
            if (w.words.isEmpty() || w.address % 4 != 0 || w.range.size != quint32(4 * w.words.size()))
                __builtin_trap();
            for (const QString &word : w.words) {
                if (!HexText::IsHexDigits(word, 8))
                    __builtin_trap();
            }
            if (mapped && overlap(w.range, image))
                __builtin_trap();
            {
                const bool inKeyArea = overlap(w.range, {0x2800, 0x800});
                if (inKeyArea && (w.range.start < 0x2800 || w.range.start + w.range.size > 0x3000))
                    __builtin_trap();
            }
            break;
        }
        for (int j = 0; j < i; ++j) {
            const packplan::PackWrite &o = plan.writes.at(j);
            if (o.kind != packplan::PackWrite::Kind::Efuse && overlap(w.range, o.range))
                __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    NullLogSink log;
    for (const char *name : {"fuzz.csv", "fuzz.key.csv"}) {
        const cfgpack::ParseResult r = cfgpack::parseBytes(bytes, QString::fromLatin1(name), log);
        if (r.ok == r.lines.isEmpty() && !r.ok)
            __builtin_trap();
        for (int i = 0; i < r.lines.size(); ++i) {
            cfgpack::formatLine(r.lines[i], i);
            for (const CfgPackRow &row : r.lines[i])
                cfgpack::rowHex(row);
            checkLine(r.lines[i]);
        }
        // The first line doubles as a line choice such as "1-5, 8".
        bool ok = false;
        const QList<int> choice = cfgpack::parseLineList(QString::fromLatin1(bytes.constData(), qMin(bytes.size(), 64)),
                                                         r.lines.size(), log, &ok);
        for (int i = 0; i <= choice.size(); ++i) {
            const int line = cfgpack::lineAt(choice, i, r.lines.size());
            if (line >= r.lines.size())
                __builtin_trap();
        }
    }
    return 0;
}
