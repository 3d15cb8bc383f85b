// The write button's operation in its order against the simulated boot loader: what the
// files and the form decide is judged before the chip hears anything, the chip is asked
// what it is before anything depends on its model, and only then is it changed.
#include <QtTest>

#include <QComboBox>
#include <QScopeGuard>
#include <QTableWidget>
#include <sys/stat.h>

#include "app/velmora.h"
#include "flashrig.h"
#include "tests/windowfixture.h"

class TestFlashWritePhases : public QObject, protected WindowFixture<> {
    Q_OBJECT

    void setCell(int row, int col, const QString &text)
    {
        QTableWidget *t = w->ui.imgWriteTable;
        if (!t->item(row, col))
            t->setItem(row, col, new QTableWidgetItem);
        t->item(row, col)->setText(text);
    }
    // One IMG row: a file written to flash at `fla`, run from 1fff4000.
    void setImageRow(int row, const QString &file, const QString &fla)
    {
        w->ui.imgWriteTable->setCellWidget(row, 0, w->ResetTypeComboBox());  // "M0"
        setCell(row, 1, file);
        setCell(row, 3, fla);
        setCell(row, 4, "1fff4000");
    }
    bool openOn(FlashRig &rig, int model)
    {
        if (!rig.startOn(w->serialPort, model, 1000000))
            return false;
        w->ui.timeoutLineEdit->setText("500");
        w->ui.stackedWidget->setCurrentIndex(0);
        w->ui.eraTypeComboBox->setCurrentIndex(0);
        w->ui.batchCfgLine->clear();
        w->ui.macLineEdit->clear();
        w->ui.imgWriteTable->clearContents();
        w->ClearRegTable();
        return true;
    }
    // What a write test leaves behind: the form as openOn found it, the flash unlocked.
    void closeWrite()
    {
        flashUnlocked = true;
        w->ui.imgWriteTable->clearContents();
        w->ui.macLineEdit->clear();
        w->serialPort.close();
    }

private slots:
    void initTestCase()
    {
        openWindow();
        chipVersionList = QStringList{"QMX3802", "QMX3812", "QMX3820", "QMX3822", "QMX3856", "QMX3830",
                                      "QMX3860", "QMX3833", "QMX3836", "QMX3835", "QMX3810", "QMX3800"};
        writeFile("row.bin", testPattern(0x80, 1));
        writeFile("empty.bin", QByteArray());
        QVERIFY(::mkfifo(QFile::encodeName(path("fifo.bin")).constData(), 0600) == 0);
    }
    void cleanupTestCase() { closeWindow(); }

    // An IMG table the write would refuse on a later row, or at all, is refused before
    // the chip is asked anything: no question, no unlock, no OTP set-up, no first row.
    // The flash is locked as after an erase, so the write would unlock it first.
    void imageTableRefusedFirst_data()
    {
        QTest::addColumn<QString>("second");  // the second row's file ("" no second row)
        QTest::addColumn<QString>("fla");     // its flash address
        QTest::addColumn<QString>("said");
        QTest::newRow("no such file") << "none.bin" << "11005000" << " Error:Can not open image file ";
        QTest::newRow("empty file") << "empty.bin" << "11005000" << " Error:Image file is empty: ";
        QTest::newRow("a FIFO") << "fifo.bin" << "11005000" << " Error:Cannot read ";
        QTest::newRow("no flash address") << "row.bin" << "" << "Please input flash address";
        QTest::newRow("address no hex") << "row.bin" << "1100500G" << "IMG row 2: FLA_ADDR \"1100500G\"";
    }

    void imageTableRefusedFirst()
    {
        QFETCH(QString, second);
        QFETCH(QString, fla);
        QFETCH(QString, said);
        FlashRig rig;
        QVERIFY(openOn(rig, 2));
        const auto done = qScopeGuard([this] { closeWrite(); });
        w->ui.flashTabWidget->setCurrentIndex(0);  // IMG
        setImageRow(0, path("row.bin"), "11003000");
        setImageRow(1, path(second), fla);
        flashUnlocked = false;
        rig.sim.clearLog();
        QCOMPARE(w->AOP_FlashWriteAction(), RW_FAILURE);
        QVERIFY2(logText().contains(said), qPrintable(logText().right(1500)));
        QCOMPARE(rig.sim.commands(), QStringList{});
        QCOMPARE(rig.sim.flash(0x3000, 0x1000), QByteArray(0x1000, '\xff'));

        // The same table with a good second row goes in whole.
        setImageRow(1, path("row.bin"), "11005000");
        QCOMPARE(w->AOP_FlashWriteAction(), RW_SUCCESS);
        QCOMPARE(rig.sim.flash(0x3000, 0x80), testPattern(0x80, 1));
        QCOMPARE(rig.sim.flash(0x5000, 0x80), testPattern(0x80, 1));
    }

