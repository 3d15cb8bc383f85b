// The program settings that the Configuration dialog shows and saves: the 59 keys of
// "config.ini" with their opening rules, the checks a save makes, and the save itself
// (every key written, the old file replaced only by a complete new one). No widgets.
#pragma once

#include <QString>
#include <QStringList>

namespace configfile {

constexpr int kChips = 12;
constexpr int kPins = 20;  // OTP 6 V pin numbers 1 to 20

struct Values {
    QString editorPath;
    QString startFlashAddr = QStringLiteral("10000");
    QString baseRunAddr = QStringLiteral("1FFF4000");
    QString spifRate = QStringLiteral("DLL48M_div4");
    QString sfmod = QStringLiteral("sfmod 2 2");
    bool apState = false, bootLoader = false, fctMode = false, spifSfmod = false;
    bool logAutoSave = true;
    int otp6vPin = 1;
    QStringList chipVersions;  // 12 model names, may be empty
    QStringList timeouts;      // 12 texts (ms)
    QStringList uartSplits;    // 12 texts, empty: the writer's default
    QStringList hexSplits;     // 12 texts
};

// The values as the dialog opens them from the file at `path` (missing file: defaults).
Values load(const QString &path, const QStringList &chipVersionList);

// Checks the values a save would write, fixing what has one sound reading: a time-out
// above 65535 becomes 65535. Slots without a model name (hidden in the dialog) are kept
// as they are. Returns the refusal text (empty when the values are fine).
QString check(Values &v);

// Writes all 59 keys; false (and `error`) when the file could not be replaced.
bool save(const QString &path, const Values &v, QString *error);

}  // namespace configfile
