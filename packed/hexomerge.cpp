#include "packed/hexomerge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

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
    const QFileInfo info(hexoPath);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName()
           + QLatin1String("_merge.hexo");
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
    QSaveFile out(result.outputPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(merged) != merged.size() || !out.commit()) {
        result.error = QStringLiteral("Cannot write %1: %2")
                           .arg(QDir::toNativeSeparators(result.outputPath), out.errorString());
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace HexoMerge
