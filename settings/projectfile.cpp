/*
 * Turns project files of three layouts (image, sequence and multi-port) into plain structs and
 * back, and finds and names those files in a folder. Reading goes through SettingsText::read,
 * which hands a QSettings to readProjectKeys or readMultiKeys; writing goes through
 * writeSettingsFile, which takes a callback that sets the keys. Reading keeps an absent key apart
 * from an empty one, while writing fills most absent values with 0 or empty text, so a file
 * written and read back holds more keys than the struct did. The key names and row limits on the
 * two sides must match. refuseName guards names before they become paths, because the path
 * builders paste a name in unchecked.
 */
#include "settings/projectfile.h"

#include "app/settingstext.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace projectfile {

namespace {

const QString kSeqPrefix = QStringLiteral("quorvex_seq");
// imagePath, multiPath, refuseName and the list patterns below spell these endings out again, so a
// changed suffix has to be changed there too.
const QString kMultiSuffix = QStringLiteral(".multi");
const QString kIniSuffix = QStringLiteral(".ini");

// Keeps "key missing" (nullopt) apart from "key there but empty" (an empty string); callers rely
// on this to leave a page's value alone.
std::optional<QString> text(const QSettings &s, const QString &key)
{
    if (!s.contains(key))
        return std::nullopt;
    return s.value(key).toString();
}

// For table cells, where a missing key and an empty one mean the same: both give an empty string.
QString str(const QSettings &s, const QString &key) { return s.value(key).toString(); }

// A box's choice, stored as its decimal index. Text that is no number is no choice: it
// reads as -1 and is kept under `label` for the window to name.
std::optional<int> choice(const QSettings &s, const QString &key, const QString &label,
                          QMap<QString, QString> &notNumbers)
{
    // Three outcomes: no key gives nullopt and records nothing; " 3 " gives 3; "abc" gives -1 and
    // notNumbers[label] = "abc". A key with empty text counts as no number too, so it also gives
    // -1.
    const std::optional<QString> t = text(s, key);
    if (!t)
        return std::nullopt;
    bool ok = false;
    const int index = t->trimmed().toInt(&ok);
    if (ok)
        return index;
    // The untrimmed text is kept, so the window can show just what the file holds.
    notNumbers.insert(label, *t);
    return -1;
}

// "1", "true" and the like; "0", "false" and "" are false.
bool boolText(const QString &t)
{
    // Any other text counts as true, so "no" or "2" reads as true.
    const QString v = t.trimmed().toLower();
    return !(v.isEmpty() || v == QLatin1String("0") || v == QLatin1String("false"));
}

int decimalOrZero(const std::optional<QString> &t)
{
    // toInt gives 0 on failure, so a missing text, "" and "12x" all become 0.
    return t ? t->trimmed().toInt() : 0;
}

// The plain files of `dir` matching `pattern` in any letter case, sorted by name.
QFileInfoList projectFiles(const QString &dir, const QString &pattern)
{
    // QDir matches name filters without regard to case unless told otherwise, so "A.INI" fits
    // "*.ini". Symbolic links are left out, hidden files are not.
    return QDir(dir).entryInfoList({pattern}, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
}

QStringList listProjectFiles(const QString &dir, const QString &pattern)
{
    QStringList out;
    // completeBaseName cuts only at the last dot: "a.b.ini" gives "a.b" and "a.multi.ini" gives
    // "a.multi", which imageNames and multiNames depend on.
    for (const QFileInfo &f : projectFiles(dir, pattern))
        out << f.completeBaseName();
    return out;
}

// The file in `dir` whose name less `suffix` is `name`, compared without regard to case.
QString findProject(const QString &dir, const QString &name, const QString &suffix, bool multi)
{
    QString found;
    for (const QFileInfo &f : projectFiles(dir, QLatin1Char('*') + suffix)) {
        const QString file = f.fileName();
        // Cuts by length, not by text, since the pattern has matched the suffix in any case:
        // "Board.INI" less 4 characters is "Board".
        const QString base = file.left(file.size() - suffix.size());
        // "*.ini" also matches "x.multi.ini"; without this skip a multi-port file would be found
        // as an image project called "x.multi".
        if (!multi && base.endsWith(kMultiSuffix, Qt::CaseInsensitive))
            continue;
        if (base == name)
            return f.filePath();
        // Remembers the first match that differs only in case but goes on looking, as an exact
        // spelling later in the list must win. With "ABC.ini" and "abc.ini" present, "abc" finds
        // the second and "Abc" the first in name order.
        if (found.isEmpty() && base.compare(name, Qt::CaseInsensitive) == 0)
            found = f.filePath();
    }
    return found;
}

bool windowsDeviceName(const QString &name)
{
    static const QStringList devices = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                        QStringLiteral("NUL")};
    // Windows takes the part before the first dot as the device.
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    if (devices.contains(stem))
        return true;
    // Only COM1 to COM9 and LPT1 to LPT9 match: "com1.old" is refused, while "COM0" and "COM10"
    // pass.
    return stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))) &&
           stem.at(3) >= QLatin1Char('1') && stem.at(3) <= QLatin1Char('9');
}

}  // namespace

