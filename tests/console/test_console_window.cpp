// The window's console operations on a hidden window: which port they open (and that an
// unknown name opens none), the chip model digits, the clock-word choices.
#include <QtTest>
#include <memory>

#include "app/velmora.h"
#include "simchip.h"
#include "tests/windowfixture.h"

// Calls a hidden window's console methods directly and judges them by the state of its port, its
// form fields and its log. QtTest runs init before and cleanup after each test and each data row,
// so the window is opened and closed anew every time. Only the port test starts a simulated chip;
// the others need no open port. The _data slot feeds its rows to the slot of the same name.
class TestConsoleWindow : public QObject, protected WindowFixture<> {
    Q_OBJECT


private slots:
    void init()
    {
        openWindow();
        // These lie outside the window object, so they are reset by hand lest one test's leftovers
        // reach the next.
        waitingReply = false;
        receiveBuf.clear();
        echoStripAlways = false;
    }

    void cleanup()
    {
        closeWindow();
    }

    // The selected entry must never stand in for a port the user did not name.
    void unknownPortOpensNothing()
    {
        SimChip chip;
        QVERIFY(chip.start());
        const QString pty = chip.portPath();
        w->ConsoleOpenPort(pty);
        QVERIFY(w->serialPort.isOpen());
        QVERIFY(w->ConsolePortOpenAs(pty));
        QVERIFY(!w->ConsolePortOpenAs(QStringLiteral("COM3")));
        w->DeviceConnect();  // the toggle closes it again; the pty stays the selected entry
        QVERIFY(!w->serialPort.isOpen());
        QCOMPARE(w->ui.uartPortComboBox->currentText(), pty);

        // The port is closed and the pty is still selected here, so falling back to the selected
        // entry would open the pty and fail the check. The last name is a null string.
        for (const QString &name : {QStringLiteral("COM77"), QStringLiteral("/dev/no-such-tty"), QString()}) {
            w->ConsoleOpenPort(name);
            QVERIFY2(!w->serialPort.isOpen(), qPrintable(name));
            w->ConsoleDwcConnect(name, QStringLiteral("UXTDWU"));
            QVERIFY2(!w->serialPort.isOpen(), qPrintable(name));
        }
        QCOMPARE(w->ui.uartPortComboBox->currentText(), pty);
        QCOMPARE(w->ui.baudRateComboBox->currentText(), QStringLiteral("115200"));
        QVERIFY(w->util.logHtml.contains(QStringLiteral("COM77")));
    }

    void chipModelDigits_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<int>("model");
        QTest::newRow("3812") << "3812" << 1;
        QTest::newRow("3820") << "3820" << 2;
        QTest::newRow("3850") << "3850" << 2;
        QTest::newRow("3822") << "3822" << 3;
        QTest::newRow("3852") << "3852" << 3;
        QTest::newRow("3825") << "3825" << 3;
        QTest::newRow("3830") << "3830" << 5;
        QTest::newRow("3833") << "3833" << 7;
        QTest::newRow("unlisted model") << "3856" << 0;
        QTest::newRow("empty") << "" << 0;
    }

    void chipModelDigits()
    {
        QFETCH(QString, digits);
        // No row expects 9, so a call that leaves the field alone fails even where 0 is expected.
        w->chipVersion = 9;
        w->ConsoleSetChipVersion(digits);
        QTEST(w->chipVersion, "model");
        // For the empty row this looks for six equals signs in a row.
        QVERIFY(w->util.logHtml.contains(QStringLiteral("===") + digits + QStringLiteral("===")));
    }

    void formFields()
    {
        w->ConsoleWriteHexf(QStringLiteral("11002000"), QStringLiteral("/tmp/none.hexf"));  // port closed: refused
        QCOMPARE(w->ui.flashTabWidget->currentIndex(), 1);
        QCOMPARE(w->ui.baseAddrLineEdit->text(), QStringLiteral("11002000"));
        QCOMPARE(w->ui.hexFileLineEdit->text(), QStringLiteral("/tmp/none.hexf"));
        // The call returns 1, yet the tab and the file name must be set all the same.
        QCOMPARE(w->ConsoleWriteHex(QString(), QStringLiteral("/tmp/app.hex")), 1);
        QCOMPARE(w->ui.flashTabWidget->currentIndex(), 2);
        QCOMPARE(w->ui.appHexFileLineEdit->text(), QStringLiteral("/tmp/app.hex"));
        w->ConsoleSelectEraseType1();
        QCOMPARE(w->ui.eraTypeComboBox->currentIndex(), 1);
        w->ConsoleSetLowWrite();
        QVERIFY(w->ui.lowWriteCheckBox->isChecked());
        QCOMPARE(w->ConsoleChangeBaud(QStringLiteral("123")), 1);  // no such rate: nothing sent
        QCOMPARE(w->ui.baudRateComboBox->currentText(), QStringLiteral("115200"));
    }
};

QTEST_MAIN(TestConsoleWindow)
#include "test_console_window.moc"
