// The 16 KB and 4 KB block forms: whatever image the reader takes, its block form reads
// back as one part per block with the same bytes in the same order.
#include <cstddef>
#include <cstdint>

#include "image/hexvariants.h"

namespace {
void checkForm(const HexPackList &parts, quint32 block)
{
    const HexReadResult back = readHexBytes(HexVariants::blockSplitText(parts, block), QStringLiteral("blocks"));
    if (!back.ok())
        __builtin_trap();
    int blocks = 0;
    QString before, after;
    for (const HexPackPtr &p : parts) {
        blocks += int((p->sizeValue() + block - 1) / block);
        before += p->getData().toUpper();
    }
    int backBlocks = 0;
    for (const HexPackPtr &p : back.parts) {
        if (p->sizeValue() == 0)  // the end record alone closes an empty part
            continue;
        if (p->sizeValue() > block)
            __builtin_trap();
        ++backBlocks;
        after += p->getData();
    }
    if (backBlocks != blocks || before != after)
        __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const HexReadResult r = readHexBytes(bytes, QStringLiteral("fuzz.hex"));
    if (!r.ok())
        return 0;
    checkForm(r.parts, HexVariants::blockSize(HexVariants::BlockForm::Hex16Slot));
    checkForm(r.parts, HexVariants::blockSize(HexVariants::BlockForm::Hex4Slot));
    return 0;
}
