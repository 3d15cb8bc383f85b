// The window's shell services end to end: operations found by name through the
// dispatcher, the buttons' input checks, log files, the version line, the about box,
// the save dialog and the editor launcher.
#include <QtTest>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QMessageBox>
#include <QPointer>
#include <csignal>
#include <cstdio>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <functional>
#include <memory>

#include "app/aboutdlg.h"
#include "app/platform.h"
#include "app/wholefile.h"
#include "capturedconsole.h"
#include "tests/settings/filesizelimit.h"
#include "app/velmora.h"

namespace {

// A window whose device operations only record that they ran.
class OpsWindow : public Velmora {
    Q_OBJECT
public:
    // Operations in the order they started, nested ones included.
    QStringList ran;
    // waitingReply as an operation sees it after its nested dispatch has returned, which shows
    // whether the inner run cleared the flag too early.
    QList<bool> waitingInside;
    bool pressConnectAgain = false;
    // Starts as success, so the failure expected later can come only from the dispatch inside
    // FlashWriteAction().
    RW_STATUS refusedResult = RW_SUCCESS;

public slots:
    // The slot names are the operation names passed to AOP_Control() as text, so renaming a slot
    // breaks its lookup.
    void DeviceConnect() { ran << QStringLiteral("DeviceConnect"); }
    void DWCConnect()
    {
        ran << QStringLiteral("DWCConnect");
        if (pressConnectAgain) {
            // Cleared before the nested call, or each inner run would press again and the
            // recursion would not end.
            pressConnectAgain = false;
            AOP_DeviceConnect();  // the connect button's second press during the handshake
        }
        waitingInside << waitingReply;
    }
    // Dispatches twice while it is itself running: the first is expected to run, the second to be
    // refused. The flag is noted between the two, after the permitted one has ended.
    void FlashWriteAction()
    {
        ran << QStringLiteral("FlashWriteAction");
        AOP_Control(QStringLiteral("LumoFlashWriteAction"));
        waitingInside << waitingReply;
        refusedResult = AOP_Control(QStringLiteral("WriteErase"));  // another button's click
    }
    void LumoFlashWriteAction() { ran << QStringLiteral("LumoFlashWriteAction"); }
    void WriteErase() { ran << QStringLiteral("WriteErase"); }
    bool UnlockFlash()
    {
        ran << QStringLiteral("UnlockFlash");
        return unlockDone;
    }
    RW_STATUS WritePreErase() { return preEraseResult; }
    int ChangeFctMode() { return fctResult; }

public:
    // The three starting values all mean failure in their own type: false, RW_FAILURE and a
    // non-zero int. The test sees the failure first and then changes each value.
    bool unlockDone = false;
    RW_STATUS preEraseResult = RW_FAILURE;
    int fctResult = 1;
};

// Runs `act` on the next modal window that shows up while `start` runs.
void onModal(const std::function<void(QWidget *)> &act)
{
    // Should an action not close the dialog at once, act again until it has gone.
    auto *timer = new QTimer;
    // Held by shared pointers because onModal() returns before the timer fires. The QPointer turns
    // null when the dialog is deleted, so a later window at the same address is not taken for it.
    auto acted = std::make_shared<QPointer<QWidget>>();
    auto started = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [timer, act, acted, started] {
        QWidget *w = QApplication::activeModalWidget();
        // Before the first action the timer just keeps polling. After it, the work is over once
        // the window acted on is no longer the active modal one; a different window that follows
        // is left alone.
        if (*started && (w == nullptr || w != acted->data())) {
            timer->stop();
            // This code runs inside the timer's own signal, so the timer, which has no parent, is
            // deleted later by the event loop and not here.
            timer->deleteLater();
            return;
        }
        if (w) {
            *started = true;
            *acted = w;
            act(w);
            // Polls more slowly after the first action, 50 ms instead of 10, which gives the
            // dialog time to close before it is acted on again.
            timer->setInterval(50);
        }
    });
    // The timeouts arrive through the event loop that runs while the dialog blocks, so onModal()
    // has to be called before the call that opens the dialog.
    timer->start(10);
}

