// The main window. Its code is split by subsystem: each folder holds the Velmora
// methods of its subsystem (link/velmora_link.cpp, flash/velmora_flash.cpp, ...) and
// keeps its computing logic in widget-free classes beside them. Each subsystem
// declares its members between its own BEGIN/END marks below.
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

    // @@BEGIN shell (app/: members, Utility, dispatcher, helpers, log files, about box)
    Ui_MainWindow ui;
    QSerialPort serialPort;
    // @@END shell

    // @@BEGIN form (ui/ and app/velmora_init*.cpp: start-up, settings, wiring, event filter)
    void InitUi();
    void InitSettings();
    void MakeConnections();
    // @@END form

    // @@BEGIN link (link/: serial ports, command layer, receive monitor, debug page)
    // @@END link

    // @@BEGIN image (image/: HEX files, encryption)
    // @@END image

    // @@BEGIN flash (flash/: programming sequence, device operations, tables)
    // @@END flash

    // @@BEGIN console (app/console*: command-line options, console run)
    // @@END console

    // @@BEGIN stubs (slots wired now and built by later work; each fails visibly)
    // @@END stubs
};
