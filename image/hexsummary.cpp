#include "image/hexsummary.h"

namespace HexSummary {

namespace {
const QString kDateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const QString kEmpty = QStringLiteral("hexPackList is empty");

QString padded(const QString &text, int width)
{
    return text.toUpper().rightJustified(width, QLatin1Char('0'));
}

QString plainHeader(const HexPackList &parts, const QDateTime &lastModified)
{
    return QStringLiteral("The HEX file has %1 parts. Last modified: %2\n\n")
        .arg(parts.size())
        .arg(lastModified.toString(kDateFormat));
}
}  // namespace

quint32 nextFlashAddress(quint32 flashAddr, quint32 size)
{
    return flashAddr + (((size >> 12) + 1) << 12);
}

QString placedImageSummary(const HexPackList &parts, quint32 flashStart, const QDateTime &lastModified)
{
    if (parts.isEmpty())
        return kEmpty;
    QString text = plainHeader(parts, lastModified);
    quint32 flash = flashStart;
    for (int i = 0; i < parts.size(); ++i) {
        const HexPackPtr &p = parts[i];
        if (i > 0)
            flash = nextFlashAddress(flash, parts[i - 1]->sizeValue());
        text += QStringLiteral("NO.%1   Size: %2, Flash Address: %3, Run Address: %4 \n")
                    .arg(QString::number(i + 1, 16), padded(p->getSize(), 5),
                         QString::number(flash, 16).toUpper(), p->getAddr().toUpper());
    }
    return text;
}

PlainImage plainImageSummary(const HexPackList &parts, const QString &baseAddrText,
                             quint32 flashStart, const QDateTime &lastModified)
{
    PlainImage r;
    if (parts.isEmpty()) {
        r.text = kEmpty;
        return r;
    }
    int main = -1;
    for (int i = 0; i < parts.size(); ++i) {
        if (parts[i]->getAddr().toUpper() == baseAddrText) {
            main = i;
            break;
        }
    }
    if (main < 0) {
        r.text = plainHeader(parts, lastModified) + QStringLiteral("There is no main program. Base Address is ") +
                 baseAddrText;
        return r;
    }
    r.mainFound = true;
    r.parts = parts;
    r.parts.move(main, 0);
    r.text = placedImageSummary(r.parts, flashStart, lastModified);
    return r;
}

QString flashImageSummary(const HexPackList &parts, const QDateTime &lastModified)
{
    if (parts.isEmpty())
        return kEmpty;
    QString text = QStringLiteral("The HEX Flash file has %1 parts. Last modified: %2\n\n")
                       .arg(parts.size())
                       .arg(lastModified.toString(kDateFormat));
    for (int i = 0; i < parts.size(); ++i) {
        text += QStringLiteral("NO.%1   Flash_Addr: 0x%2, Size: %3 \n")
                    .arg(QString::number(i + 1, 16), padded(parts[i]->getAddr(), 6),
                         padded(parts[i]->getSize(), 5));
    }
    return text;
}

}  // namespace HexSummary
