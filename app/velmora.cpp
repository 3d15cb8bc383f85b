#include "app/velmora.h"

Velmora::Velmora(QWidget *parent) : QMainWindow(parent)
{
    ui.setupUi(this);
}

Velmora::~Velmora() = default;
