// Erasing the chip's flash through the boot loader's erase commands.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "image/hexpack.h"

class BootLink;
class LogSink;

// Index order of the window's erase type list.
enum EraseType {
    Erase512k = 0, EraseHexf = 1, ErasePreserve = 2, Erase256k = 3,
    Erase4k = 4, Erase32k = 5, Erase64k = 6, EraseReset = 7
};

class FlashEraser {
public:
    FlashEraser(BootLink &link, LogSink &log) : m_link(link), m_log(log) {}

    // One erase command: word + address + blank, then the prompt and its verdict.
    int eraseAt(const QString &word, const QString &addressText);
    // The erase chosen in the type list. `addressText` is the address field: the start
    // of the whole-flash modes (0 when empty) or the block of the single erases.
    int eraseByType(int type, const QString &addressText, quint64 flashSize);
    // Everything outside the intervals "a-b" (hex, inclusive, joined by "+", "," or ";").
    int erasePreserving(const QString &intervals, quint64 flashSize);
    // Every 4 KB sector a list of flash ranges covers.
    int eraseSectors(const QList<QPair<quint32, quint32>> &ranges);

    static bool parseIntervals(const QString &text, QList<QPair<quint32, quint32>> *out);
    // The intervals a preserving erase keeps, judged into flash offsets before anything is
    // erased: their form, no address of a flash window (0x10000000 up, the form images and
    // MACs are written in: no chip's flash reaches there, so it cannot be an offset), and,
    // once the chip reported its flash size (flashSize > 0), every interval inside the
    // flash. Empty, with the intervals in *out when given, when they can be kept; else why
    // not. An interval is never dropped: one the erase could not keep refuses the erase.
    static QString keptIntervalsProblem(const QString &text, quint64 flashSize,
                                        QList<QPair<quint32, quint32>> *out = nullptr);
    // Why an erase of this type cannot run with this address field (empty: it can).
    // Needs no chip: checked before anything is sent.
    static QString inputProblem(int type, const QString &addressText);
    // Why it cannot run on a chip of this flash size (0: unknown); empty when it can.
    static QString sizeProblem(int type, quint64 flashSize);
    // Sector starts (4 KB aligned, ascending, no repeats) covered by [start, start + size).
    static QList<quint32> sectorsOf(const QList<QPair<quint32, quint32>> &ranges);
    // The flash [offset, size) an erase of this type erases on a chip of this flash size,
    // as eraseByType would send it (none for HEXF, whose sectors are the image's, and for
    // the reset); empty when it would refuse.
    static QList<QPair<quint32, quint32>> erasedSpans(int type, const QString &addressText, quint64 flashSize);

private:
    int resetFlash();

    BootLink &m_link;
    LogSink &m_log;
};
