// INI files written whole: QSettings makes the text in a private work folder that is
// used again (WorkFolder, app/workfolder.h), the text is checked against the keys it was
// given, and WholeFile puts it in place. QSettings writing the target itself would, on a
// full disk, leave it empty and report no error.
#pragma once

#include "app/wholefile.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QSettings;

namespace SettingsText {

// Where the keys start from: none, or those of the file being replaced.
enum class Start { Empty, FromFile };

// Runs `edit` on INI-format settings holding the keys of `from` (none when `from` is
// empty or absent) and gives the text QSettings writes for the result. False, with the
// reason in *error, when the text could not be made or read back complete.
bool make(const QString &from, const std::function<void(QSettings &)> &edit, QByteArray *text,
          QString *error);

// make() and WholeFile::write in one: the file at `path` then holds the edited keys, or is
// left as it was and *error is "Cannot write <path>: <reason>". Started from the file, an
// edit that changed nothing writes nothing.
bool write(const QString &path, Start start, const std::function<void(QSettings &)> &edit,
           QString *error = nullptr, WholeFile::Access access = WholeFile::Access::Default);

}  // namespace SettingsText
