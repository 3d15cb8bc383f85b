/*
 * Derives sibling paths and passes whole-file reads and writes on to WholeFile and OutputSet,
 * adding the size limit and a fallback writer name.
 */
#include "packed/otafileio.h"

#include "app/outputset.h"
#include "app/wholefile.h"

#include <QDir>
#include <QFileInfo>

namespace OtaFileIo {

QString sibling(const QString &path, const char *suffix)
{
    // completeBaseName cuts at the last dot alone: /a/fw.v1.hex with "_merge.hexo" gives
    // /a/fw.v1_merge.hexo.
    const QFileInfo info(path);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1String(suffix);
}

bool readWhole(const QString &path, QByteArray *bytes, QString *error)
{
    bool opened = false;
    return WholeFile::read(path, bytes, error, &opened, ReadLimit::kImage);
}

bool writeWhole(const QString &path, const QByteArray &bytes, QString *error, OutputSet *set, const QString &writer)
{
    return OutputSet::write(set, path, bytes, WholeFile::Access::Default,
                            writer.isEmpty() ? QDir::toNativeSeparators(path) : writer, error);
}

}  // namespace OtaFileIo
