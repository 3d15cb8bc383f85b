// The window as a user meets it while an operation runs: clicks, double-clicks, keys and
// closes posted through the event loop during a write and an erase against the simulated
// chip and during a Multi_FW run against two, in window mode, with a watcher that closes
// (and notes) every dialog shown. A handler that would open a dialog, a chooser whose OK
// would start something, a close and a typed project name are refused with one line and
// leave their fields; the operation ends whole and the port stays open. Also the project
// chooser after a refused load, and the lines that tell why a step did nothing.
#include <QtTest>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTimer>
#include <QWindow>
#include <memory>

#include "app/velmora.h"
#include "hexpagerig.h"
#include "image/runaddrsel.h"
#include "settings/checkversion.h"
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

// Hands events to the window as the user's input: posted, or (`now`) sent at once, for a
// run on other threads whose end the event loop would otherwise show first.
struct UserInput {
    bool now = false;

    void event(QObject *target, QEvent *e) const
    {
        if (now) {
            QCoreApplication::sendEvent(target, e);
            delete e;
        } else {
            QCoreApplication::postEvent(target, e);
        }
    }
    void mouse(QWidget *target, QEvent::Type type, const QPoint &at) const
    {
        event(target, new QMouseEvent(type, at, target->mapToGlobal(at), Qt::LeftButton,
                                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                                      Qt::NoModifier));
    }
    void click(QWidget *target) const
    {
        const QPoint at = target->rect().center();
        mouse(target, QEvent::MouseButtonPress, at);
        mouse(target, QEvent::MouseButtonRelease, at);
    }
    void doubleClick(QWidget *target, const QPoint &at) const
    {
        mouse(target, QEvent::MouseButtonPress, at);
        mouse(target, QEvent::MouseButtonRelease, at);
        mouse(target, QEvent::MouseButtonDblClick, at);
        mouse(target, QEvent::MouseButtonRelease, at);
    }
    template <typename... Args>
    void call(QObject *target, const char *method, Args... args) const
    {
        QMetaObject::invokeMethod(target, method, now ? Qt::DirectConnection : Qt::QueuedConnection, args...);
    }
};

constexpr int kMultiChips = 2;

}  // namespace

class TestWindowDuringWrite : public QObject, protected WindowFixture<> {
    Q_OBJECT

private:
    std::unique_ptr<SimChip> multiSims[kMultiChips];
    QString multiImage;
    QByteArray multiBytes;

    // Opens the window's port on a fresh simulated chip (QMX3820) with the HEX page set
    // to write `image`.
    bool openOn(FlashRig &rig, const QString &image, int baud = 1000000)
    {
        w->ui.batchCfgLine->clear();
        return openHexPageOn(rig, w, 2, image, baud);
    }