QString folder() { return QStringLiteral("config"); }
// The path is relative, so it depends on the current folder of the process.
QString imagePath(const QString &name) { return folder() + QLatin1Char('/') + name + QStringLiteral(".ini"); }
QString multiPath(const QString &name)
{
    return folder() + QLatin1Char('/') + name + QStringLiteral(".multi.ini");
}

// The first rule broken gives the reason, so the order of the tests decides which message the user
// sees. An empty result means the name is accepted.
QString refuseName(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("File name is NULL!");
    // ".." is refused anywhere in the name, so "a..b" fails too.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1String("..")))
        return QStringLiteral("File name must not be a path!");
    if (name.contains(QLatin1String(".ini"), Qt::CaseInsensitive))
        return QStringLiteral("File name must not hold \".ini\"!");
    // An image project "a.multi" would get the path "config/a.multi.ini", the very file of the
    // multi-port project "a".
    if (name.endsWith(kMultiSuffix, Qt::CaseInsensitive))
        return QStringLiteral("File name must not end in \".multi\"!");
    for (const QChar c : name) {
        if (c.unicode() < 0x20)
            return QStringLiteral("File name must not hold control characters!");
        if (QStringLiteral(":?*|<>\"").contains(c))
            return QStringLiteral("File name must not hold \"%1\"!").arg(c);
    }
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return QStringLiteral("File name must not end in a dot or blank!");
    // The ending added later does not help: "CON.ini" still has the stem "CON".
    if (windowsDeviceName(name))
        return QStringLiteral("File name is a device name on Windows!");
    return QString();
}

QStringList imageNames(const QString &dir)
{
    QStringList out;
    // The names still carry ".multi" here, which is how multi-port files are told apart and
    // dropped.
    for (const QString &n : listProjectFiles(dir, QStringLiteral("*.ini")))
        if (!n.endsWith(kMultiSuffix, Qt::CaseInsensitive))
            out << n;
    return out;
}

QStringList multiNames(const QString &dir)
{
    QStringList out;
    for (const QString &n : listProjectFiles(dir, QStringLiteral("*.multi.ini")))
        out << n.left(n.size() - kMultiSuffix.size());
    return out;
}

QString findImage(const QString &dir, const QString &name)
{
    return findProject(dir, name, kIniSuffix, false);
}

QString findMulti(const QString &dir, const QString &name)
{
    return findProject(dir, name, kMultiSuffix + kIniSuffix, true);
}

// The prefix is compared with regard to case, unlike the file lookups above.
bool isSequenceName(const QString &name) { return name.startsWith(kSeqPrefix); }

