// Every file the tool writes, in one table: the packed image (plain, CRC-named, merged, with
// keys), OTA and OTAC images, bin-to-HEX, HEXO, the HEX variants, the key file pair and a
// lone sec file, projects, config.ini, the debug-page save and the logs that grow line by
// line. Each is written
//   - on a full file system (tests/fulldisk.h): refused with the system's reason;
//   - by a writer that fails at its n-th step (WholeFile's test hook), for its steps;
//   - by a child process killed at its n-th step, for its steps;
//   - with a symbolic link planted at each of its output names;
// and afterwards each file holds its complete earlier or complete new content, the link's
// target is untouched, and no temporary file stays (one a killed run left goes with the
// next run, which then gives the complete new files).
#include <QtTest>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "app/platform.h"
#include "app/startupsettings.h"
#include "app/wholefile.h"
#include "app/workfolder.h"
#include "image/hexvariants.h"
#include "image/intelhex.h"
#include "image/keyfiles.h"
#include "packed/bin2hex.h"
#include "packed/generator.h"
#include "packed/hexomerge.h"
#include "packed/ota.h"
#include "settings/projectfile.h"
#include "tests/fulldisk.h"
#include "tests/killedwriter.h"
#include "tests/link/recordlog.h"

using namespace PackedGen;

