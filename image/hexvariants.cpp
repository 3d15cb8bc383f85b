#include "image/hexvariants.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "image/intelhex.h"

namespace HexVariants {

namespace {
const QByteArray kEndRecord(":00000001FF");
const QByteArray kFlashWindowRecord(":020000041FFFDC");

int offsetField(const QByteArray &line)
{
    return line.mid(3, 4).toInt(nullptr, 16);  // unreadable reads as 0
}

QString dirBase(const QString &inputPath)
{
    const QFileInfo info(inputPath);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
}

bool saveAll(const QString &path, const QByteArray &text, QString *error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
    return false;
}
}  // namespace

QString ihexOutputPath(const QString &inputPath)
{
    return dirBase(inputPath) + QStringLiteral(".hex");
}

QByteArray convertIhexText(const QByteArray &input)
{
    QList<QByteArray> lines = input.split('\n');
    for (QByteArray &l : lines) {
        if (l.endsWith('\r'))
            l.chop(1);
    }
    QByteArray out;
    out.reserve(input.size() + input.size() / 8 + 16);
    QByteArray lastCopied;
    bool copied = false;
    const int n = lines.size();
    for (int i = 0; i + 1 < n; ++i) {
        const QByteArray &line = lines[i];
        out.append(line).append('\n');
        const int jump = offsetField(lines[i + 1]) - offsetField(line);
        if (jump >= 0x400 && line.mid(7, 2) != "04") {
            out.append(kFlashWindowRecord).append('\n');
            lastCopied = kFlashWindowRecord;
        } else {
            lastCopied = line;
        }
        copied = true;
    }
    // A last line without a line end is kept too, unless it is the end record that is
    // appended anyway: dropping it would lose its data.
    if (n > 0 && !lines.last().trimmed().isEmpty() && lines.last() != kEndRecord) {
        out.append(lines.last()).append('\n');
        lastCopied = lines.last();
        copied = true;
    }
    if (!copied || lastCopied != kEndRecord)
        out.append(kEndRecord);
    return out;
}

QString convertIhexFile(const QString &inputPath, QString *error)
{
    QFile in(inputPath);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot open app files");
        return QString();
    }
    const QByteArray text = convertIhexText(in.readAll());
    in.close();
    const QString out = ihexOutputPath(inputPath);
    if (!saveAll(out, text, error))
        return QString();
    return out;
}

quint32 blockSize(BlockForm form)
{
    return (form == BlockForm::Hex16Slot || form == BlockForm::Hex16Button) ? 0x4000 : 0x1000;
}

QString blockOutputPath(const QString &inputPath, BlockForm form, int c, const QStringList &models)
{
    const QString suffix = QFileInfo(inputPath).suffix();
    const QString base = dirBase(inputPath);
    const bool sixteen = blockSize(form) == 0x4000;
    const QString digits = sixteen ? QStringLiteral("16") : QStringLiteral("4");
    auto model = [&](int k) { return QLatin1Char('_') + models.value(k); };
    const bool buttonModel = (c == 1 || c == 2 || c == 3 || c == 6);

    if (suffix == QLatin1String("hexf"))
        return base + QStringLiteral(".hexf") + digits;
    if (suffix == QLatin1String("ihex")) {
        const int k = (form == BlockForm::Hex4Slot) ? c : 2;
        return base + model(k) + QStringLiteral(".ihex") + digits;
    }
    if (suffix == QLatin1String("hex")) {
        int k = c;
        switch (form) {
        case BlockForm::Hex16Slot: k = (c == 3 || c == 6) ? c : 2; break;
        case BlockForm::Hex16Button:
        case BlockForm::Hex4Button: k = buttonModel ? c : 0; break;
        case BlockForm::Hex4Slot: k = c; break;
        }
        return base + model(k) + QStringLiteral(".hex") + digits;
    }
    return QString();
}

QByteArray blockSplitText(const HexPackList &parts, quint32 block)
{
    QByteArray out;
    for (const HexPackPtr &part : parts) {
        const quint32 size = part->sizeValue();
        const QString data = part->getData();
        const quint32 address = part->addrValue();
        const quint32 whole = size / block;
        const quint32 count = (size % block == 0) ? whole : whole + 1;
        for (quint32 k = 0; k < count; ++k) {
            const int from = int(2 * block * k);
            const QString piece = (k < whole) ? data.mid(from, int(2 * block)) : data.mid(from);
            out.append(hexBlockText(piece, piece.size() / 2, address + k * block));
        }
    }
    out.append(hexEndRecord());
    return out;
}

bool writeBlockSplitFile(const QString &path, const HexPackList &parts, quint32 block, QString *error)
{
    return saveAll(path, blockSplitText(parts, block), error);
}

}  // namespace HexVariants
