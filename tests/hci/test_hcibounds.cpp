// What a description file of huge entries may cost the window: one packet from the chip
// prints a number of log lines bounded by its own bytes, and the composer refuses an entry
// or a group count whose parameters no packet carries, or whose rows no table holds,
// before it builds a row or an editor of it.
#include <QtTest>

#include <QComboBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <memory>

#include "app/velmora.h"
#include "hci/mylineedit.h"
#include "tests/hci/paramlines.h"
#include "simchip.h"
#include "tests/windowfixture.h"

class TestHciBounds : public QObject, protected WindowFixture<> {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void onePacketPrintsWithinItsBytes_data();
    void onePacketPrintsWithinItsBytes();
    void composerBoundsTheTableFirst_data();
    void composerBoundsTheTableFirst();
    void lengthBeforeTheClosingSemicolon();

private:
    // "csv": chosen in the chooser; "byLine", "lines": then read by an older loader.
    void loadFile(const QByteArray &text, const QString &loader = "csv");
    QTreeWidgetItem *entry(const QString &section, const QString &name);
    int editors() const { return w->ui.rfCmdTable->findChildren<MyLineEdit *>().size(); }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<SimChip> sim;
};

void TestHciBounds::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(dir->path()).mkpath("cmdEvtList"));
    openWindow();
    w->appDirPath = dir->path();
    w->sysFileDir = dir->filePath("cmdEvtList");
    sim = std::make_unique<SimChip>();
}

void TestHciBounds::cleanup()
{
    closeWindow();
    sim.reset();
}

void TestHciBounds::loadFile(const QByteArray &text, const QString &loader)
{
    QFile f(w->sysFileDir + "/Huge.csv");
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(text), qint64(text.size()));
    f.close();
    w->sysFileList = w->FindSysFile();
    w->ShowSysFile();
    const int index = w->ui.cfgFileComboBox->findText("Huge.csv");
    QVERIFY(index > 0);
    w->ui.cfgFileComboBox->setCurrentIndex(index);
    if (loader == "byLine")
        w->LoadSysFileByLine(index);
    else if (loader == "lines")
        w->LoadCfgFile(index);
    QVERIFY(logText().contains("Load system files successfully!"));
}

QTreeWidgetItem *TestHciBounds::entry(const QString &section, const QString &name)
{
    for (int i = 0; i < w->ui.treeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = w->ui.treeWidget->topLevelItem(i);
        for (int k = 0; top->text(0) == section && k < top->childCount(); ++k)
            if (top->child(k)->text(0) == name)
                return top->child(k);
    }
    return nullptr;
}

void TestHciBounds::onePacketPrintsWithinItsBytes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QString>("name");

    // Each pass of the group takes one byte (its length member) and shows 2,000 members.
    QTest::newRow("a group of 2,000 members, a 258-byte event")
        << "Event Name,;\nHuge Group,,,0x3E,0x08,,\"Sub#1B#08\nNum#1B#00\nLen[i]#1B#00\nData[i]#0B#00\n" +
               ParamLines("M", "[i]", 1998, "0B") + "\",,;\n"
        << QByteArray::fromHex("043eff08ff") + QByteArray(253, '\0') << "Huge Group";
    QTest::newRow("20,000 parameters of no length, a 3-byte event")
        << "Event Name,;\nNothing,,,0x1B,,,\"" + ParamLines("Z", "", 20000, "0B") + "\",,;\n"
        << QByteArray::fromHex("041b00") << "Nothing";
}

