// Windows, section blocks and the order of one generation. The records, layout checks
// and resources are in generator_records.cpp, the completion in generator_finish.cpp.
#include "packed/generator.h"

#include <QFileInfo>

#include "image/intelhex.h"
#include "packed/generator_run.h"

using namespace PackedChip;

namespace PackedGen {

QString sectionName(Section s)
{
    switch (s) {
    case Section::SecMic: return QStringLiteral("BuildSectionsSecMic");
    case Section::Ota: return QStringLiteral("BuildSectionsOta");
    case Section::Hex16: return QStringLiteral("BuildSectionsHex16");
    case Section::Flash: return QStringLiteral("BuildSectionsFlash");
    case Section::Flash100: return QStringLiteral("BuildSectionsFlash100");
    case Section::BlockEnc: return QStringLiteral("BuildSectionsBlockEnc");
    case Section::Ccm: return QStringLiteral("BuildSectionsCcm");
    case Section::Oap2: return QStringLiteral("BuildSectionsOap2");
    case Section::FlashWindowTable: return QStringLiteral("BuildFlashWindowTable");
    case Section::SegmentData: return QStringLiteral("BuildSegmentData");
    case Section::SegmentTable: return QStringLiteral("BuildSegmentTable");
    case Section::SegmentList: return QStringLiteral("BuildSegmentList");
    }
    return QString();
}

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

QString suffixOf(const QString &path) { return QFileInfo(path).suffix(); }

}  // namespace

HexPackList partsInWindow(const HexPackList &parts, qint64 lo, qint64 hi, LogSink *log)
{
    HexPackList out;
    for (const HexPackPtr &p : parts) {
        const qint64 a = windowAddress(p->getAddr());
        if (lo < a && a < hi) {
            out.append(makeHexPack(p->getSize(), p->getAddr(), p->getData()));
            if (log)
                log->success(QStringLiteral("[hexPack]: ") + p->getAddr() + QLatin1Char(' ') + p->getSize());
        }
    }
    return out;
}

QString outputPath(const Inputs &in)
{
    const QFileInfo fi(in.appPath);
    const Family f = familyOf(in.chip);
    const bool hexo = f == Family::F3830 || ((f == Family::F3856 || f == Family::F3836) && in.otp);
    const bool known = in.chip >= QMX3802 && in.chip <= QMX3800;
    const QString model = in.modelNames.value(known ? in.chip : QMX3802);
    return fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QLatin1Char('_') + model
        + (hexo ? QStringLiteral(".hexo") : QStringLiteral(".hexf"));
}

QString mergePath(const Inputs &in)
{
    QString p = outputPath(in);
    const int dot = p.lastIndexOf(QLatin1Char('.'));
    return p.left(dot) + QStringLiteral("_merge") + p.mid(dot);
}

FrontFields frontFields(int chip, bool ota, bool otp)
{
    FrontFields f;
    switch (familyOf(chip)) {
    case Family::F3820:
    case Family::F3860:
        f.flaAddr = ota ? QStringLiteral("3000") : QStringLiteral("11000");
        break;
    case Family::F3856:
        f.flaAddr = otp ? QStringLiteral("1fff8100") : QStringLiteral("11005000");
        break;
    case Family::F3830:
        f.tickLowWrite = f.tickOtp = true;
        f.flaAddr = QStringLiteral("1fff8100");
        break;
    case Family::F3836:
        f.tickLowWrite = true;
        f.flaAddr = otp ? QStringLiteral("00020100") : QStringLiteral("11005000");
        break;
    case Family::F3802:
        f.flaAddr = QStringLiteral("9000");
        break;
    }
    return f;
}

QString runAddressFor(int chip)
{
    return chip == QMX3802 ? QStringLiteral("1FFF4000") : QStringLiteral("1FFF4800");
}

