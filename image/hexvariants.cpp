#include "image/hexvariants.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <optional>

#include "app/chiptable.h"
#include "app/filenames.h"
#include "app/wholefile.h"
#include "app/workfolder.h"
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
    return WholeFile::write(path, text, error);
}
}  // namespace

QString ihexOutputPath(const QString &inputPath)
{
    // Private to the running tool, and used again: a run that is killed leaves no folder
    // for good (the next run that takes it over empties it).
    static WorkFolder root(QStringLiteral("ihex"));
    const QFileInfo info(inputPath);
    // Inputs of one name from different folders must not share a converted file.
    const QByteArray folder =
        QCryptographicHash::hash(info.absolutePath().toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    const QString dir = root.path() + QLatin1Char('/') + QString::fromLatin1(folder);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".hex");
}

QByteArray convertIhexText(const QByteArray &input)
{
    return convertIhex(input).text;
}

IhexConversion convertIhex(const QByteArray &input)
{
    QList<QByteArray> lines = input.split('\n');
    for (QByteArray &l : lines) {
        if (l.endsWith('\r'))
            l.chop(1);
    }
    IhexConversion c;
    QByteArray &out = c.text;
    out.reserve(input.size() + input.size() / 8 + 16);
    QByteArray lastCopied;
    bool copied = false;
    const int n = lines.size();
    auto put = [&](const QByteArray &line, int from) {
        out.append(line).append('\n');
        c.sourceLines.append(from);
        lastCopied = line;
        copied = true;
    };
    for (int i = 0; i + 1 < n; ++i) {
        const QByteArray &line = lines[i];
        put(line, i);
        const int jump = offsetField(lines[i + 1]) - offsetField(line);
        if (jump >= 0x400 && line.mid(7, 2) != "04")
            put(kFlashWindowRecord, i);
    }
    // A last line without a line end is kept too, unless it is the end record that is
    // appended anyway: dropping it would lose its data.
    if (n > 0 && !lines.last().trimmed().isEmpty() && lines.last() != kEndRecord)
        put(lines.last(), n - 1);
    if (!copied || lastCopied != kEndRecord) {
        out.append(kEndRecord);
        c.sourceLines.append(qMax(0, n - 1));
    }
    return c;
}

namespace {
// The conversion of a readable .ihex, checked by the reader; nullopt and *error otherwise.
std::optional<IhexConversion> convertChecked(const QString &inputPath, HexReadResult *read,
                                            QByteArray *bytes = nullptr, const QString &openFailure = QString(),
                                            const HexReadOptions &options = HexReadOptions())
{
    QByteArray input;
    if (!readHexFileBytes(inputPath, &input, read,
                          openFailure.isEmpty() ? QStringLiteral("Cannot open app files") : openFailure))
        return std::nullopt;
    IhexConversion c = convertIhex(input);
    if (bytes)
        *bytes = input;
    *read = readHexBytes(c.text, inputPath, c.sourceLines, options);
    if (!read->ok())
        return std::nullopt;
    return c;
}
}  // namespace

HexReadResult readIhexFile(const QString &inputPath)
{
    HexReadResult read;
    convertChecked(inputPath, &read);
    return read;
}

HexReadResult readImageFile(const QString &path, QByteArray *bytes, const QString &openFailure,
                            const HexReadOptions &options)
{
    HexReadResult read;
    QByteArray input;
    if (FileNames::hasSuffix(path, QStringLiteral("ihex")))
        convertChecked(path, &read, &input, openFailure, options);
    else if (readHexFileBytes(path, &input, &read,
                              openFailure.isEmpty() ? QStringLiteral("Cannot open HEX file") : openFailure))
        read = readHexBytes(input, path, LineMap(), options);
    if (read.ok() && read.dataParts == 0) {
        read.status = HexReadResult::NoData;
        read.error = QStringLiteral("%1 holds no data").arg(QDir::toNativeSeparators(path));
        read.parts.clear();
    }
    if (bytes)
        *bytes = read.ok() ? input : QByteArray();
    return read;
}

QString convertIhexFile(const QString &inputPath, QString *error)
{
    HexReadResult read;
    const std::optional<IhexConversion> c = convertChecked(inputPath, &read);
    if (!c) {
        if (error)
            *error = read.error;
        return QString();
    }
    const QString out = ihexOutputPath(inputPath);
    if (!saveAll(out, c->text, error))
        return QString();
    return out;
}

quint32 blockSize(BlockForm form)
{
    return (form == BlockForm::Hex16Slot || form == BlockForm::Hex16Button) ? 0x4000 : 0x1000;
}

QString blockOutputPath(const QString &inputPath, BlockForm form, int c, const QStringList &models)
{
    // The copy's suffix is lower case whatever the input's.
    const QString suffix = FileNames::suffixOf(inputPath);
    const QString base = dirBase(inputPath);
    const bool sixteen = blockSize(form) == 0x4000;
    const QString digits = sixteen ? QStringLiteral("16") : QStringLiteral("4");
    auto model = [&](int k) { return QLatin1Char('_') + models.value(k); };

    if (suffix == QLatin1String("hexf"))
        return base + QStringLiteral(".hexf") + digits;
    if (suffix == QLatin1String("ihex")) {
        const int k = (form == BlockForm::Hex4Slot) ? c : int(Chip::Qmx3820);
        return base + model(k) + QStringLiteral(".ihex") + digits;
    }
    if (suffix == QLatin1String("hex")) {
        int k = c;
        switch (form) {
        // A 16 KB copy bears its own model's name where flash goes in 16 KB blocks.
        case BlockForm::Hex16Slot: k = Chip::flashBlock(c) == 0x4000 ? c : int(Chip::Qmx3820); break;
        case BlockForm::Hex16Button:
        case BlockForm::Hex4Button: k = Chip::namesButtonBlockCopies(c) ? c : int(Chip::Qmx3802); break;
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
