// Section tables of a large image: the 16 KB-block table with a MIC per block, the CCM
// table with its table MIC, and the plain flash table, each over the same image.
//   bench_sections [image size in bytes]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "packed/sections.h"

namespace {

// Each table is built this many times and the fastest build is reported, so a round slowed by
// other load on the machine does not count.
constexpr int kRounds = 5;

// Cuts an image of `size` bytes into consecutive parts from `base`. `block` must be above zero or
// the loop never advances; a size of zero gives an empty list.
HexPackList blocks(int size, quint32 base, int block)
{
    HexPackList parts;
    for (int off = 0; off < size; off += block) {
        QByteArray bytes(qMin(block, size - off), '\0');
        // The value follows the offset in the whole image, not in the part, so the image is the
        // same however it is cut.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((off + i) * 13);
        parts.append(HexPackPtr::create(HexPack::fromBytes(QString::number(base + quint32(off), 16).toUpper(), bytes)));
    }
    return parts;
}

Sections::SectionInputs inputs(int chip, Sections::PackedMode mode, EncKeyType key)
{
    Sections::SectionInputs in;
    in.chipVersion = chip;
    in.modeIndex = int(mode);
    // Any mode but NoOta gets this one text, which fits the only other mode main passes.
    in.modeText = mode == Sections::PackedMode::NoOta ? Sections::kNoOtaText : QStringLiteral("Dual No FCT");
    in.keyType = int(key);
    in.flaAddrText = QStringLiteral("3000");
    in.partFlag1 = true;
    in.keys.settings = KeySettings::fromValues(QStringLiteral("BenchKeyText16ch"), QStringLiteral("BenchNonceText16"),
                                               0x5A, 0xA5, CcmVariant{0x3B, 0x07, 0x0101}, IvWalk{});
    in.keys.ivFieldText = QStringLiteral("BENCHIV");
    in.keys.secKey = QByteArray(16, '\x11');
    in.keys.otaSecKey = QByteArray(16, '\x22');
    in.keys.secIv = QByteArray(13, '\x33');
    return in;
}

void measure(const char *what, Sections::Writer w, HexPackList parts, const Sections::SectionInputs &in, int size)
{
    double bestMs = 1e30;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer t;
        t.start();
        const Sections::SectionResult r = Sections::build(w, parts, in);
        const double ms = t.nsecsElapsed() / 1e6;
        // A refusal ends this measurement only: main goes on to the next table and still returns
        // 0.
        if (!r.ok) {
            std::printf("%-34s refused: %s\n", what, qPrintable(r.error));
            return;
        }
        bestMs = qMin(bestMs, ms);
    }
    // Example: 512 KiB in 10 ms is 0.5 MiB / 0.01 s = 50 MiB/s.
    std::printf("%-34s %8.2f ms  %8.1f MiB/s\n", what, bestMs, size / 1048576.0 / (bestMs / 1000.0));
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int size = argc > 1 ? QByteArray(argv[1]).toInt() : 512 * 1024;
    std::printf("image of %d bytes, best of %d\n", size, kRounds);
    using Sections::PackedMode;
    using Sections::Writer;
    measure("16 KB blocks, SEC_MIC (QMX3820)", Writer::SectionsHex16, blocks(size, 0x11010000, 0x4000),
            inputs(Sections::Qmx3820, PackedMode::DualNoFct, EncKeyType::SecMic), size);
    // The + 4 keeps the block above zero for tiny sizes and the rounded-down division from leaving
    // a ninth part: 524288 bytes give seven parts of 65540 and one of 65508.
    measure("CCM table, SEC_MIC (QMX3830)", Writer::SectionsCcm, blocks(size, 0x1FFE0000, size / 8 + 4),
            inputs(Sections::Qmx3830, PackedMode::NoOta, EncKeyType::SecMic), size);
    measure("flash table, CRC_CHK (QMX3820)", Writer::SectionsFlash, blocks(size, 0x1FFE0000, size / 8 + 4),
            inputs(Sections::Qmx3820, PackedMode::NoOta, EncKeyType::CrcChk), size);
    return 0;
}
