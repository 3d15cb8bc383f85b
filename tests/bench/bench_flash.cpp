// Writes a packed image to the simulated boot loader, paced at the line rate, at 115200,
// 1,000,000 and 2,000,000 baud, with the chip answering at once and 2 ms late (as a USB
// serial adapter does), and prints the write's share of the line rate and the tool's
// reaction time: from the last byte of an answer to the first byte of the next command,
// on the simulator's clock. Then erase and read-back check at 1,000,000 baud, and the
// same write through the window in window and console mode. The log goes to a sink that
// keeps every line, so its cost is counted.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "app/velmora.h"

#include "flash/eraser.h"
#include "flash/imagewriter.h"
#include "flash/writemap.h"
#include "flashrig.h"

namespace {

struct Figures {
    double seconds = 0;
    qint64 bytes = 0;
    bool ok = false;
    SimChip::Reaction reaction;
};

double share(int baud, const Figures &f)
{
    const double line = baud / 10.0;  // 8N1: ten bit times a byte
    return f.seconds > 0 ? 100.0 * f.bytes / f.seconds / line : 0;
}

// Erase and verify move only commands and replies over the line: their KB/s are the
// bytes covered per second, and the line-rate share is given for writes alone.
void print(const char *what, int baud, int latencyMs, const Figures &f, bool onLine)
{
    const double kbs = f.seconds > 0 ? f.bytes / 1024.0 / f.seconds : 0;
    char shareText[32] = "      -";
    if (onLine)
        std::snprintf(shareText, sizeof shareText, "%6.1f %%", share(baud, f));
    char reaction[96] = "";
    if (f.reaction.count > 0)
        std::snprintf(reaction, sizeof reaction, "  reaction ms: mean %6.3f median %6.3f max %7.3f (%d)",
                      f.reaction.meanUs / 1000.0, f.reaction.medianUs / 1000.0, f.reaction.maxUs / 1000.0,
                      f.reaction.count);
    std::printf("%-7s %8d baud %d ms  %7lld bytes  %7.3f s  %8.2f KB/s  %s of line%s  %s\n", what, baud, latencyMs,
                static_cast<long long>(f.bytes), f.seconds, kbs, shareText, reaction, f.ok ? "ok" : "FAILED");
    std::fflush(stdout);
}

HexPackList imageParts(const QByteArray &image)
{
    return {HexPackPtr::create(HexPack::fromBytes(QStringLiteral("00010000"), image))};
}

ImageWriteOptions writeOptions()
{
    ImageWriteOptions o;
    o.model = 2;
    o.prefix = QStringLiteral("cp");
    o.splitSetting = chipSettings[2].hexwriteSplit;
    return o;
}

bool startRig(FlashRig &rig, int baud, int latencyMs)
{
    if (!rig.start(2, baud)) {
        std::printf("no pseudo-terminal\n");
        return false;
    }
    rig.chip = 2;
    rig.sim.setReplyDelayMs(latencyMs);
    waitingReply = true;
    replyTimeout = 10000;
    chipSettings[2].hexwriteSplit = QStringLiteral("4096");
    return true;
}

// The judged map of a packed image on the bench's QMX3820 of 512 KB.
chipmap::ChipMap imageMap(const HexPackList &parts)
{
    writemap::Sources s;
    s.model = 2;
    s.flashSize = 0x80000;
    s.packed = parts;
    chipmap::ChipMap map = writemap::build(s);
    map.judge();
    return map;
}

// The write alone, in 4 KB blocks: three turnarounds a block.
bool runWrite(int baud, int latencyMs, int size, double *shareOut = nullptr)
{
    FlashRig rig;
    if (!startRig(rig, baud, latencyMs))
        return false;
    const QByteArray image = testPattern(size, 1);
    const HexPackList parts = imageParts(image);
    ImageWriter writer(*rig.link, rig.log);
    rig.sim.clearLog();
    QElapsedTimer t;
    t.start();
    Figures write;
    write.ok = writer.writePacked(imageMap(parts), writeOptions()) == 0 && rig.sim.flash(0x10000, image.size()) == image;
    write.seconds = t.nsecsElapsed() / 1e9;
    write.bytes = writer.bytesSent();
    write.reaction = rig.sim.reaction();
    print("write", baud, latencyMs, write, true);
    if (shareOut)
        *shareOut = share(baud, write);
    return write.ok;
}

// Erase of old contents and the chip's CRC read-back of the written range.
bool runEraseAndVerify(int baud)
{
    FlashRig rig;
    if (!startRig(rig, baud, 0))
        return false;
    const QByteArray image = testPattern(256 * 1024, 1);
    rig.sim.setFlash(0x10000, QByteArray(image.size(), '\x00'));  // old contents to erase
    const HexPackList parts = imageParts(image);
    ImageWriteOptions o = writeOptions();

    QElapsedTimer t;
    Figures erase, verify;
    t.start();
    FlashEraser eraser(*rig.link, rig.log);
    const chipmap::ChipMap map = imageMap(parts);
    erase.ok = eraser.eraseSectors(map.imageFlashRanges()) == 0;
    erase.seconds = t.nsecsElapsed() / 1e9;
    erase.bytes = image.size();
    ImageWriter writer(*rig.link, rig.log);
    const bool written = erase.ok && writer.writePacked(map, o) == 0;

    BootLink::clearReceiveBuf();
    rig.link->serialWrite(QByteArray("mdump 10000 40000 c"), false, false);
    t.restart();
    const bool got = rig.link->pollFor(int(replyTimeout), reCrcReply) && rig.link->pollFor(int(replyTimeout), rePrompt);
    verify.ok = written && got && BootLink::replyText().contains(imagewriter::readBackText(image)) &&
                rig.sim.flash(0x10000, image.size()) == image;
    verify.seconds = t.nsecsElapsed() / 1e9;
    verify.bytes = image.size();
    print("erase", baud, 0, erase, false);
    print("verify", baud, 0, verify, false);
    std::printf("        %d log lines kept\n", int(rig.log.lines.size()));
    return erase.ok && verify.ok;
}

// The same write through the window: log view and debug page in window mode, standard
// output in console mode.
bool runWindow(int baud, int latencyMs, bool gui, double *shareOut)
{
    SimChip sim;
    sim.setModel(2);
    sim.setBaud(baud);
    sim.setReplyDelayMs(latencyMs);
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
    // The window reads the image file within its write; the library is handed the parts.
    QElapsedTimer read;
    read.start();
    const bool readOk = readHexFile(path).ok();
    const double readMs = read.nsecsElapsed() / 1e6;
    sim.clearLog();
    QElapsedTimer t;
    t.start();
    Figures write;
    write.ok = readOk && w.WriteHexFlash(path) == RW_SUCCESS && sim.flash(0x10000, image.size()) == image;
    write.seconds = t.nsecsElapsed() / 1e9;
    write.bytes = image.size();
    write.reaction = sim.reaction();
    waitingReply = false;
    print(gui ? "window" : "console", baud, latencyMs, write, true);
    std::printf("        of which reading the image file: %.1f ms (%.1f points)\n", readMs,
                share(baud, write) * readMs / 1000.0 / write.seconds);
    *shareOut = share(baud, write);
    return write.ok;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    bool ok = true;
    std::printf("aims: reaction at most 0.3 ms; 1000000 baud with 2 ms latency at least 85 %% of line;\n"
                "      window and console within 1 point of the library\n");
    double library = 0;
    for (int baud : {115200, 1000000, 2000000})
        for (int latencyMs : {0, 2})
            ok = runWrite(baud, latencyMs, baud < 1000000 ? 64 * 1024 : 256 * 1024,
                          baud == 1000000 && latencyMs == 2 ? &library : nullptr) && ok;
    ok = runEraseAndVerify(1000000) && ok;
    double window = 0, console = 0;
    ok = runWindow(1000000, 2, true, &window) && ok;
    ok = runWindow(1000000, 2, false, &console) && ok;
    std::printf("window - library: %+.1f points, console - library: %+.1f points\n", window - library,
                console - library);
    return ok ? 0 : 1;
}