namespace {

QByteArray pattern(int n, int seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(seed * 37 + i * 11 + 1);
    return b;
}

HexPackPtr part(quint32 addr, const QByteArray &bytes)
{
    return HexPackPtr::create(HexPack::fromBytes(QStringLiteral("%1").arg(addr, 8, 16, QLatin1Char('0')), bytes));
}

bool put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// One writer of the table.
struct Writer {
    // The inputs of generation 1 or 2 (each gives other output bytes).
    std::function<void(const QString &dir, int gen)> prepare;
    // Writes the outputs of the inputs there; false with the lines said.
    std::function<bool(const QString &dir, QString *said)> run;
    // After the first run: makes the earlier outputs differ from what the second run writes
    // when the writer reads its own output (config.ini is repaired, not rewritten).
    std::function<void(const QString &dir)> afterFirst;
    // Names a stopped run may leave holding the new content of another output (the image
    // under its plain name before the rename to its CRC name).
    QStringList transient;
    bool appends = false;         // a log: appended, a link at its name is refused
    bool readsItsOutput = false;  // the new content follows what is at the name
};

const QStringList kModels{"QMX3802", "QMX3812", "QMX3820", "QMX3822", "QMX3856", "QMX3830",
                          "QMX3860", "QMX3833", "QMX3836", "QMX3835", "QMX3810", "QMX3800"};

Inputs packedInputs(const QString &dir, int gen, Variant variant)
{
    Inputs in;
    in.variant = variant;
    in.chip = Chip::Qmx3802;
    in.modelNames = kModels;
    in.bank = BankNoOta;
    in.appPath = dir + QStringLiteral("/app.hex");
    in.flaAddr = frontFields(in.chip, false, false).flaAddr;
    in.appImage = {part(0x1FFF4000, pattern(0x300, gen))};
    return in;
}

Hooks packedHooks(const QString &dir, QStringList *messages)
{
    Hooks h;
    h.section = [](const SectionCall &c) {
        Sections::SectionResult t;
        t.ok = true;
        t.text = QString::fromLatin1(pattern(c.parts ? 12 : 20, int(c.writer)).toHex().toUpper());
        return t;
    };
    h.hex16Copy = h.hex4Copy = h.ihexToHex = [](const QString &p) { return p; };
    h.chooseBootLoader = [dir] { return dir + QStringLiteral("/loader.hexf"); };
    h.message = [messages](const QString &m) { *messages << m; };
    return h;
}

bool packedRun(const QString &dir, QString *said, Variant variant, int keyType, bool merge)
{
    const int gen = contents(dir + QStringLiteral("/gen")).toInt();
    Inputs in = packedInputs(dir, gen, variant);
    in.keyType = keyType;
    in.bootLoaderMerge = merge;
    RecordLog log;
    QStringList messages;
    const Result r = generate(in, packedHooks(dir, &messages), log);
    *said = (log.lines + messages).join('\n');
    return r.status == 0;
}

void packedPrepare(const QString &dir, int gen)
{
    put(dir + QStringLiteral("/gen"), QByteArray::number(gen));
    writeHexPackFile(dir + QStringLiteral("/app.hex"), {part(0x1FFF4000, pattern(0x300, gen))});
    put(dir + QStringLiteral("/loader.hexf"), ":0400000001020304F2\r\n:00000001FF\r\n");
}

HexPackList parts(int gen)
{
    return {part(0x11000000, pattern(0x5000 + 16 * gen, gen)), part(0x11008000, pattern(0x40, gen + 1))};
}

QMap<QString, Writer> writers()
{
    QMap<QString, Writer> w;
    auto gen = [](const QString &dir) { return contents(dir + QStringLiteral("/gen")).toInt(); };
    auto setGen = [](const QString &dir, int g) { put(dir + QStringLiteral("/gen"), QByteArray::number(g)); };

    w["packed image"] = {packedPrepare,
                         [](const QString &d, QString *s) { return packedRun(d, s, Variant::WriteSequence, KeyNone, false); },
                         {}, {}};
    w["packed image with keys"] = {packedPrepare,
                                   [](const QString &d, QString *s) {
                                       return packedRun(d, s, Variant::WriteSequence, KeySecMic, false);
                                   },
                                   {}, {}};
    w["CRC-named and merge images"] = {packedPrepare,
                                       [](const QString &d, QString *s) {
                                           return packedRun(d, s, Variant::Merge, KeyNone, true);
                                       },
                                       {}, {}};
    w["packed image with keys, CRC-named and merge"] = {packedPrepare,
                                                        [](const QString &d, QString *s) {
                                                            return packedRun(d, s, Variant::Merge, KeySecMic, true);
                                                        },
                                                        {}, {}};
    w["OTA image"] = {setGen, [gen](const QString &d, QString *s) {
                          const Ota::FileResult r = Ota::writePlainImage(parts(gen(d)), Ota::Sources{QString(), d + "/app.hex"});
                          *s = r.error;
                          return r.ok;
                      }};
    w["OTAC image"] = {setGen, [gen](const QString &d, QString *s) {
                           const Ota::FileResult r = Ota::writeCompressedImage(parts(gen(d)), Ota::Sources{QString(), d + "/app.hex"});
                           *s = r.error;
                           return r.ok;
                       }};
    w["bin-to-HEX"] = {[](const QString &d, int g) { put(d + "/res.bin", pattern(0x3000 + g, g)); },
                       [](const QString &d, QString *s) {
                           const Bin2Hex::Result r = Bin2Hex::convertFile(d + "/res.bin", QStringLiteral("11040000"));
                           *s = r.error;
                           return r.ok;
                       }};
    w["HEXO merge"] = {[](const QString &d, int g) {
                           writeHexPackFile(d + "/img.hexo", {part(0x1FFF8020, pattern(0x100, g))});
                           writeHexPackFile(d + "/app.hex", {part(0x1FFF4000, pattern(0x800, g + 3))});
                       },
                       [](const QString &d, QString *s) {
                           const HexoMerge::Result r = HexoMerge::mergeFiles(d + "/img.hexo", d + "/app.hex");
                           *s = r.error;
                           return r.ok;
                       }};
    w["HEX file"] = {setGen, [gen](const QString &d, QString *s) {
                         return writeHexPackFile(d + "/parts.hex", parts(gen(d)), s);
                     }};
    w["HEX 16 KB blocks"] = {setGen, [gen](const QString &d, QString *s) {
                                 return HexVariants::writeBlockSplitFile(d + "/app_16k.hex", parts(gen(d)), 0x4000, s);
                             }};
    w["key file pair"] = {setGen, [gen](const QString &d, QString *s) {
                              const QByteArray g = QByteArray::number(gen(d));
                              QStringList notes;
                              const bool ok = KeyFiles::writeFiles(d + "/lot.sec.csv", "#sec_key\n2808-M\n" + g.repeated(16) + "\n",
                                                                   d + "/efuse_wr.csv",
                                                                   "#efuse0\nFFFFFF00-K\n" + g.repeated(16) + "\t\n", s, &notes);
                              return ok;
                          }};
    w["sec file alone"] = {setGen, [gen](const QString &d, QString *s) {
                               const QByteArray g = QByteArray::number(gen(d));
                               return KeyFiles::writeFiles(d + "/c30.sec.csv", "#sec_key\n1fff8098-M\n" + g.repeated(32) + "\n",
                                                           d + "/efuse_wr.csv", QByteArray(), s);
                           }};
    w["project"] = {setGen, [gen](const QString &d, QString *s) {
                        projectfile::ProjectData p;
                        p.timeout = QString::number(1000 + gen(d));
                        p.hexFile = QStringLiteral("app%1.hex").arg(gen(d));
                        p.images[1] = {0, "a.hex", "100", "11000000", "1FFF4800"};
                        return projectfile::writeProject(d + "/proj.ini", p, s);
                    }};
    Writer config;
    config.prepare = [](const QString &, int) {};
    config.run = [](const QString &d, QString *s) {
        StartupSettings::PrepareFile(d + "/config.ini", StartupSettings::ModelNames(), 2, s);
        return s->isEmpty();
    };
    config.afterFirst = [](const QString &d) {
        // The earlier file has a value the second run repairs.
        QByteArray text = contents(d + "/config.ini");
        text.replace("fct_mode=0", "fct_mode=1");
        put(d + "/config.ini", text);
    };
    config.readsItsOutput = true;
    w["config.ini"] = config;
    w["debug-page save"] = {setGen, [gen](const QString &d, QString *s) {
                                return WholeFile::write(d + "/debug log.txt",
                                                        QByteArray("rx line ").repeated(100 * gen(d)), s);
                            }};
    Writer log;
    log.prepare = setGen;
    log.run = [gen](const QString &d, QString *s) {
        // A log line as the auto-save and the dump append it.
        return Platform::AppendToFile(d + "/20240101_000000.log", "\nline " + QByteArray::number(gen(d)), s);
    };
    log.afterFirst = [](const QString &d) {
        // A whole page: on a full tmpfs the next line needs a new one.
        put(d + "/20240101_000000.log", QByteArray(4096, 'x'));
    };
    log.appends = true;
    w["log under backup/ and dump log"] = log;
    return w;
}

using Files = QMap<QString, QByteArray>;

// Every file in the folder by name (the full disk's filler left out).
Files snapshot(const QString &dir)
{
    Files files;
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name != QLatin1String(".filler"))
            files[name] = contents(dir + QLatin1Char('/') + name);
    }
    return files;
}