// The packet arrives from the chip and goes the receive path into the log: a line that
// shows none of its bytes is paid for by one that does (a few spare), and a line says
// the decode was cut.
void TestHciBounds::onePacketPrintsWithinItsBytes()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, packet);
    QFETCH(QString, name);
    QVERIFY(sim->start());
    w->ui.uartPortComboBox->addItem(sim->portPath());
    w->ui.uartPortComboBox->setCurrentIndex(w->ui.uartPortComboBox->count() - 1);
    w->ui.baudRateComboBox->setCurrentText("115200");
    QVERIFY(w->OpenSerialPort());
    loadFile(file);
    w->ui.dbgMonitorCheckBox->setChecked(true);
    const qint64 before = w->util.lineCount;
    sim->emitBytes(packet);
    const QString cut = "decode cut: " + name + " lists more parameters than the packet's " +
                        QString::number(packet.size() - 3) + " bytes of parameters fill; the rest is not shown";
    // The line that says so is the packet's last.
    QTRY_VERIFY_WITH_TIMEOUT(logText().contains(cut), 60000);
    QVERIFY2(logText().contains("Data_Name: " + name), qPrintable(logText().right(2000)));
    const qint64 lines = w->util.lineCount - before;
    QVERIFY2(lines <= 4 * packet.size() + 40, qPrintable(QString::number(lines)));
    QCOMPARE(w->replyRing.count(), 0);
}

// Description files of many parameters or group members: of bytes, and of none (which
// pass every byte bound), counted by a typed count, also inside the return parameters a
// Command Complete event carries.
void TestHciBounds::composerBoundsTheTableFirst_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("loader");   // "csv": the chooser; "byLine", "lines": the older loaders
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("count");    // typed into the group's count; empty: none
    QTest::addColumn<int>("rows");         // the table's rows afterwards
    QTest::addColumn<QString>("refusal");  // the one line logged; empty: composed
    QTest::addColumn<QString>("line");     // the line composed; empty: not compared

    const QByteArray zeroGroup = "Event Name,;\nZero Group,,,0x3E,0x0A,,\"Sub#1B#0A\nNum#1B#00\n" +
                                 ParamLines("D", "[i]", 50000, "0B") + "\",,;\n";
    const QString zeroRefused = "No rows were made for the group of \"Zero Group\": the table would take %1 rows; "
                                "it holds at most 511";
    QTest::newRow("50,000 one-byte parameters")
        << "Command Name,;\nMany,,,0x0001,0x3F,,\"" + ParamLines("P", "", 50000, "1B") + "\",,;\n" << "csv"
        << "[Command]" << "Many" << "" << 0
        << "The entry \"Many\" is not shown: the parameters take 50000 bytes; an HCI packet carries at most 255"
        << "";
    QTest::newRow("50,000 parameters of no bytes")
        << "Command Name,;\nZeros,,,0x0001,0x3F,,\"" + ParamLines("Z", "", 50000, "0B") + "\",,;\n" << "csv"
        << "[Command]" << "Zeros" << "" << 0
        << "The entry \"Zeros\" is not shown: the table would take 50001 rows; it holds at most 511" << "";
    QTest::newRow("50,000 members of no bytes, count 01")
        << zeroGroup << "csv" << "[Event]" << "Zero Group" << "01" << 3 << zeroRefused.arg(50003) << "";
    QTest::newRow("50,000 members of no bytes, count 02")
        << zeroGroup << "csv" << "[Event]" << "Zero Group" << "02" << 3 << zeroRefused.arg(100003) << "";
    // Typed "2" then "0": the count is hex, 32 passes.
    QTest::newRow("50,000 members of no bytes, count 20")
        << zeroGroup << "csv" << "[Event]" << "Zero Group" << "20" << 3 << zeroRefused.arg(1600003) << "";
    QTest::newRow("a count above 32")
        << zeroGroup << "csv" << "[Event]" << "Zero Group" << "21" << 3
        << "No rows were made for the group of \"Zero Group\": a count of 33 is more than 32" << "";
    // The largest table still made: 3 rows before the group and 2 passes of 254 members.
    const QByteArray edge = "Event Name,;\nEdge Group,,,0x3E,0x0A,,\"Sub#1B#0A\nNum#1B#00\n" +
                            ParamLines("D", "[i]", 254, "0B") + "\",,;\n";
    QTest::newRow("511 rows are made") << edge << "csv" << "[Event]" << "Edge Group" << "02" << 511 << "" << "";
    QTest::newRow("765 rows are not")
        << edge << "csv" << "[Event]" << "Edge Group" << "03" << 3
        << "No rows were made for the group of \"Edge Group\": the table would take 765 rows; it holds at most 511"
        << "";
    // A group of no bytes in a command's return parameters, shown under the event that
    // answers it: 5 rows before the group (event code, N, opcode, Status, Num).
    const QByteArray nested = "Command Name,;\nReturns,,,0x0001,0x3F,,,\"Status#1B#00\nNum#1B#00\n" +
                              ParamLines("R", "[i]", 300, "0B") +
                              "\",;\nEvent Name,;\nCommand Complete Event,,,0x0E,,,\"N#1B#01\n"
                              "Command_Opcode#2B#0000\nReturn_Parameter#0B#00\",,;\n";
    QTest::newRow("returned group, count 01")
        << nested << "csv" << "[Command Complete Event]" << "Returns" << "01" << 305 << "" << "";
    QTest::newRow("returned group, count 02")
        << nested << "csv" << "[Command Complete Event]" << "Returns" << "02" << 5
        << "No rows were made for the group of \"Returns\": the table would take 605 rows; it holds at most 511" << "";
    // Typed "2" then "0": 2 and then 32 passes of 2,000 one-byte members.
    QTest::newRow("a 2,000-member group of bytes, count 20")
        << "Event Name,;\nWide Group,,,0x3E,0x09,,\"Num#1B#00\n" + ParamLines("M", "[i]", 2000, "1B") + "\",,;\n"
        << "csv" << "[Event]" << "Wide Group" << "20" << 2
        << "No rows were made for the group of \"Wide Group\": the parameters take 64001 bytes; an HCI packet "
           "carries at most 255"
        << "";
    QTest::newRow("a group that fits")
        << QByteArray("Event Name,;\nSmall Group,,,0x3E,0x09,,\"Num#1B#00\nA[i]#2B#00\nB[i]#1B#00\",,;\n") << "csv"
        << "[Event]" << "Small Group" << "03" << 8 << "" << "uartf, 04 3E 0A 03 0000 00 0000 00 0000 00 ";
    // Fields of bits (no bytes) of a test command, and the older line format.
    QTest::newRow("a test command of 50,000 fields")
        << "Test_Transmitter_Command Name,;\nBig_Test,,d,,,,\"" + ParamLines("F", "", 50000, "1bits") + "\",,;\n"
        << "byLine" << "[Test_Transmitter_Command]" << "Big_Test" << "" << 0
        << "The entry \"Big_Test\" is not shown: the table would take 50001 rows; it holds at most 511" << "";
    QByteArray oldFormat = "[HCI_CMD]\ncmdName:Old_Wide, opCode:0x200A, {";
    for (int i = 0; i < 50000; ++i)
        oldFormat += "name:P" + QByteArray::number(i) + ", lenth:-, deVal:0x00, comment:c, ";
    QTest::newRow("the older format, 50,000 parameters")
        << oldFormat + "}\n" << "lines" << "[HCI_CMD]" << "Old_Wide" << "" << 0
        << "The entry \"Old_Wide\" is not shown: the table would take 50001 rows; it holds at most 511" << "";
}

