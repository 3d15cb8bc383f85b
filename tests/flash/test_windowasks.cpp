// Window operations against the simulated boot loader that take a number or a model from
// outside the form: the erase address is judged before the chip hears anything and what
// goes out is the number read, and an operation whose commands depend on the chip's model
// asks this chip first, whatever model a chip before it left behind.
#include <QtTest>

#include <QComboBox>
#include <QScopeGuard>

#include "app/velmora.h"
#include "flash/eraser.h"
#include "flashrig.h"
#include "tests/windowfixture.h"

class TestWindowAsks : public QObject, protected WindowFixture<> {
    Q_OBJECT

    bool openOn(FlashRig &rig, int model)
    {
        if (!rig.startOn(w->serialPort, model, 1000000))
            return false;
        w->ui.timeoutLineEdit->setText("500");
        w->ui.stackedWidget->setCurrentIndex(0);
        return true;
    }

    // The HEX page set for a UartRun of `code` at 0x1FFF4000 on a chip of `model`, every
    // model's own block size cleared; the settings come back when the guard goes.
    auto uartRunOn(FlashRig &rig, int model, const QByteArray &code, const QString &runAddr, bool *ok)
    {
        const auto settings = chipSettings;
        auto done = qScopeGuard([this, settings] {
            chipSettings = settings;
            w->serialPort.close();
        });
        *ok = openOn(rig, model);
        for (auto &row : chipSettings)
            row.uartrunSplit.clear();
        const QString image = writePackedImage(m_dir, "run.hexf", {{"1fff4000", code}});
        *ok = *ok && !image.isEmpty();
        w->ui.flashTabWidget->setCurrentIndex(1);  // HEX
        w->ui.hexFileLineEdit->setText(image);
        w->ui.baseAddrLineEdit->setText(runAddr);
        w->ui.lowWriteCheckBox->setChecked(false);
        return done;
    }

private slots:
    void initTestCase()
    {
        openWindow();
        chipVersionList = Chip::names();  // the models as the window reads the chip's answer
    }
    void cleanupTestCase() { closeWindow(); }

