// "CheckChipVersion": names the chip model by hand when no chip can be asked. One box
// per entry of chipVersionList; OK sends the ticked box's chip index and closes.
#pragma once

#include <QDialog>
#include <QList>
#include <functional>

class QCheckBox;
class QPushButton;

class CheckVersion : public QDialog {
    Q_OBJECT

public:
    explicit CheckVersion(QWidget *parent = nullptr);

    // Where OK's choice goes instead of the signals, when set: it gets the ticked box's
    // chip index and answers whether it took the choice. The dialog is modeless and may
    // still be open when the window is busy with something else: a choice not taken
    // leaves the dialog open for a later OK.
    std::function<bool(int chipIndex)> take;

signals:
    void senddata(QString model);
    // The chip index of the ticked box: model names may repeat, the index does not.
    void sendindex(int chipIndex);
    void closeDialog(bool closed);

private slots:
    void setOkButtonEnable();
    void OnClickOkButton();
    void OnCloseEvent();

private:
    QList<QCheckBox *> boxes;
    QPushButton *okButton = nullptr;
};