// Counts the editors placed in a table: each goes into its viewport.
class EditorsPlaced : public QObject {
public:
    explicit EditorsPlaced(QWidget *viewport) { viewport->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::ChildAdded && qobject_cast<MyLineEdit *>(static_cast<QChildEvent *>(e)->child()))
            ++count;
        return false;
    }
};

// An entry and a typed group count are judged from their lengths, their rows and the count
// before a row of them is made: a refused one leaves the rows before the group (or none),
// each with its editor, no editor built and dropped, one line naming the entry and the
// reason, and nothing to send.
void TestHciBounds::composerBoundsTheTableFirst()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, loader);
    QFETCH(QString, section);
    QFETCH(QString, name);
    QFETCH(QString, count);
    QFETCH(int, rows);
    QFETCH(QString, refusal);
    QFETCH(QString, line);
    loadFile(file, loader);
    QTreeWidgetItem *item = entry(section, name);
    QVERIFY(item);
    QTableWidget *table = w->ui.rfCmdTable;
    EditorsPlaced placed(table->viewport());
    if (loader == "lines")
        w->GetSelectedCmd(item, 0);
    else
        emit w->ui.treeWidget->itemClicked(item, 0);
    if (!count.isEmpty()) {
        auto *edit = qobject_cast<MyLineEdit *>(table->cellWidget(table->rowCount() - 1, 2));
        QVERIFY(edit);
        QTest::keyClicks(edit, count);
    }
    QCOMPARE(table->rowCount(), rows);
    QCOMPARE(placed.count, rows);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(editors(), rows);
    const QString sent = w->ui.cmdLineEdit->currentText();
    if (refusal.isEmpty()) {
        QVERIFY2(!logText().contains("is not shown") && !logText().contains("No rows were made"),
                 qPrintable(logText().right(500)));
        QVERIFY(sent.startsWith("uartf, "));
        if (!line.isEmpty())
            QCOMPARE(sent, line);
        return;
    }
    // A line for each key of the count at most, the last one saying why.
    const QStringList logged =
        logText().split('\n').filter(name).filter(QRegularExpression("is not shown|No rows were made"));
    QVERIFY2(!logged.isEmpty() && logged.size() <= qMax(1, count.size()) && logged.last().endsWith(refusal),
             qPrintable(logText().right(500)));
    QCOMPARE(sent, QString());
}

