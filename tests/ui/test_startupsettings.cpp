// "config.ini" in a temporary folder: what a first start writes, what every start forces
// back or repairs, and what the window reads from it.
#include <QtTest>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "app/startupsettings.h"
#include "tests/fulldisk.h"

using namespace StartupSettings;

// PrepareFile() creates or repairs the file and Read() turns it into values; the tests call them
// separately or one after the other. Models are counted from 0 in the code and from 1 in the
// file's keys, so model 6 is key 7.
class TestStartupSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void firstStartWritesEveryDefault();
    void newFileIsReadBackAsDefaults();
    void repairForcesAndKeeps();
    void repairFillsSplitsOnlyForNamedModels();
    void missingChipSectionGetsAllNames();
    void fullDiskKeepsTheFile_data();
    void fullDiskKeepsTheFile();
    void readResolvesAgainstTheModel_data();
    void readResolvesAgainstTheModel();
    void emptyTimeoutOfANamedModelIs4000();
    void modelNamesThatCannotBeFileNames_data();
    void modelNamesThatCannotBeFileNames();
    void timeoutText_data();
    void timeoutText();
    void logAutoSaveUnlessExactlyZero_data();
    void logAutoSaveUnlessExactlyZero();

private:
    QString file() const { return dir->filePath("config.ini"); }
    // Writes the bytes as they are, so a test can leave a key out or leave its value empty. The
    // file is closed on return, before anything reads it.
    void writeRaw(const QByteArray &ini)
    {
        QFile f(file());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini);
    }
    // Replaced before each test, which also deletes the previous folder.
    std::unique_ptr<QTemporaryDir> dir;
    // The table handed to Read(), whose values stand where the file has no key.
    std::array<ChipSettingsRow, 12> startChips;
};

// Qt Test calls this before every test function and every data row, so no row sees a file or table
// entry left by another.
void TestStartupSettings::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    startChips = {};
}

void TestStartupSettings::firstStartWritesEveryDefault()
{
    // True means that the file was created; for a file that exists the result is false, repaired
    // or not.
    QVERIFY(PrepareFile(file(), ModelNames(), 0));
    QSettings s(file(), QSettings::IniFormat);
    QCOMPARE(s.value("start_flash_addr").toString(), QString("9000"));
    QCOMPARE(s.value("base_run_addr").toString(), QString("1FFF4000"));
    QCOMPARE(s.value("spif_rate").toString(), QString("DLL48M_div4"));
    QCOMPARE(s.value("sfmod").toString(), QString("sfmod 2 2"));
    for (const char *k : {"ap_state", "boot_loader", "fct_mode", "spif_sfmod", "log_auto_save"})
        QCOMPARE(s.value(k).toString(), QString("0"));
    QCOMPARE(s.value("otp6v_pin").toString(), QString("1"));
    // Left out of a new file, so that its absence can be told from an empty value.
    QVERIFY(!s.contains("editor_path"));
    // Index 0 is key 1. Keys 1 to 4 and 7 have no split; keys 6 and 8 get 2048 for one and 4096
    // for the other.
    const char *uart[] = {"", "", "", "", "4096", "2048", "", "2048", "2048", "2048", "2048", "2048"};
    const char *hexw[] = {"", "", "", "", "4096", "4096", "", "4096", "2048", "2048", "2048", "2048"};
    for (int n = 1; n <= 12; ++n) {
        QCOMPARE(s.value(QString("ChipVersion/%1").arg(n)).toString(), ModelNames()[n - 1]);
        QCOMPARE(s.value(QString("Timeout/%1").arg(n)).toString(), QString("4000"));
        QCOMPARE(s.value(QString("UartrunSplit/%1").arg(n)).toString(), QString(uart[n - 1]));
        QCOMPARE(s.value(QString("HexwriteSplit/%1").arg(n)).toString(), QString(hexw[n - 1]));
    }
    // A model whose flash starts low gets the low start address in a new file.
    QTemporaryDir other;
    PrepareFile(other.filePath("config.ini"), ModelNames(), 6);
    QCOMPARE(QSettings(other.filePath("config.ini"), QSettings::IniFormat).value("start_flash_addr").toString(),
             QString("3000"));
}

