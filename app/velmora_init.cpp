#include "app/velmora.h"

void Velmora::InitUi()
{
    ui.setupUi(this);
}

void Velmora::InitSettings() {}

void Velmora::MakeConnections() {}
