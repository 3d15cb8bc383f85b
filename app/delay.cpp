#include "app/delay.h"

#include <QEventLoop>
#include <QTimer>

void delayMs(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds < 0 ? 0 : milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}
