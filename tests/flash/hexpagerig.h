// The window's port on a fresh simulated chip, with the HEX page set up to write an
// image as the write button would.
#pragma once

#include "app/velmora.h"
#include "flashrig.h"

inline bool openHexPageOn(FlashRig &rig, Velmora *w, int model, const QString &image, int baud = 1000000)
{
    if (!rig.startOn(w->serialPort, model, baud))
        return false;
    w->ui.flashTabWidget->setCurrentIndex(1);
    w->ui.hexFileLineEdit->setText(image);
    w->ui.eraTypeComboBox->setCurrentIndex(1);
    w->ui.timeoutLineEdit->setText("500");
    w->ui.macLineEdit->clear();
    w->ui.stackedWidget->setCurrentIndex(0);
    w->ClearRegTable();
    return true;
}
