// The serial settings dialog: a port, a baud rate, stop bits and parity, applied on OK to
// the port object it was given. A choice that cannot configure a port (no port chosen, a
// clock word or typo as the rate) is refused and the dialog stays open.
#pragma once

#include <QDialog>
#include <QList>
#include <QSerialPortInfo>

#include "ui_uartsetting.h"

class QSerialPort;

class UartSetting : public QDialog {
    Q_OBJECT

public:
    // `port` is the port the dialog configures; it is not owned and must outlive it.
    explicit UartSetting(QSerialPort *port, QWidget *parent = nullptr);
    ~UartSetting() override;

    QSerialPort *getSerialPort() const { return serialPort; }
    // Why the last OK was refused (empty after an accepted one).
    QString refusal() const { return lastRefusal; }

    Ui_UartSettingDialog ui;

public slots:
    void accept() override;

private:
    QSerialPort *serialPort = nullptr;
    QList<QSerialPortInfo> portList;
    QString lastRefusal;
};
