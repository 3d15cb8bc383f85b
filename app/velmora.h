// The main window. Its code is split by subsystem: each folder holds the Velmora
// methods of its subsystem (link/velmora_link.cpp, flash/velmora_flash.cpp, ...),
// and keeps its computing logic in widget-free classes beside them.
#pragma once

#include <QMainWindow>
#include <QSerialPort>

#include "app/globals.h"
#include "ui_mainwindow.h"

class Velmora : public QMainWindow {
    Q_OBJECT

public:
    explicit Velmora(QWidget *parent = nullptr);
    ~Velmora() override;

    // ---- shell (app/) ----------------------------------------------------
    Ui_MainWindow ui;
    QSerialPort serialPort;
};
