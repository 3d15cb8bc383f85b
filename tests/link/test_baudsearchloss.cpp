// The window's baud search against the simulated chip that goes away at the first rate
// it is asked to take: the search ends there, naming the loss once, and no line blames
// the port for the rates it never got to try.
#include <QtTest>

#include "app/globals.h"
#include "simchip.h"
#include "tests/windowfixture.h"

class TestBaudSearchLoss : public QObject, public WindowFixture<> {
    Q_OBJECT

private slots:
    void searchEndsOnLoss()
    {
        openWindow();
        SimChip sim;
        sim.injectFault("uarts", SimChip::Fault::Disconnect);
        QVERIFY(sim.start());
        w->ui.uartPortComboBox->addItem(sim.portPath());
        w->ui.uartPortComboBox->setCurrentIndex(w->ui.uartPortComboBox->count() - 1);
        // The search starts at the chosen rate, the one the chip listens at.
        w->ui.baudRateComboBox->setCurrentText("115200");
        QVERIFY(w->OpenSerialPort());
        w->AOP_CheckBaudRate();
        const QString log = logText();
        QCOMPARE(sim.commands(), QStringList{"uarts115200 "});
        QVERIFY2(!w->serialPort.isOpen(), qPrintable(log));
        QCOMPARE(log.count(QRegularExpression("Serial port \\S+ lost")), 1);
        QVERIFY2(!log.contains("refused the baud rate"), qPrintable(log));
        QVERIFY2(!log.contains("Check baudRate 76800"), qPrintable(log));
        closeWindow();
    }
};

QTEST_MAIN(TestBaudSearchLoss)
#include "test_baudsearchloss.moc"
