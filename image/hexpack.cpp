#include "image/hexpack.h"

HexPack::HexPack(const QString &size, const QString &addr, const QString &data)
    : m_size(size), m_addr(addr), m_data(data)
{
}

quint32 HexPack::sizeValue() const
{
    return m_size.toUInt(nullptr, 16);
}

quint32 HexPack::addrValue() const
{
    return m_addr.toUInt(nullptr, 16);
}

QByteArray HexPack::bytes() const
{
    QByteArray out(m_data.size() / 2, '\0');
    for (int i = 0; i < out.size(); ++i)
        out[i] = char(m_data.midRef(2 * i, 2).toUInt(nullptr, 16));
    return out;
}

HexPack HexPack::fromBytes(const QString &addr, const QByteArray &bytes)
{
    return HexPack(QString::number(bytes.size(), 16), addr,
                   QString::fromLatin1(bytes.toHex().toUpper()));
}

bool holdsData(const HexPackList &parts)
{
    for (const HexPackPtr &p : parts)
        if (p && p->sizeValue() > 0)
            return true;
    return false;
}
