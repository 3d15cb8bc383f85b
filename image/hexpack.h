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
    QString getSize() const { return m_size; }
    // Start address as its producer formed it: eight digits after an extended linear
    // address record, lower-case hex after a segment record, empty before any of them.
    QString getAddr() const { return m_addr; }
    // The bytes, two hex digits each, in address order; filler bytes are "FF".
    QString getData() const { return m_data; }

    void setSize(const QString &size) { m_size = size; }
    void setAddr(const QString &addr) { m_addr = addr; }
    void setData(const QString &data) { m_data = data; }

    // Numeric views for consumers that need them. An empty or unreadable address reads as 0.
    quint32 sizeValue() const;
    quint32 addrValue() const;
    // The data text decoded; an unreadable digit pair gives 0x00.
    QByteArray bytes() const;

    // A part built from raw bytes: size text from the byte count, data in upper-case hex.
    static HexPack fromBytes(const QString &addr, const QByteArray &bytes);

private:
    QString m_size;
    QString m_addr;
    QString m_data;
};

// Parts are never changed once a producer has put them in the list it returns, so lists
// share them; the last list that refers to a part frees it.
using HexPackPtr = QSharedPointer<HexPack>;
using HexPackList = QList<HexPackPtr>;

// Whether any part holds a byte: a file of address and end records alone holds none.
bool holdsData(const HexPackList &parts);

inline HexPackPtr makeHexPack(const QString &size, const QString &addr, const QString &data)
{
    return HexPackPtr::create(size, addr, data);
}
