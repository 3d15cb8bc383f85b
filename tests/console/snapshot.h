// The files of a folder a console run must leave alone, with their bytes: a refused run
// leaves every one of them as it was.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

namespace {

// Every file of the folder the tool must leave alone, with its bytes (a FIFO, a link or a
// file too large to read by its kind, target or size); the tool's own settings and logs
// are not among them.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString name = QDir(root).relativeFilePath(file);
        if (name.startsWith(QLatin1String("backup/")) || name.endsWith(QLatin1String(".ini")))
            continue;
        const QFileInfo info(file);
        if (info.isSymLink())
            files.insert(name, "link to " + info.symLinkTarget().toUtf8());
        else if (!info.isFile())
            files.insert(name, "special");
        else if (info.size() > 1024 * 1024)
            files.insert(name, "size " + QByteArray::number(info.size()));
        else {
            QFile f(file);
            files.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable"));
        }
    }
    return files;
}

}  // namespace
