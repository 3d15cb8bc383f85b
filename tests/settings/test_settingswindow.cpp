// The window's project slots through the form (a temporary working folder, console
// mode), the settings and chip-version dialogs, and a sequence write end to end
// against the simulated boot loader.
#include <QtTest>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QCheckBox>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

#include "app/velmora.h"
#include "flash/mycombobox.h"
#include "hci/mylineedit.h"
#include "filesizelimit.h"
#include "flashrig.h"
#include "settings/checkversion.h"
#include "settings/configuration.h"
#include "settings/projectfile.h"
#include "tests/fulldisk.h"
#include "tests/hostilefiles.h"
#include "tests/windowfixture.h"

namespace {
// Given to w->replaceAsker so that a save over an existing project goes ahead at once, with no
// question box waiting for a click.
bool answerYes() { return true; }
// Refuses the replacement: SaveConfig then logs "File name repeat!" and leaves the existing file
// as it is.
bool answerNo() { return false; }
}  // namespace

// The slots share one window and one config folder, and Qt Test runs them in the order they are
// declared. imageProjectThroughTheForm writes config/proj.ini with a timeout of 1500, which
// chooserLockedWhileAnOperationRuns reads back; replaceAsksAndKeepsOneFile changes it to 2222,
// which caseOnlyNamesFindTheirFile expects. Moving a slot, or running one alone, can therefore
// break others. For the same reason a slot that leaves a box blank or alters a global puts it back
// before it ends.
class TestSettingsWindow : public QObject, protected WindowFixture<> {
    Q_OBJECT

private:
    // Empties both the window's log text and the log widget, so that the next check on the log
    // sees the lines of the step under test and none from earlier slots.
    void clearLog() { w->ResetLogText(); w->ui.logger->clear(); }
    // Selects a project the way a user does, which is what makes the window load it. Selecting the
    // entry that is already current emits no index change, so a test that needs a fresh load
    // chooses the empty entry first and then the name.
    void choose(QComboBox *chooser, const QString &name)
    {
        // findText compares case by default, so "PROJ" is added as an entry of its own beside
        // "proj". A name with no file is added too, as a user typing a new project name would have
        // it.
        if (chooser->findText(name) < 0)
            chooser->addItem(name);
        chooser->setCurrentIndex(chooser->findText(name));
    }
    // Puts the file under the temporary folder, which is also the working folder, so
    // "config/x.ini" here and the same relative path in the window mean one file. The file closes
    // when f goes out of scope, so its bytes are on disk before the caller uses the returned path.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(m_dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
    void setCell(QTableWidget *t, int row, int col, const QString &text)
    {
        // A table cell nobody has written to has no item at all, so one is made before its text is
        // set. The table takes ownership of it.
        if (!t->item(row, col))
            t->setItem(row, col, new QTableWidgetItem);
        t->item(row, col)->setText(text);
    }
    QString cell(QTableWidget *t, int row, int col)
    {
        // A cell without an item reads as an empty string, so callers need not tell a missing item
        // from an empty one.
        return t->item(row, col) ? t->item(row, col)->text() : QString();
    }

private slots:
    void initTestCase()
    {
        // The project files must be in place before openWindow, because the window fills its
        // choosers from the config folder as it starts; startupListsProjects checks that result.
        QVERIFY(QDir().mkpath("config"));
        QVERIFY(QFile::copy(QStringLiteral(SETTINGS_FIXTURES "/windows_image.ini"), "config/winimg.ini"));
        QVERIFY(QFile::copy(QStringLiteral(SETTINGS_FIXTURES "/windows.multi.ini"), "config/line.multi.ini"));
        openWindow();
        w->replaceAsker = answerYes;
    }
    void cleanupTestCase() { closeWindow(); }

    void startupListsProjects()
    {
        QVERIFY(!logText().contains("is not available"));
        QCOMPARE(w->ui.configComboBox->itemText(0), QString());
        // The blank entry holds index 0, so a listed project is found at 1 or above, while a
        // missing one gives -1.
        QVERIFY(w->ui.configComboBox->findText("winimg") > 0);
        QCOMPARE(w->ui.multiFwCfgBox->findText("line"), 1);
        // A multi-port project's file also ends in ".ini". The image chooser must leave it out and
        // not list it as a project called "line.multi".
        QCOMPARE(w->ui.configComboBox->findText("line.multi"), -1);
    }

    void pathCellAndPresetList()
    {
        // Static, so the lambda can read it without a capture, and changing it later changes what
        // the next double click gets from the chooser.
        static QString chosen;
        chosen = writeFile("pick.bin", QByteArray(0x20, 'p'));
        w->fileChooser = [](const QString &) { return chosen; };
        auto *type = w->ResetTypeComboBox();
        w->ui.imgWriteTable->setCellWidget(6, 0, type);
        emit w->ui.imgWriteTable->cellDoubleClicked(6, 1);
        QCOMPARE(cell(w->ui.imgWriteTable, 6, 1), chosen);
        // Sizes show in hex without a prefix: the 0x20 bytes written above appear as "20", not as
        // 32.
        QCOMPARE(cell(w->ui.imgWriteTable, 6, 2), QStringLiteral("20"));
        QVERIFY(w->ui.imgWriteTable->cellWidget(6, 0) != type);  // a fresh type choice
        emit w->ui.imgWriteTable->cellDoubleClicked(6, 3);     // not the PATH column: nothing
        // An empty path is an answer that names no file. The double click must log that and leave
        // the row's earlier size of 20 in place.
        chosen.clear();
        emit w->ui.imgWriteTable->cellDoubleClicked(6, 1);
        QVERIFY(logText().contains("File does not exist!"));
        QCOMPARE(cell(w->ui.imgWriteTable, 6, 2), QStringLiteral("20"));
        w->fileChooser = nullptr;
        w->ui.imgWriteTable->clearContents();

        QVERIFY(QDir().mkpath("rfpresets"));
        writeFile("rfpresets/tx1.csv", "x");
        w->LoadRfPresetList();
        // Two entries: the one preset file and the entry ahead of it at index 0. The preset is
        // listed without its ".csv" suffix.
        QCOMPARE(w->ui.rfPresetComboBox->count(), 2);
        QCOMPARE(w->ui.rfPresetComboBox->itemText(1), QStringLiteral("tx1"));
    }

