// Image parts for the packed image tests.
#pragma once

#include "image/hexpack.h"

// A part of these bytes at the address, its address text as the HEX reader forms it.
inline HexPackPtr part(quint32 addr, const QByteArray &bytes)
{
    return HexPackPtr::create(HexPack::fromBytes(QStringLiteral("%1").arg(addr, 8, 16, QLatin1Char('0')), bytes));
}
