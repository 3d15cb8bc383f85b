// Writes the same image to one, then four, then sixteen simulated chips at once (the
// multi-port table's every row), each on its own pseudo-terminal paced at 115200 baud,
// through the window's multi-port Write, and prints the wall times and their ratios to
// one chip (the aims: four chips in at most 1.1 times one, sixteen in at most 1.2).
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/velmora.h"
#include "flashrig.h"

namespace {

double writeTo(Velmora &w, std::vector<std::unique_ptr<SimChip>> &sims, const QByteArray &image, bool *ok)
{
    w.ResetMultiPortTable();
    for (size_t i = 0; i < sims.size(); ++i)
        qobject_cast<QComboBox *>(w.ui.multiRegTable->cellWidget(int(i) + 1, 0))->setEditText(sims[i]->portPath());
    w.MultiFwConnect();
    QElapsedTimer t;
    t.start();
    w.FwThreadWrite();
    while (multiSuccessCount + multiFailCount < int(sims.size()) && t.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double s = t.elapsed() / 1000.0;
    *ok = multiSuccessCount == int(sims.size());
    for (auto &sim : sims)
        *ok = *ok && sim->flash(0x9000, image.size()) == image;
    return s;
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const int size = argc > 1 ? QByteArray(argv[1]).toInt() : 64 * 1024;
    const QByteArray image = testPattern(size, 3);
    const QString path = writePackedImage(dir, "bench.hex", {{"1FFF4000", image}});

    Velmora w;
    w.SetGuiMode(false);
    w.ui.baseAddrLineEdit->setText("1FFF4000");
    w.ui.multiFwAddrLine->setText("9000");
    w.ui.multiHexFileLine->setText(path);
    w.ui.multiFwToutLine->setText("4000");

    constexpr int kRuns = 3;
    double seconds[kRuns] = {0, 0, 0};
    const int counts[kRuns] = {1, 4, 16};
    for (int k = 0; k < kRuns; ++k) {
        std::vector<std::unique_ptr<SimChip>> sims;
        for (int i = 0; i < counts[k]; ++i) {
            sims.push_back(std::make_unique<SimChip>());
            sims.back()->setModel(2);
            sims.back()->setBaud(115200);
            if (!sims.back()->start()) {
                std::printf("no pseudo-terminal\n");
                return 1;
            }
        }
        bool ok = false;
        seconds[k] = writeTo(w, sims, image, &ok);
        std::printf("%2d chip(s)  %8d bytes each  115200 baud  %8.3f s  %s\n", counts[k], size, seconds[k],
                    ok ? "ok" : "FAILED");
        std::fflush(stdout);
    }
    for (int k = 1; k < kRuns; ++k)
        std::printf("ratio %d chips / 1 chip: %.3f\n", counts[k], seconds[0] > 0 ? seconds[k] / seconds[0] : 0.0);
    return 0;
}