// A box that is not editable can only be set to a text it already lists, so a text it lacks is
// added first.
void selectComboText(QComboBox *box, const QString &text)
{
    if (box->findText(text) < 0)
        box->addItem(text);
    box->setCurrentText(text);
}

}  // namespace

// Each test gets its own window and its own temporary folder as working directory, because logs go
// to the relative folder backup/. The flag waitingReply and the path logFilePath live outside the
// window and would carry over from one test to the next; init() resets the first and cleanup() the
// second. Device operations are the recording slots of OpsWindow, so no port is opened, and the
// results are read from its fields, the log's HTML and the files on disk.
class TestShellWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void construction();
    void unknownOperationFails();
    void operationStatusPassesThrough();
    void connectChoice_data();
    void connectChoice();
    void nestedDispatches();
    void portCheckComesFirst();
    void logFile();
    void logFileThatCannotBeOpened();
    void logFolderThatIsALink();
    void logLineThatCannotBeWritten();
    void logFileAtAPlantedName_data();
    void logFileAtAPlantedName();
    void logFileOnAFullDiskLeavesNone();
    void versionLine();
    void aboutBox();
    void debugLogSavedUnderNewName();
    void debugLogOnAFullDisk();
    void editorGetsFileAsOneArgument();

private:
    // The auto-save box as a click leaves it: checked, and the log file started or stopped.
    void checkAutoSave(bool on)
    {
        {
            // Blocks the box's signals so that setChecked() starts no connected slot and the
            // SaveLog() call below is the only one. The inner braces end the block first, since a
            // failed SaveLog() leaves the box unchecked again.
            const QSignalBlocker quiet(window->ui.logAutoSaveCheckBox);
            window->ui.logAutoSaveCheckBox->setChecked(on);
        }
        window->SaveLog(on ? Qt::Checked : Qt::Unchecked);
    }

    QTemporaryDir *dir = nullptr;
    QString oldCwd;
    OpsWindow *window = nullptr;
};

void TestShellWindow::init()
{
    oldCwd = QDir::currentPath();
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    QDir::setCurrent(dir->path());
    // Reset before the window is built: a value left by a failed test would otherwise reach this
    // one.
    waitingReply = false;
    window = new OpsWindow;
}

void TestShellWindow::cleanup()
{
    // The order matters: the window goes while the folder behind its relative paths still exists,
    // then the process leaves that folder, and only then is it deleted.
    delete window;
    window = nullptr;
    QDir::setCurrent(oldCwd);
    delete dir;
    dir = nullptr;
    logFilePath.clear();
}

void TestShellWindow::construction()
{
    QVERIFY(window->IsGuiMode());
    QCOMPARE(window->chipVersion, 0);
    QVERIFY(!window->serialPort.isOpen());
    window->SetGuiMode(false);
    QVERIFY(!window->IsGuiMode());
}

void TestShellWindow::unknownOperationFails()
{
    QCOMPARE(window->AOP_Control(QStringLiteral("NoSuchOperation")), RW_FAILURE);
    QVERIFY(window->util.logHtml.contains(QStringLiteral("color:#ff0000;")));
    QVERIFY(window->util.logHtml.contains(QStringLiteral("NoSuchOperation")));
    // A failed lookup must leave the window ready for the next operation; WriteErase is dispatched
    // right after it and has to run.
    QVERIFY(!waitingReply);
    QVERIFY(!window->quickRfAutoMode);
    // Found by name through the meta-object, in this class or a derived one.
    QCOMPARE(window->AOP_Control(QStringLiteral("WriteErase")), RW_SUCCESS);
    QCOMPARE(window->ran, QStringList{"WriteErase"});
}

