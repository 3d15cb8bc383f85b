// Windows, section blocks and the order of one generation. The records, layout checks
// and resources are in generator_records.cpp, the completion in generator_finish.cpp.
#include "packed/generator.h"

#include <QFileInfo>

#include "app/filenames.h"
#include "image/intelhex.h"
#include "packed/generator_run.h"

using namespace Sections;

namespace PackedGen {

namespace {

// The address as the window test reads it: signed 32-bit, out of range or not hex -> 0.
qint64 windowAddress(const QString &text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 16);
    if (!ok || v < 0 || v > 0x7FFFFFFF)
        return 0;
    return v;
}

using FileNames::suffixOf;

}  // namespace

HexPackList partsInWindow(const HexPackList &parts, qint64 lo, qint64 hi, LogSink *log)
{
    HexPackList out;
    BoundedLines shown(log, LogKind::Success, QStringLiteral("[hexPack]: "));
    for (const HexPackPtr &p : parts) {
        const qint64 a = windowAddress(p->getAddr());
        if (lo < a && a < hi) {
            out.append(makeHexPack(p->getSize(), p->getAddr(), p->getData()));
            shown.add(p->getAddr() + QLatin1Char(' ') + p->getSize());
        }
    }
    shown.finish(QStringLiteral("parts"));
    return out;
}

QString outputPath(const Inputs &in)
{
    const QFileInfo fi(in.appPath);
    const bool hexo = Chip::programsOtp(in.chip, in.otp);
    const QString model = in.modelNames.value(Chip::known(in.chip) ? in.chip : Qmx3802);
    return fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QLatin1Char('_') + model
        + (hexo ? QStringLiteral(".hexo") : QStringLiteral(".hexf"));
}

QString mergePath(const Inputs &in)
{
    QString p = outputPath(in);
    const int dot = p.lastIndexOf(QLatin1Char('.'));
    return p.left(dot) + QStringLiteral("_merge") + p.mid(dot);
}

OutputNames possibleOutputs(const QString &appPath, const QStringList &modelNames)
{
    const QFileInfo fi(appPath);
    OutputNames out;
    for (const QString &model : modelNames) {
        const QString stem = fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QLatin1Char('_') + model;
        for (const char *suffix : {".hexf", ".hexo"}) {
            out.unstamped << stem + QLatin1String(suffix);
            out.merge << stem + QStringLiteral("_merge") + QLatin1String(suffix);
        }
    }
    return out;
}

FrontFields frontFields(int chip, bool ota, bool otp)
{
    FrontFields f;
    switch (familyOf(chip)) {
    case Family::Qmx3820:
    case Family::Qmx3860:
        f.flaAddr = ota ? QStringLiteral("3000") : QStringLiteral("11000");
        break;
    case Family::Qmx3856:
        f.flaAddr = otp ? QStringLiteral("1fff8100") : QStringLiteral("11005000");
        break;
    case Family::Qmx3830:
        f.tickLowWrite = f.tickOtp = true;
        f.flaAddr = QStringLiteral("1fff8100");
        break;
    case Family::Qmx3836:
        f.tickLowWrite = true;
        f.flaAddr = otp ? QStringLiteral("00020100") : QStringLiteral("11005000");
        break;
    case Family::Qmx3802:
    case Family::Unknown:
        f.flaAddr = QStringLiteral("9000");
        break;
    }
    return f;
}

bool bootIsEncrypted(int chip, int keyType, const QString &bootPath)
{
    const Family f = familyOf(chip);
    return (f == Family::Qmx3820 && keyType == KeySecMic)
        || (f == Family::Qmx3836 && suffixOf(bootPath) == QLatin1String("ihex"));
}

QString runAddressFor(int chip)
{
    return chip == Qmx3802 ? QStringLiteral("1FFF4000") : QStringLiteral("1FFF4800");
}

AppForm applicationForm(const QString &appPath, int chip, bool ota)
{
    if (suffixOf(appPath) == QLatin1String("ihex"))
        return ota ? AppForm::ConvertedHex16 : AppForm::Converted;
    const Family f = familyOf(chip);
    if (ota && (f == Family::Qmx3820 || f == Family::Qmx3860))
        return AppForm::Hex16;
    return AppForm::AsIs;
}

Result generate(const Inputs &in, const Hooks &hooks, LogSink &log)
{
    Run run(in, hooks, log);
    return run.exec();
}

