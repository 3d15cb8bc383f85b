/*
 * Erases flash by sending address-carrying commands over the boot link, and works out beforehand
 * what such an erase would touch. A request first passes the checks on its text and on the flash
 * size, and only then becomes one or more commands, each of which goes through eraseAt; the first
 * failure ends the run, leaving what was already erased erased. The flash reset takes its own path
 * through the controller register. Sector lists and span predictions are plain arithmetic and send
 * nothing, but the span prediction has to stay in step with the erase loops.
 */
#include "flash/eraser.h"

#include <QRegularExpression>
#include <algorithm>

#include "app/globals.h"
#include "app/logsink.h"
#include "flash/flashcommon.h"
#include "link/bootlink.h"

using flashcommon::Reply;

namespace {
constexpr quint32 kSector = 0x1000;
constexpr quint32 kBlock64 = 0x10000;
// Where the lowest flash window of the chip families begins.
constexpr quint32 kFlashWindow = 0x10000000;
}  // namespace

// Sends one erase command and maps its reply to 0 for success or 1 for failure. The address
// follows the command word directly, and the trailing space belongs to the command text. Each
// failure except a lost port logs its own line here, so callers only pass the result on.
int FlashEraser::eraseAt(const QString &word, const QString &addressText)
{
    const QString cmd = word + addressText + QLatin1Char(' ');
    switch (flashcommon::sendDirect(m_link, cmd)) {
    case Reply::Ok:
        return 0;
    case Reply::NotSent:
        m_log.error(QStringLiteral(" Error:Send %1 command failed!").arg(word));
        return 1;
    case Reply::TimedOut:
        m_log.error(QStringLiteral("Receive #OK or #ER timeout!"));
        return 1;
    case Reply::Refused:
        m_log.error(QStringLiteral(" Error:%1 %2 refused!").arg(word, addressText));
        return 1;
    case Reply::PortLost:
        return 1;  // named where the link saw it
    }
    return 1;
}

int FlashEraser::resetFlash()
{
    // Reset enable (0x66) then reset (0x99) through the flash controller's command word.
    for (const char *word : {"66000001", "99000001"}) {
        // The order matters, and a failed first word returns before the second one is sent.
        const Reply r = flashcommon::sendUarta(
            m_link, QStringLiteral("wrreg4000c890 %1 ").arg(QLatin1String(word)));
        if (r != Reply::Ok) {
            if (r != Reply::PortLost)
                m_log.error(r == Reply::TimedOut ? QStringLiteral("Receive #OK or #ER timeout!")
                                                 : QStringLiteral("Reset flash failed!"));
            return 1;
        }
    }
    m_log.success(QStringLiteral("Reset flash successfully!"));
    return 0;
}

// Judges only the form of the input, so it can run before the flash size is known. An empty result
// means no objection. The two large erase types accept an empty address, while the block types
// insist on one.
QString FlashEraser::inputProblem(int type, const QString &addressText)
{
    const QString addr = addressText.trimmed();
    const QString invalid = QStringLiteral(" Error:Erase address is not valid!");
    switch (type) {
    case Erase512k:
    case Erase256k:
        return addr.isEmpty() || flashcommon::readHexAddress(addr) ? QString() : invalid;
    case ErasePreserve:
        // Size 0 leaves out the check against the end of the flash; erasePreserving repeats the
        // judgement with the real size.
        return keptIntervalsProblem(addr, 0);
    case Erase4k:
    case Erase32k:
    case Erase64k:
        if (addr.isEmpty())
            return QStringLiteral("Please write the address to erase");
        return flashcommon::readHexAddress(addr) ? QString() : invalid;
    case EraseHexf:
    case EraseReset:
        return QString();
    default:
        return QStringLiteral(" Error:Unknown erase type!");
    }
}

QString FlashEraser::sizeProblem(int type, quint64 flashSize)
{
    const bool wholeFlash = type == Erase512k || type == Erase256k || type == ErasePreserve;
    if (!wholeFlash || flashSize != 0)
        return QString();
    // Erasing "up to the end" of a flash whose size is unknown would be a guess.
    return QStringLiteral(" Error:The flash size of this chip is unknown, nothing erased! "
                          "Erase by blocks (4k, 32k or 64k at an address) instead.");
}

