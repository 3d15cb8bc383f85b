// Project and settings files: any bytes are read in every layout, never crash, and a
// read gives no element beyond its table.
#include <QFile>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "settings/configfile.h"
#include "settings/projectfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The runner starts each target in a scratch folder of its own; the file goes with
    // each input, so no run leaves one behind.
    const QString path = QStringLiteral("project.ini");
    struct Removed {
        const QString &path;
        ~Removed() { QFile::remove(path); }
    } removed{path};
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    using namespace projectfile;
    const ProjectData image = readProject(path, false);
    const ProjectData seq = readProject(path, true);
    const MultiData multi = readMulti(path);
    if ((!image.images.isEmpty() && image.images.lastKey() >= kTableRows) ||
        (!image.regs.isEmpty() && image.regs.lastKey() >= kTableRows) ||
        (!image.merge.isEmpty() && image.merge.lastKey() >= kMergeRows) ||
        (!seq.seq.isEmpty() && seq.seq.lastKey() >= kTableRows) ||
        (!multi.rows.isEmpty() && multi.rows.lastKey() >= kMultiRows))
        __builtin_trap();
    QStringList models;
    for (int i = 0; i < configfile::kChips; ++i)
        models << QStringLiteral("M%1").arg(i);
    configfile::Values v = configfile::load(path, models);
    if (v.otp6vPin < 1 || v.otp6vPin > configfile::kPins || v.timeouts.size() != configfile::kChips)
        __builtin_trap();
    configfile::check(v);
    return 0;
}
