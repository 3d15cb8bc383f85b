// Serves a simulated chip on a pseudo-terminal until standard input closes.
// Usage: velmora_simchip [--model N] [--baud B] [--echo] [--dwc N] [--fct] [--nopacing]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <unistd.h>

#include "simchip.h"

namespace {

// The number an option names, within [low, high]; false (with a line naming the option)
// for anything else: a typo must not start a chip of another kind than asked.
bool numberOf(const QCommandLineParser &p, const QString &name, int low, int high, int *out)
{
    if (!p.isSet(name))
        return true;
    bool ok = false;
    const int v = p.value(name).toInt(&ok, 10);
    if (ok && v >= low && v <= high) {
        *out = v;
        return true;
    }
    std::fprintf(stderr, "--%s %s: a number from %d to %d\n", qPrintable(name), qPrintable(p.value(name)), low, high);
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves a simulated boot loader on a pseudo-terminal and prints its path; name that path as "
                       "the port of a console run (tebrix -P /dev/pts/N ...). It answers until standard input "
                       "closes."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("model"), QStringLiteral("Chip model index, 0 to 11 (default 2, QMX3820)."), QStringLiteral("N")},
        {QStringLiteral("baud"), QStringLiteral("Baud rate the chip answers at (default 115200)."), QStringLiteral("B")},
        {QStringLiteral("echo"), QStringLiteral("Single wire: every byte comes back.")},
        {QStringLiteral("dwc"),
         QStringLiteral("Clock-word mode: wait at 9600 baud for N clock words, then answer at 115200."),
         QStringLiteral("N")},
        {QStringLiteral("fct"), QStringLiteral("With --dwc: answer \"fct>>:\" instead of \"cmd>>:\".")},
        {QStringLiteral("nopacing"), QStringLiteral("Answer as fast as the pseudo-terminal goes.")},
    });
    // Unknown options and missing values end here with the parser's line; --help prints the usage.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "Unknown argument \"%s\"\n", qPrintable(parser.positionalArguments().first()));
        return 1;
    }
    int model = 2, baud = 115200, words = 3;
    if (!numberOf(parser, QStringLiteral("model"), 0, 11, &model) ||
        !numberOf(parser, QStringLiteral("baud"), 1, 100000000, &baud) ||
        !numberOf(parser, QStringLiteral("dwc"), 1, 1000, &words))
        return 1;

    SimChip chip;
    chip.setModel(model);
    chip.setBaud(baud);
    chip.setEcho(parser.isSet(QStringLiteral("echo")));
    chip.setPacing(!parser.isSet(QStringLiteral("nopacing")));
    if (parser.isSet(QStringLiteral("dwc")))
        chip.setClockWordMode(true, words, parser.isSet(QStringLiteral("fct")));
    if (!chip.start()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    std::printf("%s\n", qPrintable(chip.portPath()));
    std::fflush(stdout);
    char buf[256];
    while (::read(0, buf, sizeof buf) > 0) {
    }
    chip.stop();
    return 0;
}