bool temporary(const QString &name)
{
    return name.endsWith(QLatin1String(".tebrix-tmp")) || name.endsWith(QLatin1String(".tebrix-journal"));
}

// The state a writer meets: inputs of generation 2, outputs of generation 1.
struct Case {
    Writer writer;
    QString dir;
    Files inputs;   // generation 2
    Files earlier;  // outputs after the first run
    Files fresh;    // outputs after the second run from the earlier ones
    QMap<QString, QFileDevice::Permissions> rights;

    bool make(const Writer &w, const QString &where)
    {
        writer = w;
        dir = where;
        writer.prepare(dir, 1);
        const Files in1 = snapshot(dir);
        QString said;
        if (!writer.run(dir, &said)) {
            qWarning("first run failed: %s", qPrintable(said));
            return false;
        }
        if (writer.afterFirst)
            writer.afterFirst(dir);
        QStringList out1;
        for (const QString &name : snapshot(dir).keys())
            if (!in1.contains(name))
                out1 << name;
        writer.prepare(dir, 2);
        inputs = snapshot(dir);
        for (const QString &name : out1)
            inputs.remove(name);
        earlier = outputsOf(snapshot(dir));
        if (earlier.isEmpty()) {
            qWarning("the first run wrote nothing");
            return false;
        }
        for (const QString &name : earlier.keys())
            rights[name] = QFile::permissions(dir + QLatin1Char('/') + name);
        if (!writer.run(dir, &said)) {
            qWarning("second run failed: %s", qPrintable(said));
            return false;
        }
        fresh = outputsOf(snapshot(dir));
        if (written().isEmpty()) {
            qWarning("the second run wrote nothing new");
            return false;
        }
        restore();
        return true;
    }

    Files outputsOf(const Files &all) const
    {
        Files out;
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            if (!inputs.contains(it.key()))
                out[it.key()] = it.value();
        return out;
    }

