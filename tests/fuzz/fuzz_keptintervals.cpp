// The intervals a preserving erase keeps (-A, the erase page's address field), judged
// against a flash size: either every interval is kept as a flash offset inside the flash,
// or a refusal and none at all. The first four bytes give the flash size.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "flash/eraser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    quint32 flashSize = 0;
    if (size >= 4) {
        std::memcpy(&flashSize, data, 4);
        data += 4;
        size -= 4;
    }
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), int(size));
    QList<QPair<quint32, quint32>> kept;
    const QString problem = FlashEraser::keptIntervalsProblem(text, flashSize, &kept);
    if (problem.isEmpty() == kept.isEmpty())
        __builtin_trap();
    for (const auto &k : kept) {
        if (k.first > k.second || k.second >= 0x10000000u || (flashSize > 0 && k.second >= flashSize))
            __builtin_trap();
    }
    return 0;
}
