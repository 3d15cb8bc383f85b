// What one pack line puts into the chip, worked out once from the pack's columns (header,
// address, end) and the line's cells and judged whole before the first command: efuse
// blocks and their pairs, flash ranges and their words, the MAC registers and value. The
// register writer executes this list and nothing else; no cell text is read after it.
// Where its words and MAC land beside the image and the run's other writes is the chip
// map's judgement (flash/chipmap.h, flash/writemap.h).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "app/types.h"
#include "image/hexpack.h"
#include "image/keyfiles.h"

namespace packplan {

// Flash bytes [start, start + size), as offsets into the flash (0x11000000 window folded).
struct FlashRange {
    quint32 start = 0;
    quint32 size = 0;
};

struct PackWrite {
    enum class Kind { Efuse, Words, Mac };
    Kind kind = Kind::Words;
    QString column;           // how the log names the column: its header, else its address cell
    int block = -1;           // Efuse: 0 to 3
    KeyFiles::EfusePair pair; // Efuse
    quint32 address = 0;      // Words: the first word's address as the column gives it
    QStringList words;        // Words: eight hex digits each, in address order
    QString macLow, macHigh;  // Mac: the two registers
    QString macLowValue, macHighValue;  // Mac: the last eight and the first four digits
    FlashRange range;         // Words, Mac: what it covers (Mac: only where it is flash)
};

struct PackPlan {
    QList<PackWrite> writes;  // in column order
    QString problem;          // the first reason the line is refused (a log line); empty when taken
    bool ok() const { return problem.isEmpty(); }
    // The pair the line burns into `block`; nullptr when it burns none there.
    const KeyFiles::EfusePair *efuse(int block) const;
};

// Where the line goes: the registers a MAC goes to follow the chip model.
struct PackTarget {
    int model = -1;
    bool otpSelected = false;
};

// The efuse block (0 to 3) an address names by the one address rule
// (cfgpack::readAddress: FFFFFF00 to FFFFFF03 in any letter case), or -1.
int efuseBlock(const QString &address);

// Turns a line into its writes and judges them: each column as cfgpack::readColumn reads
// it (a column it refuses refuses the line), each cell against its column (a key cell
// holds exactly its column's digits, an efuse cell a valid pair), each efuse block at most
// once, no two ranges overlapping (the same start included), and the key area's columns
// within the key area whatever their start.
PackPlan plan(const QList<CfgPackRow> &line, const PackTarget &target);

}  // namespace packplan
