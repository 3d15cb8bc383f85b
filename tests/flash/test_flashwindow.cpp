// The flash writer's window slots through the form, in console mode (messages go to
// standard output): table checks, register-table type cells, the CSV pack, the command
// line's local commands, and a whole write from the write button's operation against
// the simulated boot loader.
#include <QtTest>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QAbstractButton>

#include "app/velmora.h"
#include "flash/mycombobox.h"
#include "efusefixture.h"
#include "settings/projectfile.h"
#include "hexpagerig.h"
#include "tests/windowfixture.h"
#include <QSettings>

class TestFlashWindow : public QObject, protected WindowFixture<> {
    Q_OBJECT

private:
    // Opens the window's port on a fresh simulated chip and sets the HEX page up to write
    // `image` as the write button would.
    bool openOn(FlashRig &rig, int model, const QString &image) { return openHexPageOn(rig, w, model, image); }
    // Writes a CSV pack and loads it from the Batch page with the line choice `lines`.
    RW_STATUS loadPack(const QString &name, const QByteArray &text, const QString &lines)
    {
        QFile f(m_dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            return RW_FAILURE;
        f.write(text);
        f.close();
        w->ui.batchCfgLine->setText(f.fileName());
        w->ui.cfgNumLine->setText(lines);
        w->ui.flaReChkBox->setChecked(false);
        return w->GetFlashCfgPack();
    }
    void setCell(QTableWidget *t, int row, int col, const QString &text)
    {
        if (!t->item(row, col))
            t->setItem(row, col, new QTableWidgetItem);
        t->item(row, col)->setText(text);
    }

private slots:
    void initTestCase()
    {
        openWindow();
        chipVersionList = QStringList{"QMX3802", "QMX3812", "QMX3820", "QMX3822", "QMX3856", "QMX3830",
                                      "QMX3860", "QMX3833", "QMX3836", "QMX3835", "QMX3810", "QMX3800"};
    }

    void cleanupTestCase() { closeWindow(); }

    void tableInputCheck()
    {
        w->ui.imgWriteTable->clearContents();
        w->ClearRegTable();
        QVERIFY(w->CheckImageTableInput());  // nothing takes part
        setCell(w->ui.imgWriteTable, 0, 1, "a.bin");
        setCell(w->ui.imgWriteTable, 0, 3, "1000");
        QVERIFY(!w->CheckImageTableInput());  // no run address
        setCell(w->ui.imgWriteTable, 0, 4, "1fff4000");
        QVERIFY(w->CheckImageTableInput());
        auto *type = qobject_cast<MyComboBox *>(w->ui.regWriteTable->cellWidget(1, 0));
        QVERIFY(type);
        QCOMPARE(type->count(), 3);  // "MAC" only in row 0
        type->setCurrentText("MT");
        setCell(w->ui.regWriteTable, 1, 3, "5000");
        QVERIFY(!w->CheckImageTableInput());  // an address only
        setCell(w->ui.regWriteTable, 1, 4, "1");
        QVERIFY(w->CheckImageTableInput());
        w->ui.imgWriteTable->clearContents();
        w->ClearRegTable();
    }

    void registerTypeCells()
    {
        w->ClearRegTable();
        auto *type = qobject_cast<MyComboBox *>(w->ui.regWriteTable->cellWidget(0, 0));
        QVERIFY(type);
        QCOMPARE(type->row(), 0);
        type->setCurrentText("MAC");
        QVERIFY(qobject_cast<QLineEdit *>(w->ui.regWriteTable->cellWidget(0, 4)));
        QVERIFY(!(w->ui.regWriteTable->item(0, 3)->flags() & Qt::ItemIsEditable));
        type->setCurrentText("MT");
        QVERIFY(!w->ui.regWriteTable->cellWidget(0, 4));
        QVERIFY(w->ui.regWriteTable->item(0, 3)->flags() & Qt::ItemIsEditable);
        QVERIFY(!(w->ui.regWriteTable->item(0, 1)->flags() & Qt::ItemIsEditable));
        type->setCurrentText("AT");
        QVERIFY(w->ui.regWriteTable->item(0, 1)->flags() & Qt::ItemIsEditable);
        QVERIFY(!(w->ui.regWriteTable->item(0, 4)->flags() & Qt::ItemIsEditable));
        w->ClearRegTable();
    }

    void sequencePageSwitch()
    {
        w->SwitchFlashWriteMode(kDefaultSeqName + "_2");
        QCOMPARE(w->ui.stackedWidget->currentIndex(), 1);
        w->SwitchFlashWriteMode("Quorvex_seq");
        QCOMPARE(w->ui.stackedWidget->currentIndex(), 0);
    }

    void csvPackLoadsAndAdvances()
    {
        QCOMPARE(loadPack("devices.csv", "#no,#mac\n,4000-K\n1,001122334455\n2,001122334466\n3,001122334477\n",
                          "2-3"),
                 RW_SUCCESS);
        QCOMPARE(cfgPackRows.size(), 3);
        QCOMPARE(cfgLineNumbers, (QList<int>{1, 2}));
        QVERIFY(w->ui.csvParser->toPlainText().contains("Current line number: 2"));
        QString out;
        w->ShowCfgPackLine(out, 2);
        QCOMPARE(out, QStringLiteral("At the end of the line number list!"));
        QVERIFY(cfgPackRows.isEmpty());
        w->ui.batchCfgLine->clear();
        w->ui.cfgNumLine->clear();
    }

    // A NUL in line 4 used to end the text there: the pack loaded with one line and the
    // devices after it were lost without a word.
    void csvPackWithNulIsRefused()
    {
        QFile f(m_dir.filePath("nul.csv"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        static const char pack[] = "#no,#mac\n,4000-K\n1,001122334455\n2,0011\0" "22334466\n3,001122334477\n";
        f.write(pack, sizeof pack - 1);
        f.close();
        w->ui.batchCfgLine->setText(f.fileName());
        w->GetFlashCfgPack();
        QVERIFY2(cfgPackRows.isEmpty(), qPrintable(logText().right(500)));
        QVERIFY2(logText().contains("Error:csv file nul.csv line 4 holds a NUL byte!"), qPrintable(logText().right(500)));
        w->ui.batchCfgLine->clear();
    }

    void efuseKeyCheckUsesPackLineAndKeySettings()
    {
        {
            QSettings keys(m_dir.filePath("keys.ini"), QSettings::IniFormat);
            keys.setValue("ccm_variant/b0_flags", "0x59");
            keys.setValue("ccm_variant/ctr_flags", "0x01");
            keys.setValue("ccm_variant/counter_step", "1");
        }
        QFile::setPermissions(m_dir.filePath("keys.ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QByteArray half = QByteArray::fromHex("a1a2a3a4a5a6a7a8");
        const auto image = keyedImage(0x0badcafe, 0x12345679, half, 3);
        const QString path = writePackedImage(m_dir, "keyed.hexf",
                                              {{"11002000", image.at(0).second}, {"11002800", image.at(1).second}});
        QFile f(m_dir.filePath("keys.csv"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Both valid pairs (an odd number of one bits): the line is judged before the key.
        f.write("#no,#efuse0\n,FFFFFF00-K\n1,0badcafe12345679\n2,0badcafe1234567a\n");
        f.close();
        w->ui.batchCfgLine->setText(f.fileName());
        w->ui.cfgNumLine->clear();
        w->GetFlashCfgPack();
        efuseMismatchCount = 0;
        QCOMPARE(w->VerifyEfuseKeyConfig(path, f.fileName()), 0);
        QVERIFY(imageKeyPartFound && efuseKeyRowFound);
        cfgLinePos = 1;  // the next device's line holds another key
        QCOMPARE(w->VerifyEfuseKeyConfig(path, f.fileName()), 1);
        QCOMPARE(int(efuseMismatchCount), 1);
        QVERIFY(logText().contains("Efuse key is not matched."));
        efuseMismatchCount = 0;
        w->ui.batchCfgLine->clear();
        cfgPackRows.clear();
        cfgLinePos = 0;
    }

    void localCommands()
    {
        flashUnlocked = true;
        w->ui.cmdComboBox->setEditText("vekcmd extraFlashRest");
        QMetaObject::invokeMethod(w, "WriteCmdAction", Qt::DirectConnection);
        QVERIFY(!flashUnlocked);
        QVERIFY(!waitingReply);
        w->ui.cmdComboBox->setEditText("vekcmd nosuch");
        QMetaObject::invokeMethod(w, "WriteCmdAction", Qt::DirectConnection);
        QVERIFY(!waitingReply);  // an unknown sub-command ends its wait too
        QVERIFY(logText().contains("Unknown vekcmd sub-command"));
        QCOMPARE(w->ui.cmdComboBox->itemText(0), QStringLiteral("vekcmd nosuch"));
        flashUnlocked = true;
    }

    void registerTableAndPackLine()
    {
        SimChip sim;
        sim.setModel(2);
        sim.setBaud(1000000);
        QVERIFY(sim.start());
        PortSettings ps;
        ps.portName = sim.portPath();
        ps.baudText = "1000000";
        QVERIFY(SerialPorts::openPort(w->serialPort, ps, nullptr, nullptr));
        w->chipVersion = 2;
        w->ui.otpSelCheckBox->setChecked(false);
        w->ui.timeoutLineEdit->setText("500");
        w->ClearRegTable();
        auto *mac = qobject_cast<MyComboBox *>(w->ui.regWriteTable->cellWidget(0, 0));
        mac->setCurrentText("MAC");
        auto *macEdit = qobject_cast<QLineEdit *>(w->ui.regWriteTable->cellWidget(0, 4));
        QVERIFY(macEdit);
        macEdit->setText("a0b1c2d3e4f5");
        auto *mt = qobject_cast<MyComboBox *>(w->ui.regWriteTable->cellWidget(1, 0));
        mt->setCurrentText("MT");
        setCell(w->ui.regWriteTable, 1, 3, "5000");
        setCell(w->ui.regWriteTable, 1, 4, "CAFE0001");
        QCOMPARE(loadPack("words.csv", "#no,#word\n,6000-K\n1,11111111\n2,22222222\n", QString()), RW_SUCCESS);
        waitingReply = true;
        QCOMPARE(w->WriteRegConfig(), RW_SUCCESS);
        waitingReply = false;
        QCOMPARE(sim.flash(0x4000, 8), QByteArray::fromHex("f5e4d3c2b1a00000"));
        QCOMPARE(sim.flash(0x5000, 4), QByteArray::fromHex("0100feca"));
        QCOMPARE(sim.flash(0x6000, 4), QByteArray::fromHex("11111111"));
        // What the user typed is logged with its value; a pack's word (key material, for
        // all the tool knows) by its address and column alone.
        QVERIFY2(logText().contains("write address: 0x5000, value: 0xCAFE0001"), qPrintable(logText()));
        QVERIFY2(logText().contains("write address: 0x4000, value: 0xC2D3E4F5"), qPrintable(logText()));
        QVERIFY2(logText().contains("write address: 0x6000 (word)"), qPrintable(logText()));
        QVERIFY2(!logText().contains("11111111"), qPrintable(logText()));
        QCOMPARE(cfgLinePos, 1);  // the next device takes the next line
        QVERIFY(w->ui.csvParser->toPlainText().contains("Current line number: 2"));
        // Once every line has gone to a device, the next device is refused, not written bare.
        cfgLinePos = 2;
        sim.setFlash(0x5000, QByteArray(4, '\xff'));
        waitingReply = true;
        QCOMPARE(w->WriteRegConfig(), RW_FAILURE);
        waitingReply = false;
        QCOMPARE(sim.flash(0x5000, 4), QByteArray(4, '\xff'));
        QVERIFY(logText().contains("No CSV line left"));
        w->serialPort.close();
        w->ClearRegTable();
        w->ui.batchCfgLine->clear();
        cfgPackRows.clear();
        cfgLinePos = 0;
    }

    void writeButtonWritesImage()
    {
        FlashRig rig;
        const QByteArray a = testPattern(0x3000, 21);
        QVERIFY(openOn(rig, 2, writePackedImage(m_dir, "win.hexf", {{"11003000", a}})));
        QCOMPARE(w->ui.flashTabWidget->tabText(1), QStringLiteral("HEX"));
        w->ui.batchCfgLine->clear();
        rig.sim.setFlash(0x3000, QByteArray(0x3000, '\x11'));
        QCOMPARE(w->AOP_Control("FlashWriteAction"), RW_SUCCESS);
        QVERIFY2(rig.sim.flash(0x3000, a.size()) == a, qPrintable(logText().right(2000)));
        QVERIFY(logText().contains("Write images successfully!"));
        QVERIFY(!w->ui.otpSelCheckBox->isChecked());
        QVERIFY(!waitingReply);

        // An empty time-out field refuses the erase before anything is sent.
        rig.sim.clearLog();
        w->ui.timeoutLineEdit->setText("x");
        QCOMPARE(w->WriteErase(), RW_FAILURE);
        QTest::qWait(30);
        QVERIFY(rig.sim.commands().isEmpty());
        w->serialPort.close();
    }

    // A button pressed while an action waits for a silent chip (a timer in that wait
    // presses it, as a click would come) is refused with a line and sends nothing: a
    // dispatched write while the chip-ID check waits, and the window's other chip, table,
    // pack, build and multi-port buttons while the write waits.
    void clicksDuringAWaitAreRefused_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QStringList>("pressed");  // "button=action it would start"
        QTest::newRow("chip-ID check waits")
            << "checkChipId"
            << QStringList{"writeImgBtn=FlashWriteAction",
                           "sendCmdBtn=WriteCmdAction", "multiWriteBtn=FwThreadWrite", "clearImgTable=ClearTableAction"};
        QTest::newRow("write waits")
            << "FlashWriteAction"
            << QStringList{"checkID_button=checkChipId", "sendCmdBtn=WriteCmdAction",
                           "eraseAllBtn=WriteErase", "multiWriteBtn=FwThreadWrite", "multiConBtn=MultiFwConnect",
                           "clearImgTable=ClearTableAction", "flashCfgResetBtn=GetFlashCfgPack",
                           "hexMerge_button=GenerateInfo", "encButton=doHexAesEncTrigger",
                           "clearBufBtn=ClearReceiveBuf", "bufClearButton=ClearRxBuffer"};
    }
    void clicksDuringAWaitAreRefused()
    {
        QFETCH(QString, running);
        QFETCH(QStringList, pressed);
        FlashRig rig;
        const QString image = writePackedImage(m_dir, "wait.hexf", {{"11003000", testPattern(0x400, 9)}});
        QVERIFY(openOn(rig, 2, image));
        w->ui.batchCfgLine->clear();
        w->ui.cmdComboBox->setCurrentText("vekcmd getEfuse3");
        w->ui.timeoutLineEdit->setText("1500");
        const int oldTimeout = replyTimeout;
        replyTimeout = 1500;
        const auto restore = qScopeGuard([&] {
            replyTimeout = oldTimeout;
            w->serialPort.close();
        });
        rig.sim.injectFault("", SimChip::Fault::Silence, 1000);
        w->ResetLogText();

        // Pressed once the action's first command has reached the chip, inside its wait.
        QTimer presser;
        QStringList done;
        connect(&presser, &QTimer::timeout, this, [&] {
            if (!done.isEmpty() || rig.sim.commands().isEmpty())
                return;
            for (const QString &p : pressed) {
                const QString name = p.section('=', 0, 0);
                auto *b = w->findChild<QAbstractButton *>(name);
                QVERIFY2(b, qPrintable(name));
                b->click();
                done << p;
            }
        });
        presser.start(5);
        if (running == "checkChipId")
            w->ui.checkID_button->click();
        else
            w->ui.writeImgBtn->click();
        presser.stop();
        QCOMPARE(done, pressed);

        const QString log = logText();
        for (const QString &p : pressed) {
            const QString refusal = QStringLiteral("\"%1\" is still running, \"%2\" not started").arg(running, p.section('=', 1));
            QVERIFY2(log.count(refusal) == 1, qPrintable(refusal + "\n" + log));
        }
        for (const QString &line : {QStringLiteral("start flash write thread"), QStringLiteral("Send connect command!"),
                                    QStringLiteral("ENCRYPT")})
            QVERIFY2(!log.contains(line), qPrintable(log));
        QCOMPARE(w->ui.hexFileLineEdit->text(), image);  // the table's Clear did not run
        rig.sim.clearFaults();
    }

    // Once the chosen pack lines have gone to devices, the next device is refused before
    // anything reaches it: no image without its own values, whatever the pack holds now.
    void spentPackRefusesNextDevice()
    {
        FlashRig rig;
        const QString image = writePackedImage(m_dir, "dev.hexf", {{"11003000", testPattern(0x400, 5)}});
        QVERIFY(openOn(rig, 2, image));
        QCOMPARE(loadPack("words2.csv", "#no,#word\n,6000-K\n1,11111111\n2,22222222\n", "2"), RW_SUCCESS);

        QCOMPARE(w->AOP_FlashWriteAction(), RW_SUCCESS);
        QCOMPARE(rig.sim.flash(0x6000, 4), QByteArray::fromHex("22222222"));
        QCOMPARE(rig.sim.flash(0x3000, 0x400), testPattern(0x400, 5));

        // The next device.
        rig.sim.setFlash(0x3000, QByteArray(0x1000, '\xff'));
        rig.sim.setFlash(0x6000, QByteArray(4, '\xff'));
        const int blocks = rig.sim.blocksAccepted();
        rig.sim.clearLog();
        QCOMPARE(w->AOP_FlashWriteAction(), RW_FAILURE);
        QVERIFY(logText().contains("No CSV line left for this device!"));
        QCOMPARE(rig.sim.blocksAccepted(), blocks);
        QCOMPARE(rig.sim.commands(), QStringList{});
        QCOMPARE(rig.sim.flash(0x3000, 0x1000), QByteArray(0x1000, '\xff'));

        // Emptying the Batch page's path ends the batch.
        w->ui.batchCfgLine->clear();
        QCOMPARE(w->AOP_FlashWriteAction(), RW_SUCCESS);
        w->serialPort.close();
    }

    // A whole-flash erase goes by the size the chip in front of it reported, never by
    // one an earlier chip reported.
    void eraseNeverUsesAnotherChipsSize()
    {
        FlashRig rig;
        QVERIFY(openOn(rig, 2, QString()));
        w->ui.eraTypeComboBox->setCurrentIndex(0);  // 512k
        w->ui.eraAddrLineEdit->clear();
        flashUnlocked = true;
        waitingReply = true;
        QCOMPARE(w->CheckChipVersion(), 0);
        waitingReply = false;
        QCOMPARE(flashSize, quint64(0x80000));
        rig.sim.setModel(1);  // another chip on the same port: a QMX3812, whose answer gives no size
        rig.sim.setFlash(0, QByteArray(0x1000, '\0'));
        rig.sim.clearLog();
        QCOMPARE(w->AOP_WriteErase(), RW_FAILURE);
        QVERIFY(logText().contains("The flash size of this chip is unknown, nothing erased!"));
        QVERIFY(rig.sim.commands().filter(QRegularExpression("^er")).isEmpty());
        QCOMPARE(rig.sim.flash(0, 0x1000), QByteArray(0x1000, '\0'));
        w->serialPort.close();
    }

    // The HEX write waits as long as the model's time-out, which the chip check puts
    // into the field, not as long as the field said before.
    void hexWriteWaitsTheModelsTimeout()
    {
        FlashRig rig;
        const QByteArray a = testPattern(0x200, 9);
        const QString image = writePackedImage(m_dir, "slow.hexf", {{"11003000", a}});
        QVERIFY(openOn(rig, 2, image));
        w->ui.batchCfgLine->clear();
        const ChipSettingsRow saved = chipSettings[2];
        chipSettings[2].timeout = "3000";
        w->ui.timeoutLineEdit->setText("2");
        rig.sim.setReplyDelayMs(20);
        QCOMPARE(w->AOP_FlashWriteAction(), RW_SUCCESS);
        QCOMPARE(w->ui.timeoutLineEdit->text(), QStringLiteral("3000"));
        QCOMPARE(rig.sim.flash(0x3000, a.size()), a);
        chipSettings[2] = saved;
        w->serialPort.close();
    }

    // A register read inside an operation leaves the operation's reply wait as it was.
    void readRegisterKeepsCallersWait()
    {
        FlashRig rig;
        QVERIFY(openOn(rig, 2, QString()));
        rig.sim.setReg(0x40000010, 0x12345678);
        w->quickRfAutoMode = true;
        for (const bool waiting : {true, false}) {
            waitingReply = waiting;
            QString value;
            QCOMPARE(w->ReadRegister(0x40000010, value), 0);
            QCOMPARE(value, QStringLiteral("12345678"));
            QCOMPARE(waitingReply, waiting);
            QVERIFY(w->quickRfAutoMode);
        }
        w->quickRfAutoMode = false;
        waitingReply = false;
        w->serialPort.close();
    }

    // A register read the chip refuses, or answers without a value, is no read: the caller
    // gets a failure and keeps its text, the log says which it was, and a refusal is not
    // waited out as if no answer had come.
    void registerReadWithoutAValue_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<QString>("line");
        QTest::newRow("refused") << true << " Error:Register read of 40000010 refused: #ER";
        QTest::newRow("no value") << false << " Error:Register value not readable";
    }
    void registerReadWithoutAValue()
    {
        QFETCH(bool, refuse);
        QFETCH(QString, line);
        FlashRig rig;
        QVERIFY(openOn(rig, 2, QString()));
        const int savedTimeout = replyTimeout;
        const auto restore = qScopeGuard([this, savedTimeout] {
            replyTimeout = savedTimeout;
            w->serialPort.close();
        });
        rig.sim.setReg(0x40000010, 0x12345678);
        if (refuse)
            rig.sim.injectFault("rdreg", SimChip::Fault::ErReply, 2);
        else
            rig.sim.addCommand("rdreg", [](SimChip &, const QString &) { return QByteArray("\r\n#OK>>:"); });
        replyTimeout = 3000;
        w->util.logHtml.clear();
        QString value = QStringLiteral("kept");
        QCOMPARE(w->ReadRegister(0x40000010, value), 1);
        QCOMPARE(value, QStringLiteral("kept"));
        QCOMPARE(w->ReadBootVersion(), QStringLiteral("fail"));
        const QString log = logText();
        QVERIFY2(log.contains(line), qPrintable(log));
        QVERIFY2(!log.contains("Receive #OK timeout"), qPrintable(log));
    }

    // A register command the port did not take has no answer to wait for: a read and a
    // table write with the chip gone end at the failed write, not at a time-out that
    // names the wrong cause.
    void registerCommandsNotSent()
    {
        FlashRig rig;
        QVERIFY(openOn(rig, 2, QString()));
        const int savedTimeout = replyTimeout;
        const auto restore = qScopeGuard([this, savedTimeout] {
            replyTimeout = savedTimeout;
            w->serialPort.close();
            w->ClearRegTable();
        });
        auto *mt = qobject_cast<MyComboBox *>(w->ui.regWriteTable->cellWidget(0, 0));
        mt->setCurrentText("MT");
        setCell(w->ui.regWriteTable, 0, 3, "5000");
        setCell(w->ui.regWriteTable, 0, 4, "CAFE0001");
        replyTimeout = 3000;
        rig.sim.stop();
        w->util.logHtml.clear();
        QString value = QStringLiteral("kept");
        QCOMPARE(w->ReadRegister(0x40000010, value), 1);
        QCOMPARE(value, QStringLiteral("kept"));
        waitingReply = true;
        QCOMPARE(w->WriteRegConfig(), RW_FAILURE);
        waitingReply = false;
        const QString log = logText();
        // The chip gone is named as such, once, without the system's text.
        QVERIFY2(log.count(QRegularExpression(" Error:Serial port \\S+ lost")) == 1, qPrintable(log));
        QVERIFY2(!log.contains("timeout") && !log.contains("refused") && !log.contains("Input/output"), qPrintable(log));
    }

    // An IMG row whose address cell is no hex number (read as 0 it went out as
    // "cpbin 0 0 ...") is refused, naming the cell, before anything is erased or sent.
    void imageTableAddressCells_data()
    {
        QTest::addColumn<QString>("fla");
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("named");
        QTest::newRow("FLA with a blank") << "1100 2000" << "1fff4000" << "FLA_ADDR \"1100 2000\"";
        QTest::newRow("FLA with a suffix") << "11002000h" << "1fff4000" << "FLA_ADDR \"11002000h\"";
        QTest::newRow("FLA negative") << "-1" << "1fff4000" << "FLA_ADDR \"-1\"";
        QTest::newRow("FLA not hex") << "ZZ" << "1fff4000" << "FLA_ADDR \"ZZ\"";
        QTest::newRow("FLA over 32 bits") << "111002000" << "1fff4000" << "FLA_ADDR \"111002000\"";
        QTest::newRow("RUN with a blank") << "11002000" << "1FFF 4000" << "RUN_ADDR \"1FFF 4000\"";
    }

    void imageTableAddressCells()
    {
        QFETCH(QString, fla);
        QFETCH(QString, run);
        QFETCH(QString, named);
        FlashRig rig;
        QVERIFY(openOn(rig, 2, QString()));
        QFile file(m_dir.filePath("imgrow.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(testPattern(0x40, 7));
        file.close();
        const QString bin = file.fileName();
        w->ui.batchCfgLine->clear();
        w->ui.flashTabWidget->setCurrentIndex(0);
        w->ui.imgWriteTable->setCellWidget(0, 0, w->ResetTypeComboBox());  // "M0"
        setCell(w->ui.imgWriteTable, 0, 1, bin);
        setCell(w->ui.imgWriteTable, 0, 3, fla);
        setCell(w->ui.imgWriteTable, 0, 4, run);
        rig.sim.setFlash(0, QByteArray(0x3000, '\x11'));
        rig.sim.clearLog();
        const int written = logText().count("Write images successfully!");
        QCOMPARE(w->AOP_FlashWriteAction(), RW_FAILURE);
        QVERIFY2(logText().contains("IMG row 1: " + named + " is no 32-bit hex address"), qPrintable(logText().right(1500)));
        const QStringList sent = rig.sim.commands();
        QVERIFY2(sent.filter(QRegularExpression("^(er|cpbin|wr)")).isEmpty(), qPrintable(sent.join(',')));
        QCOMPARE(rig.sim.flash(0, 0x3000), QByteArray(0x3000, '\x11'));
        QCOMPARE(logText().count("Write images successfully!"), written);

        // The same row with good cells is written where its cell says.
        setCell(w->ui.imgWriteTable, 0, 3, "11002000");
        setCell(w->ui.imgWriteTable, 0, 4, "1fff4000");
        QCOMPARE(w->AOP_FlashWriteAction(), RW_SUCCESS);
        w->ui.imgWriteTable->clearContents();
        w->serialPort.close();
    }

    // Sequence page: a project whose image table the write would refuse is not erased
    // first.
    void sequenceChecksBeforeErase()
    {
        FlashRig rig;
        QVERIFY(openOn(rig, 2, QString()));
        QFile bin(m_dir.filePath("seqcheck.bin"));
        QVERIFY(bin.open(QIODevice::WriteOnly));
        bin.write(testPattern(0x100, 3));
        bin.close();
        QVERIFY(QDir().mkpath("config"));
        projectfile::ProjectData p;
        p.timeout = QStringLiteral("500");
        p.images.insert(0, {0, bin.fileName(), QString(), QString(), QStringLiteral("1fff4000")});  // no flash address
        QString error;
        QVERIFY(projectfile::writeProject(projectfile::imagePath("nofla"), p, &error));
        w->ui.configComboBox->addItem("nofla");
        w->ui.flashTabWidget->setCurrentIndex(0);
        w->ui.eraTypeComboBox->setCurrentIndex(4);  // "4k"
        w->ui.eraAddrLineEdit->setText("3000");
        w->ui.batchCfgLine->clear();
        w->ui.stackedWidget->setCurrentIndex(1);
        w->SetRowConfigComboBox();
        qobject_cast<QComboBox *>(w->ui.seqSetTable->cellWidget(0, 0))->setCurrentText("nofla");
        setCell(w->ui.seqSetTable, 0, 1, "1");
        setCell(w->ui.seqSetTable, 0, 2, "0");
        rig.sim.setFlash(0x3000, QByteArray(0x1000, '\x11'));
        QCOMPARE(w->AOP_FlashWriteAction(), RW_FAILURE);
        QVERIFY(logText().contains("Please input flash address"));
        QVERIFY2(rig.sim.commands().filter("era4k").isEmpty(), qPrintable(rig.sim.commands().join(',')));
        QCOMPARE(rig.sim.flash(0x3000, 0x1000), QByteArray(0x1000, '\x11'));
        w->ui.stackedWidget->setCurrentIndex(0);
        w->ui.imgWriteTable->clearContents();
        w->ClearRegTable();
        w->serialPort.close();
    }
};

QTEST_MAIN(TestFlashWindow)
#include "test_flashwindow.moc"
