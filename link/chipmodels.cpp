#include "link/chipmodels.h"

#include "app/globals.h"

namespace ChipModels {

const QStringList &defaultNames()
{
    static const QStringList names = {
        QStringLiteral("QMX3802"), QStringLiteral("QMX3812"), QStringLiteral("QMX3820"),
        QStringLiteral("QMX3822"), QStringLiteral("QMX3856"), QStringLiteral("QMX3830"),
        QStringLiteral("QMX3860"), QStringLiteral("QMX3833"), QStringLiteral("QMX3836"),
        QStringLiteral("QMX3835"), QStringLiteral("QMX3810"), QStringLiteral("QMX3800")};
    return names;
}

QString name(int index)
{
    if (index >= 0 && index < chipVersionList.size() && !chipVersionList.at(index).isEmpty())
        return chipVersionList.at(index);
    return defaultNames().value(index);
}

}  // namespace ChipModels
