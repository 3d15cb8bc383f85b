// Builds the packed image of a 1 MiB application HEX (QMX3820 without OTA: its table
// from the section writer, the application's XIP part placed record by record) and, in
// the same run, has srec_cat read and write the same HEX; prints both and their ratio.
//   bench_packed [size in bytes]
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

#include "benchutil.h"
#include "app/logsink.h"
#include "image/intelhex.h"
#include "packed/generator.h"

namespace {
using Bench::kRounds;

// Intel-HEX text of the bytes at the address: an extended linear address record
// wherever the upper half changes, 16 bytes a record.
QByteArray intelHex(quint32 addr, const QByteArray &data)
{
    QByteArray out;
    quint32 upper = 0xFFFFFFFF;
    for (int off = 0; off < data.size(); off += 16) {
        const quint32 a = addr + quint32(off);
        if ((a >> 16) != upper) {
            upper = a >> 16;
            out += hexRecord(4, 0, QByteArray::fromHex(QByteArray::number(upper, 16).rightJustified(4, '0')));
        }
        out += hexRecord(0, quint16(a & 0xFFFF), data.mid(off, 16));
    }
    return out;
}
}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int size = argc > 1 ? QByteArray(argv[1]).toInt() : 1024 * 1024;
    const QByteArray bytes = Bench::randomBytes(size);
    QTemporaryDir dir;
    const QString appPath = dir.filePath("app.hex");
    QFile file(appPath);
    const QByteArray text = intelHex(0x11020000, bytes) + intelHex(0x1FFF4800, QByteArray(256, '\x5a')) + hexEndRecord();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(appPath));
        return 1;
    }

    NullLogSink log;
    const double ours = Bench::bestMs([&] {
        const HexReadResult read = readHexFile(appPath);
        PackedGen::Inputs in;
        in.variant = PackedGen::Variant::WriteSequence;
        in.chip = Sections::Qmx3820;
        in.modelNames = QStringList{"QMX3802", "QMX3812", "QMX3820"};
        in.appPath = appPath;
        in.flaAddr = QStringLiteral("11000");
        in.appImage = read.parts;
        PackedGen::Hooks hooks;
        const Sections::SectionInputs sectionInputs;
        hooks.section = [&](const PackedGen::SectionCall &c) {
            HexReadResult r = readHexFile(c.path);
            return Sections::build(c.writer, r.parts, sectionInputs);
        };
        return read.ok() && PackedGen::generate(in, hooks, log).status == 0;
    });
    const double theirs = Bench::bestMs([&] {
        QProcess p;
        p.start(QStringLiteral("srec_cat"), {appPath, QStringLiteral("-Intel"), QStringLiteral("-o"),
                                             dir.filePath("srec.hex"), QStringLiteral("-Intel")});
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    });
    std::printf("packed image of a %d-byte application HEX, best of %d\n", size, kRounds);
    std::printf("%-40s %10.2f ms\n", "read HEX + build .hexf (tool)", ours);
    if (theirs < 0) {
        std::printf("%-40s %10s\n", "srec_cat read + write HEX", "n/a");
        return 0;
    }
    std::printf("%-40s %10.2f ms\n", "srec_cat read + write HEX", theirs);
    std::printf("%-40s %10.2f\n", "ratio tool / srec_cat", ours / theirs);
    return 0;
}
