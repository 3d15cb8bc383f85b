// One part of an Intel-HEX image: a run of bytes with one start address, held as three
// texts (size, address, data) because the image builders pass bytes around as hex text.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <QString>

class HexPack {
public:
    HexPack() = default;
    HexPack(const QString &size, const QString &addr, const QString &data);

    // Byte count as lower-case hex without leading zeros ("10" for 16 bytes, "0" for none).
    QString getSize() const { return text(0, m_sizeLength); }
    // Start address as its producer formed it: eight digits after an extended linear
    // address record, lower-case hex after a segment record, empty before any of them.
    QString getAddr() const { return text(m_sizeLength, m_addrLength); }
    // The bytes, two hex digits each, in address order; filler bytes are "FF".
    QString getData() const { return text(m_sizeLength + m_addrLength, m_texts.size() - m_sizeLength - m_addrLength); }

    void setSize(const QString &size) { *this = HexPack(size, getAddr(), getData()); }
    void setAddr(const QString &addr) { *this = HexPack(getSize(), addr, getData()); }
    void setData(const QString &data) { *this = HexPack(getSize(), getAddr(), data); }

    // Numeric views for consumers that need them. An empty or unreadable address reads as 0.
    quint32 sizeValue() const;
    quint32 addrValue() const;
    // The data text decoded; an unreadable digit pair gives 0x00.
    QByteArray bytes() const;

    // A part built from raw bytes: size text from the byte count, data in upper-case hex.
    static HexPack fromBytes(const QString &addr, const QByteArray &bytes);
    // A part from texts of hex digits as a file gives them, taken as they stand.
    static HexPack fromDigits(const QByteArray &size, const QByteArray &addr, const QByteArray &data);

private:
    QString text(int from, int length) const { return QString::fromLatin1(m_texts.constData() + from, length); }

    // The three texts one after the other, a byte a digit: a part costs one block beside
    // itself, and its data two bytes an image byte. A file of many small parts would
    // otherwise take several times the image.
    QByteArray m_texts;
    int m_sizeLength = 0;
    int m_addrLength = 0;
};

// Parts are never changed once a producer has put them in the list it returns, so lists
// share them; the last list that refers to a part frees it.
using HexPackPtr = QSharedPointer<HexPack>;
using HexPackList = QList<HexPackPtr>;

// The value of a hex digit of either case; -1 for any other character.
int hexDigitValue(char c);

// Whether any part holds a byte: a file of address and end records alone holds none.
bool holdsData(const HexPackList &parts);

inline HexPackPtr makeHexPack(const QString &size, const QString &addr, const QString &data)
{
    return HexPackPtr::create(size, addr, data);
}
