// Chip model names by their index (chipVersion).
#pragma once

#include <QString>
#include <QStringList>

namespace ChipModels {

// The built-in names, used where the settings have not filled chipVersionList.
const QStringList &defaultNames();
// The name of a model index: chipVersionList when it holds one, else the built-in name.
QString name(int index);
// Models whose boot loader wants a line feed after every command line.
inline bool wantsLineFeed(int index) { return index == 6 || index == 7; }
// Models that keep their program in OTP and have no flash.
inline bool otpOnly(int index) { return index == 5 || index == 7; }

}  // namespace ChipModels
