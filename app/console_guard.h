// Nobody is there to answer a window in a console run: any dialog or panel an operation
// shows is turned down at once and counted, so the step that asked fails instead of
// waiting forever (a modal box) or silently doing nothing (a chooser that never answers).
#pragma once

#include <QObject>

class LogSink;
class QWidget;

class ConsoleDialogGuard : public QObject {
public:
    // Watches every widget of the application except `mainWindow` (hidden, never shown).
    ConsoleDialogGuard(const QWidget *mainWindow, LogSink &log);
    ~ConsoleDialogGuard() override;

    // How many windows were turned down so far.
    int refused() const { return refusedCount; }

protected:
    bool eventFilter(QObject *obj, QEvent *event) override;

private:
    const QWidget *mainWindow;
    LogSink &log;
    int refusedCount = 0;
};