void TestShellWindow::operationStatusPassesThrough()
{
    // Whatever the operation returns decides: RW_STATUS, int (0 done) or bool.
    QCOMPARE(window->AOP_Control(QStringLiteral("UnlockFlash")), RW_FAILURE);
    window->unlockDone = true;
    QCOMPARE(window->AOP_Control(QStringLiteral("UnlockFlash")), RW_SUCCESS);
    QCOMPARE(window->AOP_Control(QStringLiteral("WritePreErase")), RW_FAILURE);
    window->preEraseResult = RW_SUCCESS;
    QCOMPARE(window->AOP_Control(QStringLiteral("WritePreErase")), RW_SUCCESS);
    // An int counts the other way round from a bool: 1 is a failure and 0 is done, while false is
    // a failure and true is done.
    QCOMPARE(window->AOP_Control(QStringLiteral("ChangeFctMode")), RW_FAILURE);
    window->fctResult = 0;
    QCOMPARE(window->AOP_Control(QStringLiteral("ChangeFctMode")), RW_SUCCESS);
    QVERIFY(!waitingReply);
}

void TestShellWindow::connectChoice_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("singleWire");
    QTest::newRow("URCDWU") << "URCDWU" << "DWCConnect" << false;
    QTest::newRow("UXTL16") << "UXTL16" << "DWCConnect" << true;
    QTest::newRow("115200") << "115200" << "DeviceConnect" << false;
}

void TestShellWindow::connectChoice()
{
    QFETCH(QString, choice);
    QFETCH(QString, operation);
    QFETCH(bool, singleWire);
    // The box starts as the opposite of what is expected, so the last check passes only if
    // connecting really sets it.
    window->ui.sWUCheckBox->setChecked(!singleWire);
    selectComboText(window->ui.baudRateComboBox, choice);
    window->AOP_DeviceConnect();  // no port check before connecting
    QCOMPARE(window->ran, QStringList{operation});
    QCOMPARE(window->ui.sWUCheckBox->isChecked(), singleWire);
}

void TestShellWindow::nestedDispatches()
{
    // The connect button pressed again during the handshake reaches the operation.
    selectComboText(window->ui.baudRateComboBox, QStringLiteral("URC32M"));
    // The outer DWCConnect() notes its name and presses again; the inner one notes its name and
    // the flag, and the outer then notes the flag too. That gives two names and two values, the
    // second being the outer run's.
    window->pressConnectAgain = true;
    window->AOP_DeviceConnect();
    QCOMPARE(window->ran, (QStringList{"DWCConnect", "DWCConnect"}));
    QCOMPARE(window->waitingInside, (QList<bool>{true, true}));  // the outer run still waits
    QVERIFY(!waitingReply);

    // The OTP-only write runs inside the flash write; another button is refused.
    window->ran.clear();
    window->waitingInside.clear();
    window->AOP_Control(QStringLiteral("FlashWriteAction"));
    // WriteErase is not in the list, so it was refused before it started and did not run and then
    // fail.
    QCOMPARE(window->ran, (QStringList{"FlashWriteAction", "LumoFlashWriteAction"}));
    QCOMPARE(window->waitingInside, QList<bool>{true});
    QCOMPARE(window->refusedResult, RW_FAILURE);
    QVERIFY(window->util.logHtml.contains(QStringLiteral("WriteErase")));
    QVERIFY(!waitingReply);
}

void TestShellWindow::portCheckComesFirst()
{
    CapturedConsole console;
    window->SetGuiMode(false);
    // The timeout field is emptied as well, so two inputs are wrong at once. Only the port message
    // may appear, once for each of the two calls.
    window->ui.timeoutLineEdit->clear();
    window->AOP_FlashWriteAction();
    window->AOP_WriteErase();
    QCOMPARE(console.text(), QByteArray("Device not connected\nDevice not connected\n"));
    QVERIFY(window->ran.isEmpty());
    QVERIFY(!waitingReply);
}

