// The RF_CMD and RF_QuickSet pages in the window with the real form: description files
// into the tree, entries into send lines, the cell editor, packets from the simulated
// chip decoded in the log, and the quick RF tests against the simulated chip's test mode.
#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

#include "app/velmora.h"
#include "hci/mylineedit.h"
#include "hci/parsingsetting.h"
#include "simchip.h"
#include "simdtm.h"
#include "tests/windowfixture.h"

// Each slot gets a temporary folder, a window and an idle simulated chip from init and gives them
// up in cleanup, so no test depends on the one before it. A test loads a description file with
// loadFile, picks an item with entry, edits it through cell and compares the text composed in
// line. Tests that need a port call connectSim first, then press the window's buttons and compare
// what reached the chip (sim, dtm) with the log and the result fields. Answers and child processes
// come asynchronously, hence the waiting QTRY checks beside the plain ones.
class TestHciWindow : public QObject, protected WindowFixture<> {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void filesIntoTheTree();
    void emptyCommandFolderIsExplained();
    void entriesIntoLines();
    void everyShippedEntryComposes();
    void treeEdges();
    void doubleClickSendsEntriesOnly();
    void olderLoaders();
    void cellEditor();
    void groupsAndLinkedLengths();
    void lengthsRefusedBeforeAnyEditor_data();
    void lengthsRefusedBeforeAnyEditor();
    void filesOfNoEntries_data();
    void filesOfNoEntries();
    void packetsFromTheChipDecoded();
    void longBurstKeepsItsHeader();
    void packetArrivingWhileOneIsLogged();
    void pendingSkipGoesWithTheRing_data();
    void pendingSkipGoesWithTheRing();
    void txTestAndResult();
    void rxTestResults();
    void rxAutoReports();
    void endDuringStart();
    void closedPortSendsNothing();
    void registers();
    void registerReadWithoutAValue_data();
    void registerReadWithoutAValue();
    void presets();
    void parameterControls();
    void parsingPopup();

private:
    // Gives nullptr for an item that is not there, which the tests use to show that an entry was
    // left out; an empty name asks for the section item itself.
    QTreeWidgetItem *entry(const QString &section, const QString &name);
    void loadFile(const QString &name);
    void connectSim();
    void setTxFields(const QString &mode);
    // Column 2 of the table holds the editors. Row 0 is the packet type or code and the parameters
    // start at row 1, so cell(1) is the first parameter. A row without a MyLineEdit gives nullptr.
    MyLineEdit *cell(int row) { return qobject_cast<MyLineEdit *>(w->ui.rfCmdTable->cellWidget(row, 2)); }
    QString line() const { return w->ui.cmdLineEdit->currentText(); }

    // Members are destroyed in reverse order, so dtm, which is built on *sim, would go before sim
    // even without cleanup.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<SimChip> sim;
    std::unique_ptr<SimDtm> dtm;
};

// The window is opened first and then pointed at the temporary folder, so the files a test writes
// and the settings it saves stay inside that folder. The simulated chip is created here but not
// started, which leaves a test free to set it up before the port opens.
void TestHciWindow::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QDir(dir->path()).mkpath("cmdEvtList");
    QDir(dir->path()).mkpath("rfpresets");
    // The shipped files are copied so that tests can add files of their own beside them without
    // changing the source folder.
    for (const QString &f : QDir(QStringLiteral(CMDEVTLIST_DIR)).entryList({QStringLiteral("*.csv")}, QDir::Files))
        QVERIFY(QFile::copy(QStringLiteral(CMDEVTLIST_DIR "/") + f, dir->filePath(QStringLiteral("cmdEvtList/") + f)));
    openWindow();
    w->appDirPath = dir->path();
    w->sysFileDir = dir->filePath("cmdEvtList");
    sim = std::make_unique<SimChip>();
    // These flags are not members of the window, so a new window does not reset them; a value left
    // by an earlier test would change what this one waits for or logs.
    waitingReply = false;
    showLeFeature = showDescription = false;
}

// The order matters: dtm refers to sim and goes first, and the window closes its port while the
// chip at the other end still exists.
void TestHciWindow::cleanup()
{
    dtm.reset();
    closeWindow();
    sim.reset();
    waitingReply = false;
}

// Scans the folder again before choosing, so that a file the test has just written is in the list;
// the change of index then does the load. A failed QVERIFY leaves this helper but not the test
// that called it.
void TestHciWindow::loadFile(const QString &name)
{
    w->sysFileList = w->FindSysFile();
    w->ShowSysFile();
    // Index 0 is the blank item and -1 means not found, so a usable file has an index above 0.
    const int index = w->ui.cfgFileComboBox->findText(name);
    QVERIFY(index > 0);
    w->ui.cfgFileComboBox->setCurrentIndex(index);
}

// Compares the texts exactly and returns the first match. When a section of the right name lacks
// the entry the search goes on, so a second section of the same name would be searched too.
QTreeWidgetItem *TestHciWindow::entry(const QString &section, const QString &name)
{
    for (int i = 0; i < w->ui.treeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = w->ui.treeWidget->topLevelItem(i);
        if (top->text(0) != section)
            continue;
        if (name.isEmpty())
            return top;
        for (int k = 0; k < top->childCount(); ++k)
            if (top->child(k)->text(0) == name)
                return top->child(k);
    }
    return nullptr;
}

// The chip must be started before its port path can be offered. SimDtm is attached before the port
// opens, so the first command sent already finds the test mode there. Tests that want the bare
// chip open the port themselves instead.
void TestHciWindow::connectSim()
{
    QVERIFY(sim->start());
    dtm = std::make_unique<SimDtm>(*sim);
    w->ui.uartPortComboBox->addItem(sim->portPath());
    // The path was appended, so the last index is the simulated port, whatever real ports the
    // machine lists before it.
    w->ui.uartPortComboBox->setCurrentIndex(w->ui.uartPortComboBox->count() - 1);
    w->ui.baudRateComboBox->setCurrentText("115200");
    QVERIFY(w->OpenSerialPort());
}

// A working folder without command description files: the first look at the RF_CMD page
// and a press on its file chooser say where the files were looked for and how to load one.
void TestHciWindow::emptyCommandFolderIsExplained()
{
    // The folder is never created, so the scan finds nothing.
    const QString missing = dir->filePath("elsewhere/cmdEvtList");
    w->sysFileDir = missing;
    const QString line = "No command description files (*.csv) in " + QDir::toNativeSeparators(missing) +
                         ": File > Open > Program File loads one";
    QVERIFY(!logText().contains(line));
    w->ui.tabWidget->setCurrentWidget(w->ui.cmdTab);
    QCOMPARE(logText().count(line), 1);
    // Leaving the page and coming back must not log the line a second time; the press on the
    // chooser below does repeat it.
    w->ui.tabWidget->setCurrentIndex(0);
    w->ui.tabWidget->setCurrentWidget(w->ui.cmdTab);
    QCOMPARE(logText().count(line), 1);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The filter is called directly and must return false: a true would swallow the press and the
    // chooser would not open.
    QVERIFY(!w->eventFilter(w->ui.cfgFileComboBox, &press));
    QCOMPARE(logText().count(line), 2);
    // The blank item is the one that remains.
    QCOMPARE(w->ui.cfgFileComboBox->count(), 1);
}

