/*
 * Creates or repairs the settings file, then turns its text into values ready to apply.
 * PrepareFile picks one of two callbacks, WriteNew for a path with nothing there and Repair for
 * the rest, and hands it to SettingsText::write. Read then works on its own, starting from the
 * caller's names and chip rows and laying the file's keys over them, with a note in the refused
 * list for text it rejects. Model indexes count from 0 in memory but from 1 in the file, and
 * ChipKey callers add the 1.
 */
#include "app/startupsettings.h"

#include <QSettings>

#include "app/chiptable.h"
#include "app/filenames.h"
#include "app/globals.h"
#include "app/platform.h"
#include "app/settingstext.h"

namespace StartupSettings {

namespace {

// Read picks these by position (0 time-out, 1 UART split, 2 hex split), so a new order here would
// load values into the wrong fields.
const char *const kPerChipSections[] = {"Timeout", "UartrunSplit", "HexwriteSplit"};

// A key stored with an empty value counts as missing, so Repair fills it in as well.
bool MissingOrEmpty(const QSettings &s, const QString &key)
{
    return !s.contains(key) || s.value(key).toString().isEmpty();
}

// The slash makes the section a QSettings group: model index 0 with "Timeout" becomes "Timeout/1".
QString ChipKey(const char *section, int key)
{
    return QStringLiteral("%1/%2").arg(QLatin1String(section)).arg(key);
}

void WriteNew(QSettings &s, const QStringList &names, int chipVersion)
{
    s.setValue(QStringLiteral("start_flash_addr"),
               IsLowFlashModel(chipVersion) ? QStringLiteral("3000") : QStringLiteral("9000"));
    // Written for low-flash models too, although Read ignores the stored run address for those.
    s.setValue(QStringLiteral("base_run_addr"), QStringLiteral("1FFF4000"));
    s.setValue(QStringLiteral("spif_rate"), QStringLiteral("DLL48M_div4"));
    s.setValue(QStringLiteral("sfmod"), QStringLiteral("sfmod 2 2"));
    s.setValue(QStringLiteral("ap_state"), QStringLiteral("0"));
    s.setValue(QStringLiteral("boot_loader"), QStringLiteral("0"));
    s.setValue(QStringLiteral("fct_mode"), QStringLiteral("0"));
    s.setValue(QStringLiteral("spif_sfmod"), QStringLiteral("0"));
    s.setValue(QStringLiteral("log_auto_save"), QStringLiteral("0"));
    s.setValue(QStringLiteral("otp6v_pin"), QStringLiteral("1"));
    // QStringList::value gives an empty text past the end of a short list, so such a model is
    // stored without a name.
    for (int i = 0; i < Chip::kModelCount; ++i)
        s.setValue(ChipKey("ChipVersion", i + 1), names.value(i));
    for (int i = 0; i < Chip::kModelCount; ++i)
        s.setValue(ChipKey("Timeout", i + 1), int(configTimeoutDefault));
    for (int i = 0; i < Chip::kModelCount; ++i)
        s.setValue(ChipKey("UartrunSplit", i + 1), Chip::newUartrunSplit(i));
    for (int i = 0; i < Chip::kModelCount; ++i)
        s.setValue(ChipKey("HexwriteSplit", i + 1), Chip::newHexwriteSplit(i));
}

// The first five keys are overwritten at each repair, so edits to them do not last. Flash address,
// run address, "ap_state" and the time-outs are not touched here.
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

    // Names are restored only when the whole section is gone; a single deleted name stays deleted.
    // This has to precede the split loop, which looks at the stored names.
    if (!s.childGroups().contains(QStringLiteral("ChipVersion"))) {
        for (int i = 0; i < Chip::kModelCount; ++i)
            s.setValue(ChipKey("ChipVersion", i + 1), names.value(i));
    }
    // Only the models whose writes are cut into blocks have split keys to repair; a
    // missing one gets the model's HexwriteSplit default in both.
    for (int model = 0; model < Chip::kModelCount; ++model) {
        const QString split = Chip::newHexwriteSplit(model);
        if (split.isEmpty())
            continue;
        const int key = model + 1;
        const QString hexKey = ChipKey("HexwriteSplit", key);
        const QString uartKey = ChipKey("UartrunSplit", key);
        // A model with a name keeps the splits it has, and only gaps are filled. One without a
        // name gets both splits emptied, even if they held values.
        if (!MissingOrEmpty(s, ChipKey("ChipVersion", key))) {
            if (MissingOrEmpty(s, hexKey))
                s.setValue(hexKey, split);
            if (MissingOrEmpty(s, uartKey))
                s.setValue(uartKey, split);
        } else {
            s.setValue(hexKey, QString(QLatin1String("")));
            s.setValue(uartKey, QString(QLatin1String("")));
        }
    }
}

}  // namespace

const QStringList &ModelNames()
{
    return Chip::names();
}

bool IsLowFlashModel(int chipVersion)
{
    return Chip::lowFlashStart(chipVersion);
}