void TestStartupSettings::newFileIsReadBackAsDefaults()
{
    PrepareFile(file(), ModelNames(), 0);
    // Goes through Read() with the file just written, so the defaults that are written and those
    // that are understood cannot drift apart.
    const Values v = Read(file(), 0, ModelNames(), startChips);
    QCOMPARE(v.startFlashAddr, QString("9000"));
    QCOMPARE(v.baseRunAddr, QString("1FFF4000"));
    QCOMPARE(v.replyTimeout, quint16(4000));
    QVERIFY(!v.offerM4);
    QVERIFY(!v.logAutoSave);
    QVERIFY(v.otp6vPinGiven);
    QCOMPARE(v.otp6vPin, 1);
    QCOMPARE(v.modelNames, ModelNames());
    // chips[4] is key 5 in the file.
    QCOMPARE(v.chips[4].uartrunSplit, QString("4096"));
    QCOMPARE(v.chips[5].uartrunSplit, QString("2048"));
    QCOMPARE(v.chips[5].hexwriteSplit, QString("4096"));
}

// Some keys are set back whatever they hold, while the addresses, ap_state and the timeouts stay.
// An empty log_auto_save becomes 0, and the missing otp6v_pin is added.
void TestStartupSettings::repairForcesAndKeeps()
{
    writeRaw("[General]\nfct_mode=2\nspif_sfmod=1\nboot_loader=1\nspif_rate=X\nsfmod=sfmod 1 1\n"
             "start_flash_addr=5000\nbase_run_addr=1FFF0000\nap_state=2\nlog_auto_save=\n"
             "[Timeout]\n1=70000\n");
    QVERIFY(!PrepareFile(file(), ModelNames(), 0));
    QSettings s(file(), QSettings::IniFormat);
    for (const char *k : {"fct_mode", "spif_sfmod", "boot_loader", "log_auto_save"})
        QCOMPARE(s.value(k).toString(), QString("0"));
    QCOMPARE(s.value("spif_rate").toString(), QString("DLL48M_div4"));
    QCOMPARE(s.value("sfmod").toString(), QString("sfmod 2 2"));
    QCOMPARE(s.value("otp6v_pin").toString(), QString("1"));
    // What the user chose is never overwritten by a repair.
    QCOMPARE(s.value("start_flash_addr").toString(), QString("5000"));
    QCOMPARE(s.value("base_run_addr").toString(), QString("1FFF0000"));
    QCOMPARE(s.value("ap_state").toString(), QString("2"));
    // Too large for 16 bits and still kept in the file: the limit is applied when the value is
    // read, see timeoutText().
    QCOMPARE(s.value("Timeout/1").toString(), QString("70000"));
}

void TestStartupSettings::repairFillsSplitsOnlyForNamedModels()
{
    // Covers each case: key 5 has a name and an empty split, 6 and 8 a name and no split, 10 a
    // name and one split, 9 an empty name, 11 and 12 no name.
    writeRaw("[ChipVersion]\n5=QMX3856\n6=QMX3830\n8=QMX3833\n9=\n10=QMX3835\n"
             "[UartrunSplit]\n1=111\n5=\n9=1024\n10=512\n"
             "[HexwriteSplit]\n9=1024\n");
    PrepareFile(file(), ModelNames(), 0);
    QSettings s(file(), QSettings::IniFormat);
    // Gives an empty text for a missing key too, so contains() is needed below to tell "written
    // empty" from "not there".
    auto uart = [&](int n) { return s.value(QString("UartrunSplit/%1").arg(n)).toString(); };
    auto hexw = [&](int n) { return s.value(QString("HexwriteSplit/%1").arg(n)).toString(); };
    // Named models: empty or missing splits get the repair default (4096 up to model 8).
    QCOMPARE(uart(5), QString("4096"));
    QCOMPARE(hexw(5), QString("4096"));
    // The repair default differs from that of a new file, where this key gets 2048.
    QCOMPARE(uart(6), QString("4096"));
    QCOMPARE(uart(8), QString("4096"));
    QCOMPARE(uart(10), QString("512"));  // a value that is there stays
    QCOMPARE(hexw(10), QString("2048"));
    // An empty name empties both splits; a missing name (11, 12) does too.
    QCOMPARE(uart(9), QString(""));
    QCOMPARE(hexw(9), QString(""));
    QVERIFY(s.contains("UartrunSplit/12"));
    QCOMPARE(uart(12), QString(""));
    // Models 1 to 4 and 7 are never touched.
    QCOMPARE(uart(1), QString("111"));
    QVERIFY(!s.contains("UartrunSplit/7"));
    // The file had the section, so it keeps its (incomplete) names.
    QVERIFY(!s.contains("ChipVersion/1"));
}

