// Completion of a generation: end record, the image read back, then the image under its
// CRC-stamped name and the boot-loader merge staged together, to take their names only
// once both are whole (a failure leaves every earlier file as it was). Every step that
// does not reach its file is a failure.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/crc32.h"
#include "app/filenames.h"
#include "app/wholefile.h"
#include "image/hexvariants.h"
#include "image/intelhex.h"
#include "packed/generator_run.h"

namespace PackedGen {

QString crcStampedPath(const QString &path, quint32 crc)
{
    const QFileInfo fi(path);
    const QString name = fi.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1);
    const QString middle = QStringLiteral("_%1.").arg(crc, 8, 16, QLatin1Char('0')).toUpper();
    return fi.path() + QLatin1Char('/') + stem + middle + suffix;
}

namespace {

// Whether `name` is a CRC-stamped form of the image at `path` (any CRC).
bool isStampOf(const QString &path, const QString &name)
{
    const QString stamped = QFileInfo(crcStampedPath(path, 0)).fileName();
    const int at = stamped.lastIndexOf(QLatin1String("_00000000."));
    if (at < 0 || name.size() != stamped.size() || !name.startsWith(stamped.left(at + 1))
        || !name.endsWith(stamped.mid(at + 9)))
        return false;
    for (const QChar c : name.midRef(at + 1, 8)) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

}  // namespace

QByteArray joinedMergeText(const QByteArray &bootLoader, const QByteArray &image)
{
    QByteArray boot = bootLoader;
    boot.replace("\r", "");
    if (!boot.isEmpty() && !boot.endsWith('\n'))
        boot += '\n';
    QByteArray img = image;
    img.replace("\r", "");
    return boot + img;
}

MergeInput readMergeInput(const QString &path)
{
    MergeInput in;
    const HexReadResult r =
        HexVariants::readImageFile(path, &in.text, QStringLiteral("Cannot read %1").arg(QDir::toNativeSeparators(path)));
    if (r.ok())
        in.status = MergeInput::Read;
    else if (r.status == HexReadResult::OpenFailed)
        in.status = MergeInput::Unopened;
    else
        in.status = MergeInput::Refused;
    in.error = r.error;
    return in;
}

// The boot loader the "_merge" file joins, chosen and judged before the image takes its
// name: a build that cannot complete its merge leaves the earlier image as it was.
bool Run::readBootLoader()
{
    bootLoaderPath = hooks.chooseBootLoader ? hooks.chooseBootLoader() : QString();
    bootLoader = readMergeInput(bootLoaderPath);
    if (bootLoader.status == MergeInput::Unopened) {
        if (hooks.message)
            hooks.message(QStringLiteral("Cannot open bootLoader files"));
        if (hooks.forgetBootLoaderMerge)
            hooks.forgetBootLoaderMerge();
        return false;
    }
    if (bootLoader.status != MergeInput::Read)
        return fail(QStringLiteral(" Error:") + bootLoader.error);
    return true;
}

bool Run::stageOutputs(const QByteArray &image)
{
    OutputSet &set = outputs();
    set.addInputs(inputPaths());
    const WholeFile::Access access = keyed() ? WholeFile::Access::OwnerOnly : WholeFile::Access::Default;
    // The same content gives the same name: an image built again replaces its twin.
    const bool stamped = in.variant == Variant::Merge;
    const QString target = stamped ? crcStampedPath(result.outputPath, Crc32::Compute(image)) : result.outputPath;
    QString error;
    if (stamped) {
        // A build stopped after it staged its image left it under a name that only a build
        // of the same bytes writes again (a keyed image: a line's keys). Best effort: one
        // that cannot be removed is no reason to refuse this build.
        QStringList removed;
        const QString plain = result.outputPath;
        WholeFile::removeLeftovers(QFileInfo(plain).path(), [&plain](const QString &name) { return isStampOf(plain, name); },
                                   &removed, &error);
        error.clear();
    }
    if (!set.stage(target, image, access, stamped ? QStringLiteral("The CRC-named image") : QStringLiteral("The image"),
                   &error))
        return fail(QStringLiteral(" Error:") + error);
    result.outputPath = target;
    if (stamped && in.bootLoaderMerge) {
        const QString merge = mergePath(in);
        if (!set.stage(merge, joinedMergeText(bootLoader.text, image), access, QStringLiteral("The merge file"),
                       &error))
            return fail(QStringLiteral(" Error:") + error);
        result.mergePath = merge;
    }
    return true;
}

Result Run::finish()
{
    const bool ended = hexout_finish(&hs);
    result.reachedEnd = true;
    if (!ended) {
        // Out of space, say: the cut image goes with its temporary file, the earlier
        // file stays, and the line gives the system's reason.
        fail(QStringLiteral(" Error:") + hexout_error());
        closeOutput();
        return result;
    }
    if (layoutFailed) {
        closeOutput();
        if (hooks.message)
            hooks.message(QStringLiteral("[HEXF Generation] failed, the earlier output file is left as it was"));
        return result;
    }
    // Whole: synced and read back as the write will read it, so a build never puts in
    // place an image the write refuses (one past the reader's size limit, say).
    QString error, staged;
    if (!hexout_stage(&staged, &error)) {
        fail(QStringLiteral(" Error:") + error);
        closeOutput();
        return result;
    }
    QByteArray built;
    HexReadResult read;
    if (readHexFileBytes(staged, &built, &read))
        read = readHexBytes(built, QDir::toNativeSeparators(result.outputPath));
    if (!read.ok()) {
        fail(QStringLiteral(" Error:The image cannot be written to a chip: ") + read.error);
        closeOutput();
        return result;
    }
    read = HexReadResult();
    // The bytes are in hand: the streamed file goes, and every output is staged from them.
    closeOutput();
    if (!stageOutputs(built))
        return result;
    built.clear();
    QString committed;
    if (!hooks.outputs && !ownOutputs.commit(&committed)) {
        fail(QStringLiteral(" Error:") + committed);
        return result;
    }
    if (!result.mergePath.isEmpty())
        log.success(QStringLiteral("[HEXF Generation] Success: ") + result.mergePath + QStringLiteral(" !!!"));
    log.lines(QStringLiteral("The App Hex file") + QLatin1Char(' ') + QStringLiteral("Last modified: ")
                  + QFileInfo(in.appPath).lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                  + QStringLiteral("\n\n"),
              LogKind::Success);
    log.success(QStringLiteral("[HEXF Generation] Success: ") + result.outputPath + QStringLiteral(" !!!"));
    result.status = 0;
    return result;
}

}  // namespace PackedGen