// Follows one window through several loads, since each load has to replace both the tree and the
// records that decode packets. The last part checks that a file is known by its full path, not by
// its name.
void TestHciWindow::filesIntoTheTree()
{
    loadFile("HCI_LE_Core.csv");
    QStringList tops;
    for (int i = 0; i < w->ui.treeWidget->topLevelItemCount(); ++i)
        tops << w->ui.treeWidget->topLevelItem(i)->text(0);
    QCOMPARE(tops, QStringList({"[Command]", "[Event]", "[Command Complete Event]", "[Command Status Event]",
                                "[ErrorCode]", "[QuickScript]"}));
    QVERIFY(entry("[Command Complete Event]", "HCI_Reset"));
    QVERIFY(entry("[Command Status Event]", "HCI_Disconnect"));
    // An opcode is the OGF shifted left by 10 bits plus the OCF: 0x03 and 0x003 give 0C03 for
    // HCI_Reset.
    QVERIFY(w->util.FindCmdRecord("0C03"));
    QVERIFY(logText().contains("Load system files successfully!"));

    // Each load replaces the records: the test file knows no HCI command.
    loadFile("DTM_Test.csv");
    QVERIFY(!w->util.FindCmdRecord("0C03"));
    QVERIFY(entry("[Test_Transmitter_Command]", "LE_Transmitter_Test"));

    // A file of the same name opened from elsewhere is the one loaded.
    QTemporaryDir other;
    QFile f(other.filePath("HCI_LE_Core.csv"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // OGF 0x3F and OCF 0x0001 make the opcode FC01, which tells this file apart from the shipped
    // one of the same name.
    f.write("Command Name,;\nOnly_Here,,,0x0001,0x3F,,,,;\n");
    f.close();
    const QString path = f.fileName();
    w->fileChooser = nullptr;
    // Static, so that the chooser below can return it without capturing anything.
    static QString chosen;
    chosen = path;
    w->fileChooser = [](const QString &) { return chosen; };
    w->OpenSysFile();
    // The item's data holds the full path; its visible text would be the same for both files.
    QCOMPARE(w->ui.cfgFileComboBox->currentData().toString(), path);
    QVERIFY(w->util.FindCmdRecord("FC01"));
    QVERIFY(!w->util.FindCmdRecord("0C03"));
    // Edit opens that file too, not its namesake in the description folder.
    const QString editor = dir->filePath("editor.sh");
    QFile script(editor);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // Stands in for an editor: it writes its first argument to a file without a line end, so the
    // path can be compared exactly below.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(dir->filePath("edited")).toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    QSettings(dir->filePath("config.ini"), QSettings::IniFormat).setValue("editor_path", editor);
    w->EditSysFile();
    QFile edited(dir->filePath("edited"));
    // The editor runs as its own process. The shell creates the file before printf fills it, so
    // its existence alone is not enough to wait for.
    QTRY_VERIFY(edited.exists() && edited.size() > 0);
    QVERIFY(edited.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(edited.readAll()), path);

    // The blank item clears the tree.
    w->ui.cfgFileComboBox->setCurrentIndex(0);
    QCOMPARE(w->ui.treeWidget->topLevelItemCount(), 0);
}

// Checks the composed text for each kind of section. A line reads packet type, code, parameter
// length, then the parameters, with each parameter as one hex token.
void TestHciWindow::entriesIntoLines()
{
    loadFile("HCI_LE_Core.csv");
    w->GetSelectedData(entry("[Command]", "HCI_Reset"), 0);
    QCOMPARE(line(), QStringLiteral("uartf, 01 0C03 00 "));
    w->GetSelectedData(entry("[Command]", "HCI_LE_Set_Advertising_Enable"), 0);
    // 200A is OGF 0x08 and OCF 0x000A; 01 is the length of the single parameter and 00 its
    // default.
    QCOMPARE(line(), QStringLiteral("uartf, 01 200A 01 00 "));
    QVERIFY(w->ui.commentTextBrowser->toPlainText().contains("Description: Start or stop legacy advertising"));
    w->GetSelectedData(entry("[Command Complete Event]", "HCI_Reset"), 0);
    // The length 04 counts one byte for the number of packets, two for the opcode and one for the
    // status.
    QCOMPARE(line(), QStringLiteral("uartf, 04 0E 04 00 0C03 00 "));
    w->GetSelectedData(entry("[QuickScript]", "Read device address"), 0);
    QCOMPARE(line(), QStringLiteral("uartf, 01 1009 00 "));
    // Nothing to send for a status value or a section.
    w->GetSelectedData(entry("[ErrorCode]", "Command Disallowed"), 0);
    QCOMPARE(line(), QString());
    // HCI_Reset is chosen again so that there is a line and a table for the section item to clear;
    // after the status value both would be empty already.
    w->GetSelectedData(entry("[Command]", "HCI_Reset"), 0);
    w->GetSelectedData(entry("[Event]", ""), 0);
    QCOMPARE(line(), QString());
    QCOMPARE(w->ui.rfCmdTable->rowCount(), 0);

    loadFile("DTM_Test.csv");
    w->GetSelectedData(entry("[Test_Transmitter_Command]", "LE_Transmitter_Test"), 0);
    QCOMPARE(line(), QStringLiteral("uartf, 80 94 "));
    // The channel goes into the low six bits of the first byte: 80 with 0C gives 8C. The second
    // byte stays as it was.
    QTest::keyClicks(cell(1), "0C");
    QCOMPARE(line(), QStringLiteral("uartf, 8C 94 "));
    // The description table is text, not markup of the file's.
    QVERIFY(w->ui.commentTextBrowser->toPlainText().contains("Channel: 2402 + 2 x N MHz"));
}

void TestHciWindow::everyShippedEntryComposes()
{
    // Every entry of every shipped file, chosen as a user clicks it: a line of hex tokens
    // (status values and test events are shown only) and no red line.
    static const QRegularExpression sendLine(QStringLiteral("^(uartf|UARTF), ([0-9A-F]+ )+$"));
    const QStringList files = QDir(w->sysFileDir).entryList({QStringLiteral("*.csv")}, QDir::Files);
    QVERIFY(files.size() >= 2);
    for (const QString &file : files) {
        loadFile(file);
        int entries = 0;
        for (int i = 0; i < w->ui.treeWidget->topLevelItemCount(); ++i) {
            QTreeWidgetItem *top = w->ui.treeWidget->topLevelItem(i);
            const QString section = top->text(0);
            // A section with "Test" but not "Command" in its name describes what the chip answers,
            // so no send line is asked of it.
            const bool shownOnly = section == QLatin1String("[ErrorCode]") ||
                                   (section.contains("Test") && !section.contains("Command"));
            for (int k = 0; k < top->childCount(); ++k, ++entries) {
                const QString what = file + ' ' + section + ' ' + top->child(k)->text(0);
                // Cleared for each entry, so that a red line is blamed on the entry that caused
                // it.
                w->util.logHtml.clear();
                // Goes through the view's signal rather than GetSelectedData, so the connection
                // between tree and composer is tested too.
                emit w->ui.treeWidget->itemClicked(top->child(k), 0);
                QVERIFY2(!w->util.logHtml.contains(QLatin1String("color:#ff0000")), qPrintable(what + ": " + logText()));
                if (!shownOnly)
                    QVERIFY2(sendLine.match(line()).hasMatch(), qPrintable(what + ": " + line()));
            }
        }
        // Without this a file that gave an empty tree would pass, as the loops above would have
        // nothing to check.
        QVERIFY2(entries > 0, qPrintable(file));
    }
    // The set-up command of the test mode has its two fields and its whole description.
    loadFile("DTM_Test.csv");
    w->GetSelectedData(entry("[Test_Setup_Command]", "LE_Test_Setup"), 0);
    // Row 0 plus the two fields.
    QCOMPARE(w->ui.rfCmdTable->rowCount(), 3);
    QVERIFY(w->ui.commentTextBrowser->toPlainText().contains("Value for the control"));
}

// Uses a small file of its own for cases the shipped files need not contain: an OCF out of range,
// a section of an unusual name and an entry without a code.
void TestHciWindow::treeEdges()
{
    QFile f(w->sysFileDir + "/Edges.csv");
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A parameter is written as name#length#default, and a quoted field holds one parameter on
    // each of its lines, so one entry can span several lines of the file. 0x0400 is one above the
    // greatest value that the ten OCF bits hold.
    f.write("Command Name,;\n"
            "Reset,,,0x0003,0x03,,,\"Status#1B#00\",;\n"
            "TooWide,,,0x0400,0x01,,\"P#1B#00\",\"Status#1B#00\",;\n"
            "Event Name,;\n"
            "Command Complete Event,,,0x0E,,,\"Num_HCI_Command_Packets#1B#01\nCommand_Opcode#2B#0000\n"
            "Return_Parameter#0B#00\",,;\n"
            "Vendor Name,;\n"
            "Tune,,Tune the radio,,,,\"Level#1B#00\nMode#2B#00\",,;\n");
    f.close();
    loadFile("Edges.csv");
    // The reader leaves out an OCF above 3FF: nothing offers it either.
    QVERIFY(entry("[Command]", "Reset"));
    QVERIFY(!entry("[Command]", "TooWide"));
    QVERIFY(!entry("[Command Complete Event]", "TooWide"));

    // Another section: row 0 keeps the packet type chosen before and has no code; the
    // parameters follow from row 1.
    w->GetSelectedData(entry("[Command]", "Reset"), 0);
    w->GetSelectedData(entry("[Vendor]", "Tune"), 0);
    QCOMPARE(w->ui.rfCmdTable->rowCount(), 3);
    QCOMPARE(w->ui.rfCmdTable->item(1, 0)->text(), QStringLiteral("Level"));
    // The two spaces after 01 are where the missing code would stand. The length 03 is one byte
    // for Level plus two for Mode.
    QCOMPARE(line(), QStringLiteral("uartf, 01  03 00 0000 "));
    QVERIFY(w->ui.commentTextBrowser->toPlainText().contains("Description: Tune the radio"));

    // A command under the event that answers it leaves the description as it was.
    w->GetSelectedData(entry("[Command Complete Event]", "Reset"), 0);
    QCOMPARE(line(), QStringLiteral("uartf, 04 0E 04 00 0C03 00 "));
    QVERIFY(w->ui.commentTextBrowser->toPlainText().contains("Description: Tune the radio"));
}

// A double click on an entry must send its line once composed, while one on a section must neither
// send nor raise a message box.
void TestHciWindow::doubleClickSendsEntriesOnly()
{
    connectSim();
    loadFile("HCI_LE_Core.csv");
    w->SetGuiMode(true);
    // Records the text of a message box in boxes.text, so an empty text below means that none came
    // up.
    MessageBoxCloser boxes;
    // A click comes before every double click, as in the view.
    auto doubleClick = [this](QTreeWidgetItem *item) {
        emit w->ui.treeWidget->itemClicked(item, 0);
        emit w->ui.treeWidget->itemDoubleClicked(item, 0);
    };
    doubleClick(entry("[Command]", ""));
    QCOMPARE(boxes.text, QString());
    QVERIFY(!logText().contains("UART TX"));
    doubleClick(entry("[Command]", "HCI_Reset"));
    QCOMPARE(boxes.text, QString());
    // The line shows the opcode as 0C03, but it goes out low byte first: 03 0C. The bytes reach
    // the chip asynchronously, hence the wait.
    QTRY_COMPARE(sim->received(), QByteArray::fromHex("01030c00"));
    QVERIFY(logText().contains("UART TX HEX : 01 03 0C 00"));
}

// Calls the two older loaders directly, as choosing a file goes through the current one. They must
// fill the tree without touching the records used for decoding, so the count taken after the first
// load has to stay.
void TestHciWindow::olderLoaders()
{
    QFile f(w->sysFileDir + "/Old.csv");
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The key spellings lenth and deVal belong to this format and must stay as they are for the
    // file to be read.
    f.write("[HCI_CMD]\ncmdName:Adv_Enable, opCode:0x200A, {name:Enable, lenth:1, deVal:0x01, comment:on or off}\n");
    f.close();
    loadFile("HCI_LE_Core.csv");
    const int records = w->util.cmdRecords.size();
    w->sysFileList = w->FindSysFile();
    w->ShowSysFile();
    // The older format: its own tree and selection; the records stay those of the last load.
    w->LoadCfgFile(w->ui.cfgFileComboBox->findText("Old.csv"));
    QTreeWidgetItem *item = entry("[HCI_CMD]", "Adv_Enable");
    QVERIFY(item);
    w->GetSelectedCmd(item, 0);
    // This format gives the opcode and the parameters, without the packet type and length of the
    // newer composer.
    QCOMPARE(line(), QStringLiteral("uartf, 200A 01 "));
    // The comment from the file is kept as user data on the name cell.
    QCOMPARE(w->ui.rfCmdTable->item(1, 0)->data(Qt::UserRole).toString(), QStringLiteral("on or off"));
    w->LoadSysFileByLine(w->ui.cfgFileComboBox->findText("DTM_Test.csv"));
    QVERIFY(entry("[Test_End_Command]", "LE_Test_End"));
    QCOMPARE(w->util.cmdRecords.size(), records);
}

// Covers the editor both inside the table, where every change must recompose the line, and by
// itself, where its mask and its limit on length are checked.
void TestHciWindow::cellEditor()
{
    loadFile("HCI_LE_Core.csv");
    w->GetSelectedData(entry("[Command]", "HCI_Disconnect"), 0);
    QCOMPARE(line(), QStringLiteral("uartf, 01 0406 03 0000 00 "));
    MyLineEdit *handle = cell(1);
    // An empty two-byte editor still shows the separator of its input mask; the blanks are left
    // out of text().
    QCOMPARE(handle->text(), QStringLiteral(":"));
    QTest::keyClicks(handle, "4a");
    // The mask turns letters into capitals as they are typed.
    QCOMPARE(handle->text(), QStringLiteral("4A:"));
    QTest::keyClicks(handle, "01");
    // The separator is dropped in the line, and the length 03 is the two-byte handle plus the
    // one-byte reason.
    QCOMPARE(line(), QStringLiteral("uartf, 01 0406 03 4A01 00 "));
    // Paste, undo and a cut recompose as typing does.
    QApplication::clipboard()->setText("1234");
    handle->selectAll();
    handle->paste();
    QCOMPARE(line(), QStringLiteral("uartf, 01 0406 03 1234 00 "));
    handle->undo();
    QCOMPARE(line(), QStringLiteral("uartf, 01 0406 03 4A01 00 "));
    // Tab still moves on.
    w->show();
    // Keyboard focus needs an active window, so the window is shown and waited for before the
    // focus is set.
    QVERIFY(QTest::qWaitForWindowActive(w));
    handle->setFocus();
    QTRY_VERIFY(handle->hasFocus());
    QTest::keyClick(handle, Qt::Key_Tab);
    QTRY_VERIFY(!handle->hasFocus());
    // A key that changes nothing still reports once.
    QSignalSpy spy(handle, SIGNAL(dataInput(int, int, bool)));
    // The cursor key leaves the text alone. Exactly one signal is expected: none would mean the
    // key went unreported, two that it was reported twice.
    QTest::keyClick(handle, Qt::Key_Left);
    QCOMPARE(spy.count(), 1);
    MyLineEdit six(0, 2, 6, false);
    // In the mask, > makes capitals, each H is one hex digit and ;- names the character shown for
    // a blank. The third constructor argument is the number of byte groups.
    QCOMPARE(six.maskText(), QStringLiteral(">HH:HH:HH:HH:HH:HH;-"));
    // Eight bytes are offered to a six-byte editor; the last two are dropped.
    six.setValueText("0102030405060708");
    QCOMPARE(six.text(), QStringLiteral("01:02:03:04:05:06"));
}

// Two ways in which one cell reshapes the rows below it: a count that repeats a group of
// parameters, and a length that sizes the next parameter. Both must also correct the length byte
// in the line.
void TestHciWindow::groupsAndLinkedLengths()
{
    loadFile("HCI_LE_Core.csv");
    w->GetSelectedData(entry("[Event]", "Number Of Completed Packets Event"), 0);
    QCOMPARE(w->ui.rfCmdTable->rowCount(), 2);
    QTest::keyClicks(cell(1), "02");
    // Two fixed rows, the code and the count, plus two rows for each of the two groups: 2 + 2 x 2
    // = 6.
    QCOMPARE(w->ui.rfCmdTable->rowCount(), 6);
    QCOMPARE(w->ui.rfCmdTable->item(5, 0)->text(), QStringLiteral("Num_Completed_Packets[1]"));
    // The length 09 is one byte for the count and 2 x (2 + 2) bytes for the groups.
    QCOMPARE(line(), QStringLiteral("uartf, 04 13 09 02 0000 0000 0000 0000 "));
    // The count is hex as it is sent: 0A makes ten.
    cell(1)->selectAll();
    QTest::keyClicks(cell(1), "0A");
    // 2 + 10 x 2 = 22 rows. If the count were taken as decimal, the typed 0A could not give ten
    // groups.
    QCOMPARE(w->ui.rfCmdTable->rowCount(), 22);
    cell(1)->selectAll();
    // 40 hex is 64, above the limit of 32 groups. The group rows are removed and the line is
    // emptied, so a packet whose count does not match its contents cannot be sent.
    QTest::keyClicks(cell(1), "40");
    QCOMPARE(w->ui.rfCmdTable->rowCount(), 2);
    QVERIFY(logText().contains("No rows were made for the group of \"Number Of Completed Packets Event\": a count of "
                               "64 is more than 32"));
    QCOMPARE(line(), QString());

    // A length given by the row above.
    QFile f(w->sysFileDir + "/Linked.csv");
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The x in Data#xB means that the length comes from the value in the row above.
    f.write("Command Name,;\nVendor_Data,,,0x0001,0x3F,,\"Data_Length#1B#00\nData#xB#00\nTail#1B#00\",,;\n");
    f.close();
    loadFile("Linked.csv");
    w->GetSelectedData(entry("[Command]", "Vendor_Data"), 0);
    QTest::keyClicks(cell(1), "05");
    QCOMPARE(w->ui.rfCmdTable->item(2, 1)->text(), QStringLiteral("5B"));
    // The length 07 is one byte for Data_Length, five for Data and one for Tail; the resized cell
    // is filled with zeros until something is typed.
    QCOMPARE(line(), QStringLiteral("uartf, 01 FC01 07 05 0000000000 00 "));
    QTest::keyClicks(cell(2), "AABBCCDDEE");
    QCOMPARE(line(), QStringLiteral("uartf, 01 FC01 07 05 AABBCCDDEE 00 "));
}

// The rows start one above the limit of 255 and end at the greatest 32-bit int, which the casts to
// int further down still hold.
void TestHciWindow::lengthsRefusedBeforeAnyEditor_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("256") << qint64(256);
    QTest::newRow("16000") << qint64(16000);
    QTest::newRow("2^31-1") << qint64(2147483647);
}

// A length no HCI packet carries, from a description file or typed into a linked length
// cell, is refused before an editor of that many bytes is built (its input mask would
// take minutes, or all memory, to build).
void TestHciWindow::lengthsRefusedBeforeAnyEditor()
{
    QFETCH(qint64, bytes);
    const QString n = QString::number(bytes);
    const QString path = w->sysFileDir + "/Limits.csv";
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("Command Name,;\n"
                           "Fine,,,0x0001,0x3F,,\"P#255B#00\",,;\n"
                           "Wide,,,0x0002,0x3F,,\"A#1B#00\nP#%1B#00\",,;\n"
                           "Wide_Return,,,0x0003,0x3F,,,\"Status#1B#00\nR#%1B#00\",;\n"
                           "Linked,,,0x0004,0x3F,,\"Len#4B#00\nData#xB#00\",,;\n"
                           "Event Name,;\n"
                           "Command Complete Event,,,0x0E,,,\"N#1B#01\nCommand_Opcode#2B#0000\n"
                           "Return_Parameter#0B#00\",,;\n")
                .arg(n)
                .toUtf8());
    f.close();
    loadFile("Limits.csv");
    const QString why = " is longer than an HCI packet carries (255 bytes): ";
    QVERIFY(logText().contains(QDir::toNativeSeparators(path) + " line 4: the parameter P of " + n + "B" + why +
                               "Wide is left out"));
    QVERIFY(logText().contains(QDir::toNativeSeparators(path) + " line 6: the parameter R of " + n + "B" + why +
                               "Wide_Return is left out"));
    QVERIFY(logText().contains("Load system files successfully!"));
    QVERIFY(entry("[Command]", "Fine"));
    QVERIFY(!entry("[Command]", "Wide"));
    QVERIFY(!entry("[Command]", "Wide_Return"));
    QVERIFY(!entry("[Command Complete Event]", "Wide_Return"));
    QVERIFY(!w->util.FindCmdRecord("FC02"));

    // The composer refuses such an entry itself, before any editor is built.
    w->GetSelectedData(entry("[Command]", "Fine"), 0);
    // One HH group for each byte shows that an editor of the full permitted size is built.
    QCOMPARE(cell(1)->maskText().count("HH"), 255);
    // The item is put into the tree by hand with the raw entry text as its user data, so the
    // composer meets a length that the reader would have left out.
    auto *crafted = new QTreeWidgetItem(entry("[Command]", ""));
    crafted->setText(0, "Wide");
    crafted->setData(0, Qt::UserRole, QStringLiteral("Wide,,,0x0002,0x3F,,\"A#1B#00\nP#%1B#00\",,;\n").arg(n));
    w->GetSelectedData(crafted, 0);
    QCOMPARE(w->ui.rfCmdTable->rowCount(), 0);
    QCOMPARE(line(), QString());
    QVERIFY(logText().contains("The entry \"Wide\" is not shown: the parameter P of " + n +
                               "B is longer than an HCI packet carries (255 bytes)"));

    // Typed: the length shows what was typed, the editor keeps its size, nothing to send.
    w->GetSelectedData(entry("[Command]", "Linked"), 0);
    // Len has four bytes, so the value is typed as eight hex digits: 256 becomes 00000100.
    QTest::keyClicks(cell(1), QStringLiteral("%1").arg(bytes, 8, 16, QLatin1Char('0')).toUpper());
    QCOMPARE(w->ui.rfCmdTable->item(2, 1)->text(), n + "B");
    QVERIFY(cell(2)->maskText().count("HH") <= 255);
    QCOMPARE(line(), QString());
    QVERIFY(logText().contains("The parameter in row 2 takes " + n + " bytes; an HCI packet carries at most 255"));
    // A length that fits again makes the editor and the line.
    cell(1)->selectAll();
    QTest::keyClicks(cell(1), "00000002");
    QCOMPARE(cell(2)->maskText(), QStringLiteral(">HH:HH;-"));
    // The length 06 is four bytes for Len plus two for Data; the refused value leaves nothing
    // behind that would block this one.
    QCOMPARE(line(), QStringLiteral("uartf, 01 FC04 06 00000002 0000 "));

    // The cell editor itself refuses the count and keeps its mask.
    MyLineEdit edit(0, 2, int(bytes), false);
    // A refused count in the constructor leaves an editor of one byte, still usable: the next call
    // widens it to two.
    QCOMPARE(edit.maskText(), QStringLiteral(">HH;-"));
    QVERIFY(edit.setByteCount(2));
    QVERIFY(!edit.setByteCount(int(bytes)));
    QCOMPARE(edit.maskText(), QStringLiteral(">HH:HH;-"));
}