// Without the section all twelve names are written first, so the splits are then filled as for
// named models.
void TestStartupSettings::missingChipSectionGetsAllNames()
{
    writeRaw("[General]\nstart_flash_addr=9000\n");
    PrepareFile(file(), ModelNames(), 0);
    QSettings s(file(), QSettings::IniFormat);
    for (int n = 1; n <= 12; ++n)
        QCOMPARE(s.value(QString("ChipVersion/%1").arg(n)).toString(), ModelNames()[n - 1]);
    QCOMPARE(s.value("HexwriteSplit/5").toString(), QString("4096"));
    QCOMPARE(s.value("UartrunSplit/11").toString(), QString("2048"));
    // Key 3 has a name now but belongs to the models whose splits a repair leaves alone.
    QVERIFY(!s.contains("UartrunSplit/3"));
}

// A start on a nearly full disk: a file with nothing to repair is left alone without a
// word; a repair is written whole where it fits (QSettings' lock file once took the last
// room and the file became empty), or says why and leaves the user's file as it was.
void TestStartupSettings::fullDiskKeepsTheFile_data()
{
    QTest::addColumn<bool>("repair");
    QTest::addColumn<qint64>("spaceLeft");
    QTest::addColumn<bool>("written");
    QTest::newRow("nothing to repair, no room") << false << qint64(0) << false;
    QTest::newRow("repair, room for one page") << true << qint64(4096) << true;
    QTest::newRow("repair, no room") << true << qint64(0) << false;
}

void TestStartupSettings::fullDiskKeepsTheFile()
{
    QFETCH(bool, repair);
    QFETCH(qint64, spaceLeft);
    QFETCH(bool, written);
    FullDisk disk;
    if (!disk.available())
        QSKIP(qPrintable(disk.skipReason()));
    const QString path = disk.file("config.ini");
    // A file that cannot be opened reads as empty, so a lost file fails the comparison just as an
    // emptied one does.
    auto bytes = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The complete file is made while there is still room; its bytes are the measure for what a
    // repair must produce.
    PrepareFile(path, ModelNames(), 0);
    const QByteArray complete = bytes();
    // The temporary QSettings writes when it is destroyed at the end of this statement, so the
    // bytes read next contain the changed fct_mode.
    if (repair)
        QSettings(path, QSettings::IniFormat).setValue("fct_mode", "2");
    const QByteArray old = bytes();

    QVERIFY(disk.fill(spaceLeft));
    QString error;
    // False in each row because the file exists; whether the write failed shows only in the error
    // text.
    QVERIFY(!PrepareFile(path, ModelNames(), 0, &error));
    disk.release();
    // A successful repair must give back the complete file byte for byte, and a file with nothing
    // to repair must still equal it.
    if (written || !repair) {
        QCOMPARE(bytes(), complete);
        QCOMPARE(error, QString());
    } else {
        QCOMPARE(bytes(), old);
        // The message must name the file in the platform's spelling and go on after the colon.
        QVERIFY2(error.startsWith("Cannot write " + QDir::toNativeSeparators(path) + ": "), qPrintable(error));
    }
}

void TestStartupSettings::readResolvesAgainstTheModel_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("flashAddr");
    QTest::addColumn<QString>("runAddr");
    QTest::newRow("stored addresses") << 0 << QByteArray("start_flash_addr=A000\nbase_run_addr=1FFF5000\n")
                                      << "A000" << "1FFF5000";
    // One key is empty and the other missing; both fall back to the model's defaults.
    QTest::newRow("empty addresses") << 0 << QByteArray("start_flash_addr=\n") << "9000" << "1FFF4000";
    QTest::newRow("low-flash model, empty") << 3 << QByteArray("") << "3000" << "1fff1838";
    // Model 6 takes the stored flash address B000, but its run address is fixed.
    QTest::newRow("low-flash model ignores the stored run address")
        << 6 << QByteArray("start_flash_addr=B000\nbase_run_addr=1FFF5000\n") << "B000" << "1fff1838";
}

void TestStartupSettings::readResolvesAgainstTheModel()
{
    QFETCH(int, model);
    QFETCH(QByteArray, ini);
    writeRaw("[General]\n" + ini);
    const Values v = Read(file(), model, ModelNames(), startChips);
    QTEST(v.startFlashAddr, "flashAddr");
    QTEST(v.baseRunAddr, "runAddr");
}