    // Where the rows and the image land is judged for the chip before it is unlocked: a
    // row or part in no region of the QMX3820, one past its 512 KB, rows over each other
    // (also when one names the flash's window and the other its offset), the MAC field
    // over the image. The chip hears the question what it is and nothing after it.
    void writesJudgedWhereTheyLand_data()
    {
        QTest::addColumn<int>("tab");          // 0 IMG, 1 HEX
        QTest::addColumn<QString>("where");    // IMG: the second row's FLA_ADDR; HEX: the part's address
        QTest::addColumn<QString>("mac");      // HEX: the MAC field
        QTest::addColumn<QString>("said");
        QTest::newRow("row in no region") << 0 << "30000000" << QString() << "IMG row 2 (FLA_ADDR 0x30000000)";
        QTest::newRow("row past the flash") << 0 << "1107ffc0" << QString() << "runs past the end of the flash";
        QTest::newRow("rows over each other") << 0 << "11003040" << QString() << "over IMG row 1";
        QTest::newRow("rows over each other, two forms") << 0 << "3040" << QString() << "over IMG row 1";
        QTest::newRow("part in no window") << 1 << "30000000" << QString() << "lies in no region of the QMX3820";
        QTest::newRow("MAC over the image") << 1 << "11003ffc" << "a1b2c3d4e5f6" << "The MAC a1b2c3d4e5f6 writes flash";
    }

    void writesJudgedWhereTheyLand()
    {
        QFETCH(int, tab);
        QFETCH(QString, where);
        QFETCH(QString, mac);
        QFETCH(QString, said);
        FlashRig rig;
        QVERIFY(openOn(rig, 2));
        const auto done = qScopeGuard([this] { closeWrite(); });
        w->ui.flashTabWidget->setCurrentIndex(tab);
        if (tab == 0) {
            setImageRow(0, path("row.bin"), "11003000");
            setImageRow(1, path("row.bin"), where);
        } else {
            const QString image =
                writePackedImage(m_dir, "where.hexf", {{"11003000", testPattern(0x80, 2)}, {where, testPattern(0x80, 3)}});
            QVERIFY(!image.isEmpty());
            w->ui.hexFileLineEdit->setText(image);
            w->ui.macLineEdit->setText(mac);
        }
        flashUnlocked = false;
        rig.sim.clearLog();
        QCOMPARE(w->AOP_FlashWriteAction(), RW_FAILURE);
        QVERIFY2(logText().contains(said), qPrintable(logText().right(1500)));
        QCOMPARE(rig.sim.commands(), QStringList{"rdrev+"});
        QCOMPARE(rig.sim.flash(0, 0x80000), QByteArray(0x80000, '\xff'));
    }

    // Whether an image runs from OTP or flash depends on the chip's model: the write asks
    // the chip first, whatever model a chip before it left behind. A QMX3856 image with
    // its OTP part at 0x1FFF8000 goes to OTP, set up for it, never into flash at 0xFF8000.
    void modelAskedBeforeOtpOrFlash()
    {
        FlashRig rig;
        rig.sim.setFlashSize(16 * 1024 * 1024);  // room for the wrong place too
        QVERIFY(openOn(rig, Chip::Qmx3856));
        const auto done = qScopeGuard([this] { w->serialPort.close(); });
        const QByteArray otp = testPattern(0x100, 4);
        const QString image = writePackedImage(m_dir, "otp.hexf", {{"1fff8000", otp}});
        QVERIFY(!image.isEmpty());
        w->ui.flashTabWidget->setCurrentIndex(1);  // HEX
        w->ui.hexFileLineEdit->setText(image);
        w->chipVersion = Chip::Qmx3802;  // the last chip this window talked to
        rig.sim.clearLog();
        QCOMPARE(w->AOP_FlashWriteAction(), RW_SUCCESS);
        const QStringList sent = rig.sim.commands();
        QVERIFY2(!sent.isEmpty() && sent.first() == "rdrev+", qPrintable(sent.join(',')));
        QVERIFY2(!sent.filter(QRegularExpression("^subwr\\s*1fffc008")).isEmpty(), qPrintable(sent.join(',')));
        QVERIFY2(sent.filter(QRegularExpression("^cpbin c0 1fff8000 100 ")).size() == 1, qPrintable(sent.join(',')));
        QCOMPARE(rig.sim.flash(0xFF8000, 0x100), QByteArray(0x100, '\xff'));
    }
};

QTEST_MAIN(TestFlashWritePhases)
#include "test_flashwrite_phases.moc"