    // Presses the write button; `during` runs once the first command has reached the
    // chip, inside the write's waits, with the erase and the image still to come.
    void writeWhile(FlashRig &rig, const std::function<void()> &during, QAbstractButton *button = nullptr)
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
        (button ? button : w->ui.writeImgBtn)->click();
        user.stop();
        QVERIFY2(done, "the operation ended before its first command");
    }

    // Presses the Multi_FW page's Write; `during` runs on the GUI thread as soon as Write
    // has returned, while no report of the run has been shown (the run holds on until its
    // last report is, and a report is shown only when the event loop runs), so what it
    // sends at once meets the run whatever the workers' pace.
    void multiWriteWhile(const std::function<void()> &during)
    {
        for (auto &s : multiSims)
            s->clearLog();
        multiSuccessCount = multiFailCount = 0;
        w->ui.multiWriteBtn->click();
        QVERIFY2(multiSuccessCount + multiFailCount < kMultiChips, "the run ended before the input came");
        during();
        QTRY_COMPARE_WITH_TIMEOUT(multiSuccessCount + multiFailCount, kMultiChips, 30000);
    }

    static QString refusal(const QString &holder, const QString &name)
    {
        return QStringLiteral(" Error:\"%1\" is still running, \"%2\" not started").arg(holder, name);
    }
    static QString refusal(const QString &name) { return refusal(QStringLiteral("FlashWriteAction"), name); }

    // Opens the chooser a build opens when no chip can be asked, with a model ticked.
    QWidget *openChooser(const QString &opener)
    {
        if (opener == QLatin1String("runaddrsel")) {
            // HexF for a QMX3856 whose image does not say where it runs: the chip-model
            // dialog's OK (nothing runs) opens the run-address chooser.
            QWidget *model = openChooser(QStringLiteral("hexMerge_button"));
            w->ui.BankBox->setCurrentText("No OTA");
            w->ui.appHexFileLineEdit->setText(writePackedImage(m_dir, "flashapp.hex", {{"11004000", testPattern(0x40, 5)}}));
            model->findChild<QPushButton *>("okButton")->click();
            auto *panel = runaddrsel::current();
            if (panel)
                panel->ui.startFromFlash->click();
            return panel;
        }
        w->findChild<QAbstractButton *>(opener)->click();
        QWidget *dlg = w->checkVersionDlg;
        if (dlg) {
            dlg->findChild<QCheckBox *>("checkBox5")->click();  // QMX3856
        }
        return dlg;
    }

    void startMultiSims()
    {
        for (auto &s : multiSims) {
            s = std::make_unique<SimChip>();
            s->setModel(2);
            s->setBaud(115200);
            QVERIFY(s->start());
        }
        w->ResetMultiPortTable();
        for (int i = 0; i < kMultiChips; ++i)
            qobject_cast<QComboBox *>(w->ui.multiRegTable->cellWidget(i + 1, 0))->setEditText(multiSims[i]->portPath());
        w->ui.multiBaudRateBox->setCurrentText("115200");
        w->MultiFwConnect();
        QVERIFY2(logText().contains("All serial ports work fine!"), qPrintable(logText()));
        multiBytes = testPattern(0x400, 6);
        multiImage = writePackedImage(m_dir, "multi.hex", {{"1FFF4000", multiBytes}});
        w->ui.multiFwAddrLine->setText("9000");
        w->ui.multiHexTypeBox->setCurrentText("M0");
        w->ui.multiFwToutLine->setText("1000");
    }

