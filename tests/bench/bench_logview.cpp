// Prints what one log entry costs as the log grows: console mode (no entry cap, the
// hidden view is not re-filled per entry) and window mode (the view gets the new entry
// and loses the oldest once the text holds about 202 entries). The figures per block
// should stay flat. Then what one image block's "[Tx]" line costs on the debug page, and
// what saving a console run's log costs as the run grows (sizes may be given as arguments).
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

// The log page's widgets that Utility writes to, time stamps on.
struct LogForm {
    QWidget holder;
    Ui_MainWindow ui;
    LogForm()
    {
        ui.logger = new QTextBrowser(&holder);
        ui.debugger = new QTextBrowser(&holder);
        ui.timeTickCheckBox = new QCheckBox(&holder);
        ui.logAutoSaveCheckBox = new QCheckBox(&holder);
        ui.filterLineBox = new QCheckBox(&holder);
        ui.logSizeLineEdit = new QLineEdit(&holder);
        ui.timeTickCheckBox->setChecked(true);
    }
};

static void run(const char *label, bool gui, int blocks, int perBlock)
{
    LogForm form;
    Ui_MainWindow &ui = form.ui;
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

// What saving the log at the end of a console run costs: the hidden view filled with
// the whole held text, then its plain text taken. It should grow with the entries, not
// with their square.
static void runSave(const QList<int> &sizes)
{
    std::printf("saving the log of a console run (view re-filled, plain text taken):\n");
    for (int entries : sizes) {
        LogForm form;
        Ui_MainWindow &ui = form.ui;
        Utility util;
        util.guiMode = false;
        for (int i = 0; i < entries; ++i) {
            if (i % 3 == 2)
                util.WriteLogLine(ui, QStringLiteral("[Rx] %1").arg(i, 8, 16), colorRx);
            else
                util.AppendColorLog(ui, QStringLiteral(" write block %1 of image part <%2>").arg(i).arg(i / 64),
                                    i % 5 ? colorInfo : colorError);
        }
        QElapsedTimer t;
        t.start();
        util.SyncLogView(ui);
        const int chars = ui.logger->toPlainText().size();
        std::printf("  %8d entries: %9.1f ms  (%d characters)\n", entries, double(t.nsecsElapsed()) / 1e6, chars);
    }
}

// The debug page's "[Tx]" block of one 4096-byte image block, as the transmit path shows it.
static void runDebugPage(int blocks)
{
    QWidget holder;
    Ui_MainWindow ui;
    ui.debugger = new QTextBrowser(&holder);
    ui.filterLineBox = new QCheckBox(&holder);
    Utility util;
    QString text = QStringLiteral("(size4096)");
    for (int i = 0; i < 2048; ++i)
        text += QStringLiteral(" A5C3");
    QElapsedTimer t;
    t.start();
    for (int b = 0; b < blocks; ++b)
        util.AppendDebugPage(ui, text, QStringLiteral("[Tx]"), true);
    std::printf("debug page: microseconds per 4096-byte hex block: %8.1f\n",
                double(t.nsecsElapsed()) / 1000.0 / blocks);
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FILE *sink = std::tmpfile();
    Platform::SetConsoleStream(sink);
    run("console mode", false, 10, 5000);
    run("window mode", true, 5, 500);
    runDebugPage(64);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    runSave(sizes.isEmpty() ? QList<int>{10000, 30000, 100000} : sizes);
    Platform::SetConsoleStream(nullptr);
    std::fclose(sink);
    return 0;
}
