// The small pop-up beside "Auto parsing" that chooses what the HCI decoder prints in
// a packet's header line: the LE feature text and the description.
#pragma once

#include <QDialog>

class QCheckBox;

class ParsingSetting : public QDialog {
    Q_OBJECT

public:
    explicit ParsingSetting(QWidget *parent = nullptr);
    ~ParsingSetting() override;

    QCheckBox *featureCheckBox = nullptr;
    QCheckBox *descriptionCheckBox = nullptr;

signals:
    void elementChanged(bool leFeature, bool description);

public slots:
    void ChangeStateAction();

protected:
    void leaveEvent(QEvent *event) override;
};
