// The window's readers of text files from outside, taken as the user takes them (the
// chooser, the button), given a FIFO, a link to a device, a NUL byte inside or a file over
// the kind's limit at the name: each is refused with a line naming the file and the
// reason, and nothing of it is loaded or sent. A FIFO never hangs the test (FifoGuard).
#include <QtTest>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <memory>

#include "app/velmora.h"
#include "app/wholefile.h"
#include "tests/hostilefiles.h"
#include "tests/unreadable.h"
#include "tests/windowfixture.h"

namespace {

// A description file with a NUL byte inside a description, and the line that holds it
// (counted from the text, line ends of any kind).
QByteArray descriptionWithNul(int *line)
{
    QFile shipped(QStringLiteral(CMDEVTLIST_DIR "/HCI_LE_Core.csv"));
    if (!shipped.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray text = shipped.readAll();
    const int at = text.indexOf("Terminate an existing connection") + 9;
    text.insert(at, '\0');
    *line = text.left(at).count('\n') + 1;
    return text;
}

}  // namespace

class TestWindowReaders : public QObject, protected WindowFixture<> {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { closeWindow(); }
    void refusedWithALine_data();
    void refusedWithALine();
    void blockSizesThatAreNoNumberAreNamed();
    void configRefusedAtStartUp_data();
    void configRefusedAtStartUp();
    void resourceBinaryOverItsLimit_data();
    void resourceBinaryOverItsLimit();
};

void TestWindowReaders::init()
{
    openWindow();
    QVERIFY(QDir().mkpath(path("config")));
    QVERIFY(QDir().mkpath(path("rfpresets")));
    QVERIFY(QDir().mkpath(path("cmdEvtList")));
    w->appDirPath = QDir::currentPath();
    w->sysFileDir = path("cmdEvtList");
}

void TestWindowReaders::refusedWithALine_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("kind");
    for (const char *reader : {"description file", "project", "multi-port project", "RF preset", "terminal command file"})
        for (const char *kind : {"fifo", "link to /dev/zero", "nul byte", "over its limit", "mode 000"})
            QTest::addRow("%s, %s", reader, kind) << QString(reader) << QString(kind);
}

void TestWindowReaders::refusedWithALine()
{
    QFETCH(QString, reader);
    QFETCH(QString, kind);
    // Where the reader looks, its limit and a text of its kind with a NUL byte in it.
    QString name;
    qint64 limit = ReadLimit::kText;
    QByteArray nulText;
    int nulLine = 2;
    if (reader == "description file") {
        name = "cmdEvtList/HCI_NUL.csv";
        limit = ReadLimit::kDescription;
        nulText = descriptionWithNul(&nulLine);
        QVERIFY(nulLine > 2);
    } else if (reader == "project") {
        name = "config/p.ini";
        limit = ReadLimit::kSettings;
        nulText = QByteArray("[General]\ntimeout=100\0\nEraseAddress=0\n", 38);
    } else if (reader == "multi-port project") {
        name = "config/m.multi.ini";
        limit = ReadLimit::kSettings;
        nulText = QByteArray("[General]\ntimeout=100\0\nhexfile=a.hex\n", 37);
    } else if (reader == "RF preset") {
        name = "rfpresets/p.csv";
        nulText = QByteArray("40000100,00000001\n\0\n40000104,2\n", 31);
    } else {
        name = "lines.txt";
        // Cut at the NUL it would still be a file of good lines.
        nulText = QByteArray("A1:5\nB2:5\0\nC3:5\n", 16);
    }
    const QString file = path(name);
    const HostileFile hostile(kind, file, limit, nulText, nulLine);
    const QString reason = hostile.reason();
    QVERIFY(!reason.isEmpty());
    const QString shown = QDir::toNativeSeparators(file);
    QString line = " Error:Cannot read " + shown + ": " + reason;
    // A file the user may not read is one that cannot be opened: these readers say so in
    // their own words, and load or send nothing; none takes it for a missing file.
    const bool unopened = kind == "mode 000";
    if (unopened && reader == "description file")
        line.clear();  // its message box ("Cannot open RF CMD files"), which console mode prints
    else if (unopened && reader == "RF preset")
        line = "preset csv file load failed!";

    w->ui.timeoutLineEdit->setText("777");
    w->ui.multiFwToutLine->setText("777");
    if (reader == "description file") {
        // As File > Open > Program File adds it to the chooser and chooses it.
        w->ui.cfgFileComboBox->addItem(QFileInfo(file).fileName(), file);
        w->ui.cfgFileComboBox->setCurrentIndex(w->ui.cfgFileComboBox->count() - 1);
        QCOMPARE(w->ui.treeWidget->topLevelItemCount(), 0);
        QVERIFY2(!logText().contains("Load system files successfully!"), qPrintable(logText()));
    } else if (reader == "project") {
        w->ui.configComboBox->addItem("p");
        w->ui.configComboBox->setCurrentIndex(w->ui.configComboBox->count() - 1);
        line = " Error:Cannot read " + QDir::toNativeSeparators("config/p.ini") + ": " + reason;
        QCOMPARE(w->ui.timeoutLineEdit->text(), QStringLiteral("777"));
    } else if (reader == "multi-port project") {
        w->ui.multiFwCfgBox->addItem("m");
        w->ui.multiFwCfgBox->setCurrentIndex(w->ui.multiFwCfgBox->count() - 1);
        line = " Error:Cannot read " + QDir::toNativeSeparators("config/m.multi.ini") + ": " + reason;
        QCOMPARE(w->ui.multiFwToutLine->text(), QStringLiteral("777"));
        QVERIFY(w->ui.multiHexFileLine->text().isEmpty());
    } else if (reader == "RF preset") {
        w->ui.rfPresetComboBox->clear();
        w->ui.rfPresetComboBox->addItem("p");
        w->ui.rfPreRunButton->click();
    } else {
        w->ui.uartTxBox->setCurrentText("FILE(CMD)");
        w->ui.uartTxLineEdit->setText(file);
        w->ui.uartTxSendBtn->click();
        // The terminal speaks on its debug page; a NUL is a line not of a command's form.
        const QString page = w->ui.debugger->toPlainText();
        const QString expected = kind == "nul byte" ? QStringLiteral("[IN] - Format Error! Line: 2")
                                 : unopened         ? QStringLiteral("[IN] - Can not open image file!")
                                                    : "[IN] - Cannot read " + shown + ": " + reason;
        QVERIFY2(page.contains(expected), qPrintable(page));
        QVERIFY2(!page.contains("[Tx]"), qPrintable(page));
        return;
    }
    QVERIFY2(logText().contains(line), qPrintable(logText()));  // an empty line: always
}

