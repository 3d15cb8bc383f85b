#include "packed/hexomerge.h"

#include <QFile>
#include <QList>

#include "packed/otafileio.h"

namespace HexoMerge {

namespace {

// The whole file with CR LF read as LF; false when it cannot be opened or read.
bool readText(const QString &path, QByteArray *text)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    *text = file.readAll();
    return file.error() == QFileDevice::NoError;
}

}  // namespace

QString outputPath(const QString &hexoPath)
{
    return OtaFileIo::sibling(hexoPath, "_merge.hexo");
}

QByteArray mergeText(const QByteArray &hexoText, const QByteArray &appText)
{
    QList<QByteArray> lines = hexoText.split('\n');
    // Trailing empty lines and records of data length 0 (the end record) go: the
    // application's own end record closes the joined file.
    while (!lines.isEmpty() && (lines.last().isEmpty() || lines.last().startsWith(":00")))
        lines.removeLast();
    QByteArray out;
    out.reserve(hexoText.size() + appText.size() + 1);
    for (const QByteArray &line : qAsConst(lines)) {
        out.append(line);
        out.append('\n');
    }
    out.append(appText);
    return out;
}

Result mergeFiles(const QString &hexoPath, const QString &appPath)
{
    Result result;
    QByteArray hexo, app;
    if (!readText(hexoPath, &hexo)) {
        result.error = QStringLiteral("Cannot open hexo file");
        return result;
    }
    if (!readText(appPath, &app)) {
        result.error = QStringLiteral("Cannot open ihex file");
        return result;
    }
    result.outputPath = outputPath(hexoPath);
    const QByteArray merged = mergeText(hexo, app);
    result.ok = OtaFileIo::writeWhole(result.outputPath, merged, &result.error);
    return result;
}

}  // namespace HexoMerge