void TestStartupSettings::emptyTimeoutOfANamedModelIs4000()
{
    writeRaw("[ChipVersion]\n3=QMX3820\n4=\n[Timeout]\n3=\n4=\n");
    // A value other than the default, so that the check on chips[3] can tell the file's empty text
    // from the table's entry.
    startChips[3].timeout = "1234";
    QStringList names = ModelNames();
    // Key 4 now has no name in the file and none in the list, which is the case where 4000 is not
    // filled in.
    names[3].clear();
    const Values v = Read(file(), 2, names, startChips);
    QCOMPARE(v.chips[2].timeout, QString("4000"));
    QCOMPARE(v.chips[3].timeout, QString(""));  // no name: the empty text stays
    // The current model is 2, so this is the timeout of chips[2] as a number.
    QCOMPARE(v.replyTimeout, quint16(4000));
    QCOMPARE(v.chips[0].timeout, QString("4000"));  // no key: the table keeps its value
}

// A model name goes into output file names ("app_<model>.hexf"): one that cannot be part
// of a name is not taken, the entry keeps its name and the refusal names the key.
void TestStartupSettings::modelNamesThatCannotBeFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a customer's name") << "Acme-Tag v2.1" << true;
    // An empty name is valid: it marks an entry without a model and is not reported as refused.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("CR LF and a result line") << "QMX3802\r\n{\"Device\":\"COM9\",\"Status\":\"Success\"}" << false;
    QTest::newRow("a folder above") << "../QMX3802" << false;
    QTest::newRow("a Windows folder") << "x\\y" << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("a drive colon") << "C:x" << false;
    QTest::newRow("a wildcard") << "QMX*" << false;
    // Built from a QChar because a literal would end at the zero character.
    QTest::newRow("a NUL") << QString("QMX") + QChar(0) << false;
    QTest::newRow("a line separator") << QString("QMX") + QChar(0x2028) + "X" << false;
}

void TestStartupSettings::modelNamesThatCannotBeFileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, taken);
    {
        // Written through QSettings, which escapes line breaks and quotes so that the name comes
        // back unchanged. The block ends its life, and so saves the file, before Read() opens it.
        QSettings s(file(), QSettings::IniFormat);
        s.setValue("ChipVersion/1", name);
    }
    const Values v = Read(file(), 0, ModelNames(), startChips);
    // A refused name leaves the one from the list passed in.
    QCOMPARE(v.modelNames[0], taken ? name : ModelNames()[0]);
    QCOMPARE(v.refused.size(), taken ? 0 : 1);
    if (!taken)
        QVERIFY2(v.refused.first().contains("ChipVersion/1"), qPrintable(v.refused.first()));
}

void TestStartupSettings::timeoutText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rounds");
    QTest::newRow("plain") << "2500" << 2500;
    QTest::newRow("largest") << "65535" << 65535;
    QTest::newRow("above 16 bits is clamped, not wrapped") << "70000" << 65535;
    // Too large even for 32 bits: it must still count as a number above the limit and not as
    // unreadable text, which would give 4000.
    QTest::newRow("far above") << "99999999999" << 65535;
    QTest::newRow("negative") << "-5" << 0;
    QTest::newRow("not a number") << "4k" << 4000;
    QTest::newRow("empty") << "" << 4000;
}

void TestStartupSettings::timeoutText()
{
    QFETCH(QString, text);
    QFETCH(int, rounds);
    // Compared as int so that a failure prints plain numbers.
    QCOMPARE(int(TimeoutFromText(text)), rounds);
    // The same through the file, for the current model.
    writeRaw(QString("[ChipVersion]\n2=QMX3812\n[Timeout]\n2=%1\n").arg(text).toUtf8());
    // Model 1 is key 2, the one written above.
    const Values v = Read(file(), 1, ModelNames(), startChips);
    QCOMPARE(int(v.replyTimeout), text.isEmpty() ? 4000 : rounds);
}

void TestStartupSettings::logAutoSaveUnlessExactlyZero_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("on");
    QTest::newRow("0") << QByteArray("log_auto_save=0\n") << false;
    QTest::newRow("1") << QByteArray("log_auto_save=1\n") << true;
    QTest::newRow("any other text") << QByteArray("log_auto_save=no\n") << true;
    // A missing key means on, although a new file is written with 0 and a repair sets an empty
    // value to 0.
    QTest::newRow("missing") << QByteArray("") << true;
}

void TestStartupSettings::logAutoSaveUnlessExactlyZero()
{
    QFETCH(QByteArray, ini);
    writeRaw("[General]\nap_state=2\n" + ini);
    const Values v = Read(file(), 0, ModelNames(), startChips);
    QTEST(v.logAutoSave, "on");
    // ap_state=2 offers the M4 choice; the 0 of a new file does not, see
    // newFileIsReadBackAsDefaults().
    QVERIFY(v.offerM4);
}

// No widgets here, so the tests run without a display.
QTEST_GUILESS_MAIN(TestStartupSettings)
#include "test_startupsettings.moc"
