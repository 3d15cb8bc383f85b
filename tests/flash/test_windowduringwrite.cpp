// The window as a user meets it while a write runs: clicks and double-clicks posted
// through the event loop during a write against the simulated chip, in window mode, with
// a watcher that closes (and notes) every dialog shown. A handler that would open a
// dialog is refused with one line and leaves its field; the write ends whole. Also the
// project chooser after a refused load, and the lines that tell why a step did nothing.
#include <QtTest>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTimer>

#include "app/velmora.h"
#include "hexpagerig.h"
#include "tests/windowfixture.h"

namespace {

// Notes and closes every dialog the application shows.
class DialogWatcher : public QObject {
public:
    DialogWatcher() { qApp->installEventFilter(this); }
    ~DialogWatcher() override { qApp->removeEventFilter(this); }
    QStringList shown;

protected:
    bool eventFilter(QObject *obj, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *d = qobject_cast<QDialog *>(obj)) {
                shown << QString::fromLatin1(d->metaObject()->className());
                QTimer::singleShot(0, d, &QDialog::reject);
            }
        }
        return false;
    }
};

void postMouse(QWidget *target, QEvent::Type type, const QPoint &at)
{
    QCoreApplication::postEvent(target, new QMouseEvent(type, at, target->mapToGlobal(at), Qt::LeftButton,
                                                        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                                                        Qt::NoModifier));
}

void postClick(QWidget *target, const QPoint &at)
{
    postMouse(target, QEvent::MouseButtonPress, at);
    postMouse(target, QEvent::MouseButtonRelease, at);
}

void postDoubleClick(QWidget *target, const QPoint &at)
{
    postClick(target, at);
    postMouse(target, QEvent::MouseButtonDblClick, at);
    postMouse(target, QEvent::MouseButtonRelease, at);
}

}  // namespace

class TestWindowDuringWrite : public QObject, protected WindowFixture<> {
    Q_OBJECT

private:
    // Opens the window's port on a fresh simulated chip (QMX3820) with the HEX page set
    // to write `image`.
    bool openOn(FlashRig &rig, const QString &image, int baud = 1000000)
    {
        w->ui.batchCfgLine->clear();
        return openHexPageOn(rig, w, 2, image, baud);
    }

    // Presses the write button; `during` runs once the first command has reached the
    // chip, inside the write's waits, with the erase and the image still to come.
    void writeWhile(FlashRig &rig, const std::function<void()> &during)
    {
        QTimer user;
        bool done = false;
        connect(&user, &QTimer::timeout, this, [&] {
            if (done || rig.sim.commands().isEmpty())
                return;
            done = true;
            during();
        });
        user.start(2);
        w->ui.writeImgBtn->click();
        user.stop();
        QVERIFY2(done, "the write ended before its first command");
    }

    static QString refusal(const QString &name)
    {
        return QStringLiteral(" Error:\"FlashWriteAction\" is still running, \"%1\" not started").arg(name);
    }

private slots:
    void initTestCase()
    {
        openWindow();
        w->SetGuiMode(true);
        w->show();
    }
    void cleanupTestCase() { closeWindow(); }

