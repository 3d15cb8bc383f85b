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
}  // namespace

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
    }
    return 1;
}

int FlashEraser::resetFlash()
{
    // Reset enable (0x66) then reset (0x99) through the flash controller's command word.
    for (const char *word : {"66000001", "99000001"}) {
        const Reply r = flashcommon::sendUarta(
            m_link, QStringLiteral("wrreg4000c890 %1 ").arg(QLatin1String(word)));
        if (r != Reply::Ok) {
            m_log.error(r == Reply::TimedOut ? QStringLiteral("Receive #OK or #ER timeout!")
                                             : QStringLiteral("Reset flash failed!"));
            return 1;
        }
    }
    m_log.success(QStringLiteral("Reset flash successfully!"));
    return 0;
}

int FlashEraser::eraseByType(int type, const QString &addressText, quint64 flashSize)
{
    const QString addr = addressText.trimmed();
    switch (type) {
    case Erase512k:
    case Erase256k: {
        const quint32 unit = type == Erase512k ? 0x80000 : 0x40000;
        const QString word = type == Erase512k ? QStringLiteral("er512") : QStringLiteral("er256");
        bool ok = true;
        const quint64 start = addr.isEmpty() ? 0 : addr.toULongLong(&ok, 16);
        if (!ok) {
            m_log.error(QStringLiteral(" Error:Erase address is not valid!"));
            return 1;
        }
        // A chip whose capacity could not be read has size 0: erasing "up to the end"
        // would then be a guess, so nothing is erased.
        if (flashSize == 0) {
            m_log.error(QStringLiteral(" Error:Flash size unknown, nothing erased!"));
            return 1;
        }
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
        bool ok = false;
        addr.toUInt(&ok, 16);
        if (!ok) {
            m_log.error(QStringLiteral("Please write the address to erase"));
            return 1;
        }
        const QString word = type == Erase4k ? QStringLiteral("era4k")
                             : type == Erase32k ? QStringLiteral("er32k")
                                                : QStringLiteral("er64k");
        return eraseAt(word, addr);
    }
    case EraseReset:
        return resetFlash();
    default:
        m_log.error(QStringLiteral(" Error:Unknown erase type!"));
        return 1;
    }
}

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

int FlashEraser::erasePreserving(const QString &intervals, quint64 flashSize)
{
    QList<QPair<quint32, quint32>> keep;
    if (intervals.trimmed().isEmpty()) {
        m_log.error(QStringLiteral("Please write the address interval to preserve"));
        return 1;
    }
    if (!parseIntervals(intervals, &keep)) {
        m_log.error(QStringLiteral(" Error:Preserve interval is not valid: %1").arg(intervals));
        return 1;
    }
    if (flashSize == 0) {
        m_log.error(QStringLiteral(" Error:Flash size unknown, nothing erased!"));
        return 1;
    }
    auto kept = [&](quint64 from, quint64 to) {  // [from, to) touches a preserved interval
        for (const auto &k : keep) {
            if (from <= k.second && to > k.first)
                return true;
        }
        return false;
    };
    m_log.info(QStringLiteral("Start Erase..."));
    quint64 a = 0;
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

QList<quint32> FlashEraser::sectorsOf(const QList<QPair<quint32, quint32>> &ranges)
{
    QList<quint32> out;
    for (const auto &r : ranges) {
        if (r.second == 0)
            continue;
        const quint64 first = r.first & ~quint64(kSector - 1);
        const quint64 last = (quint64(r.first) + r.second - 1) & ~quint64(kSector - 1);
        for (quint64 s = first; s <= last; s += kSector)
            out << quint32(s);
    }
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
