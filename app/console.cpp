// The console run of the hidden main window: options, the run sequence and the adaptor
// that turns its requests into the window's console operations.
#include "app/console.h"

#include <QApplication>

#include "app/console_guard.h"
#include "app/console_options.h"
#include "app/console_run.h"
#include "app/globals.h"
#include "app/platform.h"
#include "app/velmora.h"
#include "link/bootlink.h"

namespace {

// Forwards each request of the run to the window. Operations that may open a dialog pass through
// guarded(), which turns a refused dialog into a failed step; plain queries, settings and most of
// the checks made beforehand return the window's own answer unchanged.
class WindowHost : public ConsoleHost {
public:
    WindowHost(Velmora &window, ConsoleDialogGuard &guard) : w(window), guard(guard) {}

    void print(const QString &line) override { Platform::ConsoleLine(line); }
    QStringList knownBaudRates() const override
    {
        // The rates of the port bar's list; its mode words are no rates.
        QStringList rates;
        for (int i = 0; i < w.ui.baudRateComboBox->count(); ++i) {
            bool ok = false;
            const QString text = w.ui.baudRateComboBox->itemText(i);
            // toUInt() gives 0 for text that is not a number, so a mode word falls out here, as
            // would a rate of 0. The call stands left of && so that ok is set before it is read.
            if (text.toUInt(&ok, 10) > 0 && ok)
                rates << text;
        }
        return rates;
    }
    void versionLog() override { w.ConsoleVersionLog(); }
    QString startupProblem() const override { return w.startupConfigError; }
    void setChipVersion(const QString &digits) override { w.ConsoleSetChipVersion(digits); }
    void forceUnlock() override { w.ConsoleForceUnlock(); }
    bool portOpen() const override { return w.serialPort.isOpen(); }
    // Not const like portOpen(), since it runs pending events, and these may change the window
    // before the answer is read.
    bool portLost() override
    {
        // The window's handler of a lost port is queued: its lines come first, so the
        // run's verdict stays its last line.
        QCoreApplication::processEvents();
        // Read only after the events have run, so the answer reflects whatever the queued handlers
        // did.
        return w.FlashLink().portLost();
    }
    bool portOpenAs(const QString &name) const override { return w.ConsolePortOpenAs(name); }
    void openPort(const QString &name) override { w.ConsoleOpenPort(name); }
    void dwcConnect(const QString &port, const QString &word) override { w.ConsoleDwcConnect(port, word); }
    void setAppAddr(const QString &addr) override { w.ConsoleSetAppAddr(addr); }
    void sendReadReg(const QString &addr) override { w.ConsoleSendReadReg(addr); }
    int checkReply() override { return w.ConsoleCheckReply(); }
    void selectEraseType1() override { w.ConsoleSelectEraseType1(); }
    void setLowWrite() override { w.ConsoleSetLowWrite(); }
    void saveLog() override { w.ConsoleSaveLog(); }

