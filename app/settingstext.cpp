#include "app/settingstext.h"

#include "app/workfolder.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace SettingsText {

namespace {

bool fail(const QString &reason, QString *error)
{
    if (error)
        *error = reason;
    return false;
}

// True when `written`, read back from the file, holds every key of `made` with its value.
// The comparison falls back to text because the file gives back texts where numbers and
// flags were set, and an empty list as nothing.
bool sameKeys(const QSettings &made, const QSettings &written)
{
    const QStringList keys = made.allKeys();
    if (keys != written.allKeys())
        return false;
    for (const QString &key : keys) {
        const QVariant a = made.value(key), b = written.value(key);
        if (a != b && a.toString() != b.toString())
            return false;
    }
    return true;
}

}  // namespace

bool make(const QString &from, const std::function<void(QSettings &)> &edit, QByteArray *text,
          QString *error)
{
    // Owner-only (a key file's text passes through it) and used again: no run leaves a
    // folder behind per save, and what a stopped run left goes with the next one.
    const WorkFolder dir(QStringLiteral("settings"));
    if (!dir.isValid())
        return fail(QStringLiteral("no work folder (%1)").arg(dir.errorString()), error);
    // QSettings keeps the keys of a file name it has seen: a name of its own each time.
    static QAtomicInt serial;
    const QString number = QString::number(serial.fetchAndAddRelaxed(1));
    const QString work = dir.filePath(QStringLiteral("settings-%1.ini").arg(number));
    QString reason;
    if (!from.isEmpty() && QFileInfo::exists(from)) {
        QByteArray bytes;
        if (!WholeFile::read(from, &bytes, &reason) || !WholeFile::write(work, bytes, &reason))
            return fail(reason, error);
    }
    QSettings made(work, QSettings::IniFormat);
    edit(made);
    made.sync();
    if (made.status() != QSettings::NoError || !WholeFile::read(work, text, &reason))
        return fail(QStringLiteral("its text could not be made in %1").arg(QDir::toNativeSeparators(dir.path())), error);
    // QSettings keeps one cached state per file name: only a second name reads the text
    // back from the disk, where a short write shows as missing keys.
    const QString check = dir.filePath(QStringLiteral("check-%1.ini").arg(number));
    if (!WholeFile::write(check, *text, &reason))
        return fail(reason, error);
    QSettings written(check, QSettings::IniFormat);
    written.setIniCodec(made.iniCodec());
    if (written.status() != QSettings::NoError || !sameKeys(made, written))
        return fail(QStringLiteral("its text was not written whole in %1").arg(QDir::toNativeSeparators(dir.path())), error);
    return true;
}

bool write(const QString &path, Start start, const std::function<void(QSettings &)> &edit, QString *error,
           WholeFile::Access access)
{
    QByteArray text;
    QString reason;
    if (!make(start == Start::FromFile ? path : QString(), edit, &text, &reason)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), reason);
        return false;
    }
    if (start == Start::FromFile) {
        // An edit that changed nothing leaves the file as it is, not rewritten.
        QByteArray current;
        if (WholeFile::read(path, &current) && current == text)
            return true;
    }
    return WholeFile::write(path, text, access, error);
}

}  // namespace SettingsText
