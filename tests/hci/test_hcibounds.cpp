// What a description file of huge entries may cost the window: one packet from the chip
// prints a number of log lines bounded by its own bytes, and the composer refuses an entry
// whose parameters no packet carries before it builds a row or an editor of it.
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
    void composerJudgesTheTotalFirst_data();
    void composerJudgesTheTotalFirst();
    void lengthBeforeTheClosingSemicolon();

private:
    void loadFile(const QByteArray &text);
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

void TestHciBounds::loadFile(const QByteArray &text)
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

void TestHciBounds::composerJudgesTheTotalFirst_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("count");  // typed into the group's count; empty: none
    QTest::addColumn<QString>("refusal");

    QTest::newRow("50,000 one-byte parameters")
        << "Command Name,;\nMany,,,0x0001,0x3F,,\"" + ParamLines("P", "", 50000, "1B") + "\",,;\n"
        << "[Command]" << "Many" << "" << "The parameters take 50000 bytes; an HCI command carries at most 255";
    // Typed "2" then "0": 2 and then 32 passes of 2,000 one-byte members, after the count.
    QTest::newRow("a 2,000-member group, count typed 20")
        << "Event Name,;\nWide Group,,,0x3E,0x09,,\"Num#1B#00\n" + ParamLines("M", "[i]", 2000, "1B") + "\",,;\n"
        << "[Event]" << "Wide Group" << "20" << "The parameters take 64001 bytes; an HCI command carries at most 255";
    // Rows of a group that fits are still made.
    QTest::newRow("a group that fits")
        << QByteArray("Event Name,;\nSmall Group,,,0x3E,0x09,,\"Num#1B#00\nA[i]#2B#00\nB[i]#1B#00\",,;\n")
        << "[Event]" << "Small Group" << "03" << "";
}

// The total of an entry is judged from its lengths and the typed count before a row of it
// is made; a refused entry leaves the table without an editor and nothing to send.
void TestHciBounds::composerJudgesTheTotalFirst()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, name);
    QFETCH(QString, count);
    QFETCH(QString, refusal);
    loadFile(file);
    QTreeWidgetItem *item = entry(section, name);
    QVERIFY(item);
    emit w->ui.treeWidget->itemClicked(item, 0);
    if (!count.isEmpty()) {
        QCOMPARE(w->ui.rfCmdTable->rowCount(), 2);
        auto *edit = qobject_cast<MyLineEdit *>(w->ui.rfCmdTable->cellWidget(1, 2));
        QVERIFY(edit);
        QTest::keyClicks(edit, count);
    }
    const QString line = w->ui.cmdLineEdit->currentText();
    if (refusal.isEmpty()) {
        // 03: three passes of two rows each below the count.
        QCOMPARE(w->ui.rfCmdTable->rowCount(), 8);
        QCOMPARE(line, QStringLiteral("uartf, 04 3E 0A 03 0000 00 0000 00 0000 00 "));
        return;
    }
    QVERIFY2(logText().contains(refusal), qPrintable(logText().right(500)));
    QCOMPARE(line, QString());
    // The rows before the group at most, each with its editor.
    QVERIFY(w->ui.rfCmdTable->rowCount() <= 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(editors(), w->ui.rfCmdTable->rowCount());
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
    QVERIFY(logText().contains("The parameter P of 300B is longer than an HCI packet carries (255 bytes): the entry is "
                               "not shown"));
}

QTEST_MAIN(TestHciBounds)
#include "test_hcibounds.moc"