    int generateHexf(const QString &runAddr, const QString &appPath) override
    {
        // The lambda may capture by reference because guarded() calls it before returning and does
        // not store it. The same holds for the other guarded steps.
        return guarded([&] { return w.ConsoleGenerateHexf(runAddr, appPath); });
    }
    // Spreads the struct over the window's argument list. The two resource lists go over
    // separately, so entry n of the addresses must still belong to entry n of the files.
    int merge(const ConsoleMergeInputs &in) override
    {
        return guarded([&] {
            return w.ConsoleMerge(in.deviceMode, in.bootPath, in.appPath, in.resourceFiles, in.resourceAddrs,
                                  in.encryptMode, in.ivText);
        });
    }
    int efuseCheck() override { return guarded([&] { return w.ConsoleEfuseCheck(); }); }
    int eraseAt(const QString &intervals) override { return guarded([&] { return w.ConsoleEraseAt(intervals); }); }
    int erase() override { return guarded([&] { return w.ConsoleErase(); }); }
    int changeBaud(const QString &rate) override { return guarded([&] { return w.ConsoleChangeBaud(rate); }); }
    int loadCfgLine(const QString &lines, const QString &path) override
    {
        return guarded([&] { return w.ConsoleLoadCfgLine(lines, path); });
    }
    // This check and the two after it bypass guarded(), so their result is the window's status
    // alone and the count of refused dialogs plays no part in it.
    int checkImageFile(const QString &path) override { return w.ConsoleCheckImageFile(path); }
    int checkWriteKeys(const QString &path) override { return w.ConsoleCheckWriteKeys(path); }
    int checkResourceFile(const QString &path) override { return w.ConsoleCheckResourceFile(path); }
    int identify() override { return guarded([&] { return w.ConsoleIdentify(); }); }
    int buildWriteImage(const QString &runAddr, const QString &appPath) override
    {
        return guarded([&] { return w.ConsoleBuildWriteImage(runAddr, appPath); });
    }
    ConsoleBuildNames buildOutputs(const QString &appPath) const override { return w.ConsoleBuildOutputs(appPath); }
    ConsoleBuildNames chipBuildOutputs(const QString &appPath) const override
    {
        return w.ConsoleChipBuildOutputs(appPath);
    }
    int checkPackLine() override { return w.ConsoleCheckPackLine(); }
    int checkCommand(const QString &text, bool *writesChip) override { return w.ConsoleCheckCommand(text, writesChip); }
    // Guarded, unlike the earlier checks, so a dialog refused while the map is judged counts as a
    // failed judgement.
    int judgeRunMap(const ConsoleRunMap &run) override { return guarded([&] { return w.ConsoleJudgeRunMap(run); }); }
    // Must come before the first build whose files are to be held back; commitBuildOutputs() then
    // gives them their names.
    void holdBuildOutputs() override { w.HoldBuildOutputs(); }
    int commitBuildOutputs() override { return w.ConsoleCommitBuildOutputs(); }
    QString eraseIntervalsProblem(const QString &intervals) const override
    {
        return w.ConsoleEraseIntervalsProblem(intervals);
    }
    int writeWithMac(const QString &runAddr, const QString &path, const QString &mac) override
    {
        return guarded([&] { return w.ConsoleWriteWithMac(runAddr, path, mac); });
    }
    int writeHexf(const QString &runAddr, const QString &path) override
    {
        return guarded([&] { return w.ConsoleWriteHexf(runAddr, path); });
    }
    int writeHex(const QString &runAddr, const QString &appPath) override
    {
        return guarded([&] { return w.ConsoleWriteHex(runAddr, appPath); });
    }
    int writeCmd(const QString &text) override { return guarded([&] { return w.ConsoleWriteCmd(text); }); }
    int readFlash(const QString &request) override { return guarded([&] { return w.ConsoleReadFlash(request); }); }
    int generateCsv(const QString &lines, const QString &path, int otaMode) override
    {
        return guarded([&] { return w.ConsoleGenerateCsv(lines, path, otaMode); });
    }

private:
    // A step that had to be asked something has not done what the command line wanted.
    template <typename F>
    int guarded(F step)
    {
        // The count runs over the whole console run, so it is compared with its value before the
        // step; otherwise one refused dialog would fail every later step as well.
        const int before = guard.refused();
        const int rc = step();
        // A refusal outweighs the step's own status: with 2 refusals before and 3 after, a step
        // that returned 0 still yields 1. The guard counts while the window is being shown, so the
        // count is already up to date here even if the closing is still queued.
        return guard.refused() != before ? 1 : rc;
    }

    // Both are borrowed and must outlive the adaptor. Being references, they also let the const
    // methods above call non-const methods of the window.
    Velmora &w;
    ConsoleDialogGuard &guard;
};

}  // namespace

// Parses the options, sets up the dialog guard and the adaptor, then returns the run's exit code.
// The order matters: nothing touches the window until the command line has been accepted.
int RunConsole(QApplication &app, Velmora &window)
{
    ConsoleOptions options;
    // Unknown options, missing values and -h end the process here (exit code 1, or 0
    // after the help text).
    options.parser().process(app);

    // No build of the run may replace the image the run writes to the chip afterwards.
    if (options.parser().isSet(QStringLiteral("w")))
        window.keptFiles.append({options.parser().value(QStringLiteral("w")), QStringLiteral("the file -w writes")});
    // Declared before the host, which refers to it, and so destroyed after it. It watches from
    // here until the run has returned, so dialogs of any step are caught.
    ConsoleDialogGuard guard(&window, window.logSink());
    WindowHost host(window, guard);
    // run() finishes before the locals are destroyed, so the options, guard and host are all alive
    // for its whole length.
    return ConsoleRun(options.parser(), host).run();
}
