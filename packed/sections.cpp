/*
 * Decides which section writers a generation needs and runs a writer by its enum value. plan()
 * looks up chip family, mode, key type and application kind in the constant table kPlan and
 * returns a first and a second call, each a Writer with the Source of its image. build() takes
 * just the Writer and the parts, so loading the image that Source names is up to the caller. A new
 * writer needs a case in both writerName() and build(), and a row in kPlan before plan() can
 * choose it.
 */
#include "packed/sections.h"

#include <QFileInfo>

namespace Sections {

const QString kNoOtaText = QStringLiteral("No OTA");

QString writerName(Writer w)
{
    switch (w) {
    case Writer::None: return QStringLiteral("none");
    case Writer::SegmentTable: return QStringLiteral("BuildSegmentTable");
    case Writer::SegmentList: return QStringLiteral("BuildSegmentList");
    case Writer::FlashWindowTable: return QStringLiteral("BuildFlashWindowTable");
    case Writer::SegmentData: return QStringLiteral("BuildSegmentData");
    case Writer::SectionsOta: return QStringLiteral("BuildSectionsOta");
    case Writer::SectionsFlash: return QStringLiteral("BuildSectionsFlash");
    case Writer::SectionsFlash100: return QStringLiteral("BuildSectionsFlash100");
    case Writer::SectionsCcm: return QStringLiteral("BuildSectionsCcm");
    case Writer::SectionsOap2: return QStringLiteral("BuildSectionsOap2");
    case Writer::SectionsSecMic: return QStringLiteral("BuildSectionsSecMic");
    case Writer::SectionsBlockEnc: return QStringLiteral("BuildSectionsBlockEnc");
    case Writer::SectionsHex16: return QStringLiteral("BuildSectionsHex16");
    }
    // Reached by a value with no case above. Leaving out a default label lets the compiler warn
    // about an enumerator that was forgotten.
    return QString();
}

AppKind appKind(const QString &appPath, bool oapRow)
{
    // The suffix is what follows the last dot, in either case, so "app.IHEX" counts. For another
    // suffix oapRow makes no difference.
    if (QFileInfo(appPath).suffix().compare(QLatin1String("ihex"), Qt::CaseInsensitive) != 0)
        return AppKind::Hex;
    return oapRow ? AppKind::IhexOap : AppKind::IhexApp;
}

namespace {

enum class KeyRule { Any, SecMic, NotSecMic };
enum class AppRule { Any, Ihex, IhexOap, IhexApp };

// One row: which writers serve a family in a mode, for a key type and application kind.
// The first row that matches wins.
struct PlanRow {
    Family family;
    bool ota;
    KeyRule key;
    AppRule app;
    WriterCall first;
    WriterCall second;
};

// Order matters for Qmx3830 in OTA mode: its Ihex row must stand before its Any row, which would
// otherwise catch the ihex applications and drop their SectionsOap2 table. A Hex application fails
// the Ihex row, falls to the next and gets SectionsCcm alone. An empty second call means there is
// no second table.
const PlanRow kPlan[] = {
    // OTA modes: the boot image's table first, the application's second.
    {Family::Qmx3820, true, KeyRule::SecMic, AppRule::Any,
     {Writer::SectionsSecMic, Source::BootFile}, {Writer::SectionsHex16, Source::AppHex16File}},
    {Family::Qmx3820, true, KeyRule::NotSecMic, AppRule::Any,
     {Writer::SectionsOta, Source::BootFile}, {Writer::SectionsHex16, Source::AppHex16File}},
    {Family::Qmx3830, true, KeyRule::Any, AppRule::Ihex,
     {Writer::SectionsCcm, Source::BootFile}, {Writer::SectionsOap2, Source::AppFile}},
    {Family::Qmx3830, true, KeyRule::Any, AppRule::Any,
     {Writer::SectionsCcm, Source::BootFile}, {}},
    {Family::Qmx3836, true, KeyRule::Any, AppRule::Any,
     {Writer::FlashWindowTable, Source::BootFile}, {Writer::SegmentData, Source::AppHex4File}},
    {Family::Qmx3802, true, KeyRule::Any, AppRule::Any,
     {Writer::SegmentTable, Source::BootFile}, {Writer::SegmentList, Source::AppWindowParts}},
    {Family::Qmx3856, true, KeyRule::Any, AppRule::Any,
     {Writer::SegmentTable, Source::BootFile}, {Writer::SegmentList, Source::AppWindowParts}},
    {Family::Qmx3860, true, KeyRule::Any, AppRule::Any,
     {Writer::SegmentTable, Source::BootFile}, {Writer::SegmentList, Source::AppWindowParts}},
    // "No OTA": one table, of the application image.
    {Family::Qmx3820, false, KeyRule::SecMic, AppRule::Any, {Writer::SectionsSecMic, Source::AppFile}, {}},
    {Family::Qmx3820, false, KeyRule::NotSecMic, AppRule::Any, {Writer::SectionsFlash, Source::AppFile}, {}},
    {Family::Qmx3860, false, KeyRule::Any, AppRule::Any, {Writer::SectionsFlash100, Source::AppFile}, {}},
    {Family::Qmx3856, false, KeyRule::Any, AppRule::Any, {Writer::SectionsBlockEnc, Source::AppFile}, {}},
    {Family::Qmx3830, false, KeyRule::Any, AppRule::IhexOap, {Writer::SectionsOap2, Source::AppFile}, {}},
    {Family::Qmx3830, false, KeyRule::Any, AppRule::IhexApp, {Writer::SectionsCcm, Source::AppFile}, {}},
    {Family::Qmx3836, false, KeyRule::Any, AppRule::Any, {Writer::FlashWindowTable, Source::AppFile}, {}},
    {Family::Qmx3802, false, KeyRule::Any, AppRule::Any, {Writer::SegmentTable, Source::AppWindowParts}, {}},
};

bool keyMatches(KeyRule rule, int keyType)
{
    const bool secMic = EncKeyType(keyType) == EncKeyType::SecMic;
    // Past Any, this compares two yes/no answers. NotSecMic with another key type is false ==
    // false, a match; NotSecMic with SecMic is false == true, no match.
    return rule == KeyRule::Any || (rule == KeyRule::SecMic) == secMic;
}

bool appMatches(AppRule rule, AppKind app)
{
    switch (rule) {
    case AppRule::Any: return true;
    // Takes both ihex kinds, whichever row type the application came from.
    case AppRule::Ihex: return app != AppKind::Hex;
    case AppRule::IhexOap: return app == AppKind::IhexOap;
    case AppRule::IhexApp: return app == AppKind::IhexApp;
    }
    return false;
}

}  // namespace

SectionPlan plan(int chipVersion, bool ota, int keyType, AppKind app)
{
    const Family family = familyOf(chipVersion);
    for (const PlanRow &row : kPlan)
        if (row.family == family && row.ota == ota && keyMatches(row.key, keyType) && appMatches(row.app, app))
            return {row.first, row.second};
    // No row fits, as for Qmx3830 without OTA and a Hex application, which has rows for the two
    // ihex kinds only.
    return {};
}

// `parts` is passed on by non-const reference, so a writer may change the caller's list.
// Writer::None is refused rather than treated as nothing to do: a caller has to skip an absent
// second call itself.
SectionResult build(Writer w, HexPackList &parts, const SectionInputs &in)
{
    switch (w) {
    case Writer::None: return SectionResult::refused(QStringLiteral(" Error:No section writer for this chip and mode"));
    case Writer::SegmentTable: return buildSegmentTable(parts, in);
    case Writer::SegmentList: return buildSegmentList(parts, in);
    case Writer::FlashWindowTable: return buildFlashWindowTable(parts, in);
    case Writer::SegmentData: return buildSegmentData(parts, in);
    case Writer::SectionsOta: return buildSectionsOta(parts, in);
    case Writer::SectionsFlash: return buildSectionsFlash(parts, in);
    case Writer::SectionsFlash100: return buildSectionsFlash100(parts, in);
    case Writer::SectionsCcm: return buildSectionsCcm(parts, in);
    case Writer::SectionsOap2: return buildSectionsOap2(parts, in);
    case Writer::SectionsSecMic: return buildSectionsSecMic(parts, in);
    case Writer::SectionsBlockEnc: return buildSectionsBlockEnc(parts, in);
    case Writer::SectionsHex16: return buildSectionsHex16(parts, in);
    }
    return SectionResult::refused(QStringLiteral(" Error:Unknown section writer"));
}

bool checkHexfInputs(bool ota, const QStringList &rowTypes, const QString &bootPath,
                     const QString &appPath)
{
    // APP and OAP share one counter, so a form with one row of each has two applications and
    // fails. Rows of other types are ignored.
    int boots = 0, apps = 0;
    for (const QString &t : rowTypes) {
        if (t == QLatin1String("BOOT"))
            ++boots;
        else if (t == QLatin1String("APP") || t == QLatin1String("OAP"))
            ++apps;
    }
    const auto isFile = [](const QString &path) { return !path.isEmpty() && QFileInfo(path).isFile(); };
    // Without OTA the boot rows and the boot path play no part: a BOOT row, even a second one,
    // does not fail the check.
    if (!ota)
        return apps == 1 && isFile(appPath);
    return boots == 1 && apps == 1 && isFile(bootPath) && isFile(appPath);
}

}  // namespace Sections
