/*
 * Builds the dialog's widgets and removes its title bar's context-help button.
 */
#include "app/aboutdlg.h"

AboutDlg::AboutDlg(QWidget *parent) : QDialog(parent)
{
    ui.setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

AboutDlg::~AboutDlg() = default;