    // The names the second run writes.
    QStringList written() const
    {
        QStringList names;
        for (auto it = fresh.cbegin(); it != fresh.cend(); ++it)
            if (!earlier.contains(it.key()) || earlier[it.key()] != it.value())
                names << it.key();
        return names;
    }

    // Back to the earlier outputs (their rights included).
    void restore() const
    {
        for (const QString &name : snapshot(dir).keys())
            if (!inputs.contains(name))
                QFile::remove(dir + QLatin1Char('/') + name);
        for (auto it = earlier.cbegin(); it != earlier.cend(); ++it) {
            put(dir + QLatin1Char('/') + it.key(), it.value());
            QFile::setPermissions(dir + QLatin1Char('/') + it.key(), rights.value(it.key()));
        }
    }

    // Each output holds its complete earlier or complete new content; an earlier file is
    // still there. Temporary files are allowed when `temporariesAllowed` (a killed run).
    QString judge(bool temporariesAllowed) const
    {
        const Files now = outputsOf(snapshot(dir));
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            const QString &name = it.key();
            if (temporary(name)) {
                if (!temporariesAllowed)
                    return QStringLiteral("a temporary file stays: ") + name;
                continue;
            }
            if (earlier.contains(name) && it.value() == earlier[name])
                continue;
            if (fresh.contains(name) && it.value() == fresh[name])
                continue;
            if (writer.transient.contains(name) && fresh.values().contains(it.value()))
                continue;
            return QStringLiteral("%1 holds neither its earlier nor its new content (%2 bytes)")
                .arg(name)
                .arg(it.value().size());
        }
        for (const QString &name : earlier.keys())
            if (!now.contains(name))
                return QStringLiteral("the earlier %1 is gone").arg(name);
        return QString();
    }

    // A run without faults from whatever state gives the new outputs exactly.
    QString completes() const
    {
        QString said;
        if (!writer.run(dir, &said))
            return QStringLiteral("the next run failed: ") + said;
        const Files now = outputsOf(snapshot(dir));
        if (now.keys() != fresh.keys())
            return QStringLiteral("the next run left %1, not %2")
                .arg(now.keys().join(QLatin1Char(' ')), fresh.keys().join(QLatin1Char(' ')));
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (it.value() != fresh[it.key()])
                return QStringLiteral("after the next run %1 is not the new file").arg(it.key());
        return QString();
    }
};

// The steps a run takes through WholeFile.
int countSteps(const Case &c)
{
    int steps = 0;
    WholeFile::setStepHook([&steps](WholeFile::Step) {
        ++steps;
        return true;
    });
    QString said;
    c.writer.run(c.dir, &said);
    WholeFile::setStepHook(nullptr);
    c.restore();
    return steps;
}

// All steps, or some of each part of a long run (the image's many appends).
QList<int> stepsToTry(int steps)
{
    QList<int> out;
    for (int n = 1; n <= steps; ++n)
        if (steps <= 40 || n <= 12 || n > steps - 12 || n % (steps / 16) == 0)
            out << n;
    return out;
}

}  // namespace

class TestWriters : public QObject {
    Q_OBJECT

    QTemporaryDir *tmp = nullptr;

    void table()
    {
        QTest::addColumn<QString>("writer");
        for (const QString &name : writers().keys())
            QTest::newRow(qPrintable(name)) << name;
    }

private slots:
    void initTestCase()
    {
        // A temporary folder of the test's own: what the work folders leave is seen there.
        tmp = new QTemporaryDir;
        QVERIFY(tmp->isValid());
        qputenv("TMPDIR", QFile::encodeName(tmp->path()));
    }
    void cleanupTestCase()
    {
        qunsetenv("TMPDIR");
        delete tmp;
    }

    void fullDisk_data() { table(); }
    void fullDisk()
    {
        QFETCH(QString, writer);
        FullDisk disk;
        if (!disk.available())
            QSKIP(qPrintable(disk.skipReason()));
        Case c;
        QVERIFY(c.make(writers()[writer], disk.path()));
        QVERIFY(disk.fill());
        QString said;
        const bool ok = c.writer.run(c.dir, &said);
        disk.release();
        QVERIFY2(!ok, qPrintable(QStringLiteral("written on a full disk (%1, method %2)").arg(said).arg(int(disk.method()))));
        const QString reason = disk.method() == FullDisk::Method::Tmpfs ? QStringLiteral("No space left on device")
                                                                         : QStringLiteral("File too large");
        QVERIFY2(said.contains(reason), qPrintable(said));
        const QString judged = c.judge(false);
        QVERIFY2(judged.isEmpty(), qPrintable(judged));
        QCOMPARE(c.outputsOf(snapshot(c.dir)), c.earlier);  // nothing of the new files
        const QString completed = c.completes();
        QVERIFY2(completed.isEmpty(), qPrintable(completed));
    }

