// .ihex conversion and reading: any bytes convert without a crash; a refusal names a line
// of the input, never one of the inserted records beyond it.
#include <cstddef>
#include <cstdint>

#include "image/hexvariants.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const HexVariants::IhexConversion c = HexVariants::convertIhex(bytes);
    if (!c.text.endsWith(":00000001FF") && !c.text.endsWith(":00000001FF\n"))
        __builtin_trap();
    if (c.sourceLines.size() != c.text.count('\n') + (c.text.endsWith('\n') ? 0 : 1))
        __builtin_trap();
    const HexReadResult r = readHexBytes(c.text, QStringLiteral("fuzz.ihex"), c.sourceLines);
    if (!r.ok() && r.errorLine > bytes.count('\n') + 1)
        __builtin_trap();
    return 0;
}
