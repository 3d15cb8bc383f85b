// Plain section tables: the segment tables (QMX3802, QMX3836 families; QMX3856 and
// QMX3860 in OTA modes) and the flash-window tables of the QMX3820 family and QMX3860.
#include "app/hextext.h"
#include "packed/sectiontext.h"

namespace Sections {

using namespace detail;

namespace {

// Builds section tables as hex text: usually a part count, then one entry per part giving where
// its data lies, its size and its address. The flash-window tables also carry an entry word, the
// address of a part picked by how many parts fall in the window. Locations come from running
// offsets over the part list plus a base, so the list order used for the offsets must be the order
// in which the generator writes the data. Two writers therefore reorder the caller's list
// themselves, while the others take it const and at most change the order of the entries. A
// location below zero refuses the table.
constexpr quint32 kLowLo = 0x20000, kLowHi = 0x27FFF;    // QMX3836 family: OTP window
constexpr quint32 kMidLo = 0x28000, kMidHi = 0x2FFFF;    //   application RAM
constexpr quint32 kHighLo = 0x40000, kHighHi = 0xBFFFF;  //   flash window
constexpr qint64 kSegmentTableBase = 0xA000;             // OTA boot data of the segment tables

bool inLow(const HexPack &p) { return inRange(p, kLowLo, kLowHi); }
bool inMid(const HexPack &p) { return inRange(p, kMidLo, kMidHi); }
bool inHigh(const HexPack &p) { return inRange(p, kHighLo, kHighHi); }

// The last word of a plain entry by key type: check word, marker, or nothing.
QString plainCheck(const HexPack &p, const SectionInputs &in)
{
    // The callers append this after location, size and address, so the empty string for the
    // remaining key types leaves entries of three words instead of four.
    switch (in.key()) {
    case EncKeyType::CrcChk: return checkWord(p);
    case EncKeyType::None: return kMarker;
    default: return QString();
    }
}

// The entry-word rule of the flash-window tables: part 0 for one part or when every part
// is a window part, else the part after the window parts, else part 1.
int flashEntryPosition(int n, int f, QStringList *warnings)
{
    if (n == 1)
        return 0;
    // With n = 5 and f = 2 position 3 is requested. With f = n - 1 the request is n, one past the
    // last index, so it has to pass through entryPosition with n and not index the list directly.
    if (f != 0)
        return f == n ? 0 : entryPosition(f + 1, n, warnings);
    return entryPosition(1, n, warnings);
}

}  // namespace

SectionResult buildSegmentTable(HexPackList &parts, const SectionInputs &in)
{
    SectionResult r;
    const int n = parts.size();
    r.text = wordOf(n);
    if (in.ota()) {
        // The passes change the caller's list, so the offsets below must be taken afterwards to
        // match the order in which the data is written.
        reorderPasses(parts, {QStringLiteral("1fff0800"), QStringLiteral("20008000"), QStringLiteral("1fff4000")},
                      &r.warnings);
        const QVector<qint64> off = runningOffsets(parts);
        const auto entry = [&](int i) {
            const HexPack &p = *parts.at(i);
            return wordOf(off.at(i) + kSegmentTableBase) + wordOfText(p.getSize()) + wordOfText(p.getAddr());
        };
        // Entry 1 leads and the rest follow in list order, so four parts are described as 1, 0, 2,
        // 3. Only the entries swap: each location still comes from the part's own place in the
        // list.
        if (n > 1)
            r.text += entry(1);
        for (int i = 0; i < n; ++i)
            if (i != 1)
                r.text += entry(i);
    } else {
        // Here the list itself is rearranged and the offsets are computed from the new order,
        // unlike buildFlashTable, which moves only the entries. The caller's list stays rearranged
        // even when a negative location refuses the table below.
        const QVector<int> order = runPartFirst(parts, in.runAddrText);
        HexPackList moved;
        for (int i : order)
            moved.append(parts.at(i));
        parts = moved;
        const QVector<qint64> off = runningOffsets(parts);
        const qint64 base = signedHex(in.flaAddrText);
        for (int i = 0; i < n; ++i) {
            const HexPack &p = *parts.at(i);
            if (base + off.at(i) < 0)
                return SectionResult::refused(negativeOffsetError(writerName(Writer::SegmentTable), p));
            r.text += wordOf(base + off.at(i)) + wordOfText(p.getSize()) + wordOfText(p.getAddr());
        }
    }
    r.ok = true;
    return r;
}

SectionResult buildSegmentList(const HexPackList &parts, const SectionInputs &in)
{
    SectionResult r;
    r.text = listHeader(parts.size(), in);
    const QVector<qint64> off = runningOffsets(parts);
    for (int i = 0; i < parts.size(); ++i) {
        const HexPack &p = *parts.at(i);
        // The address comes before the size here, the reverse of buildSegmentTable, and the
        // location is the bare offset with no base added. The check word is written whatever the
        // key type.
        r.text += wordOf(off.at(i)) + wordOfText(p.getAddr()) + wordOfText(p.getSize()) + checkWord(p);
    }
    r.ok = true;
    return r;
}

SectionResult buildFlashWindowTable(const HexPackList &parts, const SectionInputs &in)
{
    const QString name = writerName(Writer::FlashWindowTable);
    const bool otp = in.otpSelected;
    // Without OTP the OTP-window parts get no entry, but the generator still writes
    // them, so the offsets of the others count their room.
    QVector<int> selected;
    // Counts window parts over the whole file, including OTP-window parts that get no entry. It
    // feeds the deduction, while f below counts the selected parts only and decides the entry
    // word.
    int fAll = 0;
    for (int i = 0; i < parts.size(); ++i) {
        const HexPack &p = *parts.at(i);
        if (inLow(p) || inHigh(p))
            ++fAll;
        if (otp || !inLow(p))
            selected.append(i);
    }
    const int n = selected.size();
    if (n == 0)
        return SectionResult::refused(emptyImageError(name));
    int f = 0;
    for (int i : selected)
        if (inLow(*parts.at(i)) || inHigh(*parts.at(i)))
            ++f;

    SectionResult r;
    r.text = wordOf(n) + kMarker;
    const HexPack &first = *parts.at(selected.first());
    if (n == 1 || f == 0 || f == n) {
        r.text += wordOfText(first.getAddr());
    } else {
        // In a mixed list the last application RAM part in file order gives the entry word, as
        // later matches overwrite earlier ones.
        int lastMid = -1;
        for (int i : selected)
            if (inMid(*parts.at(i)))
                lastMid = i;
        if (lastMid >= 0) {
            r.text += wordOfText(parts.at(lastMid)->getAddr());
        } else {
            // Without an application RAM part the lowest address in the active window is used, if
            // it lies below the limit. With OTP, parts at 0x20000 and 0x24000 give 0x20000, while
            // a lone window part at 0x22000 gives the fallback 00021fff. If no part lies in that
            // window, lowest stays 0xFFFFFFFF and the fallback applies too.
            const quint32 lo = otp ? kLowLo : kHighLo;
            const quint32 hi = otp ? kLowHi : kHighHi;
            const quint32 limit = otp ? 0x21FFF : 0xBFFFF;
            quint32 lowest = 0xFFFFFFFF;
            for (int i : selected)
                if (inRange(*parts.at(i), lo, hi))
                    lowest = qMin(lowest, addrOf(*parts.at(i)));
            r.text += lowest < limit ? wordOf(lowest) : wordOfText(otp ? QStringLiteral("00021fff")
                                                                      : QStringLiteral("000bffff"));
        }
    }
    r.text += kMarker;

    // Offsets cover the full list, not just the selection; the values in selected are indexes into
    // parts, so off.at(i) matches.
    const QVector<qint64> off = runningOffsets(parts);
    const qint64 base = signedHex(in.flaAddrText);
    const qint64 deduction = otp ? 0 : skippedSize(parts, fAll);
    bool otherMet = false;
    for (int i : selected) {
        const HexPack &p = *parts.at(i);
        // With OTP a flash-window part is not read in place: it gets a computed location, although
        // f counted it.
        const bool own = otp ? inLow(p) : (inLow(p) || inHigh(p));
        if (own) {
            r.text += wordOfText(p.getAddr());
        } else {
            otherMet = true;
            const qint64 at = base + off.at(i) - deduction;
            if (at < 0)
                return SectionResult::refused(negativeOffsetError(name, p));
            r.text += wordOf(at);
        }
        r.text += wordOfText(p.getSize()) + wordOfText(p.getAddr()) + kMarker;
    }
    r.flashPartCount = (!otp && otherMet) ? 0 : f;
    r.ok = true;
    return r;
}

SectionResult buildSegmentData(const HexPackList &parts, const SectionInputs &in)
{
    // Passes checkWord directly, not plainCheck, so the check does not depend on the key type;
    // buildSectionsHex16 shares the same list builder but switches to MICs for SEC_MIC.
    return windowedSegmentList(parts, in, Writer::SegmentData, inHigh, checkWord);
}

SectionResult buildSectionsOta(HexPackList &parts, const SectionInputs &in)
{
    const QString name = writerName(Writer::SectionsOta);
    const int n = parts.size();
    if (n == 0)
        return SectionResult::refused(emptyImageError(name));
    // The generator writes every part's data: a part beyond the table would be undescribed.
    if (n > partLimit(Writer::SectionsOta, in.keyType))
        return SectionResult::refused(tooManyPartsError(name, n));
    // A text comparison: for eight-digit addresses the prefix covers 0x11000000 to 0x110FFFFF.
    const auto inWindow = [](const HexPack &p) { return p.getAddr().startsWith(QLatin1String("110")); };
    int f = 0;
    for (const HexPackPtr &p : parts)
        if (inWindow(*p))
            ++f;

    SectionResult r;
    r.text = wordOf(n) + kMarker;
    // The entry word is chosen before reorderPasses runs, so first() and the position f + 1 refer
    // to the order the parts arrived in. Reordering earlier could name a different part.
    if (n == 1 || f == 0) {
        bool found = false;
        for (const HexPackPtr &p : parts)
            found = found || p->getAddr() == QLatin1String("1FFF1838") || p->getAddr() == QLatin1String("1fff1838");
        r.text += wordOfText(found ? QStringLiteral("1FFF1838") : parts.first()->getAddr());
    } else {
        r.text += wordOfText(parts.at(f == n ? 0 : entryPosition(f + 1, n, &r.warnings))->getAddr());
    }
    r.text += kMarker + HexText::FfFillText();

    reorderPasses(parts, {QStringLiteral("1fff0000"), QStringLiteral("1fff1838"), QStringLiteral("1fff4000")},
                  &r.warnings);
    // Taken after the passes, since the caller writes the data in the new order. For a part
    // outside the window, offset 0x2000 with 0x1000 skipped gives 0x6000 on base 0x5000, or 0x5000
    // on the Tovra base 0x4000.
    const QVector<qint64> off = runningOffsets(parts);
    const qint64 base = in.tovra() ? 0x4000 : 0x5000;
    const qint64 skipped = skippedSize(parts, f);
    const auto entry = [&](int i, QString *out) {
        const HexPack &p = *parts.at(i);
        // A window part keeps its full address as location, whereas buildFlashTable writes it
        // relative to the window base.
        if (inWindow(p)) {
            *out += wordOfText(p.getAddr());
        } else {
            if (off.at(i) + base - skipped < 0)
                return false;
            *out += wordOf(off.at(i) + base - skipped);
        }
        *out += wordOfText(p.getSize()) + wordOfText(p.getAddr()) + plainCheck(p, in);
        return true;
    };
    QVector<int> order;
    if (n > 1)
        order.append(1);
    for (int i = 0; i < n; ++i)
        if (i != 1)
            order.append(i);
    // refused() starts a fresh result, so the partial text and any warnings gathered so far are
    // dropped; the caller's list nevertheless stays reordered.
    for (int i : order)
        if (!entry(i, &r.text))
            return SectionResult::refused(negativeOffsetError(name, *parts.at(i)));
    r.flashPartCount = f;
    r.ok = true;
    return r;
}

namespace {

// What tells the "No OTA" flash tables of the QMX3820 family and the QMX3860 apart.
struct FlashTableKind {
    Writer writer;
    QString windowPrefix;  // address texts of flash-window parts begin with it
    quint32 windowBase;    // their offset counts from here
    bool appAddrBase;      // APP_ADDR, when filled, is the base of the other parts
    bool jumpTableWarning;
};

// Shared body of the two "No OTA" flash tables; kind supplies the window, the choice of base and
// the jump-table warning. The list is const because only the entries change order, never the data.
SectionResult buildFlashTable(const HexPackList &parts, const SectionInputs &in, const FlashTableKind &kind)
{
    const QString name = writerName(kind.writer);
    const int n = parts.size();
    if (n == 0)
        return SectionResult::refused(emptyImageError(name));
    if (n > partLimit(kind.writer, in.keyType))
        return SectionResult::refused(tooManyPartsError(name, n));
    const auto inWindow = [&](const HexPack &p) { return p.getAddr().startsWith(kind.windowPrefix); };
    // APP_ADDR counts only if the kind allows it, the chip is of the QMX3820 family and the field
    // is filled; otherwise FLA_ADDR is the base.
    const bool fromApp = kind.appAddrBase && familyOf(in.chipVersion) == Family::Qmx3820 && !in.appAddrText.isEmpty();
    const qint64 base = signedHex(fromApp ? in.appAddrText : in.flaAddrText);

    SectionResult r;
    int f = 0;
    for (const HexPackPtr &p : parts) {
        if (inWindow(*p))
            ++f;
        if (kind.jumpTableWarning && isJumpTablePart(*p))
            r.warnings.append(kJumpTableWarning);
    }
    r.text = wordOf(n) + kMarker + wordOfText(parts.at(flashEntryPosition(n, f, &r.warnings))->getAddr()) +
             kMarker + HexText::FfFillText();

    // The run part's entry goes first, but the generator writes the parts in file
    // order: each part keeps the offset its data has there.
    const QVector<qint64> off = runningOffsets(parts);
    const qint64 skipped = skippedSize(parts, f);
    bool otherMet = false;
    const QVector<int> order = runPartFirst(parts, in.runAddrText);
    for (int k = 0; k < n; ++k) {
        const int i = order.at(k);
        const HexPack &p = *parts.at(i);
        if (inWindow(p)) {
            // Window parts are located relative to the window base: 0x11004000 with base
            // 0x11000000 gives 0x4000. The entry's address word still holds the full address.
            r.text += wordOf(qint64(addrOf(p)) - kind.windowBase);
        } else {
            otherMet = true;
            if (base + off.at(i) - skipped < 0)
                return SectionResult::refused(negativeOffsetError(name, p));
            r.text += wordOf(base + off.at(i) - skipped);
        }
        r.text += wordOfText(p.getSize()) + wordOfText(p.getAddr()) + plainCheck(p, in);
    }
    // The window count is reported only when no other part was met; a mixed list reports 0, not
    // -1, which would mean that no count was kept.
    r.flashPartCount = (f != 0 && otherMet) ? 0 : f;
    r.ok = true;
    return r;
}

}  // namespace

SectionResult buildSectionsFlash(const HexPackList &parts, const SectionInputs &in)
{
    return buildFlashTable(parts, in, {Writer::SectionsFlash, QStringLiteral("110"), 0x11000000, true, false});
}

SectionResult buildSectionsFlash100(const HexPackList &parts, const SectionInputs &in)
{
    // The prefix and the base describe the same window and must change together. APP_ADDR is
    // ignored here even when filled, and each jump-table part adds a warning without stopping the
    // build.
    return buildFlashTable(parts, in, {Writer::SectionsFlash100, QStringLiteral("100"), 0x10000000, false, true});
}

}  // namespace Sections
