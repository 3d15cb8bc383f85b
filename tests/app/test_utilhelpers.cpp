// Utility's widget and file helpers and its message box.
#include <QtTest>

#include <QLineEdit>
#include <QMessageBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "app/utility.h"

// Calls Utility's helpers on small tables, a tree, temporary files and a settings file, and
// compares what they return or leave behind with fixed expectations. The class has no fields: each
// slot builds its own widgets and folders, so the slots can run in any order. removeTableRows runs
// once per row of removeTableRows_data, which Qt Test pairs with it by name. The message box is
// the one case that needs the event loop, since the test has to answer it while the call is still
// blocked.
class TestUtilHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tableCells();
    void setCellEditable();
    void removeTableRows_data();
    void removeTableRows();
    void treeItem();
    void listFiles();
    void findLineInFile();
    void messageBox();
    void flashCmdWordWaits();
};

void TestUtilHelpers::tableCells()
{
    QTableWidget table(2, 2);
    // The colon and the space are there to be stripped: "11:22 33" has to come back as "112233".
    table.setCellWidget(0, 0, new QLineEdit(QStringLiteral("11:22 33")));
    QCOMPARE(Utility::CellWidgetText(&table, 0, 0), QStringLiteral("112233"));
    QCOMPARE(Utility::CellWidgetText(&table, 1, 1), QString());  // no line edit there

    Utility::SetTableCell(&table, 1, 0, QStringLiteral("v"), Qt::AlignCenter);
    QCOMPARE(table.item(1, 0)->text(), QStringLiteral("v"));
    QCOMPARE(table.item(1, 0)->textAlignment(), int(Qt::AlignCenter));
    QCOMPARE(Utility::ItemText(table.item(1, 0)), QStringLiteral("v"));
    QCOMPARE(Utility::ItemText(nullptr), QString());
    QVERIFY(Utility::IsItemEmpty(nullptr));
    QVERIFY(!Utility::IsItemEmpty(table.item(1, 0)));

    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    Utility::SaveItemText(settings, QStringLiteral("a"), table.item(1, 0));
    // A null item still writes its key, with empty text. The contains() check below is what tells
    // that from a key never saved, as both read back as an empty string.
    Utility::SaveItemText(settings, QStringLiteral("b"), nullptr);
    QCOMPARE(settings.value(QStringLiteral("a")).toString(), QStringLiteral("v"));
    QVERIFY(settings.contains(QStringLiteral("b")));
    QCOMPARE(settings.value(QStringLiteral("b")).toString(), QString());
}

void TestUtilHelpers::setCellEditable()
{
    QTableWidget table(1, 2);
    // The cell starts without an item, so the helper has to create one to carry the flag and the
    // grey background.
    Utility::SetCellEditable(&table, 0, 0, false);  // no item yet
    QTableWidgetItem *created = table.item(0, 0);
    QVERIFY(created);
    QVERIFY(created->text().isEmpty());
    QVERIFY(!(created->flags() & Qt::ItemIsEditable));
    QCOMPARE(created->background().color(), QColor(0xF0, 0xF0, 0xF0));

    table.setItem(0, 1, new QTableWidgetItem(QStringLiteral("old")));
    Utility::SetCellEditable(&table, 0, 1, false);
    QVERIFY(table.item(0, 1)->text().isEmpty());  // an existing item loses its text
    Utility::SetCellEditable(&table, 0, 1, true);
    QVERIFY(table.item(0, 1)->flags() & Qt::ItemIsEditable);
    QCOMPARE(table.item(0, 1)->background().color(), QColor(Qt::white));
}

void TestUtilHelpers::removeTableRows_data()
{
    QTest::addColumn<int>("keep");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("rowsLeft");
    // Of 6 rows, start - keep go: keep 1, start 5 removes 4 and leaves 2; keep 2, start 3 removes
    // 1 and leaves 5. Equal values remove nothing.
    QTest::newRow("keep 3, start 3: nothing") << 3 << 3 << 6;
    QTest::newRow("keep 1, start 5") << 1 << 5 << 2;
    QTest::newRow("keep 2, start 3") << 2 << 3 << 5;
}