    // Every handler that opens a dialog or a question, reached as a user reaches it.
    void dialogHandlersAreRefusedDuringAWrite_data()
    {
        QTest::addColumn<QString>("how");     // dbl: double-click, cell: table cell, click: button, action: menu
        QTest::addColumn<QString>("target");  // object name
        QTest::addColumn<QString>("line");    // the one refusal line
        QTest::addColumn<QString>("field");   // the line edit that must keep its text, if any
        QTest::addColumn<QString>("emptied"); // a field the user empties first, whose box would wait
        auto chooser = [](const char *field) { return refusal(QStringLiteral("ChooseFile ") + field); };
        for (const char *f : {"appHexFileLineEdit", "bootHexFileLineEdit", "hexFileLineEdit_4", "hexFileLineEdit_9",
                              "hexFileLineEdit_12", "multiHexFileLine", "uartTxLineEdit"})
            QTest::newRow(f) << "dbl" << f << chooser(f) << f << "";
        QTest::newRow("hexFileLineEdit") << "dbl" << "hexFileLineEdit" << refusal("ChooseHexFile") << "hexFileLineEdit" << "";
        QTest::newRow("batchCfgLine") << "dbl" << "batchCfgLine" << refusal("GetFlashCfgPack") << "batchCfgLine" << "";
        QTest::newRow("imgWriteTable") << "cell" << "imgWriteTable" << refusal("SelectImagePathAction") << "" << "";
        QTest::newRow("debugSaveButton") << "click" << "debugSaveButton" << refusal("SaveDebugLog") << "" << "";
        QTest::newRow("flashCfgResetBtn") << "click" << "flashCfgResetBtn" << refusal("GetFlashCfgPack") << "batchCfgLine" << "";
        QTest::newRow("hexfMergeButton") << "click" << "hexfMergeButton" << refusal("HexfMergeInfo") << "" << "";
        QTest::newRow("hexMerge_button") << "click" << "hexMerge_button" << refusal("GenerateInfo") << "" << "";
        QTest::newRow("getHex16Button") << "click" << "getHex16Button" << refusal("GenerateHex16Info") << "" << "";
        QTest::newRow("genKeyButton") << "click" << "genKeyButton" << refusal("GenerateKey") << "" << "";
        const QString locked = QStringLiteral(" Error:Projects cannot change while an operation runs!");
        QTest::newRow("saveConfigBtn") << "click" << "saveConfigBtn" << locked << "" << "";
        QTest::newRow("multiFwSaveBtn") << "click" << "multiFwSaveBtn" << locked << "" << "";
        QTest::newRow("actionConfig") << "action" << "actionConfig" << refusal("ProgramConfiguration") << "" << "";
        QTest::newRow("actionOpenHelp") << "action" << "actionOpenHelp" << refusal("OpenHelp") << "" << "";
        // Checks made ahead of the start whose box would wait come after the refusal.
        QTest::newRow("sendButton, empty line") << "click" << "sendButton" << refusal("Send") << "" << "cmdLineEdit";
        QTest::newRow("uartTxSendBtn, empty field")
            << "click" << "uartTxSendBtn" << refusal("UartDebugSend") << "" << "uartTxLineEdit";
        QTest::newRow("eraseAllBtn, no time-out")
            << "click" << "eraseAllBtn" << refusal("WriteErase") << "" << "timeoutLineEdit";
        QTest::newRow("actionOpenSysFile") << "action" << "actionOpenSysFile" << refusal("OpenSysFile") << "" << "";
        // Plain information boxes: their text goes to the log while the write runs. No
        // editor is set and no settings file lies beside the tool.
        QTest::newRow("logOpenButton, no editor")
            << "click" << "logOpenButton" << " Error:Please select editor (Settings - Configuration - RF Tools)" << "" << "";
        const QString noEditor = QStringLiteral(" Error:no available editor found");
        QTest::newRow("cfgEditButton, no editor") << "click" << "cfgEditButton" << noEditor << "" << "";
        QTest::newRow("actionNewSysFile, no editor") << "action" << "actionNewSysFile" << noEditor << "" << "";
        QTest::newRow("actionEditSysFile, no editor") << "action" << "actionEditSysFile" << noEditor << "" << "";
        QTest::newRow("cfgFileComboBox, file gone")
            << "pick" << "cfgFileComboBox" << " Error:Cannot open RF CMD files" << "" << "";
    }
    void dialogHandlersAreRefusedDuringAWrite()
    {
        QFETCH(QString, how);
        QFETCH(QString, target);
        QFETCH(QString, line);
        QFETCH(QString, field);
        QFETCH(QString, emptied);
        FlashRig rig;
        const QByteArray bytes = testPattern(0x8000, 3);
        const QString image = writePackedImage(m_dir, "during.hexf", {{"11003000", bytes}});
        QVERIFY(openOn(rig, image));
        const auto closePort = qScopeGuard([&] { w->serialPort.close(); });
        // Fields as a user leaves them before the write: a resource row in use, the
        // debug page sending a file, paths that a dialog's Cancel would empty.
        for (QComboBox *box : {w->ui.hexTypeBox_4, w->ui.hexTypeBox_9, w->ui.hexTypeBox_12})
            box->setCurrentText("RES");
        w->ui.uartTxBox->setCurrentText("FILE(HEX)");
        for (QLineEdit *e : {w->ui.appHexFileLineEdit, w->ui.bootHexFileLineEdit, w->ui.hexFileLineEdit_4,
                             w->ui.hexFileLineEdit_9, w->ui.hexFileLineEdit_12, w->ui.multiHexFileLine,
                             w->ui.uartTxLineEdit, w->ui.batchCfgLine})
            e->setText(m_dir.filePath("kept.hex"));
        // No pack is loaded, so the write goes by no Batch path.
        auto *fieldEdit = field.isEmpty() ? nullptr : w->findChild<QLineEdit *>(field);
        QVERIFY(field.isEmpty() || fieldEdit);
        const QString fieldBefore = fieldEdit ? fieldEdit->text() : QString();
        rig.sim.setFlash(0x3000, QByteArray(bytes.size(), '\x11'));
        // Two command description files chosen from a folder since emptied: the first
        // is the current one (for its editing), the second is picked during the write.
        QComboBox *sysFiles = w->ui.cfgFileComboBox;
        for (const char *gone : {"gone1.csv", "gone2.csv"})
            if (sysFiles->findText(gone) < 0)
                sysFiles->addItem(gone, m_dir.filePath(gone));
        {
            const QSignalBlocker quiet(sysFiles);
            sysFiles->setCurrentIndex(sysFiles->findText("gone1.csv"));
        }
        editorPath.clear();
        const QString settingsFile = m_dir.filePath("config.ini");
        const QString settingsAside = settingsFile + ".aside";
        QVERIFY(!QFile::exists(settingsFile) || QFile::rename(settingsFile, settingsAside));
        const auto settingsBack = qScopeGuard([&] {
            if (QFile::exists(settingsAside)) {
                QFile::remove(settingsFile);
                QFile::rename(settingsAside, settingsFile);
            }
        });
        w->ResetLogText();

        DialogWatcher dialogs;
        writeWhile(rig, [&] {
            if (!emptied.isEmpty()) {
                if (auto *edit = w->findChild<QLineEdit *>(emptied))
                    edit->clear();
                else if (auto *box = w->findChild<QComboBox *>(emptied))
                    box->setEditText(QString());
            }
            if (how == QLatin1String("action")) {
                auto *a = w->findChild<QAction *>(target);
                QVERIFY2(a, qPrintable(target));
                QMetaObject::invokeMethod(a, "trigger", Qt::QueuedConnection);
                return;
            }
            if (how == QLatin1String("pick")) {
                QMetaObject::invokeMethod(sysFiles, "setCurrentIndex", Qt::QueuedConnection,
                                          Q_ARG(int, sysFiles->findText("gone2.csv")));
                return;
            }
            auto *widget = w->findChild<QWidget *>(target);
            QVERIFY2(widget, qPrintable(target));
            if (how == QLatin1String("dbl")) {
                postDoubleClick(widget, widget->rect().center());
            } else if (how == QLatin1String("cell")) {
                auto *t = static_cast<QTableWidget *>(widget);
                postDoubleClick(t->viewport(), t->visualRect(t->model()->index(0, 1)).center());
            } else {
                postClick(widget, widget->rect().center());
            }
        });

        const QString log = logText();
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.shown.join(',') + "\n" + log));
        QVERIFY2(log.count(line.trimmed()) == 1, qPrintable(line + "\n" + log));
        if (fieldEdit)
            QCOMPARE(fieldEdit->text(), fieldBefore);
        QVERIFY2(rig.sim.flash(0x3000, bytes.size()) == bytes, qPrintable(log.right(2000)));
        QVERIFY2(log.contains("Write images successfully!"), qPrintable(log.right(2000)));
        QVERIFY2(!log.contains("refused!"), qPrintable(log.right(2000)));
    }

    // A project chosen while a write runs is refused, and the chooser goes back to the
    // project the page holds, which a later Save then writes.
    void refusedProjectLoadKeepsTheChooser()
    {
        QDir().mkpath("config");
        for (const char *name : {"p1", "p2"}) {
            QFile f(QStringLiteral("config/%1.ini").arg(QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("[General]\ntimeout=") + (name[1] == '1' ? "111" : "222") + "\n");
        }
        DialogWatcher dialogs;
        w->ui.batchCfgLine->clear();  // no pack to load with the projects
        QComboBox *chooser = w->ui.configComboBox;
        chooser->clear();
        w->LoadConfigFileList();
        chooser->setCurrentIndex(chooser->findText("p2"));
        QCOMPARE(w->ui.timeoutLineEdit->text(), QStringLiteral("222"));

        FlashRig rig;
        const QByteArray bytes = testPattern(0x4000, 4);
        QVERIFY(openOn(rig, writePackedImage(m_dir, "chooser.hexf", {{"11003000", bytes}})));
        const auto closePort = qScopeGuard([&] { w->serialPort.close(); });
        w->ResetLogText();
        writeWhile(rig, [&] {
            QMetaObject::invokeMethod(chooser, "setCurrentIndex", Qt::QueuedConnection, Q_ARG(int, chooser->findText("p1")));
        });
        QVERIFY(logText().contains("Projects cannot change while an operation runs!"));
        QCOMPARE(rig.sim.flash(0x3000, bytes.size()), bytes);
        QCOMPARE(chooser->currentText(), QStringLiteral("p2"));

        QVERIFY(dialogs.shown.isEmpty());
        w->replaceAsker = [] { return true; };  // p2 exists: yes, replace it
        const auto noAsker = qScopeGuard([&] { w->replaceAsker = nullptr; });
        w->ui.timeoutLineEdit->setText("333");
        w->SaveConfig();
        QVERIFY(readFile("config/p2.ini").contains("timeout=333"));
        QVERIFY(readFile("config/p1.ini").contains("timeout=111"));
    }

    // Steps that do nothing say why in the log, not only in a box.
    void stepsThatDoNothingSayWhy_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("line");
        QTest::newRow("IMG cell without address") << "img" << "Please input flash address";
        QTest::newRow("plain hex on the HEX page") << "hex" << "written from the HEX Merge page";
        QTest::newRow("AutoCheck at the rate in use") << "autocheck" << "Baud rate checked successfully: the chip answers at 115200";
    }
    void stepsThatDoNothingSayWhy()
    {
        QFETCH(QString, step);
        QFETCH(QString, line);
        FlashRig rig;
        const int baud = step == QLatin1String("autocheck") ? 115200 : 1000000;
        QVERIFY(openOn(rig, QString(), baud));
        const auto closePort = qScopeGuard([&] { w->serialPort.close(); });
        DialogWatcher dialogs;
        w->ResetLogText();
        if (step == QLatin1String("img")) {
            w->ui.flashTabWidget->setCurrentIndex(0);
            w->ui.imgWriteTable->clearContents();
            const QString bin = m_dir.filePath("cell.bin");
            writeFile("cell.bin", testPattern(0x100, 1));
            QTableWidget *t = w->ui.imgWriteTable;
            for (int c : {1, 4})
                t->setItem(0, c, new QTableWidgetItem(c == 1 ? bin : QStringLiteral("1fff4000")));
            QCOMPARE(w->AOP_FlashWriteAction(), RW_FAILURE);
            t->clearContents();
        } else if (step == QLatin1String("hex")) {
            const QString plain = m_dir.filePath("plain.hex");
            QVERIFY(writeHexPackFile(plain, {HexPackPtr::create(HexPack::fromBytes("00009000", testPattern(0x100, 2)))}));
            w->ui.hexFileLineEdit->setText(plain);
            QCOMPARE(w->AOP_FlashWriteAction(), RW_FAILURE);
        } else {
            w->ui.baudRateComboBox->setCurrentText("115200");
            w->AOP_CheckBaudRate();
            QCOMPARE(w->ui.baudRateComboBox->currentText(), QStringLiteral("115200"));
        }
        QVERIFY2(logText().contains(line), qPrintable(logText()));
    }
};

QTEST_MAIN(TestWindowDuringWrite)
#include "test_windowduringwrite.moc"