namespace {

// Fills `d` from an open settings object. The keys before the branch are looked up in both
// layouts; writeProject puts the bank and key settings only in image files, so they stay absent
// for a sequence it wrote.
void readProjectKeys(QSettings &s, ProjectData &d, bool sequence)
{
    d.sequence = sequence;
    d.timeout = text(s, QStringLiteral("timeout"));
    d.eraseSize = choice(s, QStringLiteral("EraseSize"), QStringLiteral("EraseSize"), d.notNumbers);
    d.eraseAddress = text(s, QStringLiteral("EraseAddress"));
    d.bankAndFct = choice(s, QStringLiteral("BankandFCT"), QStringLiteral("BankandFCT"), d.notNumbers);
    d.encKeyType = choice(s, QStringLiteral("EncKeyType"), QStringLiteral("EncKeyType"), d.notNumbers);
    d.encKeyIv = text(s, QStringLiteral("EncKeyIV"));

    if (sequence) {
        const int n = s.beginReadArray(QStringLiteral("seqlist"));
        // The count comes from the file, so it is capped at the table's size; further elements are
        // ignored.
        for (int i = 0; i < n && i < kTableRows; ++i) {
            s.setArrayIndex(i);
            SeqRow r{str(s, QStringLiteral("file")), str(s, QStringLiteral("loop")), str(s, QStringLiteral("delay"))};
            // writeProject skips rows without a file but keeps their numbers. With rows 0 and 2
            // filled, the array has size 3 and element 1 has no keys: it is read as a gap, not as
            // a row the user left blank.
            r.gap = !s.contains(QStringLiteral("file")) && !s.contains(QStringLiteral("loop")) &&
                    !s.contains(QStringLiteral("delay"));
            d.seq.insert(i, r);
        }
        s.endArray();
        return;
    }

    d.hexFile = text(s, QStringLiteral("hexfile"));
    int n = s.beginReadArray(QStringLiteral("imagelist"));
    for (int i = 0; i < n && i < kTableRows; ++i) {
        s.setArrayIndex(i);
        ImageRow r;
        // A missing type becomes 0, but one that is no number stays -1. The label counts from 1,
        // as QSettings numbers array elements in the file: index 1 is "imagelist 2 type".
        r.type = choice(s, QStringLiteral("type"), QStringLiteral("imagelist %1 type").arg(i + 1), d.notNumbers)
                     .value_or(0);
        r.path = str(s, QStringLiteral("path"));
        r.size = str(s, QStringLiteral("size"));
        r.flaAddr = str(s, QStringLiteral("flaaddr"));
        r.runAddr = str(s, QStringLiteral("runaddr"));
        d.images.insert(i, r);
    }
    s.endArray();
    d.csvFile = text(s, QStringLiteral("csvfile"));
    d.cfgNum = text(s, QStringLiteral("cfgnum"));
    // isRepeat stays nullopt without the key, so "not stored" differs from "stored as false".
    if (const auto r = text(s, QStringLiteral("is_repeat")))
        d.isRepeat = boolText(*r);
    n = s.beginReadArray(QStringLiteral("configlist"));
    for (int i = 0; i < n && i < kTableRows; ++i) {
        s.setArrayIndex(i);
        RegRow r;
        r.typeText = str(s, QStringLiteral("type"));
        // Called only for its entry in notNumbers; the result is dropped because the row keeps the
        // type as text.
        choice(s, QStringLiteral("type"), QStringLiteral("configlist %1 type").arg(i + 1), d.notNumbers);
        r.path = str(s, QStringLiteral("path"));
        r.size = str(s, QStringLiteral("size"));
        r.addr = str(s, QStringLiteral("addr"));
        r.value = str(s, QStringLiteral("value"));
        d.regs.insert(i, r);
    }
    s.endArray();
    n = s.beginReadArray(QStringLiteral("HexMerge"));
    for (int i = 0; i < n && i < kMergeRows; ++i) {
        s.setArrayIndex(i);
        MergeRow r;
        r.hexType =
            choice(s, QStringLiteral("hexType"), QStringLiteral("HexMerge %1 hexType").arg(i + 1), d.notNumbers);
        r.hexFile = str(s, QStringLiteral("hexFile"));
        // The first merge row has no start address; its startAddr stays nullopt, and writeProject
        // leaves the key out likewise.
        if (i > 0)
            r.startAddr = text(s, QStringLiteral("startAddr"));
        d.merge.insert(i, r);
    }
    s.endArray();
}

}  // namespace

// Resets *d before reading, so nothing of an earlier project survives a failed read. `d` must not
// be null.
SettingsText::ReadStatus readProject(const QString &path, bool sequence, ProjectData *d, QString *error)
{
    *d = ProjectData();
    // Set ahead of the read as well, so the layout is known without relying on the callback.
    d->sequence = sequence;
    return SettingsText::read(path, [d, sequence](QSettings &s) { readProjectKeys(s, *d, sequence); }, error);
}

ProjectData readProject(const QString &path, bool sequence, bool *exists)
{
    ProjectData d;
    const SettingsText::ReadStatus status = readProject(path, sequence, &d, nullptr);
    // A refused file still counts as existing; a caller who needs to tell it from a readable one
    // must use the overload with the status.
    if (exists)
        *exists = status != SettingsText::ReadStatus::Missing;
    return d;
}