void TestHciWindow::filesOfNoEntries_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("entries");  // "[section]/name"; none: the file loads nothing
    // A reader that split lines at LF alone would see this whole file as one line.
    QTest::newRow("CR line ends") << QByteArray("Command Name,;\rHCI_Reset,,,0x0003,0x03,,,\"Status#1B#00\",;\r"
                                                "ErrorCode Name,;\rSuccess,,,0x00,;\r")
                                  << QStringList({"[Command]/HCI_Reset", "[ErrorCode]/Success"});
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("headers and comments only")
        << QByteArray("Command Name,;\r\n// Old,,,1,1,;\r\nEvent Name,;\r\n") << QStringList();
}

// A file that yields entries loads them whatever its line ends; one that yields none says
// so instead of "successfully".
void TestHciWindow::filesOfNoEntries()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, entries);
    const QString path = w->sysFileDir + "/Few.csv";
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    loadFile("Few.csv");
    const QString none = "No entries found in " + QDir::toNativeSeparators(path) + ": nothing was loaded";
    // The two messages exclude each other, so both are tied to the same condition.
    QCOMPARE(logText().contains(none), entries.isEmpty());
    QCOMPARE(logText().contains("Load system files successfully!"), !entries.isEmpty());
    // The text before the slash is the section and all that follows it is the name.
    for (const QString &e : entries)
        QVERIFY2(entry(e.section('/', 0, 0), e.section('/', 1)), qPrintable(e));
    if (entries.contains("[Command]/HCI_Reset")) {
        QVERIFY(w->util.FindCmdRecord("0C03"));
        w->GetSelectedData(entry("[Command]", "HCI_Reset"), 0);
        QCOMPARE(line(), QStringLiteral("uartf, 01 0C03 00 "));
    }
}

