/*
 * Starts the program with a window when it gets no arguments and as a console run otherwise; both
 * modes build the same Velmora object.
 */
#include <QApplication>
#include <QFont>
#include <QIcon>

#include "app/console.h"
#include "app/globals.h"
#include "app/platform.h"
#include "app/velmora.h"

int main(int argc, char *argv[])
{
    const bool consoleMode = argc >= 2;
    // A console run must start without a display too (CI, ssh, cron).
    if (consoleMode && Platform::NeedsOffscreenPlatform())
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // The platform variable has to be set by now, since QApplication loads its platform plugin
    // while it is constructed.
    QApplication app(argc, argv);
    QFont font;
    font.setFamily(QStringLiteral("Verdana"));
    QApplication::setFont(font);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon.png")));

    Velmora window;
    if (!consoleMode) {
        window.SetGuiMode(true);
        window.show();
        return app.exec();
    }

    window.SetGuiMode(false);
    Platform::AttachParentConsole();
    Platform::SetConsoleWindowTitle(kAppName);
    return RunConsole(app, window);
}