// The start-up reads config.ini: a per-chip block size that is no whole number above 0
// is named in the log (the writers then use their default size), never lost unseen.
void TestWindowReaders::blockSizesThatAreNoNumberAreNamed()
{
    closeWindow();
    writeFile("config.ini", "[ChipVersion]\n3=QMX3803\n4=QMX3804\n5=QMX3805\n6=QMX3806\n"
                            "[HexwriteSplit]\n3=-4096\n4=1e9\n5=99999999999\n6=2048\n");
    openWindow();
    const QString log = logText();
    QVERIFY(QFile::remove(path("config.ini")));
    for (const char *named : {"HexwriteSplit/3 \"-4096\"", "HexwriteSplit/4 \"1e9\"", "HexwriteSplit/5 \"99999999999\""})
        QVERIFY2(log.contains(QStringLiteral(" Error:config.ini: %1 is no block size").arg(named)), qPrintable(log));
    QVERIFY2(!log.contains("HexwriteSplit/6"), qPrintable(log));
}

void TestWindowReaders::configRefusedAtStartUp_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"fifo", "nul byte", "mode 000", "another account's"})
        QTest::newRow(kind) << QString(kind);
}

// The start-up takes a config.ini it may not read (another account's, mode 000) as it
// takes a FIFO or a NUL byte there: named in the log with the reason, the values not used,
// the file left as it was; nor does the settings dialog open over it (its save would put
// the defaults it shows in the file's place).
void TestWindowReaders::configRefusedAtStartUp()
{
    QFETCH(QString, kind);
    closeWindow();
    const QByteArray text = "[General]\nstart_flash_addr=A000\nboot_loader=1\n[Mine]\nlot=7\n";
    const QString file = path("config.ini");
    std::unique_ptr<HostileFile> hostile;
    QString reason, skip;
    if (kind == "fifo" || kind == "nul byte") {
        hostile = std::make_unique<HostileFile>(kind, file, ReadLimit::kSettings, QByteArray("[General]\0\n", 11), 1);
        reason = hostile->reason() + (kind == "nul byte" ? " (no text file)" : "");
    } else {
        writeFile("config.ini", text);
        if (!Unreadable::make(kind, file, &skip))
            QSKIP(qPrintable(skip));
        reason = Unreadable::reason();
    }
    QVERIFY(!reason.isEmpty());
    {
        const Unreadable::NoReadOverride asAnyUser;
        QVERIFY(asAnyUser.ok());
        openWindow();
        // Were the dialog opened, this takes it down, and the log lacks its refusal.
        QTimer::singleShot(0, [] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        w->ProgramConfiguration();
    }
    const QString log = logText();
    for (const QString &line : {" Error:Cannot write config.ini: Cannot read config.ini: " + reason,
                                " Error:Cannot read config.ini: " + reason + " (its values are not used)",
                                " Error:Cannot read config.ini: " + reason + "; the settings are not opened"})
        QVERIFY2(log.contains(line), qPrintable(line + "\n---\n" + log));
    QVERIFY(!w->startupConfigError.isEmpty());
    QCOMPARE(w->ui.startAddrLineEdit->text(), QStringLiteral("9000"));  // the default, not the file's A000
    if (hostile)
        return;
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));  // root reads it as it is
    QCOMPARE(f.readAll(), text);
    QVERIFY(QFile::remove(file));
}

void TestWindowReaders::resourceBinaryOverItsLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("a byte over 16 MiB") << ReadLimit::kImage + 1;
    // Its HEX text's size, counted in an int, once overflowed into a failed allocation.
    QTest::newRow("700 MiB") << (qint64(700) << 20);
}

// Resource row 1's binary to HEX (HEX Merge page): refused by its size (sparse here: no
// disk space), before a byte is read or written.
void TestWindowReaders::resourceBinaryOverItsLimit()
{
    QFETCH(qint64, size);
    QFile bin(path("res.bin"));
    QVERIFY(bin.open(QIODevice::WriteOnly) && bin.resize(size));
    bin.close();
    w->ui.hexFileLineEdit_4->setText(bin.fileName());
    w->ui.startAddrLineEdit_4->setText("11005000");
    QCOMPARE(w->doGenerateBinToHexFile(), 1);
    const QString line = QStringLiteral(" Error:Cannot read %1: the file is too large (%2 bytes, at most %3)")
                             .arg(QDir::toNativeSeparators(bin.fileName())).arg(size).arg(ReadLimit::kImage);
    QVERIFY2(logText().contains(line), qPrintable(logText()));
    QVERIFY(!QFile::exists(path("res.hex")));
    QVERIFY(bin.remove());
}

QTEST_MAIN(TestWindowReaders)
#include "test_window_readers.moc"
