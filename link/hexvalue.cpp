/*
 * Converts between hex text and 32-bit numbers, with every text going through parseU32, and hands
 * command-word fields on to HexText.
 */
#include "link/hexvalue.h"

#include "app/hextext.h"

namespace HexValue {

bool parseU32(const QString &t, quint32 *value)
{
    QString s = t.trimmed();
    if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        s = s.mid(2);
    if (s.isEmpty())
        return false;
    bool ok = false;
    // Parsing in 64 bits lets the range check see an overflow: "100000000" gives 0x100000000 and
    // is refused, not cut down to 0.
    const qulonglong v = s.toULongLong(&ok, 16);
    if (!ok || v > 0xFFFFFFFFull)
        return false;
    if (value)
        *value = quint32(v);
    return true;
}

quint32 toU32OrZero(const QString &t)
{
    quint32 v = 0;
    return parseU32(t, &v) ? v : 0;
}

QString text(quint32 value) { return QString::number(value, 16); }

QString normalise(const QString &address) { return text(toU32OrZero(address)); }

quint32 flashCmdWord(quint32 opcode, int addressBytes, int readBytes, int writeBytes, bool mode, int dummy)
{
    return HexText::FlashCmdWord(int(opcode & 0xFFu), addressBytes, readBytes, writeBytes, mode ? 1 : 0, dummy);
}

}  // namespace HexValue
