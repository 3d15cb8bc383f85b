#include "app/startupsettings.h"

#include <QFileInfo>
#include <QSettings>

#include "app/globals.h"
#include "app/settingstext.h"

namespace StartupSettings {

namespace {

const char *const kPerChipSections[] = {"Timeout", "UartrunSplit", "HexwriteSplit"};

// Split sizes a new file gets (UartrunSplit, HexwriteSplit); empty for the others.
QString NewUartrunSplit(int index)
{
    switch (index) {
    case 4: return QStringLiteral("4096");
    case 5: case 7: case 8: case 9: case 10: case 11: return QStringLiteral("2048");
    default: return QString(QLatin1String(""));
    }
}

QString NewHexwriteSplit(int index)
{
    switch (index) {
    case 4: case 5: case 7: return QStringLiteral("4096");
    case 8: case 9: case 10: case 11: return QStringLiteral("2048");
    default: return QString(QLatin1String(""));
    }
}

// The default a repair fills into both split keys of a model (key N = index + 1).
QString RepairSplit(int key)
{
    return (key <= 8) ? QStringLiteral("4096") : QStringLiteral("2048");
}

bool MissingOrEmpty(const QSettings &s, const QString &key)
{
    return !s.contains(key) || s.value(key).toString().isEmpty();
}

QString ChipKey(const char *section, int key)
{
    return QStringLiteral("%1/%2").arg(QLatin1String(section)).arg(key);
}

void WriteNew(QSettings &s, const QStringList &names, int chipVersion)
{
    s.setValue(QStringLiteral("start_flash_addr"),
               IsLowFlashModel(chipVersion) ? QStringLiteral("3000") : QStringLiteral("9000"));
    s.setValue(QStringLiteral("base_run_addr"), QStringLiteral("1FFF4000"));
    s.setValue(QStringLiteral("spif_rate"), QStringLiteral("DLL48M_div4"));
    s.setValue(QStringLiteral("sfmod"), QStringLiteral("sfmod 2 2"));
    s.setValue(QStringLiteral("ap_state"), QStringLiteral("0"));
    s.setValue(QStringLiteral("boot_loader"), QStringLiteral("0"));
    s.setValue(QStringLiteral("fct_mode"), QStringLiteral("0"));
    s.setValue(QStringLiteral("spif_sfmod"), QStringLiteral("0"));
    s.setValue(QStringLiteral("log_auto_save"), QStringLiteral("0"));
    s.setValue(QStringLiteral("otp6v_pin"), QStringLiteral("1"));
    for (int i = 0; i < 12; ++i)
        s.setValue(ChipKey("ChipVersion", i + 1), names.value(i));
    for (int i = 0; i < 12; ++i)
        s.setValue(ChipKey("Timeout", i + 1), int(configTimeoutDefault));
    for (int i = 0; i < 12; ++i)
        s.setValue(ChipKey("UartrunSplit", i + 1), NewUartrunSplit(i));
    for (int i = 0; i < 12; ++i)
        s.setValue(ChipKey("HexwriteSplit", i + 1), NewHexwriteSplit(i));
}

void Repair(QSettings &s, const QStringList &names)
{
    s.setValue(QStringLiteral("fct_mode"), QStringLiteral("0"));
    s.setValue(QStringLiteral("spif_sfmod"), QStringLiteral("0"));
    s.setValue(QStringLiteral("boot_loader"), QStringLiteral("0"));
    s.setValue(QStringLiteral("spif_rate"), QStringLiteral("DLL48M_div4"));
    s.setValue(QStringLiteral("sfmod"), QStringLiteral("sfmod 2 2"));
    if (MissingOrEmpty(s, QStringLiteral("log_auto_save")))
        s.setValue(QStringLiteral("log_auto_save"), QStringLiteral("0"));
    if (MissingOrEmpty(s, QStringLiteral("otp6v_pin")))
        s.setValue(QStringLiteral("otp6v_pin"), QStringLiteral("1"));

    if (!s.childGroups().contains(QStringLiteral("ChipVersion"))) {
        for (int i = 0; i < 12; ++i)
            s.setValue(ChipKey("ChipVersion", i + 1), names.value(i));
    }
    for (int key : {5, 6, 8, 9, 10, 11, 12}) {
        const QString hexKey = ChipKey("HexwriteSplit", key);
        const QString uartKey = ChipKey("UartrunSplit", key);
        if (!MissingOrEmpty(s, ChipKey("ChipVersion", key))) {
            if (MissingOrEmpty(s, hexKey))
                s.setValue(hexKey, RepairSplit(key));
            if (MissingOrEmpty(s, uartKey))
                s.setValue(uartKey, RepairSplit(key));
        } else {
            s.setValue(hexKey, QString(QLatin1String("")));
            s.setValue(uartKey, QString(QLatin1String("")));
        }
    }
}

}  // namespace

const QStringList &ModelNames()
{
    static const QStringList names = {
        QStringLiteral("QMX3802"), QStringLiteral("QMX3812"), QStringLiteral("QMX3820"),
        QStringLiteral("QMX3822"), QStringLiteral("QMX3856"), QStringLiteral("QMX3830"),
        QStringLiteral("QMX3860"), QStringLiteral("QMX3833"), QStringLiteral("QMX3836"),
        QStringLiteral("QMX3835"), QStringLiteral("QMX3810"), QStringLiteral("QMX3800")};
    return names;
}

bool IsLowFlashModel(int chipVersion)
{
    return chipVersion == 2 || chipVersion == 3 || chipVersion == 6;
}

bool PrepareFile(const QString &path, const QStringList &modelNames, int chipVersion, QString *error)
{
    const bool create = !QFileInfo(path).isReadable();
    if (create) {
        SettingsText::write(path, SettingsText::Start::Empty,
                            [&](QSettings &s) { WriteNew(s, modelNames, chipVersion); }, error);
    } else {
        SettingsText::write(path, SettingsText::Start::FromFile,
                            [&](QSettings &s) { Repair(s, modelNames); }, error);
    }
    return create;
}

quint16 TimeoutFromText(const QString &text)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return 4000;
    if (v > 65535)
        return 65535;
    if (v < 0)
        return 0;
    return quint16(v);
}

