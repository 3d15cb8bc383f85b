/*
 * Places every write of a run on the identified chip and refuses the run when one leaves its
 * region, when two share bytes, or when both a pack and the run itself give a MAC. Layout turns an
 * address into a region and an offset by trying that model's windows in order. ChipMap collects
 * writes through its add functions, which leave their landing place unset, and judge() fills it
 * in. field(), imageFlashRanges() and cellsToJudge() read that place, so they mean something only
 * after judge() has returned an empty text. The order of adding matters too, since a refusal
 * blames the write added later.
 */
#include "flash/chipmap.h"

#include <algorithm>

#include "app/chiptable.h"

namespace chipmap {

namespace {

// How far the flash window reaches when the chip reported no size: the 24-bit offsets
// of the block headers.
constexpr quint64 kFlashWindowReach = 0x1000000;
// The boot loader erases in 4 KB sectors.
constexpr quint32 kSector = 0x1000;

QString hexText(quint64 v)
{
    return QStringLiteral("0x") + QString::number(v, 16);
}

// The end shown is the last byte, not the one after it: 0x3000 with size 0x100 gives
// 0x3000-0x30ff. For size 0 that sum would fall before the start, so the start stands alone.
QString rangeText(quint64 first, quint64 size)
{
    return size == 0 ? hexText(first) : QStringLiteral("%1-%2").arg(hexText(first), hexText(first + size - 1));
}

// A source's name inside a sentence: "The image's part" becomes "the image's part"; a
// name such as "IMG row 2" or "--mac" stays as it is.
QString inSentence(const QString &source)
{
    return source.startsWith(QLatin1String("The ")) ? QStringLiteral("the ") + source.mid(4) : source;
}

// Joins ordered spans of one region that overlap or touch.
QList<Span> joined(QList<Span> spans)
{
    // With the spans ordered by region and then offset, one pass that looks only at the last
    // joined span is enough.
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) {
        return a.region != b.region ? a.region < b.region : a.offset < b.offset;
    });
    QList<Span> out;
    for (const Span &s : spans) {
        if (s.size == 0)
            continue;
        // ">=" also joins spans that merely touch: one ending at 0x2000 takes in the next one
        // starting at 0x2000.
        if (!out.isEmpty() && out.last().region == s.region && out.last().end() >= s.offset) {
            Span &last = out.last();
            // The larger end wins, because the next span may lie wholly inside the last one and
            // must not shorten it.
            last.size = quint32(qMax(last.end(), s.end()) - last.offset);
            continue;
        }
        out.append(s);
    }
    return out;
}

}  // namespace

Form recordForm(int model, bool otpSelected)
{
    return Chip::wholeRecordAddress(model, otpSelected) ? Form::Address : Form::FlashField;
}

QString regionName(Region r)
{
    switch (r) {
    case Region::Flash: return QStringLiteral("flash");
    case Region::Otp: return QStringLiteral("OTP");
    case Region::Ram: return QStringLiteral("RAM");
    }
    return QString();
}

bool overlaps(const Span &a, const Span &b)
{
    // Ends are exclusive, so 0x0-0xfff and 0x1000-0x1fff do not overlap, and an empty span
    // overlaps nothing.
    return a.region == b.region && a.size > 0 && b.size > 0 && a.offset < b.end() && b.offset < a.end();
}

QString spanText(const Span &s)
{
    return regionName(s.region) + QLatin1Char(' ') + rangeText(s.offset, s.size);
}

// ---- Layout ---------------------------------------------------------------------------

Layout::Layout(int model, quint64 flashSize) : m_model(model)
{
    m_flashWindow = Chip::flashWindow(model);
    // A model without a flash window keeps a flash size of 0, and windows() then offers no flash
    // at all, not even by offset.
    if (m_flashWindow != 0) {
        m_flashKnown = flashSize > 0;
        m_flash = m_flashKnown ? flashSize : kFlashWindowReach;
        m_imageWindow = Chip::imageFlashWindow(model);
    }
    const Chip::Window otp = Chip::otpWindow(model);
    m_otpBase = otp.base;
    m_otpSize = otp.size;
    const Chip::Window ram = Chip::ramWindow(model);
    m_ramBase = ram.base;
    m_ramSize = ram.size;
}

