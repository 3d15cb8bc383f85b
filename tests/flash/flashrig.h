// One simulated chip on a pseudo-terminal and the command layer on top, for the flash
// writer's end-to-end tests and benchmark.
#pragma once

#include <QSerialPort>
#include <QTemporaryDir>
#include <memory>

#include "app/globals.h"
#include "image/hexpack.h"
#include "image/intelhex.h"
#include "link/bootlink.h"
#include "link/serialports.h"
#include "recordlog.h"
#include "simchip.h"

struct FlashRig {
    SimChip sim;
    QSerialPort port;
    RecordLog log;
    int chip = 0;
    std::unique_ptr<BootLink> link;

    bool start(int model, int baud = 1000000, int capacity = 0x13)
    {
        sim.setModel(model, capacity);
        sim.setBaud(baud);
        if (!sim.start())
            return false;
        PortSettings s;
        s.portName = sim.portPath();
        s.baudText = QString::number(baud);
        if (!SerialPorts::openPort(port, s, &log, nullptr))
            return false;
        link = std::make_unique<BootLink>(&port, &log, &chip);
        link->attachReceiver();
        log.clear();
        return true;
    }

    // Starts the chip and opens another port on it (the window's), without the rig's link.
    bool startOn(QSerialPort &other, int model, int baud)
    {
        sim.setModel(model);
        sim.setBaud(baud);
        if (!sim.start())
            return false;
        PortSettings s;
        s.portName = sim.portPath();
        s.baudText = QString::number(baud);
        return SerialPorts::openPort(other, s, nullptr, nullptr);
    }
};

inline QByteArray testPattern(int n, int seed)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 31 + seed * 7 + (i >> 8)) & 0xFF);
    return b;
}

// Writes a packed image of (address text, bytes) records; returns its path.
inline QString writePackedImage(const QTemporaryDir &dir, const QString &name,
                                const QList<QPair<QString, QByteArray>> &records)
{
    HexPackList parts;
    for (const auto &r : records)
        parts << HexPackPtr::create(HexPack::fromBytes(r.first, r.second));
    const QString path = dir.filePath(name);
    return writeHexPackFile(path, parts) ? path : QString();
}
