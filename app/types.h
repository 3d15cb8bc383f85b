// Small value types that pass between the subsystems.
#pragma once

#include <QMetaType>
#include <QString>

// Result of a device operation.
enum RW_STATUS { RW_SUCCESS = 0, RW_FAILURE = 1 };

// One row of the per-chip settings table (index = chip model).
struct ChipSettingsRow {
    QString timeout = QStringLiteral("4000");
    QString uartrunSplit;
    QString hexwriteSplit;
};

// The report a multi-port worker sends once when it ends.
struct FW_REPORT {
    quint8 flag = 0;  // 1 success, 0 failure
    QString text;     // port name, ": ", outcome
};
Q_DECLARE_METATYPE(FW_REPORT)

// A row of a CSV configuration pack and a name/value item of one.
struct CfgPackRow {
    QString name;
    QString address;
    QString end;
    QString value;
    // Characters of the cell as typed, before the reader padded them to whole words;
    // -1 for a row not read from a pack file.
    int typedSize = -1;
};

struct CfgNameValue {
    QString name;
    QString value;
};
