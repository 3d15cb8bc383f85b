#include "link/chipmodels.h"

#include "app/globals.h"
#include "app/startupsettings.h"

namespace ChipModels {

const QStringList &defaultNames()
{
    // The same names the settings file is created with.
    return StartupSettings::ModelNames();
}

QString name(int index)
{
    if (index >= 0 && index < chipVersionList.size() && !chipVersionList.at(index).isEmpty())
        return chipVersionList.at(index);
    return defaultNames().value(index);
}

}  // namespace ChipModels
