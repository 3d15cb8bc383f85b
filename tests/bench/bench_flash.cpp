// Erases, writes and read-back checks a 256 KiB packed image in the simulated boot loader,
// paced at the line rate, at 115200 and 1,000,000 baud, and prints the figures. The log
// goes to a sink that keeps every line, so its cost is counted; a last run writes through
// the window in window mode, with its log view and debug page.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "app/velmora.h"

#include "flash/eraser.h"
#include "flash/imagewriter.h"
#include "flashrig.h"

namespace {

struct Figures {
    double seconds = 0;
    qint64 bytes = 0;
    bool ok = false;
};

// Erase and verify move only commands and replies over the line: their KB/s are the
// bytes covered per second, and the line-rate share is given for the write alone.
void print(const char *what, int baud, const Figures &f, bool onLine)
{
    const double kbs = f.seconds > 0 ? f.bytes / 1024.0 / f.seconds : 0;
    const double line = baud / 10.0;  // 8N1: ten bit times a byte
    char share[32] = "      -";
    if (onLine && f.seconds > 0)
        std::snprintf(share, sizeof share, "%6.1f %%", 100.0 * f.bytes / f.seconds / line);
    std::printf("%-7s %8d baud  %8lld bytes  %8.3f s  %9.2f KB/s  %s of line rate  %s\n", what, baud,
                static_cast<long long>(f.bytes), f.seconds, kbs, share, f.ok ? "ok" : "FAILED");
}

bool run(int baud)
{
    FlashRig rig;
    if (!rig.start(2, baud)) {
        std::printf("no pseudo-terminal\n");
        return false;
    }
    rig.chip = 2;
    waitingReply = true;
    replyTimeout = 10000;
    chipSettings[2].hexwriteSplit = QStringLiteral("4096");
    const QByteArray image = testPattern(256 * 1024, 1);
    rig.sim.setFlash(0x10000, QByteArray(image.size(), '\x00'));  // old contents to erase
    HexPackList parts{HexPackPtr::create(HexPack::fromBytes(QStringLiteral("00010000"), image))};

    ImageWriteOptions o;
    o.model = 2;
    o.prefix = QStringLiteral("cp");
    o.splitSetting = chipSettings[2].hexwriteSplit;

    QElapsedTimer t;
    Figures erase, write, verify;
    t.start();
    FlashEraser eraser(*rig.link, rig.log);
    erase.ok = eraser.eraseSectors(imagewriter::packedFlashRanges(parts, o)) == 0;
    erase.seconds = t.nsecsElapsed() / 1e9;
    erase.bytes = image.size();

    ImageWriter writer(*rig.link, rig.log);
    t.restart();
    write.ok = erase.ok && writer.writePacked(parts, o) == 0;
    write.seconds = t.nsecsElapsed() / 1e9;
    write.bytes = writer.bytesSent();

    // Read-back check: the chip's CRC of the written range against the image's.
    o.readBackCheck = true;
    BootLink::clearReceiveBuf();
    rig.link->serialWrite(QByteArray("mdump 10000 40000 c"), false, false);
    t.restart();
    const bool got = rig.link->pollFor(int(replyTimeout), reCrcReply) && rig.link->pollFor(int(replyTimeout), rePrompt);
    verify.ok = got && BootLink::replyText().contains(imagewriter::readBackText(image)) &&
                rig.sim.flash(0x10000, image.size()) == image;
    verify.seconds = t.nsecsElapsed() / 1e9;
    verify.bytes = image.size();

    print("erase", baud, erase, false);
    print("write", baud, write, true);
    print("verify", baud, verify, false);
    Figures all{erase.seconds + write.seconds + verify.seconds, image.size(), erase.ok && write.ok && verify.ok};
    print("total", baud, all, true);
    std::printf("        %d log lines kept\n", int(rig.log.lines.size()));
    return erase.ok && write.ok && verify.ok;
}

// The same write through the window in window mode: log view, debug page and all.
bool runWindow(int baud, bool gui)
{
    SimChip sim;
    sim.setModel(2);
    sim.setBaud(baud);
    if (!sim.start())
        return false;
    Velmora w;
    w.SetGuiMode(gui);
    // Connected as the user connects, so the debug page shows every block too.
    w.ui.uartPortComboBox->addItem(sim.portPath());
    w.ui.uartPortComboBox->setCurrentIndex(w.ui.uartPortComboBox->count() - 1);
    w.ui.baudRateComboBox->setCurrentText(QString::number(baud));
    w.ui.connectButton->setText(QStringLiteral("Connect"));
    w.DeviceConnect();
    if (!w.serialPort.isOpen())
        return false;
    w.chipVersion = 2;
    chipSettings[2].hexwriteSplit = QStringLiteral("4096");
    const QByteArray image = testPattern(256 * 1024, 2);
    QTemporaryDir dir;
    const QString path = writePackedImage(dir, QStringLiteral("bench.hexf"), {{QStringLiteral("00010000"), image}});
    waitingReply = true;
    replyTimeout = 10000;
    QElapsedTimer t;
    t.start();
    Figures write;
    write.ok = w.WriteHexFlash(path) == RW_SUCCESS && sim.flash(0x10000, image.size()) == image;
    write.seconds = t.nsecsElapsed() / 1e9;
    write.bytes = image.size();
    waitingReply = false;
    print(gui ? "window" : "console", baud, write, true);
    return write.ok;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    bool ok = true;
    for (int baud : {115200, 1000000})
        ok = run(baud) && ok;
    // The window's own log: its view in window mode, standard output in console mode.
    ok = runWindow(1000000, true) && ok;
    ok = runWindow(1000000, false) && ok;
    return ok ? 0 : 1;
}
