// CSV value packs: any bytes are parsed or refused; a pack that parses shows every line,
// a line choice typed beside it is parsed against the pack's line count, and a line the
// register list would write holds, in every value it sends, nothing but what its column
// allows (no blank, no line break, no other command for the chip's command line).
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "app/hextext.h"
#include "app/logsink.h"
#include "flash/cfgpack.h"
#include "flash/regwriter.h"
#include "image/keyfiles.h"

namespace {

void checkLine(const QList<CfgPackRow> &line)
{
    if (!RegWriter::packLineProblem(line).isEmpty())
        return;
    for (const CfgPackRow &row : line) {
        const RegWriter::PackRowKind kind = RegWriter::packRowKind(row);
        const bool text = row.end == QLatin1String("S");
        if (kind == RegWriter::PackRowKind::EfuseKey
            && KeyFiles::judgeEfuseValue(row.value) != KeyFiles::EfuseProblem::None)
            __builtin_trap();
        // No written column left empty, every word address by the one rule, texts in Latin-1.
        if (RegWriter::columnKind(row.address) != RegWriter::PackRowKind::Skipped && row.value.isEmpty())
            __builtin_trap();
        if (kind == RegWriter::PackRowKind::Words && !RegWriter::readWordAddress(row.address))
            __builtin_trap();
        if (kind == RegWriter::PackRowKind::Words && text
            && std::any_of(row.value.cbegin(), row.value.cend(), [](QChar c) { return c.unicode() > 0xFF; }))
            __builtin_trap();
        if (kind == RegWriter::PackRowKind::Words && !text && !HexText::IsHexDigits(row.value))
            __builtin_trap();
        if (kind == RegWriter::PackRowKind::Mac) {
            QString low, high;
            if (!RegWriter::parseMac(row.value, &low, &high))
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