quint64 Layout::size(Region r) const
{
    switch (r) {
    case Region::Flash: return m_flash;
    case Region::Otp: return m_otpSize;
    case Region::Ram: return m_ramSize;
    }
    return 0;
}

// The order of this list is a rule: place() takes the first window that holds the address, so
// moving an entry changes where a write lands.
QList<Layout::Window> Layout::windows(Form form) const
{
    QList<Window> out;
    if (form == Form::Address) {
        // The small windows first: on the 6 V models the OTP window lies among the
        // flash's offsets, and an address there is the OTP's.
        if (m_otpSize)
            out.append({m_otpBase, m_otpSize, Region::Otp, false});
        if (m_ramSize)
            out.append({m_ramBase, m_ramSize, Region::Ram, false});
    }
    if (m_flash) {
        out.append({m_flashWindow, m_flash, Region::Flash, false});
        // Entered only for packed records. An address written as Form::Address is matched against
        // the other windows alone.
        if (m_imageWindow && form == Form::FlashField)
            out.append({m_imageWindow, m_flash, Region::Flash, true});
        // Base 0 makes the address its own offset. It comes last, so that the named windows are
        // tried before it.
        out.append({0, m_flash, Region::Flash, false});
    }
    return out;
}

bool Layout::place(quint32 address, quint32 size, Form form, Span *at, QString *why) const
{
    // The first window holding the start address decides. A write that starts there but does not
    // fit is refused at once, without trying a later window.
    for (const Window &w : windows(form)) {
        // The sum is taken in 64 bits, so a window reaching the top of the address space does not
        // wrap to a small end.
        if (address < w.base || quint64(address) >= quint64(w.base) + w.size)
            continue;
        const quint64 offset = address - w.base;
        // Ending exactly at the window's end is allowed: in a flash of 0x1000000 bytes, offset
        // 0xfffff0 takes 0x10 bytes but not 0x20.
        if (offset + size > w.size) {
            if (why)
                *why = QStringLiteral("runs past the end of the %1 (%2 bytes%3)")
                           .arg(regionName(w.region), hexText(w.size),
                                w.region == Region::Flash && !m_flashKnown ? QStringLiteral(", the window's reach")
                                                                           : QString());
            return false;
        }
        if (at)
            *at = {w.region, quint32(offset), size};
        return true;
    }
    if (why) {
        const QString name = Chip::name(m_model);
        *why = QStringLiteral("lies in no region of the %1 (%2)")
                   .arg(name.isEmpty() ? QStringLiteral("chip") : name, describe(form));
    }
    return false;
}

// Has to name the same windows that windows() tries for this form, or a refusal would offer
// addresses that place() turns down.
QString Layout::describe(Form form) const
{
    QStringList parts;
    if (m_flash) {
        QString flash = QStringLiteral("flash %1").arg(rangeText(m_flashWindow, m_flash));
        if (m_imageWindow && form == Form::FlashField)
            flash += QStringLiteral(" or %1").arg(rangeText(m_imageWindow, m_flash));
        parts << flash + QStringLiteral(" or its offsets %1").arg(rangeText(0, m_flash));
    }
    if (form == Form::Address) {
        if (m_otpSize)
            parts << QStringLiteral("OTP %1").arg(rangeText(m_otpBase, m_otpSize));
        if (m_ramSize)
            parts << QStringLiteral("RAM %1").arg(rangeText(m_ramBase, m_ramSize));
    }
    return parts.isEmpty() ? QStringLiteral("none that takes a write") : parts.join(QStringLiteral(", "));
}

// ---- ChipMap -----------------------------------------------------------------------------

void ChipMap::addImage(const HexPackList &parts, Form form)
{
    for (const HexPackPtr &p : parts) {
        if (!p)
            continue;
        Write w;
        w.kind = Kind::Image;
        w.source = QStringLiteral("The image's part at 0x%1").arg(p->getAddr());
        w.address = p->addrValue();
        w.size = p->sizeValue();
        w.form = form;
        w.part = p;
        m_writes.append(w);
    }
}

