// Prints what one log entry costs as the log grows: console mode (no entry cap, the
// hidden view is not re-filled per entry) and window mode (the view re-set each entry,
// the text held at about 202 entries). The figures per block should stay flat.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTextBrowser>
#include <cstdio>

#include "app/globals.h"
#include "app/platform.h"
#include "app/utility.h"
#include "ui_mainwindow.h"

static void run(const char *label, bool gui, int blocks, int perBlock)
{
    QWidget holder;
    Ui_MainWindow ui;
    ui.logger = new QTextBrowser(&holder);
    ui.debugger = new QTextBrowser(&holder);
    ui.timeTickCheckBox = new QCheckBox(&holder);
    ui.logAutoSaveCheckBox = new QCheckBox(&holder);
    ui.filterLineBox = new QCheckBox(&holder);
    ui.logSizeLineEdit = new QLineEdit(&holder);
    ui.timeTickCheckBox->setChecked(true);
    Utility util;
    util.guiMode = gui;
    std::printf("%s: microseconds per entry, per block of %d entries\n", label, perBlock);
    for (int b = 0; b < blocks; ++b) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < perBlock; ++i)
            util.AppendColorLog(ui, QStringLiteral(" write block %1 of image part <%2>").arg(i).arg(b),
                                colorInfo);
        std::printf("  entries %6d..%6d: %8.1f\n", b * perBlock + 1, (b + 1) * perBlock,
                    double(t.nsecsElapsed()) / 1000.0 / perBlock);
    }
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FILE *sink = std::tmpfile();
    Platform::SetConsoleStream(sink);
    run("console mode", false, 10, 5000);
    run("window mode", true, 5, 500);
    Platform::SetConsoleStream(nullptr);
    std::fclose(sink);
    return 0;
}