bool writeSettingsFile(const QString &path, const std::function<void(QSettings &)> &fill, QString *error)
{
    const QFileInfo info(path);
    // mkpath also succeeds when the folder is already there, so the first save creates "config"
    // and later ones pass through.
    if (!QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("Cannot create folder %1").arg(info.absolutePath());
        return false;
    }
    // A folder or other special entry under this name must not be replaced; a missing file is
    // fine.
    if (info.exists() && !info.isFile()) {
        if (error)
            *error = QStringLiteral("%1 is not a file").arg(path);
        return false;
    }
    // The text is made apart and replaces the old file only once it is whole on the disk:
    // QSettings writing the file itself would leave it empty on a full disk, unreported.
    return SettingsText::write(path, SettingsText::Start::Empty, fill, error);
}

// Start::Empty means that keys not set here do not carry over from the old file. Absent optionals
// are written as 0, "" or false and so read back as present.
bool writeProject(const QString &path, const ProjectData &d, QString *error)
{
    return writeSettingsFile(path, [&d](QSettings &s) {
        s.setValue(QStringLiteral("timeout"), decimalOrZero(d.timeout));
        s.setValue(QStringLiteral("EraseSize"), d.eraseSize.value_or(0));
        s.setValue(QStringLiteral("EraseAddress"), d.eraseAddress.value_or(QString()));
        if (d.sequence) {
            s.beginWriteArray(QStringLiteral("seqlist"));
            for (auto it = d.seq.constBegin(); it != d.seq.constEnd(); ++it) {
                // Leaves the row out but not its number: the next row keeps its own key as index.
                // No size is given to beginWriteArray, so QSettings derives it from the highest
                // index set, and skipped rows at the end shorten the array.
                if (it.value().file.isEmpty())
                    continue;
                s.setArrayIndex(it.key());
                s.setValue(QStringLiteral("file"), it.value().file);
                s.setValue(QStringLiteral("loop"), it.value().loop);
                s.setValue(QStringLiteral("delay"), it.value().delay);
            }
            s.endArray();
            // A sequence file ends here, without the image, register, merge, bank or key settings.
            return;
        }
        s.setValue(QStringLiteral("hexfile"), d.hexFile.value_or(QString()));
        s.beginWriteArray(QStringLiteral("imagelist"), kTableRows);
        for (int i = 0; i < kTableRows; ++i) {
            // value(i) gives a default row where the map has none, so all 16 elements are written
            // whatever the map holds.
            const ImageRow r = d.images.value(i);
            s.setArrayIndex(i);
            s.setValue(QStringLiteral("type"), r.type);
            s.setValue(QStringLiteral("path"), r.path);
            s.setValue(QStringLiteral("size"), r.size);
            s.setValue(QStringLiteral("flaaddr"), r.flaAddr);
            s.setValue(QStringLiteral("runaddr"), r.runAddr);
        }
        s.endArray();
        s.setValue(QStringLiteral("csvfile"), d.csvFile.value_or(QString()));
        s.setValue(QStringLiteral("cfgnum"), d.cfgNum.value_or(QString()));
        // Stored as "1" or "0", both of which boolText understands.
        s.setValue(QStringLiteral("is_repeat"), d.isRepeat.value_or(false) ? QStringLiteral("1") : QStringLiteral("0"));
        s.beginWriteArray(QStringLiteral("configlist"), kTableRows);
        for (int i = 0; i < kTableRows; ++i) {
            const RegRow r = d.regs.value(i);
            s.setArrayIndex(i);
            // The type is written as a number, so empty text or text that is no number is stored
            // as 0.
            s.setValue(QStringLiteral("type"), r.typeText.toInt());
            s.setValue(QStringLiteral("path"), r.path);
            s.setValue(QStringLiteral("size"), r.size);
            s.setValue(QStringLiteral("addr"), r.addr);
            s.setValue(QStringLiteral("value"), r.value);
        }
        s.endArray();
        s.beginWriteArray(QStringLiteral("HexMerge"), kMergeRows);
        for (int i = 0; i < kMergeRows; ++i) {
            const MergeRow r = d.merge.value(i);
            s.setArrayIndex(i);
            s.setValue(QStringLiteral("hexType"), r.hexType.value_or(0));
            s.setValue(QStringLiteral("hexFile"), r.hexFile);
            if (i > 0)
                s.setValue(QStringLiteral("startAddr"), r.startAddr.value_or(QString()));
        }
        s.endArray();
        s.setValue(QStringLiteral("BankandFCT"), d.bankAndFct.value_or(0));
        s.setValue(QStringLiteral("EncKeyType"), d.encKeyType.value_or(0));
        s.setValue(QStringLiteral("EncKeyIV"), d.encKeyIv.value_or(QString()));
    }, error);
}