void TestUtilHelpers::removeTableRows()
{
    QFETCH(int, keep);
    QFETCH(int, start);
    QFETCH(int, rowsLeft);
    QTableWidget table(6, 1);
    // Each row holds its own index as text, so a row that moved can be recognised afterwards.
    for (int r = 0; r < 6; ++r)
        table.setItem(r, 0, new QTableWidgetItem(QString::number(r)));
    Utility::RemoveTableRows(&table, keep, start);
    QCOMPARE(table.rowCount(), rowsLeft);
    // The count alone would not show which row went. For keep 2, start 3, removing row 2 instead
    // of row 3 also leaves 5 rows, but index 2 would then read "3".
    QCOMPARE(table.item(keep, 0)->text(), QString::number(keep));
}

void TestUtilHelpers::treeItem()
{
    QTreeWidget tree;
    QTreeWidgetItem *item = Utility::AddTreeItem(&tree, QStringLiteral("HCI_Reset"), QStringLiteral("03 0C 00"));
    QCOMPARE(tree.topLevelItemCount(), 1);
    QCOMPARE(item->text(0), QStringLiteral("HCI_Reset"));
    QCOMPARE(item->data(0, Qt::UserRole).toString(), QStringLiteral("03 0C 00"));
    QCOMPARE(item->sizeHint(0).height(), 50);
}

void TestUtilHelpers::listFiles()
{
    QTemporaryDir dir;
    // Created out of name order, so the sorted result cannot come from the order of creation.
    for (const char *name : {"b.csv", "a.csv", ".hidden.csv", "c.txt"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // A folder whose name matches the filter; it must not be listed as a file.
    QDir(dir.path()).mkdir(QStringLiteral("sub.csv"));
#ifdef Q_OS_UNIX
    QFile::link(dir.filePath(QStringLiteral("a.csv")), dir.filePath(QStringLiteral("link.csv")));
#endif
    QStringList names;
    for (const QFileInfo &fi : Utility::ListFiles(dir.path(), {QStringLiteral("*.csv")}))
        names << fi.fileName();
    // The dot file is listed, while the folder, the link and the .txt file are left out.
    QCOMPARE(names, (QStringList{".hidden.csv", "a.csv", "b.csv"}));
    QVERIFY(Utility::ListFiles(dir.filePath(QStringLiteral("missing")), {QStringLiteral("*")}).isEmpty());
}

void TestUtilHelpers::findLineInFile()
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("cmd.csv")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Commands]\r\nHCI_Reset,0C03\r\nhci_reset,x\r\n");
    // Closing writes out the buffered bytes and hands the helper a closed file, which it opens and
    // closes itself.
    f.close();
    // The line keeps its end, but CR LF comes back as a single \n. The later line that differs
    // only in case is not the one returned.
    QCOMPARE(Utility::FindLineInFile(f, QStringLiteral("HCI_Reset")), QStringLiteral("HCI_Reset,0C03\n"));
    QVERIFY(!f.isOpen());
    // No match gives a null string, not merely an empty one. This second call also shows that the
    // same QFile can be searched again.
    QVERIFY(Utility::FindLineInFile(f, QStringLiteral("LE_Scan")).isNull());
}

void TestUtilHelpers::messageBox()
{
    Utility util;
    QString title, text;
    int icon = -1;
    // Queued before ShowMessage because that call blocks until the box is closed; the timer fires
    // inside the box's own event loop.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Copied out while the box is still open; the comparisons run only after ShowMessage has
        // returned.
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        box->accept();
    });
    util.ShowMessage(QMessageBox::Critical, QStringLiteral("Device not connected"));
    QCOMPARE(title, QStringLiteral("Tebrix"));
    QCOMPARE(text, QStringLiteral("Device not connected"));
    // icon starts at -1, which is no QMessageBox icon, so this cannot pass if the lambda never
    // found the box.
    QCOMPARE(icon, int(QMessageBox::Critical));
}

void TestUtilHelpers::flashCmdWordWaits()
{
    QElapsedTimer t;
    t.start();
    QCOMPARE(Utility::BuildFlashCmdWord(0x02, 3, 0, 4, 0, 0), 0x020AB001u);
    // Only a lower bound, in nanoseconds: a sleep may last longer than asked, so an upper limit
    // could fail on a busy machine.
    QVERIFY(t.nsecsElapsed() >= 1000000);  // the 1 ms pause before the word is used
}

QTEST_MAIN(TestUtilHelpers)
#include "test_utilhelpers.moc"
