// Builds the compressed OTA image of a 1 MiB application (64 parts of 16 KB) and, on the
// same bytes, runs xz --format=lzma with the same LZMA settings; prints both times, the
// sizes and the ratio of the times.
//   bench_ota [size in bytes]
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>

#include "packed/ota.h"

namespace {

// Code-like bytes: mostly repeating instruction patterns with some noise.
QByteArray application(int size)
{
    QByteArray b(size, '\0');
    quint32 x = 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = (i % 5 == 0 || (x >> 28) == 0) ? char(x >> 20) : char("\x00\xB5\x4C\x01\x47"[i % 5]);
    }
    return b;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int size = argc > 1 ? std::atoi(argv[1]) : (1 << 20);
    const QByteArray bytes = application(size);
    HexPackList parts;
    for (int at = 0; at < size; at += 0x4000)
        parts.append(HexPackPtr::create(HexPack::fromBytes(
            QString::number(0x11005000u + quint32(at), 16), bytes.mid(at, 0x4000))));

    QElapsedTimer t;
    t.start();
    const Ota::Image image = Ota::buildCompressedImage(parts);
    const double oursMs = t.nsecsElapsed() / 1e6;
    if (!image.ok) {
        std::fprintf(stderr, "build failed: %s\n", qPrintable(image.error));
        return 1;
    }
    std::printf("%-44s %9d -> %9d bytes %9.2f ms\n", "compressed OTA image (liblzma, 16 KB parts)",
                size, image.bytes.size(), oursMs);

    // The encoder alone, on the same 16 KB parts, without the parts' hex texts.
    t.restart();
    int streamBytes = 0;
    for (int at = 0; at < size; at += 0x4000)
        streamBytes += Ota::lzmaAloneCompress(bytes.mid(at, 0x4000)).size();
    std::printf("%-44s %9d -> %9d bytes %9.2f ms\n", "  of which LZMA streams alone", size,
                streamBytes, t.nsecsElapsed() / 1e6);

    const QString xz = QStandardPaths::findExecutable("xz");
    if (xz.isEmpty()) {
        std::printf("xz not installed: no comparison\n");
        return 0;
    }
    QProcess proc;
    t.restart();
    proc.start(xz, {"--format=lzma", "--stdout",
                    "--lzma1=dict=16KiB,lc=2,lp=0,pb=2,mode=fast,nice=32,mf=hc4,depth=16"});
    proc.waitForStarted();
    proc.write(bytes);
    proc.closeWriteChannel();
    proc.waitForFinished(-1);
    const double xzMs = t.nsecsElapsed() / 1e6;
    const QByteArray xzOut = proc.readAllStandardOutput();
    std::printf("%-44s %9d -> %9d bytes %9.2f ms\n", "xz --format=lzma, same settings, one stream",
                size, xzOut.size(), xzMs);
    std::printf("time ratio ours / xz: %.2f   size ratio ours / xz: %.3f\n", oursMs / xzMs,
                double(image.bytes.size()) / xzOut.size());
    return 0;
}