Values Read(const QString &path, int chipVersion, const QStringList &names,
            const std::array<ChipSettingsRow, 12> &chips)
{
    QSettings s(path, QSettings::IniFormat);
    Values v;

    const QString flashAddr = s.value(QStringLiteral("start_flash_addr")).toString();
    if (flashAddr.isEmpty())
        v.startFlashAddr = IsLowFlashModel(chipVersion) ? QStringLiteral("3000") : QStringLiteral("9000");
    else
        v.startFlashAddr = flashAddr;

    const QString runAddr = s.value(QStringLiteral("base_run_addr")).toString();
    if (IsLowFlashModel(chipVersion))
        v.baseRunAddr = QStringLiteral("1fff1838");
    else
        v.baseRunAddr = runAddr.isEmpty() ? QStringLiteral("1FFF4000") : runAddr;

    v.offerM4 = s.value(QStringLiteral("ap_state")).toString().toInt() == 2;
    v.editorPath = s.value(QStringLiteral("editor_path")).toString();
    v.logAutoSave = s.value(QStringLiteral("log_auto_save")).toString() != QLatin1String("0");

    const QString pin = s.value(QStringLiteral("otp6v_pin")).toString();
    if (!pin.isEmpty()) {
        v.otp6vPinGiven = true;
        v.otp6vPin = pin.toInt();
    }

    v.modelNames = names;
    while (v.modelNames.size() < 12)
        v.modelNames.append(QString());
    v.chips = chips;
    for (int i = 0; i < 12; ++i) {
        const QString key = ChipKey("ChipVersion", i + 1);
        if (s.contains(key))
            v.modelNames[i] = s.value(key).toString();
    }
    for (int i = 0; i < 12; ++i) {
        const QString key = ChipKey(kPerChipSections[0], i + 1);
        if (s.contains(key)) {
            v.chips[i].timeout = s.value(key).toString();
            if (v.chips[i].timeout.isEmpty() && !v.modelNames[i].isEmpty())
                v.chips[i].timeout = QStringLiteral("4000");
        }
    }
    for (int i = 0; i < 12; ++i) {
        const QString key = ChipKey(kPerChipSections[1], i + 1);
        if (s.contains(key))
            v.chips[i].uartrunSplit = s.value(key).toString();
    }
    for (int i = 0; i < 12; ++i) {
        const QString key = ChipKey(kPerChipSections[2], i + 1);
        if (s.contains(key))
            v.chips[i].hexwriteSplit = s.value(key).toString();
    }
    if (chipVersion >= 0 && chipVersion < 12)
        v.replyTimeout = TimeoutFromText(v.chips[chipVersion].timeout);
    return v;
}

}  // namespace StartupSettings