    // A full round trip: fill the page, save it, overwrite the page with other values, then load
    // the project and compare. The overwriting matters, since without it a load that did nothing
    // would pass.
    void imageProjectThroughTheForm()
    {
        const QString bin = writeFile("a.bin", QByteArray(0x1234, 'a'));
        w->ui.timeoutLineEdit->setText("1500");
        w->ui.eraTypeComboBox->setCurrentIndex(4);
        w->ui.eraAddrLineEdit->setText("3000");
        w->ui.imgWriteTable->clearContents();
        w->ui.imgWriteTable->setCellWidget(0, 0, w->ResetTypeComboBox());
        setCell(w->ui.imgWriteTable, 0, 1, bin);
        setCell(w->ui.imgWriteTable, 0, 3, "3000");
        setCell(w->ui.imgWriteTable, 0, 4, "1fff4000");
        w->ClearRegTable();
        qobject_cast<QComboBox *>(w->ui.regWriteTable->cellWidget(0, 0))->setCurrentText("MAC");
        // A MAC row takes its value through a line edit placed in column 4, while the MT row below
        // uses a plain table item there. That is why the two rows are filled, and later read back,
        // in different ways.
        qobject_cast<QLineEdit *>(w->ui.regWriteTable->cellWidget(0, 4))->setText("a0b1c2d3e4f5");
        qobject_cast<QComboBox *>(w->ui.regWriteTable->cellWidget(1, 0))->setCurrentText("MT");
        setCell(w->ui.regWriteTable, 1, 3, "5000");
        setCell(w->ui.regWriteTable, 1, 4, "cafe0001");
        w->ui.appHexFileLineEdit->clear();
        w->ui.encKeyLineEdit->setText("hello world!!");
        // The page on show decides what kind of project SaveConfig writes: page 0 is the image
        // project, page 1 the sequence.
        w->ui.stackedWidget->setCurrentIndex(0);
        choose(w->ui.configComboBox, "proj");
        clearLog();
        w->SaveConfig();
        QVERIFY2(logText().contains("Save successfully!"), qPrintable(logText()));
        QSettings raw("config/proj.ini", QSettings::IniFormat);
        // QSettings arrays count from 1, so table row 0 is stored under configlist/1. The address
        // is stored as twelve bare digits; the colons exist only in the form. The upper-casing
        // here lets either letter case in the file pass.
        QCOMPARE(raw.value("configlist/1/value").toString().toUpper(), QStringLiteral("A0B1C2D3E4F5"));

        // Another project's page, then the saved one again.
        w->ui.timeoutLineEdit->setText("9");
        w->ui.imgWriteTable->clearContents();
        w->ClearRegTable();
        w->ui.appHexFileLineEdit->setText("/old/other.hex");  // from a project before
        w->ui.encKeyLineEdit->setText("x");
        // "proj" is still the current entry after the save, so choosing it directly would change
        // nothing and load nothing. Going through the empty entry makes the second choice a real
        // one.
        choose(w->ui.configComboBox, "");
        choose(w->ui.configComboBox, "proj");
        QCOMPARE(w->ui.timeoutLineEdit->text(), QStringLiteral("1500"));
        QCOMPARE(w->ui.eraTypeComboBox->currentIndex(), 4);
        QCOMPARE(cell(w->ui.imgWriteTable, 0, 1), bin);
        // The size is worked out from the file: 0x1234 bytes show as "1234".
        QCOMPARE(cell(w->ui.imgWriteTable, 0, 2), QStringLiteral("1234"));
        QCOMPARE(cell(w->ui.imgWriteTable, 0, 4), QStringLiteral("1FFF4000"));
        auto *mac = qobject_cast<MyLineEdit *>(w->ui.regWriteTable->cellWidget(0, 4));
        QVERIFY(mac);
        // The mask takes six pairs of hex digits, turns them to upper case and puts colons between
        // them, so the stored a0b1c2d3e4f5 comes back as A0:B1:C2:D3:E4:F5.
        QCOMPARE(static_cast<QLineEdit *>(mac)->inputMask(), QStringLiteral(">HH:HH:HH:HH:HH:HH;-"));
        QCOMPARE(mac->text(), QStringLiteral("A0:B1:C2:D3:E4:F5"));
        QCOMPARE(qobject_cast<QComboBox *>(w->ui.regWriteTable->cellWidget(1, 0))->currentText(), QStringLiteral("MT"));
        QCOMPARE(cell(w->ui.regWriteTable, 1, 4), QStringLiteral("CAFE0001"));
        QCOMPARE(w->ui.appHexFileLineEdit->text(), QString());  // the project's empty row, not the old path
        QCOMPARE(w->ui.encKeyLineEdit->text(), QStringLiteral("hello world!!"));  // the IV as typed
    }

    // Choosing a name that has no file must neither load nor clear anything. Other slots rely on
    // this: they fill the page, choose a new name and then save, and a reset at the choice would
    // save an empty page.
    void nameWithoutFileKeepsThePage()
    {
        w->ui.timeoutLineEdit->setText("777");
        setCell(w->ui.imgWriteTable, 5, 1, "/keep/me.bin");
        w->ui.multiFwToutLine->setText("555");
        choose(w->ui.configComboBox, "not_saved_yet");
        choose(w->ui.multiFwCfgBox, "not_saved_either");
        QCOMPARE(w->ui.timeoutLineEdit->text(), QStringLiteral("777"));
        QCOMPARE(cell(w->ui.imgWriteTable, 5, 1), QStringLiteral("/keep/me.bin"));
        QCOMPARE(w->ui.multiFwToutLine->text(), QStringLiteral("555"));
    }

    void chooserLockedWhileAnOperationRuns()
    {
        w->ui.timeoutLineEdit->setText("31");
        // While this flag is set, both the choosing and the saving must be refused. The page keeps
        // its 31, so proj.ini was not loaded over it, and the file keeps its 1500, so the 31 was
        // not saved into it.
        waitingReply = true;
        choose(w->ui.configComboBox, "proj");
        w->SaveConfig();
        choose(w->ui.configComboBox, "");  // the empty entry as well
        waitingReply = false;
        QCOMPARE(w->ui.timeoutLineEdit->text(), QStringLiteral("31"));
        QVERIFY(logText().contains("Projects cannot change while an operation runs!"));
        QCOMPARE(projectfile::readProject("config/proj.ini", false).timeout, std::optional<QString>("1500"));
    }

