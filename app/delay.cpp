/*
 * Waits by running a local event loop until a single-shot timer, or a device about to close, quits
 * it.
 */
#include "app/delay.h"

#include <QEventLoop>
#include <QIODevice>
#include <QTimer>

void delayMs(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds < 0 ? 0 : milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool delayMsWhileOpen(int milliseconds, QIODevice *device)
{
    if (!device || !device->isOpen())
        return false;
    QEventLoop loop;
    QTimer::singleShot(milliseconds < 0 ? 0 : milliseconds, &loop, &QEventLoop::quit);
    QObject::connect(device, &QIODevice::aboutToClose, &loop, &QEventLoop::quit);
    loop.exec();
    // Asked again because either the timer or the closing may have ended the loop.
    return device->isOpen();
}
