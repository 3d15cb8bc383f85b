#include <QApplication>

#include "app/velmora.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Velmora window;
    window.show();
    return app.exec();
}