    void failsAtEachStep_data() { table(); }
    void failsAtEachStep()
    {
        QFETCH(QString, writer);
        QTemporaryDir dir;
        Case c;
        QVERIFY(c.make(writers()[writer], dir.path()));
        const int steps = countSteps(c);
        if (steps == 0)
            QSKIP("appended with one system call a line: nothing to stop in between");
        for (const int n : stepsToTry(steps)) {
            int count = 0;
            WholeFile::setStepHook([&count, n](WholeFile::Step) { return ++count != n; });
            QString said;
            const bool ok = c.writer.run(c.dir, &said);
            WholeFile::setStepHook(nullptr);
            QVERIFY2(!ok, qPrintable(QStringLiteral("step %1 of %2 failed, yet the run succeeded").arg(n).arg(steps)));
            // A pair stopped between its renames keeps its journal for the next run.
            const QString judged = c.judge(false);
            const bool journalOnly = judged.startsWith(QLatin1String("a temporary file stays: "))
                && judged.endsWith(QLatin1String(".tebrix-journal")) && c.judge(true).isEmpty();
            QVERIFY2(judged.isEmpty() || journalOnly, qPrintable(QStringLiteral("step %1: ").arg(n) + judged));
            const QString completed = c.completes();
            QVERIFY2(completed.isEmpty(), qPrintable(QStringLiteral("step %1: ").arg(n) + completed));
            c.restore();
        }
    }

    void killedAtEachStep_data() { table(); }
    void killedAtEachStep()
    {
        QFETCH(QString, writer);
        QTemporaryDir dir;
        Case c;
        QVERIFY(c.make(writers()[writer], dir.path()));
        const int steps = countSteps(c);
        if (steps == 0)
            QSKIP("appended with one system call a line: nothing to stop in between");
        for (const int n : stepsToTry(steps)) {
            const bool killed = killedAtStep(n, [&c] {
                QString said;
                c.writer.run(c.dir, &said);
            });
            QVERIFY2(killed, qPrintable(QStringLiteral("step %1 of %2: the child was not killed").arg(n).arg(steps)));
            const QString judged = c.judge(true);
            QVERIFY2(judged.isEmpty(), qPrintable(QStringLiteral("killed at step %1: ").arg(n) + judged));
            const QString completed = c.completes();
            QVERIFY2(completed.isEmpty(), qPrintable(QStringLiteral("killed at step %1: ").arg(n) + completed));
            c.restore();
        }
    }

    void plantedLinks_data() { table(); }
    void plantedLinks()
    {
        QFETCH(QString, writer);
        QTemporaryDir dir, elsewhere;
        Case c;
        QVERIFY(c.make(writers()[writer], dir.path()));
        for (const QString &name : c.written() + c.writer.transient) {
            c.restore();
            const QString at = dir.filePath(name);
            const QString victim = elsewhere.filePath(QStringLiteral("victim of ") + name);
            QVERIFY(put(victim, "; the link's target\nfct_mode=1\n"));
            QFile::remove(at);
            QVERIFY(QFile::link(victim, at));
            QString said;
            const bool ok = c.writer.run(c.dir, &said);
            QCOMPARE(contents(victim), QByteArray("; the link's target\nfct_mode=1\n"));
            QVERIFY(QFileInfo(victim).permissions() & QFileDevice::ReadOther);
            if (c.writer.appends) {
                QVERIFY2(!ok && said.contains(QStringLiteral("symbolic link")), qPrintable(said));
                QVERIFY(QFileInfo(at).isSymLink());
                continue;
            }
            QVERIFY2(ok, qPrintable(name + QStringLiteral(": ") + said));
            if (c.writer.transient.contains(name)) {  // the plain name: renamed on to the CRC name
                QVERIFY2(!QFileInfo(at).isSymLink() && !QFileInfo::exists(at), qPrintable(name));
                continue;
            }
            QVERIFY2(!QFileInfo(at).isSymLink() && QFileInfo(at).isFile(), qPrintable(name));
            if (!c.writer.readsItsOutput)
                QCOMPARE(contents(at), c.fresh[name]);
        }
    }