AppForm applicationForm(const QString &appPath, int chip, bool ota)
{
    if (suffixOf(appPath) == QLatin1String("ihex"))
        return ota ? AppForm::ConvertedHex16 : AppForm::Converted;
    const Family f = familyOf(chip);
    if (ota && (f == Family::F3820 || f == Family::F3860))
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
    const Family f = familyOf(in.chip);
    const HexPackList &app = in.appImage;
    if ((f == Family::F3856 && in.otp) || f == Family::F3830) {
        xip = partsInWindow(app, 0x1FFF8000, 0x1FFFBFFF, &log);
    } else if (f == Family::F3836) {
        xip = partsInWindow(app, 0x20000, 0x21FFF, &log);
        const HexPackList flash = partsInWindow(app, 0x40000, 0xBFFFF, &log);
        flashWindow = !flash.isEmpty();
        xip += flash;
    } else {
        xip = partsInWindow(app, 0, 0x1FFF0000, &log);
    }
    if (!xip.isEmpty())
        log.success(QStringLiteral("[XIP HexPack Size]: ") + QString::number(xip.size()));

    if ((f == Family::F3856 && in.otp) || f == Family::F3830)
        appParts = partsInWindow(app, 0x1FFE0000, 0x1FFF8000, &log);
    else if (f == Family::F3836)
        appParts = partsInWindow(app, 0x28000, 0x40000, &log);
    else
        appParts = partsInWindow(app, 0x1FFE0000, 0x20012800, &log);
    log.success(QStringLiteral("[App HexPack Size]: ") + QString::number(appParts.size()));

    // Every application byte goes out exactly once: a part the windows leave out would
    // be listed by a table built from the file but never written; a part in both would
    // be written twice.
    for (const HexPackPtr &p : app) {
        int taken = 0;
        for (const HexPackList *list : {&xip, &appParts})
            for (const HexPackPtr &q : *list)
                if (q->getAddr() == p->getAddr())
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

bool Run::callSection(Section s, const QString &path, HexPackList *parts, QString *text)
{
    if (!parts && path.isEmpty())
        return fail(QStringLiteral(" Error:%1 has no image to read").arg(sectionName(s)));
    if (!hooks.section)
        return fail(QStringLiteral(" Error:%1 is not available in this build").arg(sectionName(s)));
    SectionCall call;
    call.section = s;
    call.path = path;
    call.parts = parts;
    const SectionText r = hooks.section(call);
    if (!r.ok)
        return fail(r.error.isEmpty() ? QStringLiteral(" Error:%1 failed").arg(sectionName(s)) : r.error);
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
    const QString source = s == QLatin1String("ihex") ? converted(app) : app;
    if (source.isEmpty() || !copy)
        return QString();
    return copy(source);
}

bool Run::sections()
{
    const Family f = familyOf(in.chip);
    const bool secMic = in.keyType == KeySecMic;
    const QString appSuffix = suffixOf(in.appPath);

    if (!in.ota) {
        const QString app = converted(in.appPath);
        if (app.isEmpty())
            return fail(QStringLiteral(" Error:Cannot convert ") + in.appPath);
        switch (f) {
        case Family::F3820:
            return callSection(secMic ? Section::SecMic : Section::Flash, app, nullptr, &firstText);
        case Family::F3860:
            return callSection(Section::Flash100, app, nullptr, &firstText);
        case Family::F3856:
            return callSection(Section::BlockEnc, app, nullptr, &firstText);
        case Family::F3830:
            // Only ".ihex" applications carry a CCM table of their own.
            if (appSuffix != QLatin1String("ihex"))
                return true;
            return callSection(in.oapApp ? Section::Oap2 : Section::Ccm, app, nullptr, &firstText);
        case Family::F3836:
            return callSection(Section::FlashWindowTable, app, nullptr, &firstText);
        case Family::F3802:
            return callSection(Section::SegmentTable, QString(), &appParts, &firstText);
        }
        return true;
    }

    const QString boot = converted(in.bootPath);
    if (boot.isEmpty())
        return fail(QStringLiteral(" Error:Cannot convert ") + in.bootPath);
    switch (f) {
    case Family::F3820: {
        if (secMic) {
            if (!callSection(Section::SecMic, boot, nullptr, &firstText))
                return false;
            bootParts = hooks.loadBootEncrypted ? hooks.loadBootEncrypted(boot) : HexPackList();
            if (bootParts.isEmpty())
                return fail(QStringLiteral(" Error:The encrypted boot image could not be loaded"));
        } else {
            if (!readBoot(boot) || !callSection(Section::Ota, QString(), &bootParts, &firstText))
                return false;
        }
        const QString block = blockFormOfApp(false);
        if (block.isEmpty())
            return fail(QStringLiteral(" Error:Cannot make the 16 KB form of ") + in.appPath);
        return callSection(Section::Hex16, block, nullptr, &secondText);
    }
    case Family::F3830:
        if (!callSection(Section::Ccm, boot, nullptr, &firstText) || !readBoot(boot))
            return false;
        if (appSuffix == QLatin1String("ihex")) {
            const QString app = converted(in.appPath);
            return !app.isEmpty() && callSection(Section::Oap2, app, nullptr, &secondText);
        }
        return true;
    case Family::F3836: {
        if (!callSection(Section::FlashWindowTable, boot, nullptr, &firstText))
            return false;
        if (suffixOf(in.bootPath) == QLatin1String("ihex")) {
            bootParts = hooks.loadBootEncrypted ? hooks.loadBootEncrypted(boot) : HexPackList();
            if (bootParts.isEmpty())
                return fail(QStringLiteral(" Error:The encrypted boot image could not be loaded"));
        } else if (!readBoot(in.bootPath)) {
            return false;
        }
        const QString block = blockFormOfApp(true);
        if (block.isEmpty())
            return fail(QStringLiteral(" Error:Cannot make the 4 KB form of ") + in.appPath);
        return callSection(Section::SegmentData, block, nullptr, &secondText);
    }
    default:  // F3802, F3856, F3860
        if (!readBoot(in.bootPath) || !callSection(Section::SegmentTable, QString(), &bootParts, &firstText))
            return false;
        return callSection(Section::SegmentList, QString(), &appParts, &secondText);
    }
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

Result Run::exec()
{
    result.status = 1;
    if (!windows() || !sections())
        return result;
    bootOrder = bootParts;
    if (!preflight())
        return result;
    if (in.variant == Variant::WriteSequence && in.ota && familyOf(in.chip) == Family::F3830 && !versionCheck())
        return result;

    result.outputPath = outputPath(in);
    if (!openOutput())
        return result;
    if (!records()) {
        closeOutput();
        return result;
    }
    return finish();
}

}  // namespace PackedGen
