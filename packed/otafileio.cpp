#include "packed/otafileio.h"

#include "app/wholefile.h"

#include <QFileInfo>

namespace OtaFileIo {

QString sibling(const QString &path, const char *suffix)
{
    const QFileInfo info(path);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1String(suffix);
}

bool readWhole(const QString &path, QByteArray *bytes, QString *error)
{
    bool opened = false;
    return WholeFile::read(path, bytes, error, &opened, ReadLimit::kImage);
}

bool writeWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    return WholeFile::write(path, bytes, error);
}

}  // namespace OtaFileIo
