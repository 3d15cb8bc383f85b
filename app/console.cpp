// Placeholder console run until the option handling lands: ends as every run does.
#include "app/console.h"

#include <QApplication>

#include "app/globals.h"
#include "app/platform.h"

int RunConsole(QApplication &app, Velmora &window)
{
    Q_UNUSED(app);
    Q_UNUSED(window);
    Platform::ConsoleLine(QString());
    Platform::ConsoleLine(QStringLiteral("Tool version: ") + kToolVersion);
    return 0;
}