// ---- Run: phase 5, windows and payloads ----------------------------------------------

bool Run::fail(const QString &line)
{
    log.error(line);
    return false;
}

bool Run::windows()
{
    // The windows (lo, hi) of the chip's family: those of the XIP list first, then the
    // application's.
    struct Window {
        qint64 lo, hi;
        bool xip;
    };
    const Family f = familyOf(in.chip);
    QList<Window> ws;
    if ((f == Family::Qmx3856 && in.otp) || f == Family::Qmx3830)
        ws = {{0x1FFF8000, 0x1FFFBFFF, true}, {0x1FFE0000, 0x1FFF8000, false}};
    else if (f == Family::Qmx3836)
        ws = {{0x20000, 0x21FFF, true}, {0x40000, 0xBFFFF, true}, {0x28000, 0x40000, false}};
    else
        ws = {{0, 0x1FFF0000, true}, {0x1FFE0000, 0x20012800, false}};

    const HexPackList &app = in.appImage;
    for (const Window &w : ws) {
        if (!w.xip)
            continue;
        const HexPackList taken = partsInWindow(app, w.lo, w.hi, &log);
        if (f == Family::Qmx3836 && w.lo == 0x40000)
            flashWindow = !taken.isEmpty();
        xip += taken;
    }
    if (!xip.isEmpty())
        log.success(QStringLiteral("[XIP HexPack Size]: ") + QString::number(xip.size()));
    for (const Window &w : ws)
        if (!w.xip)
            appParts = partsInWindow(app, w.lo, w.hi, &log);
    log.success(QStringLiteral("[App HexPack Size]: ") + QString::number(appParts.size()));

    // Every application byte goes out exactly once: a part the windows leave out would
    // be listed by a table built from the file but never written; a part in both would
    // be written twice. Each part is judged by its own address, so parts that share one
    // (an empty part before a repeated extended-address record) count once each.
    for (const HexPackPtr &p : app) {
        const qint64 a = windowAddress(p->getAddr());
        int taken = 0;
        for (const Window &w : ws)
            if (w.lo < a && a < w.hi)
                ++taken;
        if (taken == 0)
            return fail(QStringLiteral(" Error:The application part at %1 lies in no address window of %2")
                            .arg(p->getAddr(), in.modelNames.value(in.chip)));
        if (taken > 1)
            return fail(QStringLiteral(" Error:The application part at %1 lies in both address windows of %2")
                            .arg(p->getAddr(), in.modelNames.value(in.chip)));
    }
    return true;
}

QString Run::converted(const QString &path)
{
    if (suffixOf(path) != QLatin1String("ihex"))
        return path;
    return hooks.ihexToHex ? hooks.ihexToHex(path) : QString();
}

bool Run::callSection(const Sections::WriterCall &call, const QString &boot, QString *text)
{
    using Sections::Source;
    using Sections::Writer;
    if (call.writer == Writer::None)
        return true;
    SectionCall c;
    c.writer = call.writer;
    const bool listWriter = call.writer == Writer::SegmentTable || call.writer == Writer::SectionsOta;
    switch (call.source) {
    case Source::None:
        break;
    case Source::BootFile:
        if (listWriter)
            c.parts = &bootParts;
        else
            c.path = boot;
        break;
    case Source::AppFile:
        c.path = converted(in.appPath);
        break;
    case Source::AppHex16File:
        c.path = blockFormOfApp(false);
        break;
    case Source::AppHex4File:
        c.path = blockFormOfApp(true);
        break;
    case Source::AppWindowParts:
        c.parts = &appParts;
        break;
    }
    const QString name = Sections::writerName(call.writer);
    if (!c.parts && c.path.isEmpty())
        return fail(QStringLiteral(" Error:%1 has no image to read").arg(name));
    if (!hooks.section)
        return fail(QStringLiteral(" Error:%1 is not available in this build").arg(name));
    const Sections::SectionResult r = hooks.section(c);
    if (!r.ok)
        return fail(r.error.isEmpty() ? QStringLiteral(" Error:%1 failed").arg(name) : r.error);
    *text = r.text;
    return true;
}

bool Run::readBoot(const QString &path)
{
    const HexReadResult r = readHexFile(path);
    if (!r.ok())
        return fail(r.error);
    bootParts = r.parts;
    return true;
}

