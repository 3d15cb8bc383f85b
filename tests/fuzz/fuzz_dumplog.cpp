// Dump logs ("address : value" lines) read for the copy back into a chip: any text gives
// words whose address and value are plain hex digits, or a refusal and no word at all.
#include <cstddef>
#include <cstdint>

#include "app/hextext.h"
#include "flash/deviceops.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromLocal8Bit(reinterpret_cast<const char *>(data), int(size));
    QList<QPair<QString, QString>> words;
    QString problem;
    const bool ok = DeviceOps::dumpLogWords(text, &words, &problem);
    if (ok != problem.isEmpty() || (!ok && !words.isEmpty()))
        __builtin_trap();
    for (const auto &w : words) {
        if (!HexText::IsHexDigits(w.first) || w.first.size() > 8 || !HexText::IsHexDigits(w.second, 8))
            __builtin_trap();
    }
    return 0;
}
