// The window's baud search against the simulated chip that goes away at the first rate
// it is asked to take, before or after its answer: the search ends there, naming the
// loss once; no line blames the port for the rates it never got to try, none says a rate
// answered, and the rate box stays where it was.
#include <QtTest>

#include "app/globals.h"
#include "simchip.h"
#include "tests/windowfixture.h"

class TestBaudSearchLoss : public QObject, public WindowFixture<> {
    Q_OBJECT

private slots:
    void searchEndsOnLoss_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("gone at the command") << int(SimChip::Fault::Disconnect);
        QTest::newRow("answered, then gone") << int(SimChip::Fault::AnswerThenHangUp);
    }
    void searchEndsOnLoss()
    {
        QFETCH(int, fault);
        openWindow();
        SimChip sim;
        sim.injectFault("uarts", SimChip::Fault(fault));
        QVERIFY(sim.start());
        w->ui.uartPortComboBox->addItem(sim.portPath());
        w->ui.uartPortComboBox->setCurrentIndex(w->ui.uartPortComboBox->count() - 1);
        // The search starts at the chosen rate, the one the chip listens at.
        w->ui.baudRateComboBox->setCurrentText("115200");
        const int rateIndex = w->ui.baudRateComboBox->currentIndex();
        QVERIFY(w->OpenSerialPort());
        w->AOP_CheckBaudRate();
        const QString log = logText();
        QCOMPARE(sim.commands(), QStringList{"uarts115200 "});
        QVERIFY2(!w->serialPort.isOpen(), qPrintable(log));
        QCOMPARE(log.count(QRegularExpression("Serial port \\S+ lost")), 1);
        for (const char *wrong : {"refused the baud rate", "Check baudRate 76800", "checked successfully",
                                  "No baud rate answered"})
            QVERIFY2(!log.contains(wrong), qPrintable(log));
        QCOMPARE(w->ui.baudRateComboBox->currentIndex(), rateIndex);
        closeWindow();
    }
};

QTEST_MAIN(TestBaudSearchLoss)
#include "test_baudsearchloss.moc"
