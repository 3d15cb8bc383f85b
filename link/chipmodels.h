// Chip model names by their index (chipVersion): the names the settings give
// (chipVersionList) over the chip table's built-in ones (app/chiptable.h).
#pragma once

#include <QString>
#include <QStringList>

namespace ChipModels {

// The built-in names, used where the settings have not filled chipVersionList.
const QStringList &defaultNames();
// The name of a model index: chipVersionList when it holds one, else the built-in name.
QString name(int index);

}  // namespace ChipModels
