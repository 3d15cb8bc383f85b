#include "link/hexvalue.h"

namespace HexValue {

bool parseU32(const QString &t, quint32 *value)
{
    QString s = t.trimmed();
    if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        s = s.mid(2);
    if (s.isEmpty())
        return false;
    bool ok = false;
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
    quint32 w = (opcode & 0xFFu) << 24;
    if (readBytes != 0)
        w |= (1u << 23) | ((quint32(readBytes - 1) & 7u) << 20);
    if (addressBytes != 0)
        w |= (1u << 19) | ((quint32(addressBytes - 1) & 3u) << 16);
    if (mode)
        w |= 1u << 18;
    if (writeBytes != 0)
        w |= (1u << 15) | ((quint32(writeBytes - 1) & 7u) << 12);
    w |= (quint32(dummy) & 0x1Fu) << 7;
    w |= 1u;
    return w;
}

}  // namespace HexValue
