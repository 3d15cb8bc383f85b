#include "packed/hexomerge.h"

#include <QDir>
#include <QList>

#include "app/filenames.h"
#include "image/hexvariants.h"
#include "image/intelhex.h"
#include "packed/otafileio.h"

namespace HexoMerge {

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

Result mergeFiles(const QString &hexoPath, const QString &appPath, OutputSet *outputs)
{
    Result result;
    // Both through the HEX reader: the joined file must be an image the chip can take,
    // with the application's data and its end record. A ".hexo" of no data is no OTP
    // image: a join with it would pass the application alone off as the merged image.
    QByteArray hexo, app;
    HexReadResult read;
    if (readHexFileBytes(hexoPath, &hexo, &read, QStringLiteral("Cannot open hexo file")))
        read = readHexBytes(hexo, hexoPath);
    if (read.ok() && !holdsData(read.parts)) {
        read.status = HexReadResult::NoData;
        read.error = QStringLiteral("%1 holds no data").arg(QDir::toNativeSeparators(hexoPath));
    }
    if (!read.ok()) {
        result.error = read.error;
        return result;
    }
    read = HexVariants::readImageFile(appPath, &app, QStringLiteral("Cannot open ihex file"));
    if (!read.ok()) {
        result.error = read.error;
        return result;
    }
    // Read as text: carriage returns go, the joined file's lines end in LF alone.
    hexo.replace("\r", "");
    app.replace("\r", "");
    result.outputPath = outputPath(hexoPath);
    result.error = FileNames::replacedInput(result.outputPath, {hexoPath, appPath});
    if (!result.error.isEmpty())
        return result;
    const QByteArray merged = mergeText(hexo, app);
    result.ok = OtaFileIo::writeWhole(result.outputPath, merged, &result.error, outputs, QStringLiteral("The HEXO join"));
    return result;
}

}  // namespace HexoMerge
