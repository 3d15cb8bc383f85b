// Serves a simulated chip on a pseudo-terminal until standard input closes.
// Usage: velmora_simchip [--model N] [--baud B] [--echo] [--dwc N] [--fct] [--nopacing]
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <unistd.h>

#include "simchip.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    SimChip chip;
    auto value = [&args](const QString &opt, int def) {
        const int i = args.indexOf(opt);
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : def;
    };
    chip.setModel(value(QStringLiteral("--model"), 2));
    chip.setBaud(value(QStringLiteral("--baud"), 115200));
    chip.setEcho(args.contains(QStringLiteral("--echo")));
    chip.setPacing(!args.contains(QStringLiteral("--nopacing")));
    if (args.contains(QStringLiteral("--dwc")))
        chip.setClockWordMode(true, value(QStringLiteral("--dwc"), 3), args.contains(QStringLiteral("--fct")));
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
