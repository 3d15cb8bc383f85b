// Intel-HEX reader: any bytes are read or refused, never crash; a file that is read gives
// parts whose size text matches their data, whole 32-bit words each.
#include <cstddef>
#include <cstdint>

#include "image/intelhex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const HexReadResult r = readHexBytes(bytes, QStringLiteral("fuzz.hex"));
    if (!r.ok())
        return 0;
    for (const HexPackPtr &p : r.parts) {
        const quint32 n = p->sizeValue();
        if (n % 4 != 0 || int(n) * 2 != p->getData().size())
            __builtin_trap();
    }
    return 0;
}