// `flash` is the running offset in 64 bits. A part of 0x1800 bytes at 0 puts the next at 0x2000;
// one of exactly 0x1000 bytes does so as well, as nextPlainOffset() always goes on to a later
// boundary.
void ChipMap::addPlainImage(const HexPackList &parts, quint32 firstOffset)
{
    quint64 flash = firstOffset;
    for (const HexPackPtr &p : parts) {
        if (!p)
            continue;
        Write w;
        w.kind = Kind::PlainImage;
        w.source = QStringLiteral("The image's part at 0x%1 (placed at 0x%2)").arg(p->getAddr()).arg(flash, 0, 16);
        // A placement past 32 bits lies in no region: it is judged as the last address.
        w.address = quint32(qMin<quint64>(flash, 0xFFFFFFFFu));
        w.size = p->sizeValue();
        w.form = Form::Address;
        w.part = p;
        m_writes.append(w);
        flash = nextPlainOffset(flash, p->sizeValue());
    }
}

void ChipMap::addTableRow(int row, const QString &prefix, quint32 flashAddr, quint32 runAddr, const QByteArray &data)
{
    Write w;
    w.kind = Kind::TableRow;
    w.source = QStringLiteral("IMG row %1 (FLA_ADDR 0x%2)").arg(row).arg(flashAddr, 0, 16);
    w.address = flashAddr;
    // An empty row becomes a write of size 0: judge() still checks its address but leaves it out
    // of the overlap test.
    w.size = quint32(data.size());
    w.form = Form::Address;
    w.data = data;
    w.prefix = prefix;
    w.runAddress = runAddr;
    m_writes.append(w);
}

void ChipMap::addWords(Kind kind, quint32 address, quint32 size, const QString &source)
{
    Write w;
    w.kind = kind;
    w.source = source;
    w.address = address;
    w.size = size;
    w.form = Form::Address;
    m_writes.append(w);
}

// Replaces what was set before. The image's sectors are kept as a flag only, because the records'
// offsets are not known until judge() has placed them.
void ChipMap::setErase(const QList<Span> &erased, bool imageSectors)
{
    m_erased = erased;
    m_imageSectors = imageSectors;
}

QString ChipMap::judge()
{
    // Cleared first, so every refusal below leaves judged() false, even on a map that held before.
    m_judged = false;
    // Every write where its source names it, wholly inside the region it starts in.
    for (Write &w : m_writes) {
        QString why;
        // A write's last byte must be addressable too.
        if (quint64(w.address) + w.size > 0x100000000ull)
            return QStringLiteral(" Error:%1 runs past the end of the address space!").arg(w.source);
        // Stores the landing place in the write itself, which is why the loop runs over
        // references.
        if (!m_layout.place(w.address, w.size, w.form, &w.at, &why))
            return QStringLiteral(" Error:%1 (%2) %3!").arg(w.source, rangeText(w.address, w.size), why);
    }
    // One MAC for the device: a second one would replace the first after it was reported written.
    const Write *mac = nullptr;
    const Write *packMac = nullptr;
    for (const Write &w : m_writes) {
        if (w.kind == Kind::Mac && !mac)
            mac = &w;
        if (w.kind == Kind::PackMac && !packMac)
            packMac = &w;
    }
    if (mac && packMac)
        return QStringLiteral(" Error:%1 and %2 would both give this device a MAC!")
            .arg(mac->source, inSentence(packMac->source));
    // No two writes over the same bytes: ordered by where they land, each against the one
    // reaching furthest before it.
    QList<int> order;
    // Indices are sorted instead of the writes, so m_writes keeps the order of adding that the
    // refusal below and the writers use.
    for (int i = 0; i < m_writes.size(); ++i)
        if (m_writes.at(i).size > 0)
            order << i;
    // The index settles ties, which gives writes with the same start a fixed order.
    std::sort(order.begin(), order.end(), [this](int a, int b) {
        const Span &x = m_writes.at(a).at, &y = m_writes.at(b).at;
        return x.region != y.region ? x.region < y.region : (x.offset != y.offset ? x.offset < y.offset : a < b);
    });
    // Index of the write that ends furthest in the region being walked. As starts only rise, a
    // write clear of that one is clear of all those before it.
    int reach = -1;
    for (int i : order) {
        const Write &w = m_writes.at(i);
        if (reach >= 0 && overlaps(m_writes.at(reach).at, w.at)) {
            // The smaller index was added first. If a row at 0x5000 is followed by one at 0x4f80
            // that runs into it, the second is blamed although it lies lower.
            const Write &first = m_writes.at(qMin(reach, i));
            const Write &later = m_writes.at(qMax(reach, i));
            return QStringLiteral(" Error:%1 writes %2, over %3 (%4)!")
                .arg(later.source, spanText(later.at), inSentence(first.source), spanText(first.at));
        }
        // A new region starts afresh, since an end in one region says nothing about another.
        if (reach < 0 || m_writes.at(reach).at.region != w.at.region || w.at.end() > m_writes.at(reach).at.end())
            reach = i;
    }
    m_judged = true;
    return QString();
}