// A length written right before the record's closing ";" is the length the reader keeps:
// refused like the same length anywhere else, in the file's load and in the composer.
void TestHciBounds::lengthBeforeTheClosingSemicolon()
{
    loadFile("Command Name,;\n"
             "Fine,,,0x0001,0x3F,,\"P#255B#00\",,;\n"
             "Quoted,,,0x0002,0x3F,,\"A#1B#00\nP#300B\";\n"
             "Bare,,,0x0003,0x3F,,P#300B;\n"
             "Returned,,,0x0004,0x3F,,,\"Status#1B#00\nR#256B\";\n"
             "Last,,,0x0005,0x3F,,\"A#1B#00\nB#2B\";\n");
    const QString path = QDir::toNativeSeparators(w->sysFileDir + "/Huge.csv");
    const QString why = " is longer than an HCI packet carries (255 bytes): ";
    QVERIFY(logText().contains(path + " line 4: the parameter P of 300B" + why + "Quoted is left out"));
    QVERIFY(logText().contains(path + " line 5: the parameter P of 300B" + why + "Bare is left out"));
    QVERIFY(logText().contains(path + " line 7: the parameter R of 256B" + why + "Returned is left out"));
    QVERIFY(entry("[Command]", "Fine"));
    for (const char *name : {"Quoted", "Bare", "Returned"})
        QVERIFY2(!entry("[Command]", name), name);
    QVERIFY(!w->util.FindCmdRecord("FC02"));
    QVERIFY(!w->util.FindCmdRecord("FC03"));
    QVERIFY(!w->util.FindCmdRecord("FC04"));

    // The composer reads the lengths as the reader does: the last one keeps its 2 bytes.
    emit w->ui.treeWidget->itemClicked(entry("[Command]", "Last"), 0);
    QCOMPARE(w->ui.cmdLineEdit->currentText(), QStringLiteral("uartf, 01 FC05 03 00 0000 "));
    // Offered all the same, the composer refuses it before an editor is built.
    auto *crafted = new QTreeWidgetItem(entry("[Command]", "Fine")->parent());
    crafted->setText(0, "Quoted");
    crafted->setData(0, Qt::UserRole, QStringLiteral("Quoted,,,0x0002,0x3F,,\"A#1B#00\nP#300B\";\n"));
    emit w->ui.treeWidget->itemClicked(crafted, 0);
    QCOMPARE(w->ui.rfCmdTable->rowCount(), 0);
    QCOMPARE(w->ui.cmdLineEdit->currentText(), QString());
    QVERIFY(logText().contains("The entry \"Quoted\" is not shown: the parameter P of 300B is longer than an HCI "
                               "packet carries (255 bytes)"));
}

QTEST_MAIN(TestHciBounds)
#include "test_hcibounds.moc"
