// The fixed-size about box: product image, name with version, legal notice.
#pragma once

#include <QDialog>

#include "ui_aboutdlg.h"

class AboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit AboutDlg(QWidget *parent = nullptr);
    ~AboutDlg() override;

    Ui_AboutDialog ui;
};