void TestHciWindow::packetsFromTheChipDecoded()
{
    // Opens the port without SimDtm, as this test needs nothing but the bytes that the chip is
    // told to emit.
    QVERIFY(sim->start());
    w->ui.uartPortComboBox->addItem(sim->portPath());
    w->ui.uartPortComboBox->setCurrentIndex(w->ui.uartPortComboBox->count() - 1);
    w->ui.baudRateComboBox->setCurrentText("115200");
    QVERIFY(w->OpenSerialPort());
    loadFile("HCI_LE_Core.csv");
    w->ui.dbgMonitorCheckBox->setChecked(true);
    QVERIFY(parsingSettingDlg);
    parsingSettingDlg->descriptionCheckBox->setChecked(true);
    // Three packets in one burst. The event is complete. The ACL packet has the handle field 2040,
    // whose low 12 bits are 040, or 64, and carries three bytes. The last is the four-byte header
    // of command 0C01, which announces eight parameter bytes that have not come yet.
    sim->emitBytes(QByteArray::fromHex("040e0401030c00" "02402003" "00aabbcc" "01010c08"));
    QTRY_VERIFY(logText().contains("BC_Flag: 0"));
    const QString log = logText();
    QVERIFY(log.contains("Data_Name: Command Complete Event"));
    QVERIFY(log.contains("Description: A command completed; its return parameters follow"));
    // Descriptions were switched on and features were not, so the two choices must act separately.
    QVERIFY(!log.contains("LE_Feature:"));
    QVERIFY(log.contains(QString(35, ' ') + "Status: Success"));
    QVERIFY(log.contains("Handel: 64"));
    // The start of the next packet waits for its rest.
    QCOMPARE(w->replyRing.count(), 4);
    sim->emitBytes(QByteArray(8, '\xff'));
    QTRY_VERIFY(logText().contains("Data_Name: HCI_Set_Event_Mask"));

    // A packet longer than the receive ring holds is reported and dropped as it comes;
    // the packet after it is decoded.
    sim->emitBytes(QByteArray::fromHex("0201001004") + QByteArray(1040, '\x04') + QByteArray::fromHex("01030c00"));
    QTRY_VERIFY(logText().contains("Data_Name: HCI_Reset"));
    QVERIFY(logText().contains("HCI ACL DATA PACKET of 1045 bytes is longer than the receive buffer holds"));
    QCOMPARE(w->replyRing.count(), 0);

    loadFile("DTM_Test.csv");
    w->ClearRxBuffer();
    sim->emitBytes(QByteArray::fromHex("800a00"));
    QTRY_VERIFY(logText().contains("Report: 10"));
    // A test-mode answer has two bytes: 800A is a packet report with the count 10. The third byte
    // is the start of another answer and stays in the ring.
    QCOMPARE(w->replyRing.count(), 1);
}

