// keys.ini: any file is read without a crash; a value is taken only in its allowed range,
// and a refusal names the key, never a value.
#include <cstddef>
#include <cstdint>

#include <QFile>

#include "image/keysettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = QStringLiteral("keys.ini");  // in the runner's scratch folder
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const KeySettings k = KeySettings::load(path);
    if (auto v = k.ccmVariant(); v && v->step == 0)
        __builtin_trap();
    if (auto w = k.ivWalk(); w && !w->problem().isEmpty())
        __builtin_trap();
    if (k.blockKey() && k.blockKey()->size() != 16)
        __builtin_trap();
    for (int item = KeySettings::HexKeyText; item <= KeySettings::IvWalkParams; ++item) {
        const QString text = k.missingText(KeySettings::Item(item));
        if (k.has(KeySettings::Item(item)) == false && !k.hexKeyText().isEmpty()
            && text.contains(k.hexKeyText()))
            __builtin_trap();
    }
    QFile::remove(path);
    return 0;
}