    // Images with keys and their CRC-named and merge forms are owner-only, the others keep
    // the usual rights; the key files and the logs are owner-only.
    void rights_data() { table(); }
    void rights()
    {
        QFETCH(QString, writer);
        QTemporaryDir dir;
        Case c;
        QVERIFY(c.make(writers()[writer], dir.path()));
        for (const QString &name : c.written())
            QFile::remove(dir.filePath(name));
        QString said;
        QVERIFY2(c.writer.run(c.dir, &said), qPrintable(said));
        const bool keyed = writer.contains(QLatin1String("keys")) || writer.contains(QLatin1String("key file"))
            || writer.contains(QLatin1String("sec file")) || c.writer.appends;
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
            | QFileDevice::WriteOther;
        const mode_t mask = ::umask(022);
        ::umask(mask);
        for (const QString &name : c.written()) {
            const QFileDevice::Permissions p = QFile::permissions(dir.filePath(name));
            if (keyed)
                QVERIFY2(!(p & others), qPrintable(name));
            else if (!(mask & 044))
                QVERIFY2(p & QFileDevice::ReadOther, qPrintable(name));
        }
    }

    // Runs killed while they make INI text leave no more work folders than run at once.
    void workFoldersDoNotPileUp()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("proj.ini"));
        projectfile::ProjectData p;
        p.timeout = QStringLiteral("1000");
        for (int n = 1; n <= 6; ++n) {
            QVERIFY(killedAtStep(n, [&] {
                QString error;
                projectfile::writeProject(path, p, &error);
            }));
        }
        const QString root = WorkFolder::root();
        QVERIFY(!root.isEmpty());
        QVERIFY2(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size() <= 2,
                 qPrintable(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ')));
        QString error;
        QVERIFY2(projectfile::writeProject(path, p, &error), qPrintable(error));
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"proj.ini"});
    }

    // The next run after one killed between the key files' renames completes the pair
    // and says so; one killed before the journal removes the new files and says so.
    void keyPairRecoveryIsReported()
    {
        QTemporaryDir dir;
        const QString sec = dir.filePath("lot.sec.csv"), efuse = dir.filePath("efuse_wr.csv");
        QString error;
        QVERIFY(KeyFiles::writeFiles(sec, "sec 1\n", efuse, "efuse 1\n", &error));
        for (const bool afterJournal : {true, false}) {
            // Steps: 4 a staged file (create, write, flush, sync), 5 the journal (then its
            // rename), 1 each file's rename.
            QVERIFY(killedAtStep(afterJournal ? 4 + 4 + 5 + 2 : 4 + 3, [&] {
                QString e;
                KeyFiles::writeFiles(sec, "sec 2\n", efuse, "efuse 2\n", &e);
            }));
            if (afterJournal) {
                QCOMPARE(contents(sec), QByteArray("sec 2\n"));
                QCOMPARE(contents(efuse), QByteArray("efuse 1\n"));  // the pair is mixed until the next run
            }
            QStringList notes;
            QVERIFY2(KeyFiles::recoverPair(efuse, sec, &notes, &error), qPrintable(error));
            QCOMPARE(notes.size(), 1);
            if (afterJournal) {
                QVERIFY2(notes.first().contains("completed the key file pair"), qPrintable(notes.first()));
                QCOMPARE(contents(sec), QByteArray("sec 2\n"));
                QCOMPARE(contents(efuse), QByteArray("efuse 2\n"));
                QVERIFY(KeyFiles::writeFiles(sec, "sec 1\n", efuse, "efuse 1\n", &error));
            } else {
                QVERIFY2(notes.first().contains("removed the unfinished new key files"), qPrintable(notes.first()));
                QCOMPARE(contents(sec), QByteArray("sec 1\n"));
                QCOMPARE(contents(efuse), QByteArray("efuse 1\n"));
            }
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                     (QStringList{"efuse_wr.csv", "lot.sec.csv"}));
        }
    }
};

QTEST_GUILESS_MAIN(TestWriters)
#include "test_writers.moc"