// Both checks finish before any command goes out, so refused input leaves the flash untouched. The
// cases below rely on this and ignore the result of readHexAddress.
int FlashEraser::eraseByType(int type, const QString &addressText, quint64 flashSize)
{
    const QString addr = addressText.trimmed();
    for (const QString &problem : {inputProblem(type, addr), sizeProblem(type, flashSize)}) {
        if (!problem.isEmpty()) {
            m_log.error(problem);
            return 1;
        }
    }
    switch (type) {
    case Erase512k:
    case Erase256k: {
        const quint32 unit = type == Erase512k ? 0x80000 : 0x40000;
        const QString word = type == Erase512k ? QStringLiteral("er512") : QStringLiteral("er256");
        quint32 at = 0;
        flashcommon::readHexAddress(addr, &at);  // judged above; an empty field starts at 0
        const quint64 start = at;
        // A start inside the flash runs to its end: er512 from 0 on a 0x100000 byte flash sends 0
        // and 0x80000. A start at or beyond the size, such as a flash window address, gets exactly
        // one unit. The 64-bit sums keep a start near the top of the 32-bit range from wrapping.
        const quint64 end = flashSize > start ? flashSize : start + unit;
        for (quint64 a = start; a < end; a += unit) {
            if (eraseAt(word, flashcommon::hex(a)) != 0)
                return 1;
        }
        return 0;
    }
    case EraseHexf:
        // The sectors an image covers are erased by the write itself.
        m_log.info(QStringLiteral("Erase type HEXF: the image's sectors are erased when it is written"));
        return 0;
    case ErasePreserve:
        return erasePreserving(addr, flashSize);
    case Erase4k:
    case Erase32k:
    case Erase64k: {
        const QString word = type == Erase4k ? QStringLiteral("era4k")
                             : type == Erase32k ? QStringLiteral("er32k")
                                                : QStringLiteral("er64k");
        quint32 at = 0;
        flashcommon::readHexAddress(addr, &at);  // judged above
        return eraseAt(word, flashcommon::hex(at));
    }
    default:
        // Only EraseReset gets here, because inputProblem has refused unknown types.
        return resetFlash();
    }
}

// Both ends are hex and inclusive: "0-fff;2000-2fff" gives (0, 0xfff) and (0x2000, 0x2fff). One
// bad item refuses the whole text, and *out may then hold the items before it. Text with
// separators only is refused too.
bool FlashEraser::parseIntervals(const QString &text, QList<QPair<quint32, quint32>> *out)
{
    out->clear();
    const QStringList items = text.split(QRegularExpression(QStringLiteral("[,;+]")), Qt::SkipEmptyParts);
    for (const QString &raw : items) {
        const QStringList ends = raw.trimmed().split(QLatin1Char('-'));
        if (ends.size() != 2)
            return false;
        bool okA = false, okB = false;
        const quint32 a = ends.at(0).trimmed().toUInt(&okA, 16);
        const quint32 b = ends.at(1).trimmed().toUInt(&okB, 16);
        if (!okA || !okB || b < a)
            return false;
        out->append({a, b});
    }
    return !out->isEmpty();
}

QString FlashEraser::keptIntervalsProblem(const QString &text, quint64 flashSize, QList<QPair<quint32, quint32>> *out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("Please write the address interval to preserve");
    QList<QPair<quint32, quint32>> keep;
    if (!parseIntervals(t, &keep))
        return QStringLiteral(" Error:Preserve interval is not valid: %1").arg(t);
    for (const auto &k : keep) {
        const QString shown = QStringLiteral("%1-%2").arg(k.first, 0, 16).arg(k.second, 0, 16);
        // Testing the upper end is enough, since parseIntervals refuses an interval whose end is
        // below its start.
        if (k.second >= kFlashWindow)
            return QStringLiteral(" Error:Preserve interval %1 is an address of a flash window, not an offset "
                                  "in the flash (which starts at 0)")
                .arg(shown);
        // The end is inclusive: with a size of 0x80000, 7ffff passes and 80000 is refused.
        if (flashSize > 0 && k.second >= flashSize)
            return QStringLiteral(" Error:Preserve interval %1 lies outside the flash (0-%2)")
                .arg(shown)
                .arg(flashSize - 1, 0, 16);
    }
    // Filled only when every interval passed, so a refusal leaves the caller's list as it was.
    if (out)
        *out = keep;
    return QString();
}

int FlashEraser::erasePreserving(const QString &intervals, quint64 flashSize)
{
    // Judged whole before the first command: an interval the erase could not keep would
    // otherwise be erased with the rest.
    QList<QPair<quint32, quint32>> keep;
    for (const QString &problem : {keptIntervalsProblem(intervals, flashSize, &keep),
                                   sizeProblem(ErasePreserve, flashSize)}) {
        if (!problem.isEmpty()) {
            m_log.error(problem);
            return 1;
        }
    }
    // The kept end is inclusive and `to` is exclusive, hence <= on one side and > on the other. A
    // sector touched by a single kept byte stays whole: 1800-1803 preserves 1000-1fff.
    auto kept = [&](quint64 from, quint64 to) {  // [from, to) touches a preserved interval
        for (const auto &k : keep) {
            if (from <= k.second && to > k.first)
                return true;
        }
        return false;
    };
    m_log.info(QStringLiteral("Start Erase..."));
    quint64 a = 0;
    // Example: a 0x80000 byte flash keeping 7f000-7ffff gets seven er64k commands for 0 to
    // 0x6ffff, then fifteen era4k commands from 0x70000 to 0x7e000. Stepping by sectors reaches
    // the next 64 KB border exactly, where block commands can resume.
    while (a < flashSize) {
        // Whole free 64 KB blocks go in one command.
        if (a % kBlock64 == 0 && a + kBlock64 <= flashSize && !kept(a, a + kBlock64)) {
            if (eraseAt(QStringLiteral("er64k"), flashcommon::hex(a)) != 0)
                return 1;
            a += kBlock64;
            continue;
        }
        if (!kept(a, a + kSector) && eraseAt(QStringLiteral("era4k"), flashcommon::hex(a)) != 0)
            return 1;
        a += kSector;
    }
    return 0;
}