void TestShellWindow::logFile()
{
    window->util.AppendLog(window->ui, QStringLiteral("before the file"));
    checkAutoSave(true);
    QVERIFY(logFilePath.startsWith(QStringLiteral("backup/")));
    QVERIFY(QRegularExpression(QStringLiteral("^backup/\\d{8}_\\d{6}\\.log$")).match(logFilePath).hasMatch());
    // The field shows the absolute path, while logFilePath stays relative to the working
    // directory.
    QCOMPARE(window->ui.currentLogFileLineEdit->text(), QDir::currentPath() + "/" + logFilePath);
    window->util.AppendLog(window->ui, QStringLiteral("after"));
    // Copied because switching auto-save off clears logFilePath, and the last check still needs
    // the name.
    const QString path = logFilePath;
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Read while the log is still being saved, so the appended line must have reached the file
    // already and not wait in a buffer.
    const QByteArray content = f.readAll();
    QVERIFY(content.contains("before the file"));  // the view's text starts the file
    // The line break stands before the new line and none follows it.
    QVERIFY(content.endsWith("\nafter"));
    QVERIFY(!window->ui.logSizeLineEdit->text().isEmpty());
    // A log names chips, ports and key columns: its folder and it are owner-only.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFile::permissions(QStringLiteral("backup")) & others, QFileDevice::Permissions());
    QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());

    checkAutoSave(false);
    QVERIFY(logFilePath.isEmpty());
    QVERIFY(window->ui.currentLogFileLineEdit->text().isEmpty());
    QVERIFY(window->ui.logSizeLineEdit->text().isEmpty());
    QVERIFY(QFile::exists(path));  // the file stays
}

void TestShellWindow::logFileThatCannotBeOpened()
{
    QFile blocker(QStringLiteral("backup"));  // a file where the folder should be
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    checkAutoSave(true);
    QVERIFY(logFilePath.isEmpty());
    QVERIFY(!window->ui.logAutoSaveCheckBox->isChecked());
    QVERIFY(window->ui.currentLogFileLineEdit->text().isEmpty());
    // The log's HTML holds non-breaking space entities in place of blanks, so the texts searched
    // for are written the same way.
    QVERIFY(window->util.logHtml.contains(QStringLiteral("cannot&nbsp;open&nbsp;log&nbsp;file")));
    QVERIFY(window->util.logHtml.contains(QStringLiteral("color:#ff0000;")));
}

void TestShellWindow::logFolderThatIsALink()
{
    QTemporaryDir elsewhere;
    QVERIFY(QFile::link(elsewhere.path(), QStringLiteral("backup")));
    checkAutoSave(true);
    QVERIFY(logFilePath.isEmpty());
    QVERIFY(!window->ui.logAutoSaveCheckBox->isChecked());
    QVERIFY(window->util.logHtml.contains(QStringLiteral("is&nbsp;a&nbsp;symbolic&nbsp;link")));
    // The folder behind the link must stay empty: a refusal that came after the file was created
    // would show here.
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestShellWindow::logLineThatCannotBeWritten()
{
#ifdef Q_OS_UNIX
    window->util.AppendLog(window->ui, QStringLiteral("before the file"));
    checkAutoSave(true);
    const QString path = logFilePath;
    QVERIFY(!path.isEmpty());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Serves twice: its size becomes the limit below, so the file's present bytes fit and one more
    // does not, and its bytes later show that no part of the lost line got in.
    const QByteArray saved = f.readAll();
    f.close();
    {
        // The disk is full from here on: the file can grow no more.
        const FileSizeLimit full(rlim_t(saved.size()));
        window->util.AppendLog(window->ui, QStringLiteral("lost line"));
    }
    QVERIFY(logFilePath.isEmpty());
    QVERIFY(!window->ui.logAutoSaveCheckBox->isChecked());
    QVERIFY(window->ui.currentLogFileLineEdit->text().isEmpty());
    QVERIFY2(window->util.logHtml.contains(QStringLiteral("Error:Cannot&nbsp;write&nbsp;") + path
                                           + QStringLiteral(":&nbsp;File&nbsp;too&nbsp;large;&nbsp;the&nbsp;log&nbsp;is&nbsp;"
                                                            "no&nbsp;longer&nbsp;saved")),
             qPrintable(window->util.logHtml.right(400)));
    // The error comes after the line it could not save; the file is as it was.
    QVERIFY(window->util.logHtml.indexOf(QStringLiteral("lost&nbsp;line"))
            < window->util.logHtml.indexOf(QStringLiteral("Cannot&nbsp;write")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), saved);
    window->util.AppendLog(window->ui, QStringLiteral("after"));  // no longer tried
    f.close();
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), saved);
#endif
}

