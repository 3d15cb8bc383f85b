// The OTA steps' inputs from outside: the FLA_ADDR text (first line), a ".hexo" text
// joined with an application text, and binary bytes converted to HEX at the address.
// Nothing crashes; a converted file ends with the end record and is known as HEX (so it
// is never converted again as a binary); the join keeps the application text whole at
// its end.
#include <cstddef>
#include <cstdint>

#include "packed/bin2hex.h"
#include "packed/hexomerge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const int eol = bytes.indexOf('\n');
    const QByteArray first = eol < 0 ? bytes : bytes.left(eol);
    const QByteArray rest = eol < 0 ? QByteArray() : bytes.mid(eol + 1);

    quint32 base = 0;
    if (Bin2Hex::parseBaseAddress(QString::fromLatin1(first.constData(), first.size()), &base)) {
        const QByteArray hex = Bin2Hex::convert(rest.left(4096), base);
        if (!hex.isEmpty() && !hex.endsWith(":00000001FF\r\n"))
            __builtin_trap();
        if (!rest.isEmpty() && !hex.isEmpty() && !Bin2Hex::isHexImage(QStringLiteral("fuzz.bin"), hex))
            __builtin_trap();
    }
    Bin2Hex::isHexImage(QStringLiteral("fuzz.bin"), rest);
    const QByteArray merged = HexoMerge::mergeText(rest, first);
    if (!merged.endsWith(first))
        __builtin_trap();
    return 0;
}
