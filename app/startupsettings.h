// The settings file "config.ini": created with defaults on first start, partly forced
// back to defaults and repaired at every start, and read into the values the window
// applies. Widget-free so the rules test on a file in a temporary folder.
#pragma once

#include <QString>
#include <QStringList>
#include <array>

#include "app/chiptable.h"
#include "app/types.h"

namespace StartupSettings {

// The twelve chip model names in model-index order.
const QStringList &ModelNames();

// Models whose flash starts at 0x3000 and whose run address is fixed (Chip::lowFlashStart).
bool IsLowFlashModel(int chipVersion);

// Writes a complete new file when nothing is at `path`, otherwise repairs it, the file
// replaced whole or not at all (*error, when given, then says why: also a file there that
// cannot be read, which stays as it is). Returns true when a new file was due.
bool PrepareFile(const QString &path, const QStringList &modelNames, int chipVersion,
                 QString *error = nullptr);

// What the file says, resolved against the current state.
struct Values {
    QString startFlashAddr;        // for startAddrLineEdit and multiFwAddrLine
    QString baseRunAddr;           // for baseAddrLineEdit
    bool offerM4 = false;          // "ap_state" is 2: the core boxes offer "M4" too
    QString editorPath;
    bool logAutoSave = true;       // unless the stored text is exactly "0"
    bool otp6vPinGiven = false;
    int otp6vPin = 0;
    QStringList modelNames;        // chipVersionList after the file
    std::array<ChipSettingsRow, Chip::kModelCount> chips;  // chipSettings after the file
    quint16 replyTimeout = 4000;   // the current model's time-out
    // Values the file holds that were not taken, each with why (for the log).
    QStringList refused;
};

// Reads the file (never writes it). `names` and `chips` are the current list and table:
// keys missing from the file leave their entries as they are. A model name goes into
// output file names: one that cannot be part of a name leaves its entry as it is too.
Values Read(const QString &path, int chipVersion, const QStringList &names,
            const std::array<ChipSettingsRow, Chip::kModelCount> &chips);

// A per-chip time-out text as a wait count: above 65535 gives 65535, below 0 gives 0,
// text that is not a number gives the default 4000.
quint16 TimeoutFromText(const QString &text);

}  // namespace StartupSettings