// A file already at the log's name is taken only when it is the user's own under that one
// name: another user's file (planted in a folder the user left open) or a second name of a
// file is refused with a line saying why and left as it was. The log's name is the second
// it starts in: every name of the next seconds is planted.
void TestShellWindow::logFileAtAPlantedName_data()
{
    // The kind picks how the file is planted; the other column is a piece of the refusal as the
    // log's HTML holds it.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("another user's file") << "owner" << "it&nbsp;belongs&nbsp;to&nbsp;another&nbsp;user";
    QTest::newRow("a second name") << "hard link" << "names&nbsp;(a&nbsp;hard&nbsp;link)";
    QTest::newRow("a symbolic link") << "link" << "it&nbsp;is&nbsp;a&nbsp;symbolic&nbsp;link";
}

void TestShellWindow::logFileAtAPlantedName()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, kind);
    QFETCH(QString, said);
    if (kind == "owner" && ::geteuid() != 0)
        QSKIP("only the superuser can plant another user's file");
    // The folder is a real one made by this process, so the file inside it is the only ground for
    // a refusal.
    QVERIFY(QDir().mkdir(QStringLiteral("backup")));
    QTemporaryDir elsewhere;
    const QByteArray planted("someone else's file\n");
    const QString target = elsewhere.filePath(QStringLiteral("target"));
    QFile t(target);
    QVERIFY(t.open(QIODevice::WriteOnly));
    t.write(planted);
    t.close();
    // Set by chmod() so that the umask has no say. The last check looks for the write bit of
    // others, which would be gone if the refused log had tightened the file's permissions.
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0666) == 0);
    if (kind == "owner")
        QVERIFY(::chown(QFile::encodeName(target).constData(), 65534, 65534) == 0);
    QStringList names;
    const QDateTime now = QDateTime::currentDateTime();
    // Covers a start up to 29 seconds after the time was taken; a slower run would find a free
    // name and open its log.
    for (int s = 0; s < 30; ++s) {
        const QString name = QStringLiteral("backup/") + now.addSecs(s).toString(QStringLiteral("yyyyMMdd_hhmmss"))
            + QStringLiteral(".log");
        names << name;
        if (kind == "link") {
            QVERIFY(QFile::link(target, name));
        } else if (kind == "hard link") {
            // After the loop the one file has 31 names, the target and thirty under backup/. A
            // symbolic link, by contrast, is an entry of its own that points to the target.
            QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()) == 0);
        } else {
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(planted);
            f.close();
            QVERIFY(::chmod(QFile::encodeName(name).constData(), 0666) == 0);
            QVERIFY(::chown(QFile::encodeName(name).constData(), 65534, 65534) == 0);
        }
    }
    // The view's text is the first thing a new log receives, so a planted file that was wrongly
    // accepted would show changed bytes below.
    window->util.AppendLog(window->ui, QStringLiteral("key words 0123456789abcdef"));
    checkAutoSave(true);
    QVERIFY(logFilePath.isEmpty());
    QVERIFY(!window->ui.logAutoSaveCheckBox->isChecked());
    QVERIFY2(window->util.logHtml.contains(said), qPrintable(window->util.logHtml.right(400)));
    for (const QString &name : names + QStringList{target}) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), planted);
        QCOMPARE(QFileInfo(name).permissions() & QFileDevice::WriteOther, QFileDevice::WriteOther);
    }
#endif
}

// A log that cannot take its first text leaves no empty file under backup/.
void TestShellWindow::logFileOnAFullDiskLeavesNone()
{
#ifdef Q_OS_UNIX
    window->util.AppendLog(window->ui, QStringLiteral("before the file"));
    {
        // With a limit of 0 a file can still be created, but it cannot take a single byte.
        const FileSizeLimit full(0);
        checkAutoSave(true);
    }
    QVERIFY(logFilePath.isEmpty());
    QVERIFY2(window->util.logHtml.contains(QStringLiteral("File&nbsp;too&nbsp;large")),
             qPrintable(window->util.logHtml.right(400)));
    // The folder itself may stay; only files in it count, hidden ones included.
    QCOMPARE(QDir(QStringLiteral("backup")).entryList(QDir::Files | QDir::Hidden), QStringList());
#endif
}