// Bytes that arrive while the log shows a packet (a log line lets events run, and the
// port's notification with them) are shown after that packet, each packet once.
void TestHciWindow::packetArrivingWhileOneIsLogged()
{
    connectSim();
    loadFile("HCI_LE_Core.csv");
    w->ui.dbgMonitorCheckBox->setChecked(true);
    w->SetGuiMode(true);  // the view draws each line as it is logged
    const QByteArray second = QByteArray::fromHex("01010c08") + QByteArray(8, '\xff');
    bool sent = false;
    const QMetaObject::Connection hook =
        connect(w->ui.logger->document(), &QTextDocument::contentsChanged, this, [&] {
            // The log draws its spaces as no-break spaces, so they are turned back before the text
            // is searched.
            const QString shown = w->ui.logger->document()->lastBlock().text().replace(QChar::Nbsp, ' ');
            // The document changes with each line drawn, also while this hook is at work, so sent
            // makes it act once.
            if (sent || !shown.contains("Command Complete Event"))
                return;
            sent = true;
            sim->emitBytes(second);
            QElapsedTimer guard;
            guard.start();
            {
                // With the port's signals blocked, the bytes collect in the port's buffer unread
                // and the moment of handling is left to the queued call below. The timer limits
                // the wait to about 20 seconds.
                const QSignalBlocker quiet(&w->serialPort);  // its notification comes next, queued
                while (w->serialPort.bytesAvailable() < second.size() && guard.elapsed() < 20000)
                    w->serialPort.waitForReadyRead(100);
            }
            // Queued, so it runs at the next point where events are let in, which is while the
            // first packet is still being logged.
            QMetaObject::invokeMethod(w, "ReceiveMoniter", Qt::QueuedConnection);
        });
    sim->emitBytes(QByteArray::fromHex("040e0401030c00"));
    QTRY_VERIFY(logText().contains("Data_Name: HCI_Set_Event_Mask"));
    // Leaves time for a second copy of either packet to appear before they are counted.
    QTest::qWait(50);
    disconnect(hook);
    w->SetGuiMode(false);
    QVERIFY(sent);
    const QString log = logText();
    QCOMPARE(log.count("Data_Name: Command Complete Event"), 1);
    QCOMPARE(log.count("Data_Name: HCI_Set_Event_Mask"), 1);
    // Status is the last thing shown of the first packet, so its place shows that the packet was
    // finished before the second began.
    QVERIFY2(log.indexOf("Status: Success") < log.indexOf("Data_Name: HCI_Set_Event_Mask"), qPrintable(log));
    QCOMPARE(w->replyRing.count(), 0);
}

void TestHciWindow::longBurstKeepsItsHeader()
{
    // A window busy while 1049 bytes arrive reads them in one pass: more than the
    // receive ring holds. The over-long packet is still framed by its header and the
    // packet behind it decoded.
    connectSim();
    loadFile("HCI_LE_Core.csv");
    w->ui.dbgMonitorCheckBox->setChecked(true);
    // 5 header bytes + 1040 data bytes + 4 for HCI_Reset = 1049.
    const QByteArray burst = QByteArray::fromHex("0201001004") + QByteArray(1040, '\x04') + QByteArray::fromHex("01030c00");
    {
        // Keeps the window from reading piece by piece as the bytes come in; the single call after
        // this block then finds all of them at once.
        const QSignalBlocker busy(&w->serialPort);
        sim->emitBytes(burst);
        QElapsedTimer guard;
        guard.start();
        while (w->serialPort.bytesAvailable() < burst.size() && guard.elapsed() < 20000)
            w->serialPort.waitForReadyRead(100);
        QCOMPARE(w->serialPort.bytesAvailable(), qint64(burst.size()));
    }
    // The notification was held back above and is not repeated, so the handler is called by hand.
    w->ReceiveMoniter();
    QVERIFY(logText().contains("HCI ACL DATA PACKET of 1045 bytes is longer than the receive buffer holds"));
    QVERIFY(logText().contains("Data_Name: HCI_Reset"));
    QCOMPARE(w->replyRing.count(), 0);
}

void TestHciWindow::pendingSkipGoesWithTheRing_data()
{
    QTest::addColumn<bool>("clearButton");
    QTest::newRow("CLR RxBuf") << true;
    QTest::newRow("another description file") << false;
}