    // The erase address field: hex digits alone are an address (blanks around them
    // aside), the chip is sent the number read; anything else is refused before any
    // command, so the chip never reads a sign or "0x" its own way.
    void eraseAddressAsRead_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("command");  // the erase sent ("" refused)
        QTest::addColumn<quint32>("from");     // the range it clears
        QTest::addColumn<quint32>("to");
        QTest::newRow("4k") << int(Erase4k) << "9000" << "era4k9000 " << 0x9000u << 0xA000u;
        QTest::newRow("4k leading zeros, blanks") << int(Erase4k) << " 00009000 " << "era4k9000 " << 0x9000u << 0xA000u;
        QTest::newRow("4k signed") << int(Erase4k) << "+9000" << "" << 0u << 0u;
        QTest::newRow("4k with 0x") << int(Erase4k) << "0x9000" << "" << 0u << 0u;
        QTest::newRow("4k nine digits") << int(Erase4k) << "000009000" << "" << 0u << 0u;
        QTest::newRow("4k not hex") << int(Erase4k) << "90g0" << "" << 0u << 0u;
        QTest::newRow("32k signed") << int(Erase32k) << "+8000" << "" << 0u << 0u;
        QTest::newRow("64k") << int(Erase64k) << "010000" << "er64k10000 " << 0x10000u << 0x20000u;
        QTest::newRow("512k leading zeros") << int(Erase512k) << "00" << "er5120 " << 0u << 0x80000u;
        QTest::newRow("512k with 0x") << int(Erase512k) << "0x40000" << "" << 0u << 0u;
        QTest::newRow("256k signed") << int(Erase256k) << "+40000" << "" << 0u << 0u;
    }
    void eraseAddressAsRead()
    {
        QFETCH(int, type);
        QFETCH(QString, address);
        QFETCH(QString, command);
        QFETCH(quint32, from);
        QFETCH(quint32, to);
        FlashRig rig;
        QVERIFY(openOn(rig, Chip::Qmx3820));
        const auto done = qScopeGuard([this] { w->serialPort.close(); });
        const QByteArray old = testPattern(0x80000, 3);
        rig.sim.setFlash(0, old);
        w->ui.eraTypeComboBox->setCurrentIndex(type);
        w->ui.eraAddrLineEdit->setText(address);
        rig.sim.clearLog();
        QCOMPARE(w->AOP_WriteErase(), command.isEmpty() ? RW_FAILURE : RW_SUCCESS);
        const QStringList sent = rig.sim.commands();
        if (command.isEmpty()) {
            QVERIFY2(sent.isEmpty(), qPrintable(sent.join(',')));
        } else {
            const QStringList erases = sent.filter(QRegularExpression("^(er|era)[0-9]"));
            QCOMPARE(erases, QStringList{command});
        }
        QByteArray expect = old;
        expect.replace(int(from), int(to - from), QByteArray(int(to - from), '\xff'));
        QVERIFY(rig.sim.flash(0, 0x80000) == expect);
    }

    // How a run from RAM is cut into blocks follows the model: an OTP-only chip takes it
    // in blocks of its setting, another whole. The model is the chip's own answer.
    void uartRunAsksTheModel_data()
    {
        QTest::addColumn<int>("stale");  // the model a chip before this one left
        QTest::addColumn<int>("model");  // this chip's
        QTest::addColumn<int>("blocks");
        QTest::newRow("OTP-only chip after another") << int(Chip::Qmx3802) << int(Chip::Qmx3830) << 6;
        QTest::newRow("another chip after an OTP-only") << int(Chip::Qmx3830) << int(Chip::Qmx3802) << 1;
    }
    void uartRunAsksTheModel()
    {
        QFETCH(int, stale);
        QFETCH(int, model);
        QFETCH(int, blocks);
        FlashRig rig;
        const QByteArray code = testPattern(0x1800, 5);
        bool ok = false;
        const auto done = uartRunOn(rig, model, code, "1FFF4000", &ok);
        QVERIFY(ok);
        chipSettings[size_t(Chip::Qmx3830)].uartrunSplit = "1024";
        w->chipVersion = stale;
        rig.sim.clearLog();
        w->AOP_UartRunAction();  // the button
        const QStringList sent = rig.sim.commands();
        QVERIFY2(!sent.isEmpty() && sent.first() == "rdrev+", qPrintable(sent.join(',')));
        const QString size = QString::number(code.size() / blocks, 16);
        QVERIFY2(sent.contains(QStringLiteral("uartrun %1 1FFF4000 ").arg(blocks)), qPrintable(sent.join(',')));
        QCOMPARE(sent.filter(QRegularExpression("^uartbin ")).size(), blocks);
        // The load address goes as the image gives it (a whole part keeps its own case).
        const QString first = sent.filter(QRegularExpression("^uartbin ")).value(0);
        QVERIFY2(first.compare("uartbin 0 0 " + size + " 1fff4000", Qt::CaseInsensitive) == 0, qPrintable(first));
        QCOMPARE(rig.sim.memory(0x1fff4000, code.size()), code);
    }

    // A run address the chip would read its own way is refused before the chip hears
    // anything; hex digits go out as typed.
    void uartRunAddressAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");  // empty: refused
        QTest::newRow("hex digits") << "1FFF4000" << "uartrun 1 1FFF4000 ";
        QTest::newRow("a sign") << "+1FFF4000" << "";
        QTest::newRow("0x") << "0x1FFF4000" << "";
        QTest::newRow("two words") << "1FFF 4000" << "";
        QTest::newRow("nine digits") << "11FFF4000" << "";
        QTest::newRow("empty") << "" << "";
    }
    void uartRunAddressAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        FlashRig rig;
        const QByteArray code = testPattern(0x400, 9);
        bool ok = false;
        const auto done = uartRunOn(rig, Chip::Qmx3802, code, typed, &ok);
        QVERIFY(ok);
        rig.sim.clearLog();
        w->AOP_UartRunAction();
        const QStringList commands = rig.sim.commands();
        if (sent.isEmpty()) {
            QVERIFY2(commands.isEmpty(), qPrintable(commands.join(',')));
            QVERIFY(rig.sim.memory(0x1fff4000, code.size()) != code);
        } else {
            QVERIFY2(commands.contains(sent), qPrintable(commands.join(',')));
            QCOMPARE(rig.sim.memory(0x1fff4000, code.size()), code);
        }
    }
};

QTEST_MAIN(TestWindowAsks)
#include "test_windowasks.moc"