// The 16 KB (or 4 KB) form of the application for the second block.
QString Run::blockFormOfApp(bool fourKb)
{
    const QString app = in.appPath;
    const QString s = suffixOf(app);
    if (s == QLatin1String("hex16") || s == QLatin1String("ihex16"))
        return app;
    const auto &copy = fourKb ? hooks.hex4Copy : hooks.hex16Copy;
    const QString source = converted(app);
    if (source.isEmpty() || !copy)
        return QString();
    return copy(source);
}

// The boot image in OTA modes (encrypted where the family's table covers the boot
// image's MICs), then the two tables of the plan.
bool Run::sections()
{
    const Family f = familyOf(in.chip);
    QString boot;
    if (in.ota) {
        boot = converted(in.bootPath);
        if (boot.isEmpty())
            return fail(QStringLiteral(" Error:Cannot convert ") + in.bootPath);
        if (bootIsEncrypted(in.chip, in.keyType, in.bootPath)) {
            bootParts = hooks.loadBootEncrypted ? hooks.loadBootEncrypted(boot) : HexPackList();
            if (bootParts.isEmpty())
                return fail(QStringLiteral(" Error:The encrypted boot image could not be loaded"));
        } else if (!readBoot(boot)) {
            return false;
        }
        // The SEC_MIC boot table is laid out in the order of the generator's own passes.
        if (f == Family::Qmx3820 && in.keyType == KeySecMic)
            applyBootOrder(bootParts, bootOrderPasses(in.chip, in.variant == Variant::WriteSequence));
    }
    const Sections::SectionPlan p =
        Sections::plan(in.chip, in.ota, in.keyType, Sections::appKind(in.appPath, in.oapApp));
    return callSection(p.first, boot, &firstText) && callSection(p.second, boot, &secondText);
}

// Write sequence, OTA, QMX3830/3833: boot and application must carry the same version.
bool Run::versionCheck()
{
    HexPackList version = partsInWindow(bootParts, 0x1FFF0000, 0x1FFF2000, &log);
    if (version.isEmpty())
        version = partsInWindow(bootParts, 0x1FFF8000, 0x1FFFBFFF, &log);
    if (version.isEmpty() || xip.isEmpty()
        || version.first()->getData().mid(8, 8) != xip.first()->getData().mid(8, 8))
        return fail(QStringLiteral("boot app version consistency check fail!"));
    return true;
}

// The image and its merge file go beside the application under names of their own
// making: one that leads to a file the build reads (a resource row, say) would empty it.
QStringList Run::inputPaths() const
{
    QStringList inputs{in.appPath, in.bootPath, bootLoaderPath};
    for (const ResourceRow &row : in.rows)
        inputs << row.path;
    return inputs;
}

bool Run::outputsReplaceNoInput()
{
    const QStringList inputs = inputPaths();
    QStringList outputs{result.outputPath};
    if (in.variant == Variant::Merge && in.bootLoaderMerge)
        outputs << mergePath(in);
    for (const QString &out : outputs) {
        const QString refusal = FileNames::replacedInput(out, inputs);
        if (!refusal.isEmpty())
            return fail(QStringLiteral(" Error:") + refusal);
    }
    return true;
}

// APP_ADDR is empty or "NULL" when none is given; any other text that is no 32-bit hex
// number would read as 0 and put the application where nobody asked for it.
bool Run::appAddressReadable()
{
    const QString &text = in.appAddr;
    bool ok = text.isEmpty() || text == QLatin1String("NULL");
    if (!ok)
        text.trimmed().toUInt(&ok, 16);
    return ok || fail(QStringLiteral(" Error:APP_ADDR \"%1\" is not a 32-bit hex address").arg(text));
}

Result Run::exec()
{
    result.status = 1;
    if (!appAddressReadable() || !windows() || !sections())
        return result;
    bootOrder = bootParts;
    if (!preflight())
        return result;
    if (in.variant == Variant::WriteSequence && in.ota && familyOf(in.chip) == Family::Qmx3830 && !versionCheck())
        return result;

    result.outputPath = outputPath(in);
    const bool joinsBootLoader = in.variant == Variant::Merge && in.bootLoaderMerge;
    if (joinsBootLoader && !readBootLoader())
        return result;
    if (!outputsReplaceNoInput())
        return result;
    if (!openOutput())
        return result;
    if (!records()) {
        // Whatever stopped the build, the partial image goes with its temporary file;
        // the earlier file of that name stays as it was.
        closeOutput();
        return result;
    }
    return finish();
}

}  // namespace PackedGen
