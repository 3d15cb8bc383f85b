// Reads and writes a 1 MiB Intel-HEX image with the tool's code and, in the same run,
// has srec_cat do the same conversions; prints the times side by side.
//   bench_hex [size in bytes]
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

#include "benchutil.h"
#include "image/intelhex.h"

namespace {
using Bench::kRounds;

// Counts as success only a normal exit with code 0; a program that cannot start, crashes or runs
// past 120 seconds gives false.
bool runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A negative time in the second column means no measurement and prints as n/a; the first column is
// printed as it stands.
void row(const char *what, double ours, double theirs)
{
    if (theirs < 0)
        std::printf("%-34s %10.2f ms %12s\n", what, ours, "n/a");
    else
        std::printf("%-34s %10.2f ms %9.2f ms\n", what, ours, theirs);
}
}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int size = argc > 1 ? QByteArray(argv[1]).toInt() : 1024 * 1024;
    const QByteArray bytes = Bench::randomBytes(size);

    QTemporaryDir dir;
    const QString bin = dir.filePath("image.bin");
    const QString ours = dir.filePath("ours.hex");
    const QString theirs = dir.filePath("srec.hex");
    const QString back = dir.filePath("back.bin");
    {
        // The file lives in a scope of its own so that it is closed, and its buffered bytes are on
        // disk, before srec_cat opens it.
        QFile f(bin);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 1;
    }
    const quint32 base = 0x11000000;
    // The part takes its address as upper-case hex text, "11000000", while srec_cat below is given
    // the same base in decimal, 285212672.
    const HexPackList parts{HexPackPtr::create(HexPack::fromBytes(QString::number(base, 16).toUpper(), bytes))};

    const double writeOurs = Bench::bestMs([&] { return writeHexPackFile(ours, parts); });
    int partCount = 0;
    const double readOurs = Bench::bestMs([&] {
        const HexReadResult r = readHexFile(ours);
        partCount = r.parts.size();
        // A round counts only if the image comes back as one part of full length; part data is
        // measured at two characters per byte, so 1 MiB must give 2,097,152.
        return r.ok() && partCount == 1 && r.parts[0]->getData().size() == 2 * size;
    });
    // The tool's reader on srec_cat's file, which opens every 64 KB with an address record.
    double readSrecFile = -1;

    const QString srec = QStandardPaths::findExecutable(QStringLiteral("srec_cat"));
    // Both stay at -1 when srec_cat is not found, which row() shows as n/a.
    double writeSrec = -1, readSrec = -1;
    if (!srec.isEmpty()) {
        writeSrec = Bench::bestMs([&] {
            return runTool(srec, {bin, "-Binary", "-offset", QString::number(base), "-o", theirs, "-Intel",
                                  "-Output_Block_Size=16"});
        });
        // Reads the file the write step above left behind, so the order matters. The negative
        // offset moves the image back to address 0; without it the binary output would have to
        // begin with 0x11000000 bytes of filler.
        readSrec = Bench::bestMs([&] {
            return runTool(srec, {theirs, "-Intel", "-offset", "-" + QString::number(base), "-o", back,
                                  "-Binary"});
        });
        readSrecFile = Bench::bestMs([&] { return readHexFile(theirs).ok(); });
    }

    std::printf("Intel-HEX image of %d bytes, best of %d rounds\n", size, kRounds);
    std::printf("%-34s %13s %12s\n", "", "tebrix", "srec_cat");
    row("write (parts -> .hex file)", writeOurs, writeSrec);
    row("read (.hex file -> parts/bin)", readOurs, readSrec);
    if (readSrecFile >= 0)
        std::printf("%-34s %10.2f ms\n", "read srec_cat's file (tebrix)", readSrecFile);
    if (srec.isEmpty())
        std::printf("srec_cat not installed: its column is empty\n");
    std::printf("(srec_cat times include starting the process)\n");
    // Only the tool's own two conversions decide the exit code, so a machine without srec_cat can
    // still pass.
    return writeOurs < 0 || readOurs < 0 ? 1 : 0;
}