private slots:
    void initTestCase()
    {
        openWindow();
        w->SetGuiMode(true);
        w->show();
        chipVersionList = Chip::names();
        QDir().mkpath("config");
        writeFile("config/m1.multi.ini", "[General]\ntimeout=321\n");
        w->ui.multiFwCfgBox->addItem("m1");
        startMultiSims();
    }
    void cleanupTestCase() { closeWindow(); }

    // Every handler that opens a dialog, a chooser or a question, every chooser left open
    // whose OK would start a build or a write, every way to close the window and a typed
    // project name, reached as a user reaches them, during each kind of operation.
    void handlersDuringAnOperation_data()
    {
        QTest::addColumn<QString>("op");      // write, erase or multi
        QTest::addColumn<QString>("how");     // dbl, cell, click, action, pick, ok, close, type
        QTest::addColumn<QString>("target");  // object name (or what is closed)
        QTest::addColumn<QString>("name");    // what the refusal says was not started; empty: its own line
        QTest::addColumn<QString>("line");    // the one line, when not the dispatcher's refusal
        QTest::addColumn<QString>("field");   // the line edit that must keep its text, if any
        QTest::addColumn<QString>("emptied"); // a field the user empties first, whose box would wait
        const QString locked = QStringLiteral(" Error:Projects cannot change while an operation runs!");
        const QString noEditor = QStringLiteral(" Error:no available editor found");
        for (const char *op : {"write", "erase", "multi"}) {
            auto row = [op](const QString &what) {
                return &QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(op), what)));
            };
            auto add = [&](const char *how, const QString &target, const QString &name, const QString &line,
                           const QString &field, const QString &emptied) {
                *row(target + (emptied.isEmpty() ? QString() : QStringLiteral(", ") + emptied + QStringLiteral(" emptied")))
                    << QString::fromLatin1(op) << QString::fromLatin1(how) << target << name << line << field << emptied;
            };
            for (const char *f : {"appHexFileLineEdit", "bootHexFileLineEdit", "hexFileLineEdit_4", "hexFileLineEdit_9",
                                  "hexFileLineEdit_12", "multiHexFileLine", "uartTxLineEdit"})
                add("dbl", f, QStringLiteral("ChooseFile ") + f, QString(), f, QString());
            add("dbl", "hexFileLineEdit", "ChooseHexFile", QString(), "hexFileLineEdit", QString());
            add("dbl", "batchCfgLine", "GetFlashCfgPack", QString(), "batchCfgLine", QString());
            add("cell", "imgWriteTable", "SelectImagePathAction", QString(), QString(), QString());
            add("click", "debugSaveButton", "SaveDebugLog", QString(), QString(), QString());
            add("click", "flashCfgResetBtn", "GetFlashCfgPack", QString(), "batchCfgLine", QString());
            add("click", "hexfMergeButton", "HexfMergeInfo", QString(), QString(), QString());
            add("click", "hexMerge_button", "GenerateInfo", QString(), QString(), QString());
            add("click", "getHex16Button", "GenerateHex16Info", QString(), QString(), QString());
            add("click", "genKeyButton", "GenerateKey", QString(), QString(), QString());
            add("click", "saveConfigBtn", QString(), locked, QString(), QString());
            add("click", "multiFwSaveBtn", QString(), locked, QString(), QString());
            add("action", "actionConfig", "ProgramConfiguration", QString(), QString(), QString());
            add("action", "actionOpenHelp", "OpenHelp", QString(), QString(), QString());
            // Checks made ahead of the start whose box would wait come after the refusal.
            add("click", "sendButton", "Send", QString(), QString(), "cmdLineEdit");
            add("click", "uartTxSendBtn", "UartDebugSend", QString(), QString(), "uartTxLineEdit");
            add("click", "eraseAllBtn", "WriteErase", QString(), QString(), "timeoutLineEdit");
            add("action", "actionOpenSysFile", "OpenSysFile", QString(), QString(), QString());
            // Plain information boxes: their text goes to the log while the operation
            // runs. No editor is set and no settings file lies beside the tool.
            add("click", "logOpenButton", QString(), " Error:Please select editor (Settings - Configuration - RF Tools)",
                QString(), QString());
            add("click", "cfgEditButton", QString(), noEditor, QString(), QString());
            add("action", "actionNewSysFile", QString(), noEditor, QString(), QString());
            add("action", "actionEditSysFile", QString(), noEditor, QString(), QString());
            add("pick", "cfgFileComboBox", QString(), " Error:Cannot open RF CMD files", QString(), QString());
            add("pick", "multiFwCfgBox", QString(), locked, QString(), QString());
            // A project name typed (here pasted whole) into the chooser would switch the
            // page to Sequence under the running operation.
            add("type", "configComboBox", QString(), locked, QString(), QString());
            // Choosers opened before the operation, with no chip to ask, and left open:
            // their OK is the start of a build.
            add("ok", "hexMerge_button", "GenerateInfo", QString(), QString(), QString());
            add("ok", "getHex16Button", "GenerateHex16Info", QString(), QString(), QString());
            add("ok", "genKeyButton", "GenerateKey", QString(), QString(), QString());
            add("ok", "runaddrsel", "GenerateInfo", QString(), QString(), QString());
            // The window closed: its close button, the window system, every window at once.
            for (const char *how : {"close()", "window system", "closeAllWindows"})
                add("close", how, QString(), QString(), QString(), QString());
        }
    }
    void handlersDuringAnOperation()
    {
        QFETCH(QString, op);
        QFETCH(QString, how);
        QFETCH(QString, target);
        QFETCH(QString, name);
        QFETCH(QString, line);
        QFETCH(QString, field);
        QFETCH(QString, emptied);
        const bool multi = op == QLatin1String("multi");
        const QString holder = op == QLatin1String("write")   ? QStringLiteral("FlashWriteAction")
                               : op == QLatin1String("erase") ? QStringLiteral("WriteErase")
                                                              : QStringLiteral("FwThreadWrite");
        if (how == QLatin1String("close"))
            line = QStringLiteral(" Error:\"%1\" is still running: close the window once it has ended").arg(holder);
        else if (line.isEmpty())
            line = refusal(holder, name);

        // A chooser is opened while no chip is connected, before the operation.
        QPointer<QWidget> chooser;
        if (how == QLatin1String("ok")) {
            chooser = openChooser(target);
            QVERIFY2(chooser && chooser->isVisible(), qPrintable(logText()));
        }
        const auto closeChooser = qScopeGuard([&] {
            if (chooser)
                chooser->close();
        });
        w->chipVersion = Chip::Qmx3820;

        FlashRig rig;
        const QByteArray bytes = testPattern(0x4000, 3);
        const QString image = writePackedImage(m_dir, "during.hexf", {{"11003000", bytes}});
        if (!multi) {
            QVERIFY(openOn(rig, image));
            if (op == QLatin1String("erase")) {
                // Each answer takes a while, so input that comes during the erase's first
                // wait meets one still to come.
                rig.sim.setReplyDelayMs(20);
                w->ui.eraTypeComboBox->setCurrentIndex(4);  // 4k
                w->ui.eraAddrLineEdit->setText("3000");
            }
        }
        const auto closePort = qScopeGuard([&] { w->serialPort.close(); });
        // Fields as a user leaves them before the operation: a resource row in use, the
        // debug page sending a file, paths that a dialog's Cancel would empty.
        for (QComboBox *box : {w->ui.hexTypeBox_4, w->ui.hexTypeBox_9, w->ui.hexTypeBox_12})
            box->setCurrentText("RES");
        w->ui.uartTxBox->setCurrentText("FILE(HEX)");
        for (QLineEdit *e : {w->ui.appHexFileLineEdit, w->ui.bootHexFileLineEdit, w->ui.hexFileLineEdit_4,
                             w->ui.hexFileLineEdit_9, w->ui.hexFileLineEdit_12, w->ui.multiHexFileLine,
                             w->ui.uartTxLineEdit, w->ui.batchCfgLine})
            e->setText(m_dir.filePath("kept.hex"));
        w->ui.multiHexFileLine->setText(multi ? multiImage : m_dir.filePath("kept.hex"));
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
        const int pageBefore = w->ui.stackedWidget->currentIndex();
        const QString projectBefore = w->ui.configComboBox->currentText();
        const QString multiProjectBefore = w->ui.multiFwCfgBox->currentText();
        w->ResetLogText();

        DialogWatcher dialogs;
        const UserInput user{multi};
        const auto input = [&] {
            if (!emptied.isEmpty()) {
                if (auto *edit = w->findChild<QLineEdit *>(emptied))
                    edit->clear();
                else if (auto *box = w->findChild<QComboBox *>(emptied))
                    box->setEditText(QString());
            }
            if (how == QLatin1String("action")) {
                auto *a = w->findChild<QAction *>(target);
                QVERIFY2(a, qPrintable(target));
                user.call(a, "trigger");
            } else if (how == QLatin1String("pick")) {
                auto *box = w->findChild<QComboBox *>(target);
                user.call(box, "setCurrentIndex", Q_ARG(int, box->findText(box == sysFiles ? "gone2.csv" : "m1")));
            } else if (how == QLatin1String("type")) {
                user.call(w->ui.configComboBox->lineEdit(), "setText", Q_ARG(QString, kDefaultSeqName + "1"));
            } else if (how == QLatin1String("ok")) {
                user.click(chooser->findChild<QPushButton *>("okButton"));
            } else if (how == QLatin1String("close")) {
                if (target == QLatin1String("close()"))
                    user.call(w, "close");
                else if (target == QLatin1String("window system"))
                    user.event(w->windowHandle(), new QCloseEvent);
                else
                    user.call(qApp, "closeAllWindows");
            } else {
                auto *widget = w->findChild<QWidget *>(target);
                QVERIFY2(widget, qPrintable(target));
                if (how == QLatin1String("dbl")) {
                    user.doubleClick(widget, widget->rect().center());
                } else if (how == QLatin1String("cell")) {
                    auto *t = static_cast<QTableWidget *>(widget);
                    user.doubleClick(t->viewport(), t->visualRect(t->model()->index(0, 1)).center());
                } else {
                    user.click(widget);
                }
            }
        };
        if (multi)
            multiWriteWhile(input);
        else
            writeWhile(rig, input, op == QLatin1String("write") ? w->ui.writeImgBtn : w->ui.eraseAllBtn);
        QCoreApplication::processEvents();  // what the input left queued, if anything

        const QString log = logText();
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.shown.join(',') + "\n" + log));
        QVERIFY2(log.count(line.trimmed()) == 1, qPrintable(line + "\n" + log));
        QVERIFY2(!log.contains("refused!"), qPrintable(log.right(2000)));
        if (fieldEdit)
            QCOMPARE(fieldEdit->text(), fieldBefore);
        QVERIFY(w->isVisible());
        QCOMPARE(w->ui.stackedWidget->currentIndex(), pageBefore);
        QCOMPARE(w->ui.configComboBox->currentText(), projectBefore);
        QCOMPARE(w->ui.multiFwCfgBox->currentText(), multiProjectBefore);
        if (how == QLatin1String("ok")) {
            QVERIFY2(chooser && chooser->isVisible(), "a chooser whose OK was refused waits for a later one");
            QCOMPARE(w->chipVersion, Chip::Qmx3820);  // the chooser's model was not taken
        }
        if (op == QLatin1String("write")) {
            QVERIFY2(rig.sim.flash(0x3000, bytes.size()) == bytes, qPrintable(log.right(2000)));
            QVERIFY2(log.contains("Write images successfully!"), qPrintable(log.right(2000)));
        } else if (op == QLatin1String("erase")) {
            QVERIFY2(rig.sim.flash(0x3000, 0x1000) == QByteArray(0x1000, '\xff'), qPrintable(log.right(2000)));
            QVERIFY2(rig.sim.flash(0x4000, 0x100) == QByteArray(0x100, '\x11'), qPrintable(log.right(2000)));
            QVERIFY2(log.contains("Erase successfully!"), qPrintable(log.right(2000)));
        } else {
            QCOMPARE(multiSuccessCount, kMultiChips);
            for (auto &s : multiSims)
                QVERIFY2(s->flash(0x9000, multiBytes.size()) == multiBytes, qPrintable(log.right(2000)));
        }
        if (!multi)
            QVERIFY2(w->serialPort.isOpen(), qPrintable(log.right(2000)));
    }

    // A chooser's OK refused during an operation is taken once it has ended: the model
    // it names and the build it starts.
    void chooserTakesItsOkOnceTheOperationEnded()
    {
        QPointer<QWidget> chooser = openChooser(QStringLiteral("getHex16Button"));
        QVERIFY(chooser);
        FlashRig rig;
        const QByteArray bytes = testPattern(0x4000, 7);
        QVERIFY(openOn(rig, writePackedImage(m_dir, "later.hexf", {{"11003000", bytes}})));
        const auto closePort = qScopeGuard([&] { w->serialPort.close(); });
        auto *ok = chooser->findChild<QPushButton *>("okButton");
        w->ResetLogText();
        writeWhile(rig, [&] { UserInput{}.click(ok); });
        QVERIFY(logText().contains(refusal("GenerateHex16Info")));
        QCOMPARE(rig.sim.flash(0x3000, bytes.size()), bytes);
        QVERIFY(chooser->isVisible());

        // No chip connected now; the model is the chooser's.
        w->serialPort.close();
        w->ui.appHexFileLineEdit->setText(writePackedImage(m_dir, "cut.hex", {{"11004000", testPattern(0x100, 8)}}));
        w->ResetLogText();
        ok->click();
        QTRY_VERIFY(chooser.isNull());
        QCOMPARE(w->chipVersion, int(Chip::Qmx3856));
        QVERIFY2(logText().contains("===QMX3856==="), qPrintable(logText()));
        QVERIFY2(logText().contains("[Hex16 File Generation] Success"), qPrintable(logText()));
    }

    // The write of a QMX3856 image that does not say where it runs waits for the
    // run-address chooser. Its OK during an erase is refused, and the chooser waits; its
    // OK afterwards writes the image, as an operation of its own.
    void runAddressChooserOfAWrite()
    {
        FlashRig rig;
        const QByteArray bytes = testPattern(0x2000, 9);
        QVERIFY(rig.startOn(w->serialPort, Chip::Qmx3856, 1000000));
        const auto closePort = qScopeGuard([&] { w->serialPort.close(); });
        w->ui.batchCfgLine->clear();
        w->ui.flashTabWidget->setCurrentIndex(1);
        w->ui.hexFileLineEdit->setText(writePackedImage(m_dir, "asks.hexf", {{"11003000", bytes}}));
        w->ui.eraTypeComboBox->setCurrentIndex(1);  // HEXF
        w->ui.timeoutLineEdit->setText("500");
        w->ui.macLineEdit->clear();
        w->ui.stackedWidget->setCurrentIndex(0);
        w->ClearRegTable();
        w->ResetLogText();
        w->ui.writeImgBtn->click();
        QPointer<runaddrsel> panel = runaddrsel::current();
        QVERIFY2(panel && panel->isVisible(), qPrintable(logText()));
        QVERIFY(!rig.sim.commands().join(' ').contains("bin"));
        panel->ui.startFromFlash->click();

        rig.sim.setFlash(0x3000, QByteArray(0x1000, '\x22'));
        rig.sim.setReplyDelayMs(20);
        w->ui.eraTypeComboBox->setCurrentIndex(4);  // 4k
        w->ui.eraAddrLineEdit->setText("3000");
        rig.sim.clearLog();
        DialogWatcher dialogs;
        writeWhile(rig, [&] { UserInput{}.click(panel->ui.okButton); }, w->ui.eraseAllBtn);
        QVERIFY2(logText().contains(refusal("WriteErase", "RunAddressChosen")), qPrintable(logText()));
        QVERIFY(panel && panel->isVisible());
        QVERIFY(!rig.sim.commands().join(' ').contains("bin"));
        QVERIFY(w->serialPort.isOpen());

        rig.sim.setReplyDelayMs(0);
        w->ui.eraTypeComboBox->setCurrentIndex(1);  // HEXF
        w->ResetLogText();
        panel->ui.okButton->click();
        QTRY_VERIFY(panel.isNull());
        QVERIFY2(logText().contains("run address is : flash"), qPrintable(logText()));
        QVERIFY2(logText().contains("Write images successfully!"), qPrintable(logText()));
        QCOMPARE(rig.sim.flash(0x3000, bytes.size()), bytes);
        QVERIFY(dialogs.shown.isEmpty());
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

    // The chip's model brings its Timeout setting into the field the write then reads: a
    // value typed there is replaced, and a line says by what and why; once the field
    // holds the model's value, nothing more is said.
    void typedTimeoutReplacedWithALine()
    {
        FlashRig rig;
        const QByteArray bytes = testPattern(0x1000, 10);
        QVERIFY(openOn(rig, writePackedImage(m_dir, "timeout.hexf", {{"11003000", bytes}})));
        const auto closePort = qScopeGuard([&] { w->serialPort.close(); });
        const auto settings = chipSettings;
        const auto settingsBack = qScopeGuard([&] { chipSettings = settings; });
        chipSettings[Chip::Qmx3820].timeout = QStringLiteral("4000");
        w->ui.timeoutLineEdit->setText("6000");
        const QString line =
            QStringLiteral("Timeout 6000 replaced by 4000: the Timeout setting of the QMX3820 (Settings - Configuration)");
        for (int write = 0; write < 2; ++write) {
            w->ResetLogText();
            QCOMPARE(w->AOP_FlashWriteAction(), RW_SUCCESS);
            QCOMPARE(logText().count(line), write == 0 ? 1 : 0);
            QCOMPARE(w->ui.timeoutLineEdit->text(), QStringLiteral("4000"));
        }
        QCOMPARE(rig.sim.flash(0x3000, bytes.size()), bytes);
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
