#include "app/velmora.h"

Velmora::Velmora(QWidget *parent) : QMainWindow(parent)
{
    InitUi();
    InitSettings();
    MakeConnections();
}

Velmora::~Velmora() = default;