QList<Write> ChipMap::writesOf(Kind kind) const
{
    QList<Write> out;
    for (const Write &w : m_writes)
        if (w.kind == kind)
            out << w;
    return out;
}

QString ChipMap::field(const Write &w, quint32 byteOffset, bool wholeRecord) const
{
    // The offset is padded to six digits and grows when it needs more: a record at 0x11003000,
    // 0x100 bytes in, gives 003100.
    if (w.form == Form::FlashField)
        return QStringLiteral("%1").arg(w.at.offset + byteOffset, 6, 16, QLatin1Char('0'));
    if (w.kind == Kind::PlainImage)
        return QString::number(w.at.offset + byteOffset, 16);
    // The header names the whole address as the record does.
    if (wholeRecord && w.part)
        return w.part->getAddr();
    // Added in 64 bits, so an address near the top does not wrap to a low one.
    return QString::number(quint64(w.address) + byteOffset, 16);
}

QList<QPair<quint32, quint32>> ChipMap::imageFlashRanges() const
{
    QList<QPair<quint32, quint32>> out;
    for (const Write &w : m_writes)
        if (w.kind == Kind::Image && w.at.region == Region::Flash && w.size > 0)
            out.append({w.at.offset, w.size});
    return out;
}

QList<Span> ChipMap::cellsToJudge() const
{
    QList<Span> erased = m_erased;
    if (m_imageSectors) {
        for (const auto &r : imageFlashRanges()) {
            // Rounded outwards to whole sectors: a record at 0x1080 with 0x1000 bytes erases
            // 0x1000-0x2fff, two sectors.
            const quint64 first = r.first & ~quint64(kSector - 1);
            const quint64 end = (quint64(r.first) + r.second + kSector - 1) & ~quint64(kSector - 1);
            erased.append({Region::Flash, quint32(first), quint32(end - first)});
        }
    }
    // The walk below relies on the spans being in order and apart from each other.
    erased = joined(erased);
    QList<Span> left;
    for (const Write &w : m_writes) {
        if (w.size == 0 || w.at.region == Region::Ram)
            continue;
        // OTP cells go in whole; no erased span is ever taken off them.
        if (w.at.region == Region::Otp) {
            left.append(w.at);
            continue;
        }
        // What of the write no erased span covers.
        quint64 from = w.at.offset;
        // `from` moves up past each erased span. A write over 0x1000-0x4fff with 0x2000-0x2fff
        // erased leaves 0x1000-0x1fff here and 0x3000-0x4fff as the rest after the loop.
        const quint64 end = w.at.end();
        for (const Span &e : erased) {
            if (e.region != Region::Flash || e.end() <= from)
                continue;
            // Later spans start higher still, so none of them can reach this write.
            if (e.offset >= end)
                break;
            if (e.offset > from)
                left.append({Region::Flash, quint32(from), quint32(e.offset - from)});
            from = qMax<quint64>(from, e.end());
            if (from >= end)
                break;
        }
        if (from < end)
            left.append({Region::Flash, quint32(from), quint32(end - from)});
    }
    // The writes were taken in the order of adding; joining sorts what is left and merges
    // neighbours into one span to check.
    return joined(left);
}

}  // namespace chipmap
