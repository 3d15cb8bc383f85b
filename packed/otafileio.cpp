#include "packed/otafileio.h"

#include "app/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace OtaFileIo {

QString sibling(const QString &path, const char *suffix)
{
    const QFileInfo info(path);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1String(suffix);
}

bool readWhole(const QString &path, QByteArray *bytes, QString *error)
{
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        *bytes = file.readAll();
        if (file.error() == QFileDevice::NoError)
            return true;
    }
    *error = QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    return false;
}

bool writeWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    return WholeFile::write(path, bytes, error);
}

}  // namespace OtaFileIo
