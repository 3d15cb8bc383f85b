// Project files edited by hand: a box's choice stored as text that is no number is
// named in the log and leaves its box blank, as a number the box does not offer does,
// instead of loading as the box's first choice.
#include <QtTest>

#include <QComboBox>
#include <QDir>

#include "app/velmora.h"
#include "tests/windowfixture.h"

class TestProjectValues : public QObject, protected WindowFixture<> {
    Q_OBJECT

private:
    QComboBox *box(const QString &where) const
    {
        if (where.startsWith("img:"))
            return qobject_cast<QComboBox *>(w->ui.imgWriteTable->cellWidget(where.mid(4).toInt(), 0));
        if (where.startsWith("reg:"))
            return qobject_cast<QComboBox *>(w->ui.regWriteTable->cellWidget(where.mid(4).toInt(), 0));
        return w->findChild<QComboBox *>(where);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath("config"));
        openWindow();
    }
    void cleanupTestCase() { closeWindow(); }

    void choicesThatAreNoNumber_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("value");  // as the line names it
        QTest::addColumn<QString>("where");  // the box: object name, or a table row's type cell
        QTest::newRow("EraseSize") << QByteArray("[General]\nEraseSize=2x\n") << "EraseSize=2x" << "eraTypeComboBox";
        QTest::newRow("BankandFCT") << QByteArray("[General]\nBankandFCT=abc\n") << "BankandFCT=abc" << "BankBox";
        QTest::newRow("EncKeyType") << QByteArray("[General]\nEncKeyType=XYZ\n") << "EncKeyType=XYZ"
                                    << "encKeyTypeCombBox";
        QTest::newRow("HexMerge hexType") << QByteArray("[HexMerge]\n3\\hexType=RES\n3\\hexFile=\nsize=3\n")
                                          << "HexMerge 3 hexType=RES" << "hexTypeBox_4";
        QTest::newRow("imagelist type") << QByteArray("[imagelist]\n1\\type=M4\n1\\path=@IMAGE@\n1\\flaaddr=11000\n"
                                                      "1\\runaddr=1fff4000\nsize=1\n")
                                        << "imagelist 1 type=M4" << "img:0";
        QTest::newRow("configlist type") << QByteArray("[configlist]\n1\\type=0\n2\\type=AT\n2\\addr=4000F000\n"
                                                       "2\\value=1\nsize=2\n")
                                         << "configlist 2 type=AT" << "reg:1";
    }
    void choicesThatAreNoNumber()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, value);
        QFETCH(QString, where);
        writeFile("image.bin", QByteArray(16, '\x01'));
        ini.replace("@IMAGE@", path("image.bin").toUtf8());
        writeFile("config/handmade.ini", ini);
        w->ui.configComboBox->setCurrentIndex(0);
        // Each box shows a choice other than its first before the load: the load must
        // blank it, neither keep it nor put the first choice in.
        for (QComboBox *b : {w->ui.eraTypeComboBox, w->ui.BankBox, w->ui.hexTypeBox_4})
            b->setCurrentIndex(1);
        w->ui.encKeyTypeCombBox->setCurrentText("--");
        w->ResetLogText();
        if (w->ui.configComboBox->findText("handmade") < 0)
            w->ui.configComboBox->addItem("handmade");
        w->ui.configComboBox->setCurrentIndex(w->ui.configComboBox->findText("handmade"));

        QComboBox *b = box(where);
        QVERIFY2(b, qPrintable(where));
        QCOMPARE(b->currentIndex(), -1);
        const QString line = QStringLiteral(" Error:Project value %1 is no number: the box stays blank").arg(value);
        QVERIFY2(logText().count(line.trimmed()) == 1, qPrintable(logText()));
    }
};

QTEST_MAIN(TestProjectValues)
#include "test_projectvalues.moc"