void TestHciWindow::pendingSkipGoesWithTheRing()
{
    // The header of a packet of 4101 bytes leaves its rest to be dropped as it comes;
    // once the ring is reset, what arrives is framed afresh.
    QFETCH(bool, clearButton);
    connectSim();
    loadFile("HCI_LE_Core.csv");
    w->ui.dbgMonitorCheckBox->setChecked(true);
    // The length 0010, low byte first, is 0x1000, or 4096, which with 5 header bytes makes 4101.
    // None of the data is sent, so the whole 4096 bytes remain to be dropped.
    sim->emitBytes(QByteArray::fromHex("0201000010"));
    QTRY_VERIFY(logText().contains("HCI ACL DATA PACKET of 4101 bytes"));
    if (clearButton) {
        w->ui.bufClearButton->click();
    } else {
        // The detour through the other file makes a real change of file; the HCI file must be back
        // before HCI_Reset can be decoded.
        loadFile("DTM_Test.csv");
        loadFile("HCI_LE_Core.csv");
    }
    // Were the skip still pending, these four bytes would be swallowed as part of the 4096 and no
    // packet would be shown.
    sim->emitBytes(QByteArray::fromHex("01030c00"));
    QTRY_VERIFY(logText().contains("Data_Name: HCI_Reset"));
}

// The PHY is set first because changing it can rewrite the channel and length fields. The channel
// is decimal and the length hex: 12 is 0C, and 25 shifted left by two bits over packet type 0 is
// 94, which is where 8C 94 in the transmitter test comes from.
void TestHciWindow::setTxFields(const QString &mode)
{
    w->ui.phyComboBox->setCurrentText("BLE 1M");
    w->ui.rfModeComboBox->setCurrentText(mode);
    w->ui.rfFreqLineEdit->setText("12");
    w->ui.rfLenLineEdit->setText("25");
    w->ui.rfPktLineEdit->setText("0");
    w->ui.rfFreqOffLineEdit->setText("0");
    w->ui.rfXtalCapLineEdit->setText("16");
    w->ui.rfPowerLineEdit->setText("A");
}

void TestHciWindow::txTestAndResult()
{
    connectSim();
    setTxFields("TX_BURST_TEST");
    dtm->setTpcal(0x33);
    w->ui.txStartBtn->click();
    // The whole sequence is compared, as the settings have to reach the chip before the test
    // command, which comes last.
    QCOMPARE(dtm->commands(), QStringList({"00 00", "C0 00", "02 04", "3B 00", "3A 28", "3C 40", "3D 28", "8C 94"}));
    QVERIFY(!waitingReply);
    QVERIFY(logText().contains("UART TX HEX : 8C 94 "));
    QVERIFY(logText().contains("response: 00 00"));
    w->ui.txEndBtn->click();
    // The first eight commands belong to Start. End adds the test end and one query, whose answer
    // 0x33 is shown in decimal as 51.
    QCOMPARE(dtm->commands().mid(8), QStringList({"C0 00", "FF 04"}));
    QCOMPARE(w->ui.tpcalLineEdit->text(), QStringLiteral("51"));
    QVERIFY(logText().contains("TPCAL: 51 "));
    QVERIFY(!waitingReply);

    // A refused value sends nothing.
    dtm->clearCommands();
    w->ui.rfModeComboBox->setCurrentText("TX_Single Tone");
    w->ui.rfLenLineEdit->setText("");
    w->ui.rfLenLineEdit->setText("ZZ");
    w->ui.txStartBtn->click();
    QVERIFY(logText().contains("Length \"ZZ\" is out of range 0 to 3F"));
    // Gives a command sent by mistake time to reach the chip before the list is taken as empty.
    QTest::qWait(50);
    QVERIFY(dtm->commands().isEmpty());
}

void TestHciWindow::rxTestResults()
{
    connectSim();
    setTxFields("RX_BURST_TEST");
    w->ui.phyComboBox->setCurrentText("BLE 125K");
    w->ui.rfFreqLineEdit->setText("0");
    // The four values are count, frequency offset, RSSI and carrier sense. The offset is shown
    // relative to 512, so 512 becomes 0, and the RSSI is shown negated.
    dtm->setRxResult({5, 512, 60, 7});
    // A chip that answers twice must not shift the results.
    dtm->setRepeatAnswers(true);
    w->ui.countLineEdit->setText("old");
    w->ui.txStartBtn->click();
    QCOMPARE(dtm->commands(), QStringList({"02 0C", "3A 28", "40 94"}));
    // Start clears the result of the previous run, so an old count cannot be taken for a new one.
    QCOMPARE(w->ui.countLineEdit->text(), QString());
    // End ends the test that was started, whatever the choice shows now.
    w->ui.rfModeComboBox->setCurrentText("TX_BURST_TEST");
    w->ui.txEndBtn->click();
    // The test end itself brings the count; the three queries after it bring the other values.
    QCOMPARE(dtm->commands().mid(3), QStringList({"C0 00", "FF 00", "FF 08", "FF 0C"}));
    QCOMPARE(w->ui.countLineEdit->text(), QStringLiteral("5"));
    QCOMPARE(w->ui.foffLineEdit->text(), QStringLiteral("0"));
    QCOMPARE(w->ui.rssiLineEdit->text(), QStringLiteral("-60"));
    QCOMPARE(w->ui.carrSensLineEdit->text(), QStringLiteral("7"));
    QVERIFY(logText().contains("COUNT: 5 FOFF: 0 RSSI: -60 CARR_SENS: 7 "));

    // A test end answered by a status event gives no count.
    dtm->setRepeatAnswers(false);
    dtm->setEndAnswersStatus(true);
    w->ui.rfModeComboBox->setCurrentText("RX_BURST_TEST");
    w->ui.txStartBtn->click();
    w->ui.txEndBtn->click();
    // The count field is empty rather than 0, as no packet report came, while the values asked for
    // separately are still shown.
    QCOMPARE(w->ui.countLineEdit->text(), QString());
    QCOMPARE(w->ui.foffLineEdit->text(), QStringLiteral("0"));
}

// In this mode the chip reports by itself after FF 10, so waitingReply stays set from Start until
// End instead of falling back after each command.
void TestHciWindow::rxAutoReports()
{
    connectSim();
    setTxFields("RX_AUTO");
    dtm->setRxResult({9, 514, 70, 3});
    w->ui.txStartBtn->click();
    QCOMPARE(dtm->commands(), QStringList({"02 04", "3A 28", "4C 94", "FF 10"}));
    QVERIFY(w->quickRfAutoMode);
    QVERIFY(waitingReply);
    // Waits for carrier sense, after which the other three fields can be compared at once. The
    // offset is 514 - 512 = 2.
    QTRY_COMPARE(w->ui.carrSensLineEdit->text(), QStringLiteral("3"));
    QCOMPARE(w->ui.countLineEdit->text(), QStringLiteral("9"));
    QCOMPARE(w->ui.foffLineEdit->text(), QStringLiteral("2"));
    QCOMPARE(w->ui.rssiLineEdit->text(), QStringLiteral("-70"));
    // A register read would take the reports for its bytes.
    w->ui.regAddrLineEdit->setText("40000100");
    w->ui.regRead->click();
    QVERIFY(logText().contains("Register read refused while RX_AUTO runs"));
    QVERIFY(w->quickRfAutoMode);
    // Still the four commands of Start: the refused read sent nothing.
    QCOMPARE(dtm->commands().size(), 4);
    w->ui.txEndBtn->click();
    QCOMPARE(dtm->commands().last(), QStringLiteral("C0 00"));
    QVERIFY(!w->quickRfAutoMode);
    QVERIFY(!waitingReply);
    // A leftover report in the ring would be taken for the answer to the next command.
    QVERIFY(w->replyRing.isEmpty());
}

void TestHciWindow::endDuringStart()
{
    connectSim();
    setTxFields("TX_BURST_TEST");
    // Without answers, Start stays in its first wait long enough for the timer to press End from
    // inside it.
    dtm->setSilent(true);
    QTimer::singleShot(300, w->ui.txEndBtn, &QPushButton::click);
    w->ui.txStartBtn->click();
    // End ran inside Start's first wait: it ended the test, and Start sent nothing more.
    QCOMPARE(dtm->commands(), QStringList({"00 00", "C0 00", "FF 04"}));
    QVERIFY(!waitingReply);
    QVERIFY(!w->quickRfAutoMode);
    QVERIFY(w->quickRfStartedMode.isEmpty());
}

