// The short texts that describe an image before it is programmed: a plain HEX image
// (main program first, flash address of every part) and a packed flash image (its
// sections as they stand).
#pragma once

#include <QDateTime>
#include <QString>

#include "image/hexpack.h"

namespace HexSummary {

// Where the part after one at `flashAddr` of `size` bytes starts: the next 4 KB page
// boundary above the part's last byte, one whole page further when the size is an exact
// multiple of 4 KB.
quint32 nextFlashAddress(quint32 flashAddr, quint32 size);

struct PlainImage {
    QString text;
    HexPackList parts;       // main program first; empty when there is none
    bool mainFound = false;
};

// parts: the image as read; baseAddrText: the run address as typed (compared as text with
// each address text in upper case); flashStart: flash address of the first part.
PlainImage plainImageSummary(const HexPackList &parts, const QString &baseAddrText,
                             quint32 flashStart, const QDateTime &lastModified);

// The same lines for parts in the order given, the first at `flashStart`.
QString placedImageSummary(const HexPackList &parts, quint32 flashStart, const QDateTime &lastModified);

QString flashImageSummary(const HexPackList &parts, const QDateTime &lastModified);

}  // namespace HexSummary
