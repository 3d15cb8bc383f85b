#include "app/velmora.h"

#include <QDebug>
#include <QTime>
#include <cstdlib>

#include "app/aboutdlg.h"
#include "app/platform.h"

Velmora::Velmora(QWidget *parent) : QMainWindow(parent)
{
    InitUi();
    InitSettings();
    // Seconds since local midnight seed the process-wide generator.
    std::srand(static_cast<unsigned>(QTime(0, 0).secsTo(QTime::currentTime())));
    Platform::RaiseProcessPriority();  // a refusal is normal and changes nothing
    MakeConnections();
    // The multi-port workers go on after Write or Erase has returned; the window is
    // theirs until the run's last report is shown, as it is a single-port operation's.
    dispatcher.SetBackgroundRun([this] { return MultiPortRun(); });
}

Velmora::~Velmora()
{
    // Closing the window stops the multi-port workers, waiting a bounded time: one
    // stuck in a call that cannot be interrupted is let go rather than hang the close.
    multiport::stopWorkers(multiWorkers, 3000);
}

void Velmora::SetGuiMode(bool gui)
{
    util.guiMode = gui;
    if (gui)
        util.SyncLogView(ui);
}

bool Velmora::IsGuiMode() const
{
    return util.guiMode;
}

LogSink &Velmora::logSink()
{
    return windowLogSink;
}

void Velmora::ResetLogText()
{
    util.ClearLog();
}

void Velmora::OpenHelp()
{
    // Its event loop would stall the wait of an operation in progress until it closed.
    const Dispatcher::Hold hold(dispatcher, QStringLiteral("OpenHelp"), logSink());
    if (!hold)
        return;
    AboutDlg dialog(this);
    // exec() shows it: a show() before it would leave the box modeless.
    dialog.exec();
    dialog.close();
}

void Velmora::TestFunction(QString str)
{
    qDebug().noquote() << "Test Function";
    qDebug().noquote() << str;
}