    void windowsProjectLoads()
    {
        w->ui.BankBox->setCurrentIndex(0);
        choose(w->ui.configComboBox, "winimg");
        QCOMPARE(w->ui.timeoutLineEdit->text(), QStringLiteral("3000"));
        QCOMPARE(w->ui.BankBox->currentText(), QStringLiteral("No OTA"));
        QCOMPARE(w->ui.encKeyLineEdit->text(), QStringLiteral("A1B2C3D4E5F6G"));
        // The Windows path is shown as it is, though no such file need exist on the machine
        // running the test; the log names it as well.
        QCOMPARE(cell(w->ui.imgWriteTable, 0, 1), QStringLiteral("C:/work/image one.bin"));
        QVERIFY(logText().contains("Path: C:/work/image one.bin"));
        QCOMPARE(cell(w->ui.regWriteTable, 1, 3), QStringLiteral("4000F000"));
        QCOMPARE(w->ui.APPAddrLineEdit->text(), QStringLiteral("11000"));
        QCOMPARE(w->ui.appHexFileLineEdit->text(), QStringLiteral("C:/work/app.hex"));
    }

    // A project value that none of its box's choices shows leaves the box blank, and a
    // line names it: a register row left out of the write, or a build that fails on an
    // empty OTA mode, is otherwise unexplained.
    void projectValuesTheFormCannotShow()
    {
        const QString image = writeFile("odd.bin", QByteArray(16, '\x01'));
        // One file with five values that no box offers, and EncKeyType=0, which its box does
        // offer. The register row and the image row are otherwise complete, so the type is the
        // only thing wrong with them.
        const QByteArray ini = "[General]\ntimeout=3000\nEraseSize=42\nBankandFCT=99\nEncKeyType=0\n"
                               "[HexMerge]\n1\\hexType=9\n1\\hexFile=\nsize=1\n"
                               "[configlist]\n1\\type=0\n2\\type=99\n2\\addr=4000F000\n2\\value=1\nsize=2\n"
                               "[imagelist]\n1\\type=7\n1\\path=" + image.toUtf8()
                               + "\n1\\flaaddr=11000\n1\\runaddr=1fff4000\nsize=1\n";
        QFile f("config/oddvals.ini");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini);
        f.close();
        clearLog();
        choose(w->ui.configComboBox, "");
        choose(w->ui.configComboBox, "oddvals");
        const QString log = logText();
        QCOMPARE(w->ui.BankBox->currentIndex(), -1);
        QCOMPARE(w->ui.eraTypeComboBox->currentIndex(), -1);
        for (const char *key : {"EraseSize=42", "BankandFCT=99", "HexMerge 1 hexType=9", "configlist 2 type=99",
                                "imagelist 1 type=7"})
            QVERIFY2(log.contains(QStringLiteral("Project value %1 is none of the").arg(key)), qPrintable(log));
        // The counter-check: 0 is a valid key type, so no line may complain about it.
        QVERIFY(!log.contains("EncKeyType="));
        // The file's entry 2 is table row 1, since the file counts from 1 and the table from 0.
        auto *reg = qobject_cast<QComboBox *>(w->ui.regWriteTable->cellWidget(1, 0));
        QVERIFY(reg);
        QCOMPARE(reg->currentIndex(), -1);
        // A box left blank has nothing to save: the file keeps its value.
        clearLog();
        w->SaveConfig();
        // Several boxes are blank at this point, and the message names EraseSize. The save must
        // stop before it opens the file, which the byte comparison below confirms.
        QVERIFY2(logText().contains("Save failed: EraseSize shows no choice; choose one first"), qPrintable(logText()));
        QFile back(f.fileName());
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), ini);
        // The window is shared, and a blank box would make every later SaveConfig in this class
        // fail, so the boxes and tables are put back to real choices.
        w->ui.BankBox->setCurrentIndex(0);
        w->ui.eraTypeComboBox->setCurrentIndex(0);
        w->ui.bootHexTypeBox->setCurrentIndex(0);
        w->ui.imgWriteTable->clearContents();
        w->ClearRegTable();
        choose(w->ui.configComboBox, "");
    }

    // A project file the window does not load (a NUL byte, a FIFO, a register cell no chip
    // may get) is not what the page holds: the chooser goes back to the project the page
    // does hold. So neither Save, nor a save under a new name, nor choosing another
    // project and saving replaces the refused file. A value no box can show loads with
    // its box blank, and no Save goes through while a box shows no choice.
    void refusedLoadsLeaveTheFileAlone_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("then");
        // Three follow-up actions for each kind of bad file. The image side has three kinds and
        // the multi-port side four, which gives 9 + 12 = 21 rows.
        for (bool multi : {false, true}) {
            for (const QString kind : {"nul byte", "fifo", "refused cell", "value no box shows"}) {
                if (!multi && kind == QLatin1String("refused cell"))
                    continue;  // an image project's cells are judged when written
                for (const char *then : {"save", "save as", "choose another"})
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3").arg(multi ? "multi" : "image", kind, then)))
                        << multi << kind << QString::fromLatin1(then);
            }
        }
    }
    void refusedLoadsLeaveTheFileAlone()
    {
        QFETCH(bool, multi);
        QFETCH(QString, kind);
        QFETCH(QString, then);
        QComboBox *chooser = multi ? w->ui.multiFwCfgBox : w->ui.configComboBox;
        QLineEdit *timeout = multi ? w->ui.multiFwToutLine : w->ui.timeoutLineEdit;
        // The setting whose box goes blank in the "value no box shows" case. It must be one that
        // the matching save function checks, because its name is expected in the "shows no choice"
        // line.
        const QString choiceKey = multi ? QStringLiteral("stopbits") : QStringLiteral("EraseSize");
        auto file = [multi](const QString &name) {
            return QStringLiteral("config/") + name + (multi ? QStringLiteral(".multi.ini") : QStringLiteral(".ini"));
        };
        auto save = [&] { multi ? w->SaveMultiConfig() : w->SaveConfig(); };
        // Two good projects with timeouts that tell them apart, 111 and 222. Both set the choice
        // to 0, so loading either one fills the box again; the "choose another" case depends on
        // that to be able to save.
        for (const char *held : {"p1", "p2"})
            writeFile(file(held), QStringLiteral("[General]\ntimeout=%1\n%2=0\n")
                                      .arg(held[1] == '1' ? "111" : "222", choiceKey)
                                      .toUtf8());
        // The timeout of 999 shows whether any part of zed reached the page: a refused file must
        // leave the page at 222.
        QByteArray zed = "[General]\ntimeout=999\n";
        std::unique_ptr<FifoGuard> fifo;
        // A FIFO cannot be created where a file of that name already exists, so a leftover one
        // goes first.
        QFile::remove(file("zed"));
        if (kind == QLatin1String("fifo")) {
            fifo = std::make_unique<FifoGuard>(file("zed"));
            QVERIFY(fifo->made());
        } else {
            if (kind == QLatin1String("nul byte"))
                zed += QByteArray(1, '\0') + "\n";
            else if (kind == QLatin1String("refused cell"))
                zed += "[configlist]\n1\\addr0=+4000\n1\\val0=1\nsize=1\n";
            else
                zed += choiceKey.toUtf8() + "=x\n";
            writeFile(file("zed"), zed);
        }
        // A guard, because a failed QCOMPARE returns from the slot at once and the shared window
        // must still be restored. It is declared after fifo, so it runs while that pointer is
        // still valid. The boxes go back to a real choice here, since a blank one would block the
        // saves of later slots.
        const auto cleanup = qScopeGuard([&] {
            fifo.reset();  // its writer lets go of the FIFO, which it then removes
            for (const char *name : {"zed", "zed2", "p1", "p2"})
                QFile::remove(file(name));
            w->ui.eraTypeComboBox->setCurrentIndex(0);
            w->ui.multiStopBitsBox->setCurrentIndex(0);
            for (const char *name : {"zed", "zed2"})
                chooser->removeItem(chooser->findText(name));
            choose(chooser, "");
        });

        choose(chooser, "");
        choose(chooser, "p2");
        QCOMPARE(timeout->text(), QStringLiteral("222"));
        clearLog();
        choose(chooser, "zed");
        // Only the value without a number loads, with its box blank. The other kinds are refused
        // whole: the chooser returns to p2 and the page still holds p2's 222.
        const bool refused = kind != QLatin1String("value no box shows");
        QVERIFY2(logText().contains(refused ? "(project zed not loaded)" : "is no number: the box stays blank"),
                 qPrintable(logText()));
        QCOMPARE(chooser->currentText(), refused ? QStringLiteral("p2") : QStringLiteral("zed"));
        QCOMPARE(timeout->text(), refused ? QStringLiteral("222") : QStringLiteral("999"));

        timeout->setText("333");
        // Empty means that the save must fail. After a refusal the chooser is back on p2, so
        // "save" goes to p2 and "save as" to zed2. After a load with a blank box neither may write
        // anything. "Choose another" loads p1, which fills the box, so that save works in both
        // cases.
        QString written;  // the file the page goes to, if any
        if (then == QLatin1String("save")) {
            written = refused ? file("p2") : QString();
        } else if (then == QLatin1String("save as")) {
            // Changes the typed name and leaves the selected entry alone, as a user does who saves
            // the page under a new name.
            chooser->setEditText("zed2");
            written = refused ? file("zed2") : QString();
        } else {
            choose(chooser, "p1");
            // Typed again because loading p1 has just put its own 111 in the field.
            timeout->setText("333");
            written = file("p1");
        }
        clearLog();
        save();
        // Reading a FIFO back could block, so its type is checked instead: a save that replaced it
        // would have left a regular file there. Regular files are compared byte for byte.
        if (fifo)
            QVERIFY(QFileInfo::exists(file("zed")) && !QFileInfo(file("zed")).isFile());
        else
            QCOMPARE(readFile(file("zed")), zed);
        if (written.isEmpty()) {
            QVERIFY2(logText().contains(QStringLiteral("Save failed: %1 shows no choice").arg(choiceKey)),
                     qPrintable(logText()));
            QVERIFY(!QFile::exists(file("zed2")));
        } else {
            QVERIFY2(logText().contains("Save successfully!"), qPrintable(logText()));
            QVERIFY(readFile(written).contains("timeout=333"));
        }
    }

    void sequenceProjectLeavesEncryptionAlone()
    {
        w->ui.stackedWidget->setCurrentIndex(1);
        w->SetRowConfigComboBox();
        auto *box = qobject_cast<QComboBox *>(w->ui.seqSetTable->cellWidget(2, 0));
        box->setCurrentIndex(box->findText("proj"));
        setCell(w->ui.seqSetTable, 2, 1, "2");
        setCell(w->ui.seqSetTable, 2, 2, "5");
        choose(w->ui.configComboBox, "quorvex_seq_t");
        clearLog();
        w->SaveConfig();
        QVERIFY(logText().contains("Save successfully!"));

        // Set after the save and before the load, to values the load would have to disturb if it
        // touched them. A sequence project holds rows of other projects and no encryption
        // settings, so these three must come through unchanged.
        w->ui.BankBox->setCurrentIndex(4);
        w->ui.encKeyTypeCombBox->setCurrentIndex(2);
        w->ui.encKeyLineEdit->setText("mine");
        w->SetRowConfigComboBox();
        choose(w->ui.configComboBox, "");
        clearLog();
        choose(w->ui.configComboBox, "quorvex_seq_t");
        QCOMPARE(w->ui.stackedWidget->currentIndex(), 1);
        // Elements 0 and 1 were left out: each is reported as a project without a file.
        QCOMPARE(logText().count("File Name: \nWarning: File does not exist!"), 2);
        QCOMPARE(qobject_cast<QComboBox *>(w->ui.seqSetTable->cellWidget(2, 0))->currentText(), QStringLiteral("proj"));
        QCOMPARE(cell(w->ui.seqSetTable, 2, 1), QStringLiteral("2"));
        QCOMPARE(w->ui.BankBox->currentIndex(), 4);
        QCOMPARE(w->ui.encKeyTypeCombBox->currentIndex(), 2);
        QCOMPARE(w->ui.encKeyLineEdit->text(), QStringLiteral("mine"));
        w->ui.stackedWidget->setCurrentIndex(0);
    }

    // Names that SaveConfig must refuse before it creates anything, each with the start of the log
    // line that gives the reason.
    void saveNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("empty") << "" << "Save failed: File name is NULL!";
        QTest::newRow("path") << "../evil" << "Save failed: File name must not be a path!";
        QTest::newRow("suffix") << "x.ini" << "Save failed: File name must not hold";
        // An image project of this name would go to config/line.multi.ini, which is the file of
        // the multi-port project "line".
        QTest::newRow("multi") << "line.multi" << "Save failed: File name must not end in";
        // Names Windows cannot hold: project folders travel between machines.
        for (const char *c : {":", "?", "*", "|", "<", ">", "\""})
            QTest::newRow(c) << QStringLiteral("line%1a").arg(QLatin1String(c))
                             << QStringLiteral("Save failed: File name must not hold \"%1\"!").arg(QLatin1String(c));
        QTest::newRow("trailing dot") << "line." << "Save failed: File name must not end in a dot or blank!";
        QTest::newRow("trailing blank") << "line " << "Save failed: File name must not end in a dot or blank!";
        QTest::newRow("device") << "nul" << "Save failed: File name is a device name on Windows!";
    }
    void saveNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, logLine);
        const QStringList before = QDir("config").entryList(QDir::Files);
        // The name goes in as typed text, with no entry added or selected, so no project load
        // comes between this step and the save.
        w->ui.configComboBox->setEditText(name);
        clearLog();
        w->SaveConfig();
        QVERIFY2(logText().contains(logLine), qPrintable(logText()));
        QCOMPARE(QDir("config").entryList(QDir::Files), before);
        // "../evil" would land one level above config, where the folder listing compared above
        // does not look, so that folder is searched too.
        QCOMPARE(QDir("config/..").entryList({"evil*"}, QDir::Files), QStringList());
    }

    void replaceAsksAndKeepsOneFile()
    {
        const QByteArray before = [] { QFile f("config/proj.ini"); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        w->ui.stackedWidget->setCurrentIndex(0);
        w->replaceAsker = answerNo;
        // No entry or file is spelled this way, but proj.ini differs from it only in case, so the
        // save has to ask before it replaces that file.
        choose(w->ui.configComboBox, "PROJ");
        // Typed after the choice, because choosing PROJ loads proj.ini and would overwrite the
        // field.
        w->ui.timeoutLineEdit->setText("2222");
        clearLog();
        w->SaveConfig();
        QVERIFY(logText().contains("Save failed: File name repeat!"));
        QFile f("config/proj.ini");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        w->replaceAsker = answerYes;
        w->SaveConfig();
        // The save goes into the existing proj.ini under its own spelling. A second file would be
        // a separate project on Linux and would clash with the first on a file system that ignores
        // case.
        QVERIFY(!QFile::exists("config/PROJ.ini"));
        QCOMPARE(projectfile::readProject("config/proj.ini", false).timeout, std::optional<QString>("2222"));
    }

    // "PROJ" was saved into proj.ini above: choosing it loads that file; a file named in
    // upper case loads by the name the list shows; a name without a file says so.
    void caseOnlyNamesFindTheirFile()
    {
        w->ui.stackedWidget->setCurrentIndex(0);
        w->ui.timeoutLineEdit->setText("1");
        // PROJ is still the current entry from the slot before, so choosing it without this step
        // would load nothing and the field would stay at 1.
        choose(w->ui.configComboBox, "");
        choose(w->ui.configComboBox, "PROJ");
        QCOMPARE(w->ui.timeoutLineEdit->text(), QStringLiteral("2222"));

        QVERIFY(QFile::copy("config/proj.ini", "config/UPPER.INI"));
        QVERIFY(projectfile::imageNames("config").contains("UPPER"));
        w->ui.timeoutLineEdit->setText("1");
        choose(w->ui.configComboBox, "UPPER");
        QCOMPARE(w->ui.timeoutLineEdit->text(), QStringLiteral("2222"));
        // Saving under it replaces that file; no second one appears beside it.
        w->ui.timeoutLineEdit->setText("3333");
        w->SaveConfig();
        QCOMPARE(projectfile::readProject("config/UPPER.INI", false).timeout, std::optional<QString>("3333"));
        QVERIFY(!QFile::exists("config/UPPER.ini"));

        w->ui.timeoutLineEdit->setText("1");
        clearLog();
        choose(w->ui.configComboBox, "nothing_here");
        QCOMPARE(w->ui.timeoutLineEdit->text(), QStringLiteral("1"));
        QVERIFY2(logText().contains("Config: nothing_here has no project file yet; nothing loaded."), qPrintable(logText()));
    }

    void failedSaveKeepsTheOldFile()
    {
        QFile f("config/proj.ini");
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        w->ui.stackedWidget->setCurrentIndex(0);
        choose(w->ui.configComboBox, "proj");
        w->ui.timeoutLineEdit->setText("4321");
        clearLog();
        {
            // The limit of 64 bytes is less than the project needs, so the write fails partway.
            // The block ends the limit before the file is read back and before later slots write
            // theirs.
            FileSizeLimit full(64);
            w->SaveConfig();
        }
        QVERIFY2(logText().contains("Save failed: Cannot write config/proj.ini"), qPrintable(logText()));
        QVERIFY(!logText().contains("Save successfully!"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    // A disk with no room, or room for one small file. QSettings' own lock file once took
    // that room, and the project file then became empty while the save reported success.
    void saveOnFullDisk_data()
    {
        QTest::addColumn<qint64>("spaceLeft");
        QTest::addColumn<bool>("saved");
        QTest::newRow("no room") << qint64(0) << false;
        QTest::newRow("room for one page") << qint64(4096) << true;
    }
    void saveOnFullDisk()
    {
        QFETCH(qint64, spaceLeft);
        QFETCH(bool, saved);
        FullDisk disk;
        if (!disk.available())
            QSKIP(qPrintable(disk.skipReason()));
        QVERIFY(QDir(disk.path()).mkdir("config"));
        QVERIFY(QFile::copy(QStringLiteral(SETTINGS_FIXTURES "/windows_image.ini"), disk.file("config/proj.ini")));
        QFile f(disk.file("config/proj.ini"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        // Projects are saved to "config/" relative to the working folder, so moving there sends
        // the save to the small disk without any change to the window.
        QVERIFY(QDir::setCurrent(disk.path()));
        w->ui.stackedWidget->setCurrentIndex(0);
        choose(w->ui.configComboBox, "proj");
        w->ui.timeoutLineEdit->setText("4321");
        clearLog();
        // Filled as the last step before the save, after the project file has been copied and
        // read, so that only the save meets the shortage.
        QVERIFY(disk.fill(spaceLeft));
        w->SaveConfig();
        disk.release();
        // Back to the usual folder before the first check on the result: a failed check leaves the
        // slot at once, and later slots would then look for their projects on the wrong disk.
        QVERIFY(QDir::setCurrent(m_dir.path()));
        if (saved) {
            QVERIFY2(logText().contains("Save successfully!"), qPrintable(logText()));
            QCOMPARE(projectfile::readProject(f.fileName(), false).timeout, std::optional<QString>("4321"));
        } else {
            QVERIFY2(logText().contains("Save failed: Cannot write config/proj.ini: "), qPrintable(logText()));
            QVERIFY(!logText().contains("Save successfully!"));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
        }
    }

    void multiProjectThroughTheForm()
    {
        w->ResetMultiPortTable();
        auto *port = qobject_cast<QComboBox *>(w->ui.multiRegTable->cellWidget(3, 0));
        QVERIFY(port && port->isEditable());
        port->setEditText(m_dir.path());  // a device path that exists
        setCell(w->ui.multiRegTable, 3, 1, "4000");
        setCell(w->ui.multiRegTable, 3, 2, "ab");
        setCell(w->ui.multiRegTable, 0, 1, "5000");
        setCell(w->ui.multiRegTable, 0, 2, "1");
        w->ui.multiFwToutLine->setText("800");
        w->ui.multiBaudRateBox->setCurrentIndex(2);
        choose(w->ui.multiFwCfgBox, "mp");
        clearLog();
        w->SaveMultiConfig();
        QVERIFY(logText().contains("Save successfully!"));
        w->ResetMultiPortTable();
        w->ui.multiFwToutLine->setText("1");
        w->ui.multiBaudRateBox->setCurrentIndex(0);
        choose(w->ui.multiFwCfgBox, "");
        // Choosing the empty entry puts the multi-port page back to its default timeout of 4000.
        // The 800 checked after the next choice can therefore only come from the file.
        QCOMPARE(w->ui.multiFwToutLine->text(), QStringLiteral("4000"));
        choose(w->ui.multiFwCfgBox, "mp");
        QCOMPARE(w->ui.multiFwToutLine->text(), QStringLiteral("800"));
        QCOMPARE(w->ui.multiBaudRateBox->currentIndex(), 2);
        QCOMPARE(qobject_cast<QComboBox *>(w->ui.multiRegTable->cellWidget(3, 0))->currentText(), m_dir.path());
        QCOMPARE(cell(w->ui.multiRegTable, 3, 2), QStringLiteral("AB"));
        QCOMPARE(cell(w->ui.multiRegTable, 0, 1), QStringLiteral("5000"));
        // Row 0 stands for all ports and holds the text "ALL" in a plain cell, where row 3 has an
        // editable port list.
        QCOMPARE(cell(w->ui.multiRegTable, 0, 0), QStringLiteral("ALL"));
    }

    // A rate typed into the editable list, with or without Enter, comes back as typed.
    void multiTypedBaudRateRoundTrip_data()
    {
        QTest::addColumn<bool>("enter");
        QTest::newRow("typed") << false;
        QTest::newRow("typed and entered") << true;
    }
    void multiTypedBaudRateRoundTrip()
    {
        QFETCH(bool, enter);
        QComboBox *rates = w->ui.multiBaudRateBox;
        // An entry is selected first and then typed over. Typing changes the text of an editable
        // list but not its current index, so a save that went by the index alone would store the
        // rate of entry 3.
        rates->setCurrentIndex(3);
        rates->lineEdit()->selectAll();
        QTest::keyClicks(rates->lineEdit(), "230400");
        if (enter)
            QTest::keyClick(rates->lineEdit(), Qt::Key_Return);
        QCOMPARE(rates->currentText(), QStringLiteral("230400"));
        choose(w->ui.multiFwCfgBox, "rate");
        clearLog();
        w->SaveMultiConfig();
        QVERIFY(logText().contains("Save successfully!"));
        // Other tools read the list's index: "other" for a rate the list lacks.
        QCOMPARE(QSettings("config/rate.multi.ini", QSettings::IniFormat).value("baudrate").toInt(),
                 rates->findText("other"));

        rates->setCurrentIndex(0);
        choose(w->ui.multiFwCfgBox, "");
        choose(w->ui.multiFwCfgBox, "rate");
        QCOMPARE(rates->currentText(), QStringLiteral("230400"));
        QFile::remove("config/rate.multi.ini");
    }

    // A line setting the multi-port page's port that the boxes cannot show is named, and
    // its box left blank: read as some other choice, the writes would open the ports
    // with settings the user never wrote.
    void multiProjectValuesTheFormCannotShow_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("reason");
        QTest::newRow("rate no number") << "baudrate" << "fast" << "is no number";
        QTest::newRow("rate past the list") << "baudrate" << "99" << "is none of the";
        QTest::newRow("stop bits no number") << "stopbits" << "1x" << "is no number";
        QTest::newRow("stop bits past the list") << "stopbits" << "7" << "is none of the";
        QTest::newRow("parity no number") << "parity" << "odd" << "is no number";
        QTest::newRow("parity below the list") << "parity" << "-1" << "is none of the";
    }
    void multiProjectValuesTheFormCannotShow()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, reason);
        QComboBox *box = key == "baudrate"   ? w->ui.multiBaudRateBox
                         : key == "stopbits" ? w->ui.multiStopBitsBox
                                             : w->ui.multiParityBox;
        QFile f("config/oddport.multi.ini");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[General]\ntimeout=900\n%1=%2\n").arg(key, value).toUtf8());
        f.close();
        // A valid choice to begin with, so that an index of -1 afterwards shows that the load
        // blanked the box and did not merely leave it alone.
        box->setCurrentIndex(1);
        choose(w->ui.multiFwCfgBox, "");
        clearLog();
        choose(w->ui.multiFwCfgBox, "oddport");
        const QString log = logText();
        // One bad value does not stop the rest: the timeout from the same file is still loaded.
        QCOMPARE(w->ui.multiFwToutLine->text(), QStringLiteral("900"));
        QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(box->currentText(), QString());
        QVERIFY2(log.contains(QStringLiteral("Project value %1=%2 %3").arg(key, value, reason)), qPrintable(log));
        box->setCurrentIndex(0);
        choose(w->ui.multiFwCfgBox, "");
        QVERIFY(QFile::remove("config/oddport.multi.ini"));
    }

    // The write of the Sequence page: each row's project is loaded, erased and written.
    void sequenceWriteEndToEnd()
    {
        FlashRig rig;
        QVERIFY(rig.startOn(w->serialPort, 2, 1000000));

        // 0x1800 bytes written at 0x3000 end at 0x47FF, so the image runs past one 4k sector and
        // stays clear of 0x5000, where the register word goes.
        const QByteArray image = testPattern(0x1800, 5);
        const QString bin = writeFile("seq.bin", image);
        projectfile::ProjectData img;
        img.timeout = QStringLiteral("500");
        // The fields follow the table's columns: type, path, size, flash address and run address.
        // The size is left empty here.
        img.images.insert(0, {0, bin, QString(), QStringLiteral("3000"), QStringLiteral("1fff4000")});
        // An "MT" row names no file: it is loaded by its type. Its word goes to a flash
        // offset, where the register list reads it back through the flash window.
        img.regs.insert(1, {QStringLiteral("2"), QString(), QString(), QStringLiteral("5000"), QStringLiteral("77")});
        QString error;
        QVERIFY(projectfile::writeProject(projectfile::imagePath("seqimg"), img, &error));
        // Keeps the good image in row 0 and adds a missing one in row 1, so the later check proves
        // that one missing file stops the whole project and not just its own row.
        projectfile::ProjectData broken = img;
        broken.images.insert(1, {0, m_dir.filePath("gone.bin"), QString(), QStringLiteral("8000"), QString()});
        QVERIFY(projectfile::writeProject(projectfile::imagePath("broken"), broken, &error));
        w->ui.configComboBox->addItems({"seqimg", "broken"});

        w->ui.flashTabWidget->setCurrentIndex(0);
        QCOMPARE(w->ui.flashTabWidget->tabText(0), QStringLiteral("IMG"));
        w->ui.eraTypeComboBox->setCurrentIndex(4);  // "4k"
        w->ui.eraAddrLineEdit->setText("3000");
        w->ui.macLineEdit->clear();
        w->ui.batchCfgLine->clear();
        w->ui.stackedWidget->setCurrentIndex(1);
        w->SetRowConfigComboBox();
        auto *row0 = qobject_cast<QComboBox *>(w->ui.seqSetTable->cellWidget(0, 0));
        row0->setCurrentText("seqimg");
        setCell(w->ui.seqSetTable, 0, 1, "2");
        setCell(w->ui.seqSetTable, 0, 2, "0");
        rig.sim.setFlash(0x3000, QByteArray(0x1000, '\x11'));  // the sector the erase takes
        clearLog();
        QCOMPARE(w->AOP_Control("FlashWriteAction"), RW_SUCCESS);
        QVERIFY2(rig.sim.flash(0x3000, image.size()) == image, qPrintable(logText().right(3000)));
        QCOMPARE(rig.sim.commands().filter("era4k3000").size(), 2);  // LOOP 2
        // The value 77 is written as a 32-bit word, low byte first, so flash holds 77 00 00 00.
        QCOMPARE(rig.sim.flash(0x5000, 4), QByteArray::fromHex("77000000"));

        // A project with a missing file is neither erased nor written.
        rig.sim.clearLog();
        row0->setCurrentText("broken");
        setCell(w->ui.seqSetTable, 0, 1, "1");
        clearLog();
        w->AOP_Control("FlashWriteAction");
        // Gives a command still on its way time to reach the simulated chip. Without the wait, the
        // checks that nothing was sent could pass too early.
        QTest::qWait(30);
        QVERIFY(logText().contains("Config: broken"));
        QVERIFY2(rig.sim.commands().filter("era4k").isEmpty(), qPrintable(rig.sim.commands().join(',')));
        QVERIFY(rig.sim.commands().filter("bin").isEmpty());

        // A chip gone in the first pass ends the sequence on its loss: no later pass
        // looks for it.
        rig.sim.clearLog();
        row0->setCurrentText("seqimg");
        setCell(w->ui.seqSetTable, 0, 1, "2");
        // The link drops during the first of two passes. One erase command and one "lost" line
        // show that the second pass never began.
        rig.sim.injectFault("block", SimChip::Fault::Disconnect);
        clearLog();
        QCOMPARE(w->AOP_Control("FlashWriteAction"), RW_FAILURE);
        const QString log = logText();
        QCOMPARE(rig.sim.commands().filter("era4k3000").size(), 1);
        QCOMPARE(log.count(QRegularExpression("Serial port \\S+ lost")), 1);
        // Messages that would only follow from the lost port. Any of them would hide the real
        // cause from the user.
        for (const char *wrong : {"Erase failed", "chip not in cmd mode", "Unlock flash failed"})
            QVERIFY2(!log.contains(wrong), qPrintable(log));
        w->serialPort.close();
        w->ui.stackedWidget->setCurrentIndex(0);
    }

    void configurationDialog()
    {
        {
            QSettings old("dlg.ini", QSettings::IniFormat);
            old.setValue("stale", 1);
            old.setValue("spif_rate", "DLL48M_div4");  // as the form writes them
            old.setValue("sfmod", "sfmod 2 2");
            old.setValue("Timeout/2", "fast");  // in a row the dialog hides
        }
        // An empty model name hides that model's row in the dialog. The list counts from 0 and the
        // fields from 1, so entry 1 belongs to timeout_2. The list is global and is put back right
        // after the click.
        chipVersionList[1] = QString();
        Configuration dlg(nullptr, "dlg.ini");
        QVERIFY(dlg.findChild<QLineEdit *>("timeout_2")->isHidden());
        // Stored values show in upper case, also where they equal the form's own text.
        QCOMPARE(dlg.findChild<QLineEdit *>("spifRateLineEdit")->text(), QStringLiteral("DLL48M_DIV4"));
        QCOMPARE(dlg.findChild<QLineEdit *>("sfmodLineEdit")->text(), QStringLiteral("SFMOD 2 2"));
        QVERIFY(!dlg.findChild<QLineEdit *>("timeout_3")->isHidden());
        QVERIFY(!dlg.findChild<QLineEdit *>("startAddrLineEdit")->isEnabled());
        dlg.findChild<QLineEdit *>("sfmodLineEdit")->setText("sfmod 1 1");
        QCOMPARE(dlg.findChild<QLineEdit *>("sfmodLineEdit")->text(), QStringLiteral("SFMOD 1 1"));
        // Above the largest accepted timeout: it is stored as 65535, not refused.
        dlg.findChild<QLineEdit *>("timeout_3")->setText("99999");
        QSignalSpy changed(&dlg, SIGNAL(elementChanged()));
        // A refusal would show a box: close any, so a failure is reported, not waited on.
        QTimer::singleShot(50, [] {
            if (QWidget *box = QApplication::activeModalWidget())
                box->close();
        });
        dlg.findChild<QPushButton *>("okPushButton")->click();
        chipVersionList[1] = QStringLiteral("QMX3812");
        QCOMPARE(changed.count(), 1);
        QSettings s("dlg.ini", QSettings::IniFormat);
        // An exact count, so a setting added to or dropped from what the dialog writes changes
        // this number.
        QCOMPARE(s.allKeys().size(), 59);
        QCOMPARE(s.value("Timeout/3").toString(), QStringLiteral("65535"));
        QCOMPARE(s.value("sfmod").toString(), QStringLiteral("SFMOD 1 1"));
        QCOMPARE(s.value("spif_rate").toString(), QStringLiteral("DLL48M_DIV4"));
        QCOMPARE(s.value("Timeout/2").toString(), QStringLiteral("fast"));  // hidden: kept, and no refusal

        // A split size that is no number is refused: the file stays as it was.
        Configuration again(nullptr, "dlg.ini");
        // Row 2 is visible again and still holds "fast" from the file, which would be refused by
        // itself. A proper number here leaves the split size as the only fault.
        again.findChild<QLineEdit *>("timeout_2")->setText("4000");  // shown now
        again.findChild<QLineEdit *>("hexsplit_4")->setText("4k");
        QSignalSpy changedAgain(&again, SIGNAL(elementChanged()));
        QTimer::singleShot(50, [] {
            if (QWidget *box = QApplication::activeModalWidget())
                box->close();
        });
        again.findChild<QPushButton *>("okPushButton")->click();
        QCOMPARE(changedAgain.count(), 0);
        // The file's entry was empty before, so an empty value here shows that "4k" was not
        // written.
        QCOMPARE(QSettings("dlg.ini", QSettings::IniFormat).value("HexwriteSplit/4").toString(), QString());
    }

    void chipVersionChoice()
    {
        // A QPointer turns null when its object is destroyed, which lets the test see the dialog
        // delete itself.
        QPointer<CheckVersion> dlg = new CheckVersion;
        // Entry 4 belongs to checkBox5 and entry 2 to checkBox3. With equal names, a lookup by
        // name would find 2 first, so an answer of 4 proves that the ticked box itself is
        // reported.
        chipVersionList[4] = chipVersionList[2];  // two boxes with one name
        delete dlg;
        dlg = new CheckVersion;
        auto *ok = dlg->findChild<QPushButton *>("okButton");
        auto *box5 = dlg->findChild<QCheckBox *>("checkBox5");
        QVERIFY(!ok->isEnabled());
        box5->click();
        QVERIFY(ok->isEnabled());
        // One box at a time: a ticked box disables the others, and clearing it enables them again.
        QVERIFY(!dlg->findChild<QCheckBox *>("checkBox3")->isEnabled());
        box5->click();
        QVERIFY(!ok->isEnabled());
        QVERIFY(dlg->findChild<QCheckBox *>("checkBox3")->isEnabled());
        box5->click();
        QSignalSpy index(dlg.data(), SIGNAL(sendindex(int)));
        QSignalSpy closed(dlg.data(), SIGNAL(closeDialog(bool)));
        connect(dlg.data(), SIGNAL(sendindex(int)), w, SLOT(receiveChipIndex(int)));
        // Starts from another value, so the 4 checked below must have come through the signal.
        w->chipVersion = 0;
        dlg->show();
        ok->click();
        QCOMPARE(index.value(0).value(0).toInt(), 4);
        QCOMPARE(w->chipVersion, 4);  // the box, not the first model of that name
        QCOMPARE(closed.count(), 1);
        // The dialog goes away through the event loop, not within the click, so the check has to
        // keep trying.
        QTRY_VERIFY(dlg.isNull());
        chipVersionList[4] = QStringLiteral("QMX3856");

        dlg = new CheckVersion;
        QSignalSpy none(dlg.data(), SIGNAL(closeDialog(bool)));
        dlg->show();
        QTest::keyClick(dlg.data(), Qt::Key_Escape);
        QTRY_VERIFY(dlg.isNull());
        // Escape also destroys the dialog, but it is not a choice, so closeDialog must not be
        // emitted. The spy keeps its count after its sender is gone.
        QCOMPARE(none.count(), 0);
    }
};

QTEST_MAIN(TestSettingsWindow)
#include "test_settingswindow.moc"
