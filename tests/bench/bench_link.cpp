// Image transfer speed through the command layer to the paced simulated boot loader:
// 256 KiB in 4 KB blocks (header, bytes, checksum, verdict per block) at 115200 and at
// 1,000,000 baud. The line rate is baud/10 bytes per second.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <cstdio>

#include "app/globals.h"
#include "app/logsink.h"
#include "link/bootlink.h"
#include "link/serialports.h"
#include "simchip.h"

namespace {

// Sends the image once over a fresh simulated chip and port. False means a step failed, in which
// case no figures are printed, or the flash differs afterwards.
bool run(int baud, int blockSize, const QByteArray &image)
{
    SimChip sim;
    sim.setModel(2);
    sim.setBaud(baud);
    if (!sim.start())
        return false;
    QSerialPort port;
    NullLogSink log;
    PortSettings s;
    s.portName = sim.portPath();
    s.baudText = QString::number(baud);
    if (!SerialPorts::openPort(port, s, &log, nullptr))
        return false;
    int chip = 2;
    BootLink link(&port, &log, &chip);
    link.attachReceiver();
    // These settings are globals rather than part of the link, so each run sets them before its
    // first command.
    waitingReply = true;
    replyTimeout = 4000;

    QElapsedTimer t;
    t.start();
    receiveBuf.clear();
    if (link.sendCmdAndWait("cpnum ffffffff ", "cpnum") != 0)
        return false;
    int blocks = 0;
    for (int off = 0; off < image.size(); off += blockSize) {
        if (link.checkPrompt() != 0)
            return false;
        const QByteArray block = image.mid(off, blockSize);
        // Numbers go out in hex and the offset fills both places marked %2: the third 4096-byte
        // block gives "cpbin c2 2000 1000 2000". The 64 blocks of a 256 KiB image run from c0 to
        // ff.
        const QByteArray header = QStringLiteral("cpbin %1 %2 %3 %2")
                                      .arg(0xC0 + blocks, 0, 16)
                                      .arg(off, 0, 16)
                                      .arg(block.size(), 0, 16)
                                      .toLatin1();
        if (link.sendCmdAndWait(header, "cpbin") != 0 || link.sendImageWithChecksum(block, true) != 0)
            return false;
        ++blocks;
    }
    const double secs = t.elapsed() / 1000.0;
    // Compared after the time is taken, so reading the flash back does not count towards the rate.
    const bool same = sim.flash(0, image.size()) == image;
    const double kbs = image.size() / 1024.0 / secs;
    // At 115200 baud this is 11520 bytes per second, so 262144 bytes need about 22.8 s at 100 %.
    const double line = baud / 10.0;
    std::printf("%8d baud  %5d B blocks  %7d bytes  %7.2f s  %8.1f KB/s  %5.1f %% of line rate%s\n", baud,
                blockSize, image.size(), secs, kbs, 100.0 * image.size() / secs / line,
                same ? "" : "  (flash differs!)");
    std::fflush(stdout);
    return same;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QByteArray image(256 * 1024, 0);
    // The shifted term makes neighbouring 256-byte pages differ: byte 0 is 0, byte 256 is 1.
    // Without it every page would be alike and a block stored at the wrong offset would still
    // compare equal.
    for (int i = 0; i < image.size(); ++i)
        image[i] = char((i * 131 + (i >> 8)) & 0xFF);
    bool ok = true;
    // The &= form does not short-circuit, so the later runs still take place after a failed one.
    ok &= run(115200, 4096, image);
    ok &= run(1000000, 4096, image);
    ok &= run(1000000, 16384, image);
    return ok ? 0 : 1;
}
