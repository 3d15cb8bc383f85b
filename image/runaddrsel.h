// The run-address chooser: a small frameless panel asking whether an image runs from
// flash or from OTP. OK reports the choice (senddata) and then closes (closeDialog), or
// hands it to `take`. OK stays disabled until a box is ticked; only one panel is open at
// a time, and a closed panel deletes itself.
#pragma once

#include <QWidget>
#include <functional>

#include "app/utility.h"

class QCheckBox;
class QFrame;
class QPushButton;

class Ui_runaddrsel {
public:
    QCheckBox *startFromFlash = nullptr;
    QCheckBox *startFromOTP = nullptr;
    QPushButton *okButton = nullptr;
    QFrame *frame = nullptr;

    void setupUi(QWidget *runaddrsel);
    void retranslateUi(QWidget *runaddrsel);
};

class runaddrsel : public QWidget {
    Q_OBJECT

public:
    explicit runaddrsel(QWidget *parent = nullptr);
    ~runaddrsel() override;

    Ui_runaddrsel ui;
    // The panel open now, if any.
    static runaddrsel *current();
    // Where OK's choice ("flash" or "OTP") goes instead of the signals, when set; it
    // answers whether it took the choice. The panel is modeless: a choice not taken (the
    // window is busy with something else) leaves it open for a later OK.
    std::function<bool(const QString &choice)> take;

signals:
    void senddata(QString choice);
    void closeDialog(bool closed);

private slots:
    void setOkButtonEnable();
    void OnClickOkButton();
    void OnCloseEvent();

private:
    Utility util;
};
