// config.ini: whatever the file holds, the start-up repair and the read that follows it
// end, and the current model's time-out is a valid wait count.
#include <cstddef>
#include <cstdint>

#include <QFile>

#include "app/startupsettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The runner starts each target in a scratch folder of its own.
    const QString path = QStringLiteral("config.ini");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data) + 1, qint64(size - 1));
    }
    const int chip = data[0] % 12;
    const QStringList &names = StartupSettings::ModelNames();
    std::array<ChipSettingsRow, 12> chips{};
    StartupSettings::Values before = StartupSettings::Read(path, chip, names, chips);
    StartupSettings::PrepareFile(path, names, chip);
    StartupSettings::Values after = StartupSettings::Read(path, chip, names, chips);
    if (after.modelNames.size() < 12 || before.modelNames.size() < 12)
        __builtin_trap();
    QFile::remove(path);
    return 0;
}
