// INI files written whole: QSettings makes the text in a private work folder that is
// used again (WorkFolder, app/workfolder.h), the text is checked against the keys it was
// given, and WholeFile puts it in place. QSettings writing the target itself would, on a
// full disk, leave it empty and report no error.
#pragma once

#include "app/wholefile.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class QSettings;
class WorkFolder;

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

// What read() found at the path: a file it read, no file (the keys are then none), or a
// file it refused.
enum class ReadStatus { Read, Missing, Refused };

// The keys of the INI file at `path`, for as long as the object lives. The file is read as
// WholeFile::read reads (regular files only: a FIFO or a device is refused at once; at
// most maxBytes, judged by its size first) and must hold no NUL byte; QSettings then parses
// a copy in the work folder and never opens the name itself, which could block it for
// good. A missing or refused file gives settings without keys; a refusal's error() is
// "Cannot read <path>: <reason>".
class Reader {
public:
    explicit Reader(const QString &path, qint64 maxBytes = ReadLimit::kSettings);
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    ReadStatus status() const { return m_status; }
    QString error() const { return m_error; }
    QSettings &settings() const { return *m_settings; }

private:
    ReadStatus m_status = ReadStatus::Missing;
    QString m_error;
    std::unique_ptr<WorkFolder> m_dir;
    QString m_copy;
    std::unique_ptr<QSettings> m_settings;
};

// Runs `use` on the keys a Reader gives, unless the file is refused: `use` then does not
// run, and *error says why.
ReadStatus read(const QString &path, const std::function<void(QSettings &)> &use, QString *error = nullptr,
                qint64 maxBytes = ReadLimit::kSettings);

// The keys of an INI file as texts (what QSettings::value gives, as a string), read through
// read(): a missing or refused file holds none, and `status`/`error` say which it was.
struct Keys {
    QHash<QString, QString> texts;
    ReadStatus status = ReadStatus::Missing;
    QString error;
    bool contains(const QString &key) const { return texts.contains(key); }
    QString value(const QString &key, const QString &fallback = QString()) const { return texts.value(key, fallback); }
};
Keys readKeys(const QString &path, qint64 maxBytes = ReadLimit::kSettings);

}  // namespace SettingsText