void TestShellWindow::versionLine()
{
    window->toolVersionPrintToLog();
    QVERIFY(window->util.logHtml.endsWith(
        QStringLiteral("<br><span style=\" color:#ff0000;\">Tool&nbsp;version:&nbsp;V3.1.0</span>")));
}

// The box as shown: its size fixed, every text whole (each label at least as large as it
// asks to be), and one button, which closes it.
void TestShellWindow::aboutBox()
{
    QList<QStringList> seen;
    for (int i = 0; i < 2; ++i) {
        // New for each opening: the first call inspects the box, and a further call on it means
        // that the click did not close it.
        auto looks = std::make_shared<int>(0);
        onModal([&seen, looks](QWidget *w) {
            auto *about = qobject_cast<AboutDlg *>(w);
            if (!about) {
                // Some other window came up: closing it lets the blocked call return, and as no
                // row is added the final comparison fails.
                w->close();
                return;
            }
            if ((*looks)++ > 0) {
                // This row cannot match the expected one, so the test fails; the box is then
                // closed by force, or the call that opened it would not return.
                seen << QStringList{"its button did not close it"};
                about->reject();
                return;
            }
            QStringList row{about->windowTitle(), about->ui.label_2->text(),
                            QString::number(about->minimumSize() == about->maximumSize()),
                            QString::number(about->size() == about->minimumSize()),
                            QString::number(bool(about->windowFlags() & Qt::WindowContextHelpButtonHint)),
                            QString::number(about->parentWidget() != nullptr),
                            QString::number(about->isModal())};
            for (QLabel *label : {about->ui.label, about->ui.label_2, about->ui.label_3}) {
                const QSize hint = label->sizeHint();
                row << QStringLiteral("%1 %2").arg(label->objectName()).arg(
                    label->width() >= hint.width() && label->height() >= hint.height() ? "whole" : "cut");
            }
            const QList<QAbstractButton *> buttons = about->findChildren<QAbstractButton *>();
            row << QString::number(buttons.size());
            // Stored before the click, because the box may be gone once its button has closed it.
            seen << row;
            if (buttons.isEmpty())
                about->reject();
            else
                buttons.first()->click();
        });
        window->OpenHelp();
    }
    // In order: title, version text, fixed size, shown at that size, no help button, has a parent,
    // modal, the three labels, one button. Two equal rows show that the box looks the same when
    // opened again.
    const QStringList expected{"About", "Tebrix Version 3.1.0", "1", "1", "0", "1", "1",
                               "label whole", "label_2 whole", "label_3 whole", "1"};
    QCOMPARE(seen, (QList<QStringList>{expected, expected}));
}