namespace {

void readMultiKeys(QSettings &s, MultiData &d)
{
    // Has to stay ahead of the first key read, so that the texts below are decoded with this
    // codec.
    s.setIniCodec("UTF-8");  // a file edited by hand holds its text as UTF-8
    d.timeout = text(s, QStringLiteral("timeout"));
    d.hexFile = text(s, QStringLiteral("hexfile"));
    d.baudRate = choice(s, QStringLiteral("baudrate"), QStringLiteral("baudrate"), d.notNumbers);
    d.baudText = text(s, QStringLiteral("baudrate_text"));
    d.stopBits = choice(s, QStringLiteral("stopbits"), QStringLiteral("stopbits"), d.notNumbers);
    d.parity = choice(s, QStringLiteral("parity"), QStringLiteral("parity"), d.notNumbers);
    const int n = s.beginReadArray(QStringLiteral("configlist"));
    // Tells of elements in the file, not of rows kept: it is true even if the loop drops all but
    // row 0. An array of size 0 counts as none.
    d.hasRows = n > 0;
    for (int i = 0; i < n && i < kMultiRows; ++i) {
        s.setArrayIndex(i);
        MultiRow r;
        r.port = i > 0 ? str(s, QStringLiteral("port")) : QString();
        r.addr0 = str(s, QStringLiteral("addr0"));
        r.val0 = str(s, QStringLiteral("val0"));
        r.addr1 = str(s, QStringLiteral("addr1"));
        r.val1 = str(s, QStringLiteral("val1"));
        // Row 0 has no port of its own and is kept regardless; a later row without a port is
        // dropped, but the others keep their element numbers as keys.
        if (i == 0 || !r.port.isEmpty())
            d.rows.insert(i, r);
    }
    s.endArray();
}

}  // namespace

// Like readProject, clears *d first, so a refused file cannot leave old rows behind.
SettingsText::ReadStatus readMulti(const QString &path, MultiData *d, QString *error)
{
    *d = MultiData();
    return SettingsText::read(path, [d](QSettings &s) { readMultiKeys(s, *d); }, error);
}

MultiData readMulti(const QString &path, bool *exists)
{
    MultiData d;
    const SettingsText::ReadStatus status = readMulti(path, &d, nullptr);
    // As with projects, true for a refused file as well.
    if (exists)
        *exists = status != SettingsText::ReadStatus::Missing;
    return d;
}

bool writeMulti(const QString &path, const MultiData &d, QString *error)
{
    return writeSettingsFile(path, [&d](QSettings &s) {
        s.setValue(QStringLiteral("timeout"), decimalOrZero(d.timeout));
        s.setValue(QStringLiteral("hexfile"), d.hexFile.value_or(QString()));
        s.setValue(QStringLiteral("baudrate"), d.baudRate.value_or(0));
        // The one key here that may be left out: with no shown rate it stays absent and reads back
        // as nullopt, rather than as an empty rate.
        if (d.baudText)
            s.setValue(QStringLiteral("baudrate_text"), *d.baudText);
        s.setValue(QStringLiteral("stopbits"), d.stopBits.value_or(0));
        s.setValue(QStringLiteral("parity"), d.parity.value_or(0));
        s.beginWriteArray(QStringLiteral("configlist"), kMultiRows);
        for (int i = 0; i < kMultiRows; ++i) {
            // Rows missing from the map are written with empty cells. On reading, readMultiKeys
            // drops those of rows 1 to 16 again for want of a port, so gaps between ports survive
            // the round trip.
            const MultiRow r = d.rows.value(i);
            s.setArrayIndex(i);
            if (i > 0)
                s.setValue(QStringLiteral("port"), r.port);
            s.setValue(QStringLiteral("addr0"), r.addr0);
            s.setValue(QStringLiteral("val0"), r.val0);
            s.setValue(QStringLiteral("addr1"), r.addr1);
            s.setValue(QStringLiteral("val1"), r.val1);
        }
        s.endArray();
    }, error);
}

}  // namespace projectfile