// The port is never opened. Both ways of sending, a test start and a register write, have to stop
// before anything is logged as sent, and without leaving a wait behind.
void TestHciWindow::closedPortSendsNothing()
{
    setTxFields("TX_BURST_TEST");
    w->ui.txStartBtn->click();
    w->ui.regAddrLineEdit->setText("100");
    w->ui.regValLineEdit->setText("1");
    w->ui.regWrite->click();
    QVERIFY(logText().contains("Device not connected"));
    QVERIFY(!logText().contains("UART TX HEX"));
    QVERIFY(!waitingReply);
}

void TestHciWindow::registers()
{
    connectSim();
    sim->setReg(0x40000100, 0x12345678);
    w->ui.regAddrLineEdit->setText(" 0x40000100");
    w->ui.regRead->click();
    // FE 01 asks for a read and is followed by the address, high byte first. The leading space and
    // the 0x typed above are accepted and dropped.
    QCOMPARE(dtm->commands(), QStringList({"FE 01 40 00 01 00"}));
    QCOMPARE(w->ui.regValLineEdit->text(), QStringLiteral("12345678"));
    QVERIFY(logText().contains("regVal: 0x12345678"));

    w->ui.regValLineEdit->setText("A5");
    w->ui.regWrite->click();
    QTRY_COMPARE(sim->reg(0x40000100), 0xA5u);

    // The field goes into the value read now, not the text shown.
    w->ui.regValLineEdit->setText("FFFFFFFF");
    w->ui.regAddrHighbitLineEdit->setText("7");
    w->ui.regAddrLowBitLineEdit->setText("4");
    w->ui.regValLineEdit_2->setText("5");
    w->ui.subWrite->click();
    // The register holds A5. Bits 7 to 4 are cleared, which leaves 05, and 5 shifted left by four
    // is 50: together 55. Built on the FFFFFFFF shown in the field, the result would have been
    // FFFFFF5F.
    QTRY_COMPARE(sim->reg(0x40000100), 0x55u);
    QCOMPARE(dtm->commands().mid(2), QStringList({"FE 01 40 00 01 00", "FE 02 40 00 01 00 00 00 00 55"}));
    // The value field is left as it was: a plain Write after it writes what it shows.
    QCOMPARE(w->ui.regValLineEdit->text(), QStringLiteral("FFFFFFFF"));
    w->ui.regWrite->click();
    QTRY_COMPARE(sim->reg(0x40000100), 0xFFFFFFFFu);

    // A field of all 32 bits is the edge case for the mask: shifting a 32-bit one by the full
    // width is undefined in C++.
    w->ui.regAddrHighbitLineEdit->setText("31");
    w->ui.regAddrLowBitLineEdit->setText("0");
    w->ui.regValLineEdit_2->setText("CAFEF00D");
    w->ui.subWrite->click();
    QTRY_COMPARE(sim->reg(0x40000100), 0xCAFEF00Du);

    dtm->clearCommands();
    // The value is hex: 15 is 21 and needs five bits, while a field of four holds at most F.
    w->ui.regValLineEdit_2->setText("15");
    w->ui.regAddrHighbitLineEdit->setText("7");
    w->ui.regAddrLowBitLineEdit->setText("4");
    w->ui.subWrite->click();
    QVERIFY(logText().contains("Value 15 does not fit the 4-bit field 7:4"));
    w->ui.regAddrLineEdit->setText("123456789");
    w->ui.regRead->click();
    QVERIFY(logText().contains("Register address \"123456789\" is not 1 to 8 hex digits"));
    // Spaces around an address are tolerated, as above, but one inside it makes the write refused.
    w->ui.regAddrLineEdit->setText("40 00");
    w->ui.regWrite->click();
    QTest::qWait(50);
    QVERIFY(dtm->commands().isEmpty());
}

// The chip answers a register read with the boot loader's text instead of the test
// interface's value (it is not in its test mode): no value is shown, the field keeps its
// text, a red line says what came, and a bit-field write built on that read sends nothing.
void TestHciWindow::registerReadWithoutAValue_data()
{
    QTest::addColumn<QByteArray>("answer");  // empty: the boot loader's own refusal
    QTest::addColumn<QString>("line");
    // The expected texts break off inside the quoted reply, so they fix how it begins and not how
    // it ends.
    QTest::newRow("refused") << QByteArray() << "Register read refused: \"#ER";
    QTest::newRow("verdict without a value") << QByteArray("\r\n#OK>>:") << "Register read answered without a value: \"#OK";
}

void TestHciWindow::registerReadWithoutAValue()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, line);
    // The handler replaces the chip's own answer with the given text; with an empty answer it is
    // not installed and the chip refuses by itself.
    if (!answer.isEmpty())
        sim->setRawHandler([answer](SimChip &, const QByteArray &, QByteArray *out) {
            *out = answer;
            return true;
        });
    // connectSim is not used here, as SimDtm would answer the read with a real value.
    QVERIFY(sim->start());
    w->ui.uartPortComboBox->addItem(sim->portPath());
    w->ui.uartPortComboBox->setCurrentIndex(w->ui.uartPortComboBox->count() - 1);
    w->ui.baudRateComboBox->setCurrentText("115200");
    QVERIFY(w->OpenSerialPort());
    // The register does hold a value, so the untouched field below is due to the answer and not to
    // an empty register.
    sim->setReg(0x40000100, 0x12345678);
    w->ui.regAddrLineEdit->setText("40000100");
    w->ui.regValLineEdit->setText("A5");
    w->ui.regRead->click();
    QVERIFY(sim->received().startsWith(QByteArray::fromHex("fe0140000100")));
    QCOMPARE(w->ui.regValLineEdit->text(), QStringLiteral("A5"));
    QVERIFY2(logText().contains(line), qPrintable(logText()));
    QVERIFY(!logText().contains("regVal:"));
    // The HTML is searched to see the colour, so the words appear with their no-break spaces.
    QVERIFY(w->util.logHtml.contains(QStringLiteral("color:#ff0000;\">Register&nbsp;read&nbsp;")));

    w->ui.regAddrHighbitLineEdit->setText("7");
    w->ui.regAddrLowBitLineEdit->setText("4");
    w->ui.regValLineEdit_2->setText("5");
    // A bit-field write reads the register first. FE 02 is the write command, and it must not
    // follow when that read gave no value.
    w->ui.subWrite->click();
    QVERIFY2(!logText().contains("UART TX HEX : FE 02"), qPrintable(logText()));
    QCOMPARE(sim->reg(0x40000100), 0x12345678u);
}

