// The sources of one write (and, for a console run, of the steps around it) gathered into
// the map of the chip (flash/chipmap.h): the image in whichever form it goes (a packed
// image's records, a plain image's parts, the image table's rows), the pack line's words
// and MAC, the write's own MAC, the words a dump log copies back, and what is erased
// before them. Each caller fills what its run writes; the map judges the whole.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "flash/chipmap.h"
#include "flash/imagewriter.h"
#include "flash/packplan.h"
#include "image/hexpack.h"

namespace writemap {

struct Sources {
    int model = -1;            // the identified chip
    quint64 flashSize = 0;     // as it reported it (0: unknown)
    bool otpSelected = false;  // the write programs the OTP (the box, or a ".hexo")

    HexPackList packed;        // a packed image's records
    HexPackList plain;         // a plain HEX image's parts, placed from plainStart on
    quint32 plainStart = 0;
    QList<ImageTableRow> rows; // the image table's rows
    const packplan::PackPlan *pack = nullptr;  // the pack line written with it
    // The write's own MAC: its low word at macLow, its high word at macHigh (hex texts);
    // empty: none.
    QString macLow, macHigh;
    QString macSource;         // how a refusal names it ("--mac", "The MAC field")
    // Words a dump log copies back into the chip (address, value), in order.
    QList<QPair<QString, QString>> dumpWords;
    // Other words the run writes (a command's, later ones' cells): where, how many bytes,
    // how a refusal names them.
    struct Words {
        quint32 address = 0;
        quint32 size = 0;
        QString source;
    };
    QList<Words> words;

    // Flash offsets [start, start + size) erased before the writes, and whether the packed
    // image's own sectors are erased with it (erase type HEXF).
    QList<QPair<quint32, quint32>> erased;
    bool imageSectors = false;
};

// The map of these writes for the chip; judge() it before anything goes out.
chipmap::ChipMap build(const Sources &s);

}  // namespace writemap