bool PrepareFile(const QString &path, const QStringList &modelNames, int chipVersion, QString *error)
{
    // New only where nothing is: a file the user cannot read (another account's, mode
    // 000) or a link to nowhere is theirs, refused by the repair's read, never replaced.
    const bool create = Platform::NothingAt(path);
    if (create) {
        SettingsText::write(path, SettingsText::Start::Empty,
                            [&](QSettings &s) { WriteNew(s, modelNames, chipVersion); }, error);
    } else {
        SettingsText::write(path, SettingsText::Start::FromFile,
                            [&](QSettings &s) { Repair(s, modelNames); }, error);
    }
    // Tells which path was taken, not whether the write succeeded; for that the caller has to look
    // at *error.
    return create;
}

// Parsed as 64 bits so that large values can be clamped: "70000" gives 65535, "-5" gives 0 and "
// 250 " gives 250. A number too long even for 64 bits fails to parse and gives 4000, not 65535.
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
            const std::array<ChipSettingsRow, Chip::kModelCount> &chips)
{
    // Through the one reader of settings files: a file it refuses (a FIFO, a device, one
    // too large or holding a NUL byte) reads as one without keys, and says so.
    const SettingsText::Keys s = SettingsText::readKeys(path);
    Values v;
    if (s.status == SettingsText::ReadStatus::Refused)
        v.refused << s.error + QStringLiteral(" (its values are not used)");

    const QString flashAddr = s.value(QStringLiteral("start_flash_addr"));
    if (flashAddr.isEmpty())
        v.startFlashAddr = IsLowFlashModel(chipVersion) ? QStringLiteral("3000") : QStringLiteral("9000");
    else
        v.startFlashAddr = flashAddr;

    const QString runAddr = s.value(QStringLiteral("base_run_addr"));
    // For low-flash models the run address is fixed, whatever the file says; the start address
    // above can still be set by the file.
    if (IsLowFlashModel(chipVersion))
        v.baseRunAddr = QStringLiteral("1fff1838");
    else
        v.baseRunAddr = runAddr.isEmpty() ? QStringLiteral("1FFF4000") : runAddr;

    // Text that is not a number converts to 0 and so counts as not 2.
    v.offerM4 = s.value(QStringLiteral("ap_state")).toInt() == 2;
    v.editorPath = s.value(QStringLiteral("editor_path"));
    v.logAutoSave = s.value(QStringLiteral("log_auto_save")) != QLatin1String("0");

    const QString pin = s.value(QStringLiteral("otp6v_pin"));
    if (!pin.isEmpty()) {
        v.otp6vPinGiven = true;
        v.otp6vPin = pin.toInt();
    }

    v.modelNames = names;
    // Padding makes every model index valid for the writes to modelNames[i] below, even when the
    // caller's list is short.
    while (v.modelNames.size() < Chip::kModelCount)
        v.modelNames.append(QString());
    v.chips = chips;
    for (int i = 0; i < Chip::kModelCount; ++i) {
        const QString key = ChipKey("ChipVersion", i + 1);
        if (!s.contains(key))
            continue;
        const QString name = s.value(key);
        if (FileNames::fitsInName(name))
            v.modelNames[i] = name;
        else
            v.refused << QStringLiteral("%1: %2 \"%3\" cannot be part of a file name; \"%4\" is kept")
                             .arg(path, key, name, v.modelNames[i]);
    }
    // Runs after the names are settled, because an empty time-out becomes "4000" only for a model
    // that has a name by then; without one it stays empty.
    for (int i = 0; i < Chip::kModelCount; ++i) {
        const QString key = ChipKey(kPerChipSections[0], i + 1);
        if (s.contains(key)) {
            v.chips[i].timeout = s.value(key);
            if (v.chips[i].timeout.isEmpty() && !v.modelNames[i].isEmpty())
                v.chips[i].timeout = QStringLiteral("4000");
        }
    }
    // The writers cut a transfer into blocks of this many bytes and take the default size
    // for a text that is no such number: the file's value is then named, not lost unseen.
    auto split = [&](const char *section, int i, QString *out) {
        const QString key = ChipKey(section, i + 1);
        if (!s.contains(key))
            return;
        *out = s.value(key);
        bool ok = false;
        // Base 10 only: "256" passes, while "0", "-4" and "0x100" are reported. Blank text is
        // accepted silently. A reported text still stays in the chip row.
        if (!out->trimmed().isEmpty() && (out->trimmed().toInt(&ok, 10) <= 0 || !ok))
            v.refused << QStringLiteral("%1: %2 \"%3\" is no block size (a whole number of bytes above 0); "
                                        "the default block size is used")
                             .arg(path, key, *out);
    };
    for (int i = 0; i < Chip::kModelCount; ++i)
        split(kPerChipSections[1], i, &v.chips[i].uartrunSplit);
    for (int i = 0; i < Chip::kModelCount; ++i)
        split(kPerChipSections[2], i, &v.chips[i].hexwriteSplit);
    // Needs the time-outs loaded above. The check comes first because chipVersion indexes the
    // array directly; for an unknown model replyTimeout keeps its initial 4000.
    if (Chip::known(chipVersion))
        v.replyTimeout = TimeoutFromText(v.chips[chipVersion].timeout);
    return v;
}

}  // namespace StartupSettings