void TestHciWindow::presets()
{
    connectSim();
    QFile f(dir->filePath("rfpresets/p1.csv"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("# a comment\n40000100,00000001\n\nno comma here\n40000104,2\n");
    f.close();
    // The first item put into an emptied combo box becomes its current one, so no separate
    // selection is needed.
    w->ui.rfPresetComboBox->clear();
    w->ui.rfPresetComboBox->addItem("p1");
    w->ui.rfPreRunButton->click();
    // Waits for the register written last; the earlier one is then already set. The malformed line
    // between them was skipped without stopping the run.
    QTRY_COMPARE(sim->reg(0x40000104), 2u);
    QCOMPARE(sim->reg(0x40000100), 1u);
    QVERIFY(logText().contains("csv file line.3 format error! Skip..."));
    QCOMPARE(w->ui.regAddrLineEdit->text(), QStringLiteral("40000104"));
    // A file saved with CR line ends has its lines too.
    QFile cr(dir->filePath("rfpresets/cr.csv"));
    QVERIFY(cr.open(QIODevice::WriteOnly));
    cr.write("# saved with CR alone\r40000108,5\r\r4000010C,6\r");
    cr.close();
    w->ui.rfPresetComboBox->clear();
    w->ui.rfPresetComboBox->addItem("cr");
    w->ui.rfPreRunButton->click();
    QTRY_COMPARE(sim->reg(0x4000010C), 6u);
    QCOMPARE(sim->reg(0x40000108), 5u);

    // Presets are read from the presets folder only.
    w->ui.rfPresetComboBox->clear();
    // The folder part is dropped and p1.csv found in the presets folder, so its two writes are
    // what arrives.
    w->ui.rfPresetComboBox->addItem("../rfpresets/p1.csv");
    dtm->clearCommands();
    w->ui.rfPreRunButton->click();
    QTRY_COMPARE(dtm->commands().size(), 2);
    w->ui.rfPresetComboBox->clear();
    w->ui.rfPresetComboBox->addItem("missing");
    w->ui.rfPreRunButton->click();
    QVERIFY(logText().contains("preset csv file load failed!"));
    // One rule for a suffix's case: "P2.CSV" is a preset file, not "P2.CSV.csv".
    QVERIFY(QFile::copy(f.fileName(), dir->filePath("rfpresets/P2.CSV")));
    w->ui.rfPresetComboBox->clear();
    w->ui.rfPresetComboBox->addItem("P2.CSV");
    dtm->clearCommands();
    w->ui.rfPreRunButton->click();
    QTRY_COMPARE(dtm->commands().size(), 2);
    // Over 2 GiB (sparse): read as empty once, and nothing at all was said.
    QFile big(dir->filePath("rfpresets/big.csv"));
    // 2^31 bytes is one more than an int can hold. The file is only given this length, so it takes
    // hardly any disk space.
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(1) << 31));
    big.close();
    w->ui.rfPresetComboBox->clear();
    w->ui.rfPresetComboBox->addItem("big");
    w->ui.rfPreRunButton->click();
    QVERIFY(logText().contains("Cannot read " + QDir::toNativeSeparators(big.fileName()) + ": the file is too large"));
    QVERIFY(big.remove());

    // The far side gone: the first write fails, is not shown as sent, and ends the run.
    const QString port = w->serialPort.portName();
    w->ui.rfPresetComboBox->clear();
    w->ui.rfPresetComboBox->addItem("p1");
    w->util.logHtml.clear();
    // Taken down before the chip stops because it is built on it; the reset in cleanup then finds
    // nothing left to do.
    dtm.reset();
    sim->stop();
    w->ui.rfPreRunButton->click();
    QVERIFY(logText().contains(" Error:Serial port " + port + " lost"));
    QVERIFY2(logText().contains("Preset stopped at line 2: the write failed"), qPrintable(logText()));
    QVERIFY(!logText().contains("UART TX"));
    QVERIFY(!logText().contains("format error"));
    QCOMPARE(w->ui.regAddrLineEdit->text(), QStringLiteral("40000100"));
}

// Each slider and its text field set each other, and several of them round or clamp on the way.
// The checks make sure that the two end in agreement without overwriting each other in a loop.
void TestHciWindow::parameterControls()
{
    Ui_MainWindow &ui = w->ui;
    ui.phyComboBox->setCurrentText("BLE 1M");
    ui.rfFreqSlider->setValue(12);
    QCOMPARE(ui.rfFreqLineEdit->text(), QStringLiteral("12"));
    // 2402 + 2 x 12 = 2426.
    QCOMPARE(ui.chnFreqLabel->text(), QStringLiteral("(2426MHz)"));
    // The BLE channels run from 0 to 39, so 99 is pulled back to 39.
    ui.rfFreqLineEdit->setText("99");
    QCOMPARE(ui.rfFreqLineEdit->text(), QStringLiteral("39"));
    ui.phyComboBox->setCurrentText("ZigBee");
    // ZigBee has 16 channels. Changing the PHY also puts the channel back to 0 and sets a new
    // length, so what was typed before is lost.
    QCOMPARE(ui.rfFreqSlider->maximum(), 15);
    QCOMPARE(ui.rfFreqLineEdit->text(), QStringLiteral("0"));
    QCOMPARE(ui.chnFreqLabel->text(), QStringLiteral("(2405MHz)"));
    QCOMPARE(ui.rfLenLineEdit->text(), QStringLiteral("14"));

    ui.tpcalManuCheckBox->setChecked(true);
    ui.rfTpCalSlider->setValue(10);
    // The field is hex and one slider step counts two: 10 gives 20, or 14 hex.
    QCOMPARE(ui.rfTpCalLineEdit->text(), QStringLiteral("14"));
    ui.rfTpCalLineEdit->setText("15");
    // 15 hex is 21, and half of it, rounded down, is step 10. The text must keep the odd value
    // instead of being set back to 14 by the slider.
    QCOMPARE(ui.rfTpCalSlider->value(), 10);
    QCOMPARE(ui.rfTpCalLineEdit->text(), QStringLiteral("15"));
    ui.tpcalManuCheckBox->setChecked(false);
    QCOMPARE(ui.rfTpCalLineEdit->text(), QStringLiteral("0"));
    QVERIFY(!ui.rfTpCalSlider->isEnabled());

    ui.rfFreqOffSlider->setValue(0);
    QCOMPARE(ui.rfFreqOffLineEdit->text(), QStringLiteral("-200"));
    ui.rfFreqOffLineEdit->setText("50");
    // One step is 20 above a start of -200: (50 + 200) / 20 is 12 rounded down, and 12 x 20 - 200
    // gives 40, so here the text is corrected to the step.
    QCOMPARE(ui.rfFreqOffSlider->value(), 12);
    QCOMPARE(ui.rfFreqOffLineEdit->text(), QStringLiteral("40"));

    ui.TXpowerChipVersionSel->setCurrentIndex(1);
    ui.rfFreqOffBox->setCurrentText("5dBm");
    QCOMPARE(ui.rfPowerLineEdit->text(), QStringLiteral("3F"));
    QCOMPARE(ui.rfPowerSlider->value(), 63);
    QCOMPARE(ui.rfXtalCapSlider->maximum(), 31);

    // Step 10 is the middle: 10 x 20 - 200 = 0, as the saved file shows.
    ui.rfFreqOffSlider->setValue(10);
    ui.rfXtalCapLineEdit->setText("16");
    ui.rfPowerLineEdit->setText("A");
    w->SaverfParam();
    QFile saved(dir->filePath("zrfQuickSetSetting.log"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("\nFREQ_OFF: 0KHz\nXTAL_CAP: 16(HEX)\nTX_Power: A(HEX)\n"));
    QVERIFY(logText().contains("Save rf quick set parameter successfully!"));
    // The folder does not exist, so the file cannot be created and the failure must be logged.
    w->appDirPath = dir->filePath("no/such/folder");
    w->SaverfParam();
    QVERIFY(logText().contains("Save rf quick set parameter failed"));
}

void TestHciWindow::parsingPopup()
{
    ParsingSetting *popup = parsingSettingDlg;
    QVERIFY(popup);
    QCOMPARE(popup->objectName(), QStringLiteral("ParsingSettingDialog"));
    // The first argument is the feature choice and the second the description choice. takeFirst
    // removes each signal, so the next check sees the one that follows.
    QSignalSpy spy(popup, SIGNAL(elementChanged(bool, bool)));
    popup->descriptionCheckBox->setChecked(true);
    QCOMPARE(spy.takeFirst(), QVariantList({false, true}));
    popup->featureCheckBox->setChecked(true);
    QCOMPARE(spy.takeFirst(), QVariantList({true, true}));
    // The flags used when packets are logged must follow the two boxes.
    QVERIFY(showLeFeature && showDescription);
    popup->featureCheckBox->setChecked(false);
    popup->descriptionCheckBox->setChecked(false);
    QVERIFY(!showLeFeature && !showDescription);

    // Shown while the pointer rests on "Auto parsing"; hidden once it leaves the pop-up.
    QHoverEvent enter(QEvent::HoverEnter, QPointF(1, 1), QPointF(-1, -1));
    QApplication::sendEvent(w->ui.dbgMonitorCheckBox, &enter);
    QVERIFY(popup->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(popup, &leave);
    QVERIFY(!popup->isVisible());
}

// Makes a main function with a QApplication that runs the private slots in their declared order, a
// slot with a _data partner once for each row. The moc output is included below because the
// Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestHciWindow)
#include "test_hciwindow.moc"
