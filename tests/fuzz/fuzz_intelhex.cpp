// Intel-HEX reader: any bytes are read or refused, never crash; a file that is read gives
// parts whose size text matches their data, whole 32-bit words each, as many as its
// records were counted to give; judged without keeping its parts, or with one part fewer
// allowed, it is judged the same way.
#include <cstddef>
#include <cstdint>

#include "image/intelhex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const HexReadResult r = readHexBytes(bytes, QStringLiteral("fuzz.hex"));
    HexReadOptions judgeOnly;
    judgeOnly.keepParts = false;
    const HexReadResult judged = readHexBytes(bytes, QStringLiteral("fuzz.hex"), LineMap(), judgeOnly);
    if (judged.status != r.status || judged.partCount != r.partCount || judged.dataParts != r.dataParts ||
        !judged.parts.isEmpty())
        __builtin_trap();
    if (!r.ok())
        return 0;
    int withData = 0;
    for (const HexPackPtr &p : r.parts) {
        const quint32 n = p->sizeValue();
        if (n % 4 != 0 || int(n) * 2 != p->getData().size())
            __builtin_trap();
        withData += n > 0 ? 1 : 0;
    }
    if (r.partCount != r.parts.size() || r.dataParts != withData)
        __builtin_trap();
    if (r.partCount > 0) {
        HexReadOptions fewer;
        fewer.maxParts = r.partCount - 1;
        const HexReadResult refused = readHexBytes(bytes, QStringLiteral("fuzz.hex"), LineMap(), fewer);
        if (refused.status != HexReadResult::TooManyParts || !refused.parts.isEmpty() ||
            refused.partCount != r.partCount)
            __builtin_trap();
    }
    return 0;
}