void TestShellWindow::debugLogSavedUnderNewName()
{
    window->ui.debugger->setPlainText(QStringLiteral("rx line"));
    const QString target = QDir::current().absoluteFilePath(QStringLiteral("new debug log.txt"));
    QVERIFY(!QFile::exists(target));
    onModal([&target](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Open File"));
        // selectFile() leaves the name field alone once it has the focus, as it may
        // by now: type the name as a user would.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // The field is found by the object name it has in Qt's own file dialog; a native dialog of
        // the desktop would not offer it.
        QVERIFY(name);
        name->setText(target);
        // accept() is protected in QFileDialog but public in QDialog. The cast makes the call
        // possible, and as the method is virtual the file dialog's version still runs.
        static_cast<QDialog *>(dialog)->accept();
    });
    window->SaveDebugLog();
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("rx line"));

    // Cancelled: a null path, nothing written.
    onModal([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    // isNull() asks more than isEmpty(): a cancelled dialog must give a null string, not just an
    // empty one.
    QVERIFY(Utility::OpenFileDialog(1, QStringLiteral("txt(*.txt)")).isNull());
}

// The disk is full: the save fails with the reason, and the earlier file stays whole.
void TestShellWindow::debugLogOnAFullDisk()
{
#ifdef Q_OS_UNIX
    window->ui.debugger->setPlainText(QStringLiteral("rx line"));
    const QString target = QDir::current().absoluteFilePath(QStringLiteral("debug.txt"));
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("earlier log\n");
    }
    // The dialog gets the name; the question whether to replace the file is answered
    // yes; the error box is read and closed.
    QStringList boxes;
    // Windows already dealt with, so that each is handled once. An entry turns null when its
    // window is deleted, so a new window at the same address still counts as new.
    QList<QPointer<QWidget>> seen;
    // onModal() stops after one window, but several follow each other here, so this timer runs
    // until the test ends.
    QTimer handler;
    handler.setInterval(20);
    QObject::connect(&handler, &QTimer::timeout, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || seen.contains(w))
            return;
        seen << w;
        if (auto *dialog = qobject_cast<QFileDialog *>(w)) {
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(target);
            // Posted and not called directly: accepting can open the question about replacing the
            // file, which blocks. This handler has to return first so that the timer can fire for
            // that box.
            QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog *>(dialog)->accept(); });
        } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
            boxes << box->text();
            // Null for a box without a Yes button, which is then closed instead.
            QAbstractButton *yes = box->button(QMessageBox::Yes);
            QTimer::singleShot(0, box, [box, yes] {
                if (yes)
                    yes->click();
                else
                    box->close();
            });
        } else {
            w->close();
        }
    });
    handler.start();
    {
        // Set only after the earlier file was written, as that write would fail under the limit
        // too.
        const FileSizeLimit full(0);
        window->SaveDebugLog();
    }
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("earlier log\n"));
    QVERIFY2(window->util.logHtml.contains(QStringLiteral("Error:Cannot&nbsp;write&nbsp;") + target.toHtmlEscaped().replace(' ', QStringLiteral("&nbsp;"))
                                           + QStringLiteral(":&nbsp;File&nbsp;too&nbsp;large")),
             qPrintable(window->util.logHtml.right(300)));
    QVERIFY(!QFile::exists(WholeFile::temporaryPath(target)));
    // last() must not be called on an empty list, so this check has to come first.
    QVERIFY(!boxes.isEmpty());
    QVERIFY2(boxes.last().startsWith(QStringLiteral("Cannot save log file")), qPrintable(boxes.join('|')));
#endif
}

void TestShellWindow::editorGetsFileAsOneArgument()
{
#ifdef Q_OS_UNIX
    QTemporaryDir appDir;
    const QString out = appDir.filePath(QStringLiteral("args.txt"));
    const QString editor = appDir.filePath(QStringLiteral("editor.sh"));
    {
        QFile script(editor);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Writes the number of arguments, a bar and the first argument to a file named after the
        // script with .out added. A path split at its blanks would give a number above 1.
        script.write("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$0.out\"\n");
        // Closed before it is run: its text has to be on disk, and Linux does not execute a file
        // that is still open for writing.
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    // No settings file in that folder: reported, nothing started.
    QString error;
    QVERIFY(!Utility::OpenInEditor(appDir.path(), QStringLiteral("x"), &error));
    QCOMPARE(error, QStringLiteral("no available editor found"));

    {
        // QSettings writes out its values when it is destroyed, so the inner block puts
        // editor_path on disk before OpenInEditor() looks for it.
        QSettings settings(appDir.filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("editor_path"), editor);
    }
    // Blanks, the semicolon, the dollar form and the quotes all mean something to a shell, so the
    // name arrives unchanged only if no shell has parsed it.
    const QString file = QStringLiteral("/tmp/a dir; rm -rf x/$(id) 'q'.csv");
    QVERIFY(Utility::OpenInEditor(appDir.path(), file, &error));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(editor + ".out"), 5000);
    QFile result(editor + ".out");
    // The editor is a separate process, and its shell creates the output file before printf fills
    // it. Waiting for the name alone could read an empty file.
    QTRY_VERIFY_WITH_TIMEOUT(result.size() > 0, 5000);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(result.readAll()), "1|" + file);
    Q_UNUSED(out);
#else
    QSKIP("uses a shell script as the editor");
#endif
}

QTEST_MAIN(TestShellWindow)
#include "test_shellwindow.moc"
