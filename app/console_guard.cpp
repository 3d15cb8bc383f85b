/*
 * Watches the application's events for top-level windows being shown, counts and logs each one,
 * and queues its dismissal. Callers compare refused() before and after a step to learn whether it
 * asked for something.
 */
#include "app/console_guard.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include "app/logsink.h"

ConsoleDialogGuard::ConsoleDialogGuard(const QWidget *mainWindow, LogSink &log) : mainWindow(mainWindow), log(log)
{
    // Needs an existing QApplication, since the filter is installed on it to see the events of all
    // widgets.
    qApp->installEventFilter(this);
}

ConsoleDialogGuard::~ConsoleDialogGuard()
{
    qApp->removeEventFilter(this);
}

bool ConsoleDialogGuard::eventFilter(QObject *obj, QEvent *event)
{
    if (event->type() != QEvent::Show || !obj->isWidgetType())
        return false;
    QWidget *w = static_cast<QWidget *>(obj);
    // Child widgets get their own Show events; without this test, one dialog would count once for
    // each child.
    if (!w->isWindow() || w == mainWindow)
        return false;
    const Qt::WindowType type = w->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen)
        return false;
    // Counted at once, not in the queued call, so the step that opened the window sees it on
    // return.
    ++refusedCount;
    const QString name =
        w->windowTitle().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->windowTitle();
    log.error(QStringLiteral(" Error:\"") + name
              + QStringLiteral("\" asks for an answer the console cannot give; closed"));
    // Turned down once the show is over; a modal dialog's own loop then returns
    // "rejected". A panel is hidden, not closed: its close handler may act on an answer.
    QPointer<QWidget> target(w);
    // With this as context, a call still queued when the guard is destroyed is dropped.
    QMetaObject::invokeMethod(
        this,
        [target] {
            if (!target)
                return;
            if (auto *dialog = qobject_cast<QDialog *>(target.data()))
                dialog->reject();
            else
                target->hide();
        },
        Qt::QueuedConnection);
    return false;
}
