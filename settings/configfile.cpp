/*
 * Turns the settings file into a Values struct and back, with a check in between for what the user
 * typed. Loading is lenient: a missing or unusable entry falls back to a default. Checking is
 * strict and stops at the first bad field. A save should therefore run check() first and go on to
 * save() only when the returned text is empty, since save() writes whatever it is given.
 */
#include "settings/configfile.h"

#include <QSettings>

#include "settings/projectfile.h"

namespace configfile {

namespace {

// The four address and flash-mode fields show text in upper case; a stored value is
// shown (and saved again) so, while the form's own text stays as it is.
QString storedUpperOr(const QSettings &s, const char *key, const QString &fallback)
{
    // An empty stored value counts as missing. The fallback is not converted: a stored "sfmod 2 2"
    // loads as "SFMOD 2 2", while the default keeps its lower case.
    const QString v = s.value(QLatin1String(key)).toString();
    return v.isEmpty() ? fallback : v.toUpper();
}

// Only the number 2 means ticked, which is what save() writes; "1", "true" or a missing key reads
// as unticked.
bool checkState(const QSettings &s, const char *key) { return s.value(QLatin1String(key)).toString().toInt() == 2; }

QString groupKey(const char *group, int n) { return QStringLiteral("%1/%2").arg(QLatin1String(group)).arg(n); }

bool isHex(const QString &t)
{
    // Blanks around the number and a leading "0x" are accepted. A blank inside it, or a value
    // above 64 bits, is refused.
    bool ok = false;
    t.trimmed().toULongLong(&ok, 16);
    return ok && !t.trimmed().isEmpty();
}

}  // namespace

Values load(const QString &path, const QStringList &chipVersionList)
{
    // A file the reader refuses (the start-up has named it) gives the defaults, never a wait.
    const SettingsText::Reader file(path);
    const QSettings &s = file.settings();
    Values v;
    v.editorPath = s.value(QStringLiteral("editor_path")).toString();
    v.startFlashAddr = storedUpperOr(s, "start_flash_addr", v.startFlashAddr);
    v.baseRunAddr = storedUpperOr(s, "base_run_addr", v.baseRunAddr);
    v.spifRate = storedUpperOr(s, "spif_rate", v.spifRate);
    v.sfmod = storedUpperOr(s, "sfmod", v.sfmod);
    v.apState = checkState(s, "ap_state");
    v.bootLoader = checkState(s, "boot_loader");
    v.fctMode = checkState(s, "fct_mode");
    v.spifSfmod = checkState(s, "spif_sfmod");
    // Only the exact text "0" switches this off, so a file without the key keeps auto-save on.
    v.logAutoSave = s.value(QStringLiteral("log_auto_save")).toString() != QLatin1String("0");
    bool ok = false;
    const int pin = s.value(QStringLiteral("otp6v_pin")).toString().toInt(&ok);
    // A pin outside the list would leave no choice shown and be saved as 0.
    v.otp6vPin = ok && pin >= 1 && pin <= kPins ? pin : 1;
    for (int n = 1; n <= kChips; ++n) {
        // The model names come from the caller's list, not from the file's ChipVersion keys. A
        // shorter list is padded with empty names, so the lists built here always have twelve
        // entries.
        v.chipVersions << chipVersionList.value(n - 1);
        const QString t = s.value(groupKey("Timeout", n)).toString();
        v.timeouts << (t.isEmpty() ? QStringLiteral("4000") : t);
        v.uartSplits << s.value(groupKey("UartrunSplit", n)).toString();
        v.hexSplits << s.value(groupKey("HexwriteSplit", n)).toString();
    }
    return v;
}

// Addresses are checked before the chip slots. A refusal at a later slot leaves the time-outs of
// earlier slots already rewritten in v.
QString check(Values &v)
{
    if (!isHex(v.startFlashAddr))
        return QStringLiteral("Start Flash address is not a hexadecimal number!");
    if (!isHex(v.baseRunAddr))
        return QStringLiteral("Base Run address is not a hexadecimal number!");
    for (int i = 0; i < kChips; ++i) {
        // A slot without a model is hidden in the dialog: its values are kept as they are.
        const QString name = v.chipVersions.value(i);
        if (name.isEmpty())
            continue;
        bool ok = false;
        const qulonglong t = v.timeouts.value(i).trimmed().toULongLong(&ok, 10);
        if (!ok)
            return QStringLiteral("Timeout of %1 is not a number!").arg(name);
        // Stores the parsed number, so "70000" becomes "65535" and " 0400 " becomes "400".
        // Indexing is in range here, because a missing entry reads as empty text and was refused
        // just above.
        v.timeouts[i] = QString::number(qMin<qulonglong>(t, 65535));
        for (const QStringList *splits : {&v.uartSplits, &v.hexSplits}) {
            const QString sp = splits->value(i).trimmed();
            if (sp.isEmpty())
                continue;
            // An empty split was skipped above and stays empty; 0, negative numbers and values
            // beyond int are refused. The text itself is not rewritten.
            const int n = sp.toInt(&ok, 10);
            if (!ok || n <= 0)
                return QStringLiteral("Split size of %1 must be a number above 0!").arg(name);
        }
    }
    return QString();
}

// Eleven single keys and four groups of twelve make the 59 keys. The ticks are written as 2 or 0
// and auto-save as "1" or "0", the forms load() looks for; change both sides together.
bool save(const QString &path, const Values &v, QString *error)
{
    return projectfile::writeSettingsFile(path, [&v](QSettings &s) {
        s.setValue(QStringLiteral("editor_path"), v.editorPath);
        s.setValue(QStringLiteral("start_flash_addr"), v.startFlashAddr);
        s.setValue(QStringLiteral("base_run_addr"), v.baseRunAddr);
        s.setValue(QStringLiteral("spif_rate"), v.spifRate);
        s.setValue(QStringLiteral("sfmod"), v.sfmod);
        s.setValue(QStringLiteral("ap_state"), v.apState ? 2 : 0);
        s.setValue(QStringLiteral("boot_loader"), v.bootLoader ? 2 : 0);
        s.setValue(QStringLiteral("fct_mode"), v.fctMode ? 2 : 0);
        s.setValue(QStringLiteral("spif_sfmod"), v.spifSfmod ? 2 : 0);
        s.setValue(QStringLiteral("log_auto_save"), v.logAutoSave ? QStringLiteral("1") : QStringLiteral("0"));
        s.setValue(QStringLiteral("otp6v_pin"), v.otp6vPin);
        // A list shorter than twelve writes empty texts for its missing slots.
        for (int n = 1; n <= kChips; ++n)
            s.setValue(groupKey("ChipVersion", n), v.chipVersions.value(n - 1));
        for (int n = 1; n <= kChips; ++n)
            s.setValue(groupKey("Timeout", n), v.timeouts.value(n - 1));
        for (int n = 1; n <= kChips; ++n)
            s.setValue(groupKey("UartrunSplit", n), v.uartSplits.value(n - 1));
        for (int n = 1; n <= kChips; ++n)
            s.setValue(groupKey("HexwriteSplit", n), v.hexSplits.value(n - 1));
    }, error);
}

}  // namespace configfile
