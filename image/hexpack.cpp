#include "image/hexpack.h"

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

HexPack::HexPack(const QString &size, const QString &addr, const QString &data)
{
    *this = fromDigits(size.toLatin1(), addr.toLatin1(), data.toLatin1());
}

HexPack HexPack::fromDigits(const QByteArray &size, const QByteArray &addr, const QByteArray &data)
{
    HexPack p;
    p.m_texts.reserve(size.size() + addr.size() + data.size());
    p.m_texts.append(size).append(addr).append(data);
    p.m_sizeLength = size.size();
    p.m_addrLength = addr.size();
    return p;
}

quint32 HexPack::sizeValue() const
{
    return m_texts.left(m_sizeLength).toUInt(nullptr, 16);
}

quint32 HexPack::addrValue() const
{
    return m_texts.mid(m_sizeLength, m_addrLength).toUInt(nullptr, 16);
}

QByteArray HexPack::bytes() const
{
    const char *digits = m_texts.constData() + m_sizeLength + m_addrLength;
    QByteArray out((m_texts.size() - m_sizeLength - m_addrLength) / 2, '\0');
    for (int i = 0; i < out.size(); ++i) {
        const int hi = hexDigitValue(digits[2 * i]), lo = hexDigitValue(digits[2 * i + 1]);
        out[i] = hi < 0 || lo < 0 ? '\0' : char(hi << 4 | lo);
    }
    return out;
}

HexPack HexPack::fromBytes(const QString &addr, const QByteArray &bytes)
{
    return fromDigits(QByteArray::number(bytes.size(), 16), addr.toLatin1(), bytes.toHex().toUpper());
}

bool holdsData(const HexPackList &parts)
{
    for (const HexPackPtr &p : parts)
        if (p && p->sizeValue() > 0)
            return true;
    return false;
}
