#include "link/chipmodels.h"

#include "app/chiptable.h"
#include "app/globals.h"

namespace ChipModels {

const QStringList &defaultNames()
{
    // The same names the settings file is created with.
    return Chip::names();
}

QString name(int index)
{
    if (index >= 0 && index < chipVersionList.size() && !chipVersionList.at(index).isEmpty())
        return chipVersionList.at(index);
    return Chip::name(index);
}

}  // namespace ChipModels
