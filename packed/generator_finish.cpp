// Completion of a generation: end record, the image put in place (or dropped when it
// failed, the earlier file left as it was), the boot-loader merge and the CRC-stamped
// name. Every step that does not reach its file is a failure.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/crc32.h"
#include "app/platform.h"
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

bool Run::mergeBootLoader()
{
    const MergeInput image = readMergeInput(result.outputPath);
    if (image.status != MergeInput::Read)
        return fail(QStringLiteral(" Error:") + image.error);
    const QString target = mergePath(in);
    const QByteArray text = joinedMergeText(bootLoader.text, image.text);
    QString error;
    if (!WholeFile::write(target, text, keyed() ? WholeFile::Access::OwnerOnly : WholeFile::Access::Default,
                          &error))
        return fail(QStringLiteral(" Error:") + error);
    result.mergePath = target;
    log.success(QStringLiteral("[HEXF Generation] Success: ") + target + QStringLiteral(" !!!"));
    return true;
}

bool Run::stampCrc(quint32 crc)
{
    const QString stamped = crcStampedPath(result.outputPath, crc);
    const QString refusal = FileNames::replacedInput(stamped, inputPaths(), QStringLiteral("The CRC-named image"));
    if (!refusal.isEmpty())
        return fail(QStringLiteral(" Error:") + refusal);
    // The same content gives the same name: an image built again replaces its twin in
    // the one step of the rename (a link at that name is replaced, not followed).
    QString reason;
    if (!Platform::ReplaceFile(result.outputPath, stamped, &reason))
        return fail(QStringLiteral(" Error:Cannot rename ") + result.outputPath + QStringLiteral(" to ") + stamped
                    + QStringLiteral(": ") + reason);
    result.outputPath = stamped;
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
    // place an image the write refuses (one past the reader's size limit, say); then in
    // place of the earlier file under the plain name.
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
    // The bytes read back are those the rename puts in place: the CRC name is theirs.
    const quint32 crc = in.variant == Variant::Merge ? Crc32::Compute(built) : 0;
    built.clear();
    if (!read.ok()) {
        fail(QStringLiteral(" Error:The image cannot be written to a chip: ") + read.error);
        closeOutput();
        return result;
    }
    read = HexReadResult();
    if (!hexout_commit(&error)) {
        fail(QStringLiteral(" Error:") + error);
        return result;
    }
    if (in.variant == Variant::Merge) {
        if (in.bootLoaderMerge && !mergeBootLoader())
            return result;
        if (!stampCrc(crc))
            return result;
    }
    log.lines(QStringLiteral("The App Hex file") + QLatin1Char(' ') + QStringLiteral("Last modified: ")
                  + QFileInfo(in.appPath).lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                  + QStringLiteral("\n\n"),
              LogKind::Success);
    log.success(QStringLiteral("[HEXF Generation] Success: ") + result.outputPath + QStringLiteral(" !!!"));
    result.status = 0;
    return result;
}

}  // namespace PackedGen
