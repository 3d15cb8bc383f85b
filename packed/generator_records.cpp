// The records of a packed image in file order (first block, key block, IV block, boot
// parts, second block, application), then the layout checks, binary resources and XIP
// parts. Every group starts with its own extended linear address record.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/globals.h"
#include "app/wholefile.h"
#include "image/hexvariants.h"
#include "image/intelhex.h"
#include "packed/appslots.h"
#include "packed/sectiontext.h"
#include "packed/generator_run.h"

using namespace Sections;

namespace PackedGen {

namespace {

constexpr int kGapBytes = 8;  // zero bytes between consecutive parts of a group

// Text that is no hex number, or one over 32 bits, gives 0, which looks the same as a real address
// 0. A caller that has to tell them apart must test the text first, as applicationGroup() does for
// an SLB OTA application address of "NULL".
quint32 hexValue(const QString &text)
{
    bool ok = false;
    const quint32 v = text.trimmed().toUInt(&ok, 16);
    return ok ? v : 0;
}

// Two digits a byte; a pair that is not hex gives 0, an odd last digit is dropped.
QByteArray bytesOfText(const QString &text)
{
    QByteArray out(text.size() / 2, '\0');
    for (int i = 0; i < out.size(); ++i) {
        bool ok = false;
        const uint v = text.midRef(2 * i, 2).toUInt(&ok, 16);
        out[i] = char(ok ? v : 0);
    }
    return out;
}

// Both bounds of these windows are inclusive. preflight() and bootGroups() share inFlashWindow(),
// so the parts counted as flash parts in the check are the ones placed as flash parts in the
// records.
bool inRamWindow(quint32 a) { return a >= 0x1FFF8000 && a <= 0x1FFFBFFF; }
bool inFlashWindow(quint32 a) { return a >= 0x40000 && a <= 0xBFFFF; }
// A test on the address text, not its value: "11005000" passes and "1fff1838" does not.
bool flashMapped(const HexPackPtr &p) { return p->getAddr().startsWith(QLatin1String("110")); }

}  // namespace

// The boot part addresses in the order they must stand at the head of the list: entry 0 belongs at
// index 0, and so on. An empty entry leaves its index alone. The addresses are compared as exact
// text, so they have to be spelled as getAddr() spells them, lower case included.
QStringList bootOrderPasses(int chip, bool writeSequence)
{
    if (familyOf(chip) == Family::Qmx3820)
        return {QStringLiteral("1fff0000"), QStringLiteral("1fff1838"),
                writeSequence ? QStringLiteral("1fff4800") : QString()};
    if (chip == Qmx3802)
        return {QStringLiteral("1fff0800"), QStringLiteral("20008000"), QStringLiteral("1fff4000")};
    if (chip == Qmx3812)
        return {QStringLiteral("1fff0800"), QStringLiteral("20008000"), QStringLiteral("1fff4800")};
    return {QStringLiteral("1fff0800"), QStringLiteral("20008000"), QString()};
}

// Puts parts in place by swapping, not inserting, so the part displaced from the target goes where
// the match was. With passes 1fff0800, 20008000, 1fff4000, the list 20008000, 1fff4000, 1fff0800
// becomes 1fff0800, 1fff4000, 20008000 after the first pass and 1fff0800, 20008000, 1fff4000 after
// the second. Addresses missing from the list change nothing.
void applyBootOrder(HexPackList &list, const QStringList &passes)
{
    for (int target = 0; target < passes.size(); ++target) {
        if (passes[target].isEmpty())
            continue;
        // The scan does not stop at a match, so of several parts with the same address the last
        // one found ends at the target. The size test keeps the swap inside a list shorter than
        // the passes.
        for (int i = 0; i < list.size(); ++i)
            if (list[i]->getAddr() == passes[target] && target < list.size())
                list.swapItemsAt(i, target);
    }
}

// Returns the refusal text, or an empty string when no table gets more parts than its writer can
// take. Files are read here just to count their parts; nothing is kept for the build.
QString tablePartsRefusal(int chip, bool ota, int keyType, AppKind app, const QString &appFile,
                          const QString &bootFile)
{
    const SectionPlan p = plan(chip, ota, keyType, app);
    for (const WriterCall &call : {p.first, p.second}) {
        const int most = partLimit(call.writer, keyType);
        const QString &file = call.source == Source::AppFile ? appFile
                              : call.source == Source::BootFile ? bootFile
                                                                : QString();
        // A limit of 0 means there is nothing to check for this writer. The file name is empty
        // when the call takes its input from neither the application nor the boot file.
        if (most == 0 || file.isEmpty())
            continue;
        HexReadOptions counted;
        counted.maxParts = most;
        counted.keepParts = false;
        const HexReadResult r = HexVariants::readImageFile(file, nullptr, QString(), counted);
        // Other read failures are passed over: an empty result from this function does not show
        // that the file could be read.
        if (r.status == HexReadResult::TooManyParts)
            return detail::tooManyPartsError(writerName(call.writer), r.partCount);
    }
    return QString();
}

// Checks the boot parts before their records are written, and leaves bootParts in its final order
// for bootGroups(). Without OTA no boot groups are written, so there is nothing to check.
bool Run::preflight()
{
    if (!in.ota)
        return true;
    const Family f = familyOf(in.chip);
    // bootGroups() takes bootParts.first() for this family without a test of its own, so an empty
    // list has to stop here.
    if (f == Family::Qmx3830 && bootParts.isEmpty())
        return fail(QStringLiteral(" Error:The boot image has no part to place"));
    if (f == Family::Qmx3836) {
        int inFlash = 0;
        for (const HexPackPtr &p : bootParts)
            inFlash += inFlashWindow(p->addrValue()) ? 1 : 0;
        // bootGroups() moves its base to the flash part's address and then starts the group of
        // other parts at that same base. Without OTP, a flash part at 0x46000 goes to 0x11005000 +
        // 0x1000 = 0x11006000, and the other parts would start at 0x11006000 too. A list wholly of
        // one kind has no such conflict.
        if (inFlash > 0 && inFlash < bootParts.size())
            return fail(QStringLiteral(" Error:The boot image mixes parts of the flash window 0x40000-0xBFFFF with "
                                       "other parts; their groups would overlap"));
    }
    // The boot records follow the list order; the table was made for the order the
    // section writer saw. A move now would put every later part where its entry does
    // not point.
    applyBootOrder(bootParts, bootOrderPasses(in.chip, in.variant == Variant::WriteSequence));
    // The parts themselves are compared, not their addresses, so two parts that share an address
    // still count as different. bootOrder must hold at least as many entries as bootParts.
    for (int i = 0; i < bootParts.size(); ++i)
        if (bootParts[i] != bootOrder[i])
            return fail(QStringLiteral(" Error:The boot part at %1 would be written at another place than its "
                                       "section table entry says")
                            .arg(bootParts[i]->getAddr()));
    return true;
}

// Opens the output and then resets hs, the record state that group() writes through, so it has to
// succeed before records() runs. A failure is logged and also handed to the message hook if there
// is one.
bool Run::openOutput()
{
    // An image with keys in it is owner-only from its first byte, as the key files are.
    QString error;
    if (!hexout_open(result.outputPath, keyed() ? WholeFile::Access::OwnerOnly : WholeFile::Access::Default,
                     &error)) {
        log.error(QStringLiteral(" Error:") + error);
        if (hooks.message)
            hooks.message(in.variant == Variant::Merge ? QStringLiteral("File Creation Failed")
                                                        : QStringLiteral("Error: File Creation Failed"));
        return false;
    }
    hexout_init(&hs);
    return true;
}

void Run::closeOutput()
{
    hexout_discard();
}

// Writes one run of bytes from the given address on. Empty input leaves no trace, not even an
// address record, so callers need not test for it.
void Run::group(quint32 address, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    hexout_set_address(&hs, address);
    // Makes the address record due even when the upper 16 bits are the same as in the group
    // before, as for 0x11002000 followed by 0x11003000.
    hs.flags |= HEXOUT_FLAG_EXT_DUE;
    hexout_put_bytes(&hs, reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size());
    // Ends a partly filled line, so the bytes of the next group cannot join a record that starts
    // at this group's address.
    hexout_flush_line(&hs);
}

void Run::groupText(quint32 address, const QString &hexText)
{
    group(address, bytesOfText(hexText));
}

// Chooses firstAddress and writes the first block there. layout() rebuilds the block's range from
// firstAddress, so the member must hold the address the records really used.
bool Run::firstBlock()
{
    const Family f = familyOf(in.chip);
    switch (f) {
    case Family::Qmx3820:
        firstAddress = 0x11002000;
        break;
    case Family::Qmx3860:
        firstAddress = 0x10002000;
        break;
    case Family::Qmx3856:
        firstAddress = in.otp ? 0x1FFF8020 : 0x11002000;
        break;
    case Family::Qmx3836:
        // OTP gives 0x00020020, except in a build without OTA whose flashWindow is set: that one
        // takes the flash address, as a build without OTP does.
        firstAddress = in.otp && !(!in.ota && flashWindow) ? 0x00020020 : 0x11002000;
        break;
    case Family::Qmx3830:
        firstAddress = 0x1FFF8020;
        // For this kind of application the fixed address gives way to a free slot found through
        // the hook, which is why the port must be open. Slot 0 means none was found, and a hook
        // that is not set counts the same.
        if (Sections::appKind(in.appPath, in.oapApp) == Sections::AppKind::IhexOap) {
            if (!in.portOpen)
                return fail(QStringLiteral("device not connected"));
            const quint32 slot =
                hooks.findFreeAppSlot ? hooks.findFreeAppSlot(1, AppSlots::entriesFor(firstText.size())) : 0;
            if (slot == 0)
                return fail(QStringLiteral("available App address get failed"));
            firstAddress = slot;
            if (in.variant == Variant::WriteSequence) {
                // A hook that is not set gives the same "fail" as a read that went wrong, so both
                // end in the same error.
                const QString boot = hooks.readBootVersion ? hooks.readBootVersion() : QStringLiteral("fail");
                if (boot == QLatin1String("fail"))
                    return fail(QStringLiteral("boot version get failed!"));
                // Characters 8 to 15 of the hex text are bytes 4 to 7 of the first XIP part. They
                // are compared as text, so letter case counts, and without an XIP part the check
                // fails.
                if (xip.isEmpty() || boot != xip.first()->getData().mid(8, 8))
                    return fail(QStringLiteral("boot app version consistency check fail!"));
            }
        }
        break;
    case Family::Qmx3802:
    case Family::Unknown:
        firstAddress = 0x2100;
        break;
    }
    groupText(firstAddress, firstText);
    return true;
}

// Writes the key block for two families only, and sets keyRange only then; otherwise the range
// stays empty and layout() passes over it. The end is exclusive: 32 hex digits at 0x11002800 are
// 16 bytes, so the range ends at 0x11002810.
bool Run::keyBlock()
{
    // completeSuffix() is everything after the first dot of the file name: "batch.sec.csv"
    // matches, "a.batch.sec.csv" does not.
    if (in.keyType != KeySecMic || QFileInfo(in.batchPath).completeSuffix() != QLatin1String("sec.csv"))
        return true;
    const Family f = familyOf(in.chip);
    if (f == Family::Qmx3820) {
        keyRange = {0x11002800, quint32(0x11002800 + in.secKeyText.size() / 2)};
        groupText(0x11002800, in.secKeyText);
    } else if (f == Family::Qmx3856) {
        const quint32 at = in.otp ? 0x1FFF8098 : 0x11002800;
        keyRange = {at, quint32(at + in.otpKeyText.size() / 2)};
        groupText(at, in.otpKeyText);
    }
    return true;
}

// True when there are too few boot parts: a merge needs 3, the other variants 2. An XIP resource
// in the first row, two of the banks and two of the families are exempt from the count. The first
// row is read without a test, so rows must not be empty.
bool Run::bootCheckFails() const
{
    const int minimum = in.variant == Variant::Merge ? 3 : 2;
    const Family f = familyOf(in.chip);
    return bootParts.size() < minimum && in.rows[0].type != ResXip && in.bank != BankSlbOta
        && in.bank != BankTovra && f != Family::Qmx3830 && f != Family::Qmx3836;
}

// Writes the boot parts, laid out by family, and notes each written range in bootRanges for
// layout() to test. It relies on preflight() for the list order and for the two family checks made
// there.
bool Run::bootGroups()
{
    const Family f = familyOf(in.chip);
    if (f == Family::Qmx3830) {
        const quint32 a = bootParts.first()->addrValue();
        // A first part linked for the RAM window keeps its own address; one from elsewhere goes to
        // the configured flash address.
        bootFlashAddress = inRamWindow(a) ? a : hexValue(in.flaAddr);
    } else if (f == Family::Qmx3836) {
        bootFlashAddress = in.otp ? 0x00020100 : 0x11005000;
    } else {
        bootFlashAddress = 0xA000;
    }
    // These two banks override the address chosen by family above, so this step has to come after
    // it.
    if (in.bank == BankTovra)
        bootFlashAddress = 0x11004000;
    else if (in.bank == BankSlbOta)
        bootFlashAddress = 0x11005000;

    // The first block is already in the output by now, so a refusal must discard the output as
    // well as return false.
    if (bootCheckFails()) {
        if (hooks.message)
            hooks.message(QStringLiteral("BOOT hex file format error"));
        closeOutput();
        if (hooks.message)
            hooks.message(QStringLiteral("Generation failed, the earlier output file is left as it was"));
        return false;
    }

    // Joins parts into one run with 8 zero bytes between them. The gap is left out only after the
    // last part of bootParts, not after the last of the list passed in.
    auto withGaps = [this](const HexPackList &parts) {
        QByteArray bytes;
        for (const HexPackPtr &p : parts) {
            bytes += p->bytes();
            if (p != bootParts.last())
                bytes += QByteArray(kGapBytes, '\0');
        }
        return bytes;
    };
    // Range and records are made from the same address and bytes, so what layout() tests is what
    // was written. Empty runs enter neither.
    auto put = [this](quint32 address, const QByteArray &bytes) {
        if (!bytes.isEmpty())
            bootRanges.append({address, quint32(address + bytes.size())});
        group(address, bytes);
    };

    HexPackList rest;
    // Parts already at a flash-mapped address keep it, each as a group of its own. The remaining
    // ones are packed into a single group at the bank's boot address.
    if (f == Family::Qmx3820) {
        for (const HexPackPtr &p : bootParts) {
            if (flashMapped(p))
                put(p->addrValue(), p->bytes());
            else
                rest.append(p);
        }
        put(in.bank == BankTovra ? 0x11004000 : 0x11005000, withGaps(rest));
    } else if (f == Family::Qmx3830) {
        // Just the first part is moved to bootFlashAddress; the later ones go to the addresses
        // they carry.
        put(bootFlashAddress, bootParts.first()->bytes());
        for (int i = 1; i < bootParts.size(); ++i)
            put(bootParts[i]->addrValue(), bootParts[i]->bytes());
    } else if (f == Family::Qmx3836) {
        for (const HexPackPtr &p : bootParts) {
            if (inFlashWindow(p->addrValue())) {
                bootFlashAddress += p->addrValue() - 0x45000;
                put(bootFlashAddress, p->bytes());
            } else {
                rest.append(p);
            }
        }
        // After preflight() the parts are either all in the flash window or all outside it. In the
        // first case rest is empty and this call writes nothing.
        put(bootFlashAddress, withGaps(rest));
    } else {
        put(bootFlashAddress, withGaps(bootParts));
    }
    hexout_flush_line(&hs);
    return true;
}

// Writes the second block at a fixed address, or on the Qmx3830 at a free slot from the hook.
// secondAddress is kept because layout() derives the block's range from it.
bool Run::secondBlock()
{
    const Family f = familyOf(in.chip);
    if (f == Family::Qmx3820 || f == Family::Qmx3836) {
        secondAddress = 0x11003000;
    } else if (f == Family::Qmx3830) {
        if (in.variant == Variant::WriteSequence && !in.portOpen)
            return fail(QStringLiteral("device not connected"));
        // As in firstBlock(), a hook that is not set reads as slot 0 and ends in the error below.
        // A merge gets here without the open port that the write sequence must have.
        secondAddress = hooks.findFreeAppSlot
            ? hooks.findFreeAppSlot(bootParts.size(), AppSlots::entriesFor(secondText.size()))
            : 0;
        if (secondAddress == 0)
            return fail(in.variant == Variant::Merge ? QStringLiteral("available APP address get failed")
                                                     : QStringLiteral("available App address get failed"));
    } else {
        secondAddress = 0x9000;
    }
    groupText(secondAddress, secondText);
    return true;
}

// Works out the address in steps: the bank or, without OTA, the family chooses it, then an
// APP_ADDR on the Qmx3820 may replace it. The application parts are then written as one group from
// there.
bool Run::applicationGroup()
{
    const Family f = familyOf(in.chip);
    const quint32 fla = hexValue(in.flaAddr);
    QString appAddrText = in.appAddr;
    switch (in.bank) {
    case BankSingleHasFct:
    case BankDualHasFct:
        appAddress = 0x30000;
        break;
    case BankDualNoFct:
        appAddress = 0x12000;
        break;
    case BankSingleNoFct:
        appAddress = (f == Family::Qmx3820 || f == Family::Qmx3836) ? 0x11011000
                     : f == Family::Qmx3860                        ? 0x10011000
                                                                 : 0x12000;
        break;
    case BankTovra:
        appAddress = 0x11008000;
        // The text has to agree with the address, since the Qmx3820 step below recomputes the
        // address from it: 0x8000 | 0x11000000 is 0x11008000 again.
        appAddrText = QStringLiteral("8000");
        break;
    case BankSlbOta:
        if (f == Family::Qmx3820 && (appAddrText.isEmpty() || appAddrText == QLatin1String("NULL")))
            // "NULL" would read as 0 below: the application over the start of flash.
            return fail(QStringLiteral(" Error:SLB OTA needs an APP_ADDR on the %1: none is given")
                            .arg(in.modelNames.value(in.chip)));
        if (appAddrText.isEmpty() || appAddrText == QLatin1String("NULL")) {
            appAddress = 0x12000000;
            appAddrText = QStringLiteral("NULL");
        } else {
            // APP_ADDR is an offset into mapped flash: "20000" gives 0x11020000. The OR leaves a
            // value that already has the 0x11000000 bits as it is.
            appAddress = hexValue(appAddrText) | 0x11000000;
        }
        break;
    default:  // No OTA
        if (f == Family::Qmx3820)
            appAddress = fla | 0x11000000;
        else if (f == Family::Qmx3860)
            appAddress = fla | 0x10000000;
        else if (f == Family::Qmx3856 || f == Family::Qmx3836)
            appAddress = in.otp ? fla : (fla | 0x11000000);
        else
            appAddress = fla;
        break;
    }
    // Tells the caller that another APP_ADDR was used than the one given, for example when an
    // empty one became "NULL".
    if (appAddrText != in.appAddr) {
        result.appAddrChanged = true;
        result.appAddr = appAddrText;
    }
    // On this family a given APP_ADDR wins over the bank's address: with a bank that chose
    // 0x30000, "18000" still places the application at 0x11018000.
    if (f == Family::Qmx3820 && !appAddrText.isEmpty())
        appAddress = hexValue(appAddrText) | 0x11000000;

    // The parts are laid end to end whatever addresses they carry, with a gap between neighbours
    // but none at the end. Parts of 16 and 32 bytes make 16 + 8 + 32 = 56 bytes, so appRange ends
    // 0x38 past its start.
    QByteArray bytes;
    for (int i = 0; i < appParts.size(); ++i) {
        bytes += appParts[i]->bytes();
        if (i + 1 < appParts.size())
            bytes += QByteArray(kGapBytes, '\0');
    }
    appRange = {appAddress, quint32(appAddress + bytes.size())};
    group(appAddress, bytes);
    return true;
}

// False means the records could not be completed. Overlaps and refused resources do not end the
// run; they set layoutFailed, so true does not mean that the layout passed.
bool Run::records()
{
    if (!firstBlock())
        return false;
    keyBlock();
    // ivRange is set only when the block is written, so for other chips, or without the text, it
    // stays empty and layout() leaves it out.
    if ((in.chip == Qmx3802 || in.chip == Qmx3812) && !in.ivBlockText.isEmpty()) {
        ivRange = {0x2300, quint32(0x2300 + in.ivBlockText.size() / 2)};
        groupText(0x2300, in.ivBlockText);
    }
    if (in.ota) {
        if (!bootGroups())
            return false;
        if (!secondBlock())
            return false;
    }
    if (!applicationGroup())
        return false;
    // layout() needs the addresses and ranges set by the steps above, and it fills the segment
    // lists that resources() and xipParts() test against. Run later, it would let a resource over
    // the tables or the application through.
    layout();
    resources();
    xipParts();
    log.lines(addressMap, LogKind::Success);
    return true;
}

// ---- layout checks ------------------------------------------------------------------

namespace {
// Regions apart in the compared form: the flash's offsets from 0, the OTP's and the RAM's
// above them.
quint64 regionBase(chipmap::Region r)
{
    switch (r) {
    case chipmap::Region::Flash: return 0;
    case chipmap::Region::Otp: return 0x80000000u;
    case chipmap::Region::Ram: return 0xC0000000u;
    }
    return 0;
}
}  // namespace

bool Run::onChip(const Range &r, const QString &what, Range *landed, bool layoutOwn, bool *inRegion)
{
    if (inRegion)
        *inRegion = true;
    // An empty range occupies no byte, so it needs no region and is handed back as it came.
    if (r.end == r.start) {
        *landed = r;
        return true;
    }
    chipmap::Span at;
    QString why = QStringLiteral("runs past the end of the address space");
    const chipmap::Form form = chipmap::recordForm(in.chip, in.otp);
    // The end is 32 bits wide, so a range past FFFFFFFF has wrapped and ends below its start. The
    // first test catches that before a size is computed, and the preset reason stays in place. The
    // limit of 0x40000000 keeps a region from reaching into the next one's base in the compared
    // form.
    if (r.end > r.start && chip.place(r.start, r.end - r.start, form, &at, &why) && at.end() <= 0x40000000u) {
        // An OTP range at offsets 0x2000 to 0x2100 becomes 0x80002000 to 0x80002100, which can
        // never meet a flash range.
        const quint64 base = regionBase(at.region);
        *landed = {quint32(base + at.offset), quint32(base + at.end())};
        return true;
    }
    // Asks about the first byte alone. A group that starts in a region but runs past its end is
    // still refused; only one that starts in no region is kept, at its plain address.
    if (layoutOwn && r.end > r.start && !chip.place(r.start, 1, form, nullptr)) {
        *landed = r;
        if (inRegion)
            *inRegion = false;
        return true;
    }
    // The chip would take the record somewhere its table does not say, or nowhere.
    const QString line = QStringLiteral("%1 at 0x%2-0x%3 %4").arg(what).arg(r.start, 8, 16, QLatin1Char('0'))
                             .arg(r.end - 1, 8, 16, QLatin1Char('0')).arg(why);
    log.error(QStringLiteral(" Error:") + line);
    if (hooks.message)
        hooks.message(line);
    layoutFailed = true;
    return false;
}

bool Run::clashes(const Range &landed, bool inRegion)
{
    // Ranges in a region are held as region offsets and the others as plain addresses. The two
    // kinds of number cannot be compared, hence two lists. A range that clashes is not added here.
    QList<Range> &list = inRegion ? segments : outside;
    const bool clash = reportOverlap(list, landed, log);
    if (!clash)
        list.append(landed);
    return clash;
}

// False covers two cases: onChip() refused the range and has already reported it, or the range
// overlaps an earlier one, which is reported here with the caller's message. Both set
// layoutFailed.
bool Run::testAndEnter(const Range &r, const QString &what, const QString &message, bool layoutOwn)
{
    Range landed;
    bool inRegion = true;
    if (!onChip(r, what, &landed, layoutOwn, &inRegion))
        return false;
    if (clashes(landed, inRegion)) {
        if (hooks.message)
            hooks.message(message);
        layoutFailed = true;
        // Entered all the same: a later group over it clashes too.
        (inRegion ? segments : outside).append(landed);
        return false;
    }
    return true;
}

void Run::layout()
{
    // The tables and keys enter first, unchecked against each other as the layout made them.
    auto enter = [this](const Range &r, const QString &what) {
        Range landed;
        bool inRegion = true;
        if (r.end > r.start && onChip(r, what, &landed, true, &inRegion))
            (inRegion ? segments : outside).append(landed);
    };
    // The block texts are hex digits, so half their length is the size in bytes, just as
    // bytesOfText() counts it.
    const Range first{firstAddress, quint32(firstAddress + firstText.size() / 2)};
    enter(first, QStringLiteral("The first block"));
    enter(keyRange, QStringLiteral("The key block"));
    enter(ivRange, QStringLiteral("The IV block"));
    // The map has a single BOOT line. It shows the last boot group, or the second block if there
    // is none, or the first block in a build without OTA.
    Range bootLine = first;
    bool bootFailed = false;
    if (in.ota) {
        const Range second{secondAddress, quint32(secondAddress + secondText.size() / 2)};
        enter(second, QStringLiteral("The second block"));
        bootLine = second;
        const QString clash = familyOf(in.chip) == Family::Qmx3830 ? QStringLiteral("ota XIP address overlap")
                                                                  : QStringLiteral("ota address overlap");
        for (const Range &r : bootRanges) {
            // The |= evaluates its right side each time, so after a failure the remaining boot
            // groups are still tested and entered.
            bootFailed |= !testAndEnter(r, QStringLiteral("The boot image"), clash, true);
            bootLine = r;
        }
    }
    addressMap += mapLine(bootFailed ? QStringLiteral("ERR BOOT") : QStringLiteral("BOOT"), bootLine);

    if (appParts.isEmpty())
        return;
    // Checked in every mode: an application placed over the table or the keys (an
    // APP_ADDR inside them) would overwrite what the chip reads first.
    if (!testAndEnter(appRange, QStringLiteral("The application"), QStringLiteral("app address overlap"), true))
        addressMap += mapLine(QStringLiteral("ERR APP"), appRange);
    else if (appRange.start < appRange.end)
        addressMap += mapLine(QStringLiteral("APP"), appRange);
}

// ---- binary resources and XIP parts ---------------------------------------------------

void Run::writeHexParts(const HexPackList &parts, int row)
{
    for (const HexPackPtr &p : parts) {
        const Range r{p->addrValue(), p->addrValue() + p->sizeValue()};
        // A skipped part enters neither the list nor the map.
        Range landed;
        if (!onChip(r, QStringLiteral("Binary resource %1's part").arg(row), &landed))
            continue;
        // Without layoutOwn, onChip() accepts a nonempty range only inside a region, so the region
        // list is the right one. A clash skips this part alone; the parts after it are still
        // tried.
        if (clashes(landed, true)) {
            if (hooks.message)
                hooks.message(QStringLiteral("Binary resource %1 address overlap").arg(row));
            layoutFailed = true;
            continue;
        }
        groupText(r.start, p->getData());
        addressMap += mapLine(QStringLiteral(" RES#") + QString::number(row), r);
    }
}

// Adds the resource files of the rows. A refused row sets layoutFailed and the loop goes on, so
// one run can report several bad rows. Files with the suffix bin need an address from the row;
// other files are read as hex and bring their own.
void Run::resources()
{
    for (int i = 0; i < int(in.rows.size()); ++i) {
        const ResourceRow &row = in.rows[i];
        if (row.path.isEmpty())
            continue;
        // A merge takes each row type except ResXip; the other variants take ResRes alone.
        if (in.variant == Variant::Merge ? row.type == ResXip : row.type != ResRes)
            continue;
        auto refuse = [this](const QString &text) {
            if (hooks.message)
                hooks.message(text);
            layoutFailed = true;
        };
        if (QFileInfo(row.path).suffix().toLower() != QLatin1String("bin")) {
            const HexReadResult read = readHexFile(row.path);
            if (!read.ok()) {
                log.error(read.error);
                refuse(QStringLiteral("Binary resource %1 open failed").arg(i));
                continue;
            }
            // A resource that adds nothing to the image is a mistake in the input, named,
            // never dropped unseen.
            if (!holdsData(read.parts)) {
                refuse(QStringLiteral("Binary resource %1 holds no data (%2)").arg(i).arg(QDir::toNativeSeparators(row.path)));
                continue;
            }
            writeHexParts(read.parts, i);
            continue;
        }
        if (row.addr.trimmed().isEmpty()) {
            refuse(QStringLiteral("Binary resource %1 start address is empty").arg(i));
            continue;
        }
        // An address over 32 bits would read as 0, and a resource past FFFFFFFF would wrap
        // round to 00000000: either lands the data where nobody asked for it.
        bool ok = false;
        const qulonglong start = row.addr.trimmed().toULongLong(&ok, 16);
        if (!ok || start > 0xFFFFFFFFull) {
            refuse(QStringLiteral("Binary resource %1 start address is not a 32-bit address").arg(i));
            continue;
        }
        // Judged by its size before a byte is read or written: a file larger than any chip
        // holds would only fill memory and the output before the build fails.
        const qint64 size = QFileInfo(row.path).size();
        if (size > ReadLimit::kImage) {
            refuse(QStringLiteral("Binary resource %1 is too large (%2: %3 bytes, at most %4)")
                       .arg(i).arg(QDir::toNativeSeparators(row.path)).arg(size).arg(ReadLimit::kImage));
            continue;
        }
        // A missing file has size 0 too. The isFile() test lets it go on to the later steps, so it
        // is not reported as a file without data.
        if (size == 0 && QFileInfo(row.path).isFile()) {
            refuse(QStringLiteral("Binary resource %1 holds no data (%2)").arg(i).arg(QDir::toNativeSeparators(row.path)));
            continue;
        }
        // The exclusive end must itself fit in 32 bits: 0x100 bytes at FFFFFF00 would end at
        // 100000000 and are refused, while 0xFF bytes end at FFFFFFFF and pass.
        if (start + qulonglong(size) > 0xFFFFFFFFull) {
            refuse(QStringLiteral("Binary resource %1 runs past address FFFFFFFF").arg(i));
            continue;
        }
        const Range r{quint32(start), quint32(start + size)};
        Range landed;
        if (!onChip(r, QStringLiteral("Binary resource %1").arg(i), &landed))
            continue;
        if (clashes(landed, true)) {
            refuse(QStringLiteral("Binary resource %1 address overlap").arg(i));
            continue;
        }
        QByteArray bytes;
        QString why;
        bool opened = false;
        // The range was tested and entered with the size asked for earlier. A file that has
        // changed length since then would not fill that range exactly, so it is refused.
        if (!WholeFile::read(row.path, &bytes, &why, &opened, ReadLimit::kImage) ||
            quint32(bytes.size()) != r.end - r.start) {
            if (!why.isEmpty())
                log.error(QStringLiteral(" Error:") + why);
            refuse(QStringLiteral("Binary resource %1 open failed").arg(i));
            continue;
        }
        group(quint32(start), bytes);
        addressMap += mapLine(QStringLiteral("RES"), r);
    }
}

// Writes the XIP parts after everything else, each tested against all that was entered before it.
// A refused part is skipped and sets layoutFailed.
void Run::xipParts()
{
    const Family f = familyOf(in.chip);
    for (int j = 0; j < xip.size(); ++j) {
        const HexPackPtr &p = xip[j];
        const quint32 a = p->addrValue();
        const quint32 size = p->sizeValue();
        quint32 xa = a;
        // Addresses from 0x20000 to 0x27FFF stay as they are; others move up into mapped flash, so
        // 0x40000 becomes 0x11000000.
        if (f == Family::Qmx3836)
            xa = (a >= 0x20000 && a <= 0x27FFF) ? a : a + 0x10FC0000;
        else if (f == Family::Qmx3802 || f == Family::Qmx3856)
            xa = a - 0x11000000;
        auto refuse = [this](const QString &text) {
            if (hooks.message)
                hooks.message(text);
            layoutFailed = true;
        };
        if (in.variant == Variant::Merge) {
            const quint32 end = xa + size;
            if (in.chip <= Qmx3856 && end > 0x11070000) {
                refuse(QStringLiteral("XIP address exceed limit(0xx000-0x70000)"));
                continue;
            }
            // The end is exclusive, so a part that finishes exactly at 0x11000000 still fits.
            if (f == Family::Qmx3860 && end > 0x11000000) {
                refuse(QStringLiteral("XIP address exceed limit(0xx000-0x1000000)"));
                continue;
            }
        }
        // Judged where the record is written.
        const quint32 w = (f == Family::Qmx3856 || f == Family::Qmx3830) ? a : xa;
        const Range r{w, w + size};
        Range landed;
        if (!onChip(r, QStringLiteral("XIP part %1").arg(j), &landed))
            continue;
        if (clashes(landed, true)) {
            refuse(QStringLiteral("XIP address address overlap"));
            continue;
        }
        groupText(w, p->getData());
        addressMap += mapLine(QStringLiteral("XIP#") + QString::number(j), r);
    }
}

// ---- shared pieces ----------------------------------------------------------------------

bool reportOverlap(const QList<Range> &list, const Range &c, LogSink &log)
{
    for (const Range &e : list) {
        const bool clash = c.start < e.start ? c.end > e.start : c.start < e.end;
        if (!clash)
            continue;
        auto hex = [](quint32 v) { return QString::number(v, 16).toUpper(); };
        log.success(QStringLiteral("error info:next segment ") + hex(c.start) + QStringLiteral(" ---") + hex(c.end));
        log.success(QStringLiteral("error info:boot or app segment  ") + hex(e.start) + QStringLiteral(" ---")
                    + hex(e.end));
        return true;
    }
    return false;
}

// One line of the address map, with the label padded on the left to 8 characters and the end
// exclusive. {0x12000, 0x12800} labelled APP shows 0x00012000 and 0x00012800. The callers pass the
// addresses as written in the records, not the landed form.
QString mapLine(const QString &label, const Range &r)
{
    return QStringLiteral(">>%1========0x%2------0x%3========\n")
        .arg(label, 8)
        .arg(r.start, 8, 16, QLatin1Char('0'))
        .arg(r.end, 8, 16, QLatin1Char('0'));
}

}  // namespace PackedGen