// The pairs here are (start, byte count), unlike the preserve intervals, which are (first, last).
QList<quint32> FlashEraser::sectorsOf(const QList<QPair<quint32, quint32>> &ranges)
{
    QList<quint32> out;
    for (const auto &r : ranges) {
        // An empty range at address 0 would make the "- 1" below wrap around and the loop run
        // practically without end.
        if (r.second == 0)
            continue;
        const quint64 first = r.first & ~quint64(kSector - 1);
        // Rounds down the last byte, not the end: 0x20 bytes from 0x1ff0 end at 0x200f and need
        // sectors 0x1000 and 0x2000. The 64-bit counter lets the loop end after the topmost 32-bit
        // sector.
        const quint64 last = (quint64(r.first) + r.second - 1) & ~quint64(kSector - 1);
        for (quint64 s = first; s <= last; s += kSector)
            out << quint32(s);
    }
    // Ranges may share a sector, which should be erased once; std::unique drops only adjacent
    // duplicates, so the sort must come first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

int FlashEraser::eraseSectors(const QList<QPair<quint32, quint32>> &ranges)
{
    m_log.info(QStringLiteral("Start Erase..."));
    for (quint32 s : sectorsOf(ranges)) {
        if (eraseAt(QStringLiteral("era4k"), flashcommon::hex(s)) != 0)
            return 1;
    }
    return 0;
}

// Predicts as (start, length) pairs what eraseByType would erase for the same arguments. Refused
// input, the image-driven type and the reset give an empty list. A change to the erase loops needs
// the same change here.
QList<QPair<quint32, quint32>> FlashEraser::erasedSpans(int type, const QString &addressText, quint64 flashSize)
{
    QList<QPair<quint32, quint32>> out;
    const QString addr = addressText.trimmed();
    if (!inputProblem(type, addr).isEmpty() || !sizeProblem(type, flashSize).isEmpty())
        return out;
    auto add = [&out](quint64 from, quint64 to) {
        // A span starting beyond the 32-bit address space is dropped, and one that crosses its end
        // is cut there.
        if (to > from && from < 0x100000000ull)
            out.append({quint32(from), quint32(qMin<quint64>(to, 0x100000000ull) - from)});
    };
    quint32 at = 0;
    switch (type) {
    case Erase512k:
    case Erase256k: {
        const quint64 unit = type == Erase512k ? 0x80000 : 0x40000;
        flashcommon::readHexAddress(addr, &at);
        // Each command erases the whole unit its address lies in.
        const quint64 start = at & ~(unit - 1);
        const quint64 end = flashSize > at ? flashSize : quint64(at) + unit;
        // The mask needs a power-of-two unit. With er512, address 0x41234 and a 0x100000 byte
        // flash, the commands at 0x41234 and 0xc1234 hit both units, so the span is 0 to 0x100000.
        add(start, (end + unit - 1) & ~(unit - 1));
        break;
    }
    case Erase4k:
    case Erase32k:
    case Erase64k: {
        const quint64 unit = type == Erase4k ? kSector : type == Erase32k ? 0x8000 : kBlock64;
        flashcommon::readHexAddress(addr, &at);
        const quint64 start = at & ~(unit - 1);
        add(start, start + unit);
        break;
    }
    case ErasePreserve: {
        QList<QPair<quint32, quint32>> keep;
        if (!keptIntervalsProblem(addr, flashSize, &keep).isEmpty())
            break;
        // What erasePreserving erases: every sector no kept interval touches.
        for (quint64 a = 0; a < flashSize; a += kSector) {
            bool kept = false;
            for (const auto &k : keep)
                kept |= a <= k.second && a + kSector > k.first;
            if (kept)
                continue;
            // Joins a sector to the span that ends where it begins. A 0x80000 byte flash keeping
            // 10000-10fff yields (0, 0x10000) and (0x11000, 0x6f000).
            if (!out.isEmpty() && quint64(out.last().first) + out.last().second == a)
                out.last().second += kSector;
            else
                add(a, a + kSector);
        }
        break;
    }
    default:
        break;
    }
    return out;
}
