// The whole window in a temporary working folder: start-up settings, what the
// initialisation adds to the form, the wiring, and the event filter's keys and clicks.
#include <QtTest>

#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSettings>
#include <QAbstractItemView>
#include <QLabel>
#include <QSlider>
#include <QAbstractSpinBox>
#include <QTabBar>
#include <QToolBox>
#include <QStackedWidget>
#include <QScrollBar>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTemporaryDir>

#include "app/velmora.h"
#include "hci/parsingsetting.h"

#include <QCheckBox>
#include "ui/extendedgroupbox.h"

namespace {

// Qt reports a failed SIGNAL/SLOT connection at run time as a warning and carries on, so the texts
// are gathered here for a test to check.
QStringList g_connectWarnings;
// The handler that was active before the tests' own one. It is set once in initTestCase and
// receives the messages that are passed on.
QtMessageHandler g_previousHandler = nullptr;

// Picks warnings out by their text, whatever their type, then hands the message to the earlier
// handler so that it still reaches the test output.
void RecordConnectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (msg.contains(QLatin1String("QObject::connect")))
        g_connectWarnings << msg;
    if (g_previousHandler)
        g_previousHandler(type, context, msg);
}

// The file chooser the filter uses in place of the dialog.
QStringList g_filters;
// What the next file choice returns. An empty string stands for a cancelled dialog.
QString g_chosenPath;
// A plain function has no object to keep state in, so the filters it was asked for and the path it
// answers with live in the two variables above. The list of filters also shows how often a chooser
// was opened, and in which order.
QString FakeChooser(const QString &filter)
{
    g_filters << filter;
    return g_chosenPath;
}

// Calls the filter directly instead of posting the event, so the target needs no focus and does
// not handle the key itself. The result is the filter's verdict: true means it consumed the key,
// false means the widget would go on to get it.
bool SendKey(Velmora &w, QObject *target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    return w.eventFilter(target, &press);
}

// Returns the filter's verdict on a left double click near the target's top left corner. The
// target itself does not see the event.
bool DoubleClick(Velmora &w, QWidget *target)
{
    QMouseEvent ev(QEvent::MouseButtonDblClick, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    return w.eventFilter(target, &ev);
}

// As DoubleClick, but for a single press. False here means the widget would still react in its
// usual way, such as a combo box opening its list.
bool Press(Velmora &w, QWidget *target)
{
    QMouseEvent ev(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    return w.eventFilter(target, &ev);
}

// Layout requests travel up one parent per pass.
void SettleLayouts()
{
    // One pass delivers the requests posted so far, and handling them may post new ones for the
    // next parent up. Ten passes let a change deep in the form climb through the nested pages,
    // tabs and scroll areas.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Handles whatever else the new layout has posted, so geometry read after this call is
    // current.
    QCoreApplication::processEvents();
}

// Collects the column titles from left to right. Each column must have a header item, as the item
// is used without a check for null.
QStringList Headers(QTableWidget *t)
{
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c)
        out << t->horizontalHeaderItem(c)->text();
    return out;
}

}  // namespace

// QtTest runs the private slots in the order declared, with init before and cleanup after each
// test and each data row. Every test therefore starts with a new window in an empty folder. Tests
// about a later start delete that window, change config.ini and build a second one in the same
// folder.
class TestWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void everyConnectionConnects();
    void everyButtonMenuEntryAndFieldReachesASlot();
    void firstStartCreatesSettings();
    void laterStartRepairsAndClampsTimeout();
    void autoSaveSettingStartsTheLog();
    void parsingDialogPointerEndsWithTheWindow();
    void initialisationCompletesTheForm();
    void portBarFoldsAwayUntilClicked();
    void everyControlReachableOnSmallScreen();
    void opensToFitTheScreen_data();
    void opensToFitTheScreen();

    void returnSendsOnlyFromTheMainKey();
    void upAndDownWalkTheHistory();
    void portListRefreshesOnlyWhenPortsChanged();
    void debugPathOnlyInFileModes();
    void imagePathsUseTheirFilters();
    void hexPagePathReadsTheImage();
    void resourceRowByType_data();
    void resourceRowByType();
    void statusBarDoubleClicksToggleTheDebugPage();
    void powerSliderPressResetsTheLevelChoice();
    void hoverShowsParsingSettings();
    void parsingSettingsReportBothOptions();

    void logClearButtonClearsViewAndCount();
    void debugClearButtonClearsTheDebugView();

private:
    // The working folder of the current test, which must outlive the window.
    QTemporaryDir *dir = nullptr;
    // Owned by the fixture. A test that deletes it must set it to null or to a new window, because
    // cleanup deletes whatever is stored here.
    Velmora *window = nullptr;
    // The folder the test program was started in. cleanup returns to it before the temporary
    // folder is removed.
    QString originalDir;
};

// Runs once, before the first init, so the message handler is already in place when the first
// window makes its connections.
void TestWindow::initTestCase()
{
    originalDir = QDir::currentPath();
    g_previousHandler = qInstallMessageHandler(RecordConnectWarnings);
}

void TestWindow::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    // Must come before the window is built: the window looks for config.ini in the current folder,
    // and would otherwise read or create one wherever the tests were started.
    QVERIFY(QDir::setCurrent(dir->path()));
    // Emptied just before construction, so the list holds warnings from this window alone.
    g_connectWarnings.clear();
    g_filters.clear();
    g_chosenPath.clear();
    // These three live outside the window object and survive its deletion. Left alone, clicks
    // counted in one test or chip versions loaded by one window would carry over into the next
    // test.
    debugToggleTime = QTime();
    debugToggleCount = 0;
    chipVersionList.clear();
    window = new Velmora;
    // Set after construction and before a test sends clicks, since a real file dialog would wait
    // for a user. The tests that build a second window do not set it again and must not trigger a
    // file choice.
    window->fileChooser = FakeChooser;
}

// The order matters: the window goes first while its folder still exists, then the process leaves
// the folder, and then QTemporaryDir deletes it. Some systems refuse to remove a folder that is a
// process's current one. Deleting a null window is harmless.
void TestWindow::cleanup()
{
    delete window;
    window = nullptr;
    QDir::setCurrent(originalDir);
    delete dir;
    dir = nullptr;
}

// Needs no action of its own, because init has just built a window and any connection that failed
// is already in the list.
void TestWindow::everyConnectionConnects()
{
    QVERIFY2(g_connectWarnings.isEmpty(), qPrintable(g_connectWarnings.join('\n')));
}

// A disconnect succeeds only where a connection was made; the window is thrown away after.
static bool Connected(QObject *sender, const char *signal)
{
    // Null for receiver and slot matches whatever is connected to the signal. The call also
    // removes those connections, so asking twice about the same sender and signal gives true and
    // then false.
    return QObject::disconnect(sender, signal, nullptr, nullptr);
}

// Goes through the form by kind of control and asks for a connection on the signal that matters
// for that kind. The asking cuts the connections, so nothing after it may rely on the window
// reacting.
void TestWindow::everyButtonMenuEntryAndFieldReachesASlot()
{
    Ui_MainWindow &ui = window->ui;
    const QList<QPushButton *> buttons = window->findChildren<QPushButton *>();
    // Pins the number of push buttons. Adding or removing one in the form means changing this
    // figure, which draws attention to whether the new button is wired.
    QCOMPARE(buttons.size(), 42);
    for (QPushButton *b : buttons)
        QVERIFY2(Connected(b, SIGNAL(clicked())) || Connected(b, SIGNAL(clicked(bool))),
                 qPrintable(b->objectName()));
    // Separators, and entries that merely open a submenu, are passed over because they trigger
    // nothing themselves.
    for (QMenu *menu : ui.menuBar->findChildren<QMenu *>()) {
        for (QAction *a : menu->actions()) {
            if (!a->isSeparator() && !a->menu())
                QVERIFY2(Connected(a, SIGNAL(triggered())), qPrintable(a->objectName()));
        }
    }
    for (QTableWidget *t : {ui.imgWriteTable, ui.regWriteTable, ui.seqSetTable, ui.multiRegTable})
        QVERIFY2(Connected(t, SIGNAL(cellChanged(int, int))), qPrintable(t->objectName()));
    for (QSlider *s : window->findChildren<QSlider *>())
        QVERIFY2(Connected(s, SIGNAL(valueChanged(int))), qPrintable(s->objectName()));
    for (QLineEdit *e : {ui.rfFreqLineEdit, ui.rfLenLineEdit, ui.rfPktLineEdit, ui.rfPowerLineEdit,
                         ui.rfTpCalLineEdit, ui.rfFreqOffLineEdit, ui.rfXtalCapLineEdit})
        QVERIFY2(Connected(e, SIGNAL(textChanged(QString))), qPrintable(e->objectName()));
    for (QComboBox *c : {ui.hexTypeBox_4, ui.hexTypeBox_9, ui.hexTypeBox_10, ui.hexTypeBox_11, ui.hexTypeBox_12,
                         ui.phyComboBox})
        QVERIFY2(Connected(c, SIGNAL(currentTextChanged(QString))), qPrintable(c->objectName()));
    for (QComboBox *c : {ui.configComboBox, ui.multiFwCfgBox, ui.cfgFileComboBox, ui.encKeyTypeCombBox,
                         ui.rfFreqOffBox, ui.TXpowerChipVersionSel})
        QVERIFY2(Connected(c, SIGNAL(currentIndexChanged(int))), qPrintable(c->objectName()));
    QVERIFY(Connected(ui.tabWidget, SIGNAL(currentChanged(int))));
    QVERIFY(Connected(ui.logAutoSaveCheckBox, SIGNAL(stateChanged(int))));
    QVERIFY(Connected(ui.tpcalManuCheckBox, SIGNAL(stateChanged(int))));
    QVERIFY(Connected(&window->serialPort, SIGNAL(readyRead())));
    QVERIFY(Connected(window->rxDebugTimer, SIGNAL(timeout())));
    QVERIFY(Connected(parsingSettingDlg, SIGNAL(elementChanged(bool, bool))));
    // Combo boxes whose choice is only read when an operation runs stay unconnected.
    QVERIFY(!Connected(ui.baudRateComboBox, SIGNAL(currentIndexChanged(int))));
}

// The folder was empty when init built the window, so the file and its values can come only from
// that start. The same values must then appear in the fields filled from them.
void TestWindow::firstStartCreatesSettings()
{
    QVERIFY(QFile::exists(dir->filePath("config.ini")));
    // The format has to be named, because by default QSettings uses the platform's native store
    // for a file name.
    QSettings s(dir->filePath("config.ini"), QSettings::IniFormat);
    QCOMPARE(s.value("ChipVersion/12").toString(), QString("QMX3800"));
    QCOMPARE(s.value("Timeout/7").toString(), QString("4000"));
    Ui_MainWindow &ui = window->ui;
    QCOMPARE(ui.startAddrLineEdit->text(), QString("9000"));
    QCOMPARE(ui.multiFwAddrLine->text(), QString("9000"));
    QCOMPARE(ui.baseAddrLineEdit->text(), QString("1FFF4000"));
    QCOMPARE(ui.timeoutLineEdit->text(), QString("4000"));
    QCOMPARE(ui.multiFwToutLine->text(), QString("4000"));
    QCOMPARE(ui.hexTypeBox->count(), 1);
    QCOMPARE(ui.multiHexTypeBox->itemText(0), QString("M0"));
    QCOMPARE(chipVersionList.size(), 12);
    QVERIFY(!ui.logAutoSaveCheckBox->isChecked());
}

// Prepares a settings file as a user might leave it and starts again. The timeout 70000 is cut to
// 65535, the largest 16-bit value; fct_mode "2" is put back to "0" in the file itself; the valid
// address A000 is kept.
void TestWindow::laterStartRepairsAndClampsTimeout()
{
    delete window;
    window = nullptr;
    {
        // The braces end this object's life before the new window is built, and its destructor
        // writes the changes to the file.
        QSettings s(dir->filePath("config.ini"), QSettings::IniFormat);
        s.setValue("fct_mode", "2");
        s.setValue("ap_state", "2");
        s.setValue("start_flash_addr", "A000");
        s.setValue("Timeout/1", "70000");
    }
    // init cleared this list for the first window, which has filled it since. The second window
    // needs it empty again.
    chipVersionList.clear();
    window = new Velmora;
    QSettings s(dir->filePath("config.ini"), QSettings::IniFormat);
    QCOMPARE(s.value("fct_mode").toString(), QString("0"));
    QCOMPARE(s.value("start_flash_addr").toString(), QString("A000"));
    Ui_MainWindow &ui = window->ui;
    QCOMPARE(ui.startAddrLineEdit->text(), QString("A000"));
    QCOMPARE(ui.timeoutLineEdit->text(), QString("65535"));
    // The limit must reach the value used for waiting as well as the field. The cast is there
    // because QCOMPARE wants both sides to have the same type.
    QCOMPARE(int(replyTimeout), 65535);
    // With ap_state "2" a second type, M4, is offered next to M0, where the first start offers a
    // single one.
    QCOMPARE(ui.hexTypeBox->count(), 2);
    QCOMPARE(ui.multiHexTypeBox->itemText(1), QString("M4"));
}

// The dialog is reached through a pointer kept outside the window. It has to read as null once the
// window is gone, or later code would follow it to a destroyed dialog. The window stays null for
// cleanup.
void TestWindow::parsingDialogPointerEndsWithTheWindow()
{
    QVERIFY(parsingSettingDlg);
    delete window;
    window = nullptr;
    QVERIFY(!parsingSettingDlg);
}

void TestWindow::autoSaveSettingStartsTheLog()
{
    delete window;
    window = nullptr;
    // The temporary object is destroyed at the end of this statement, which writes the setting
    // before the new window reads it.
    QSettings(dir->filePath("config.ini"), QSettings::IniFormat).setValue("log_auto_save", "1");
    chipVersionList.clear();
    window = new Velmora;
    QVERIFY(window->ui.logAutoSaveCheckBox->isChecked());
    QVERIFY(logAutoSave);
}

void TestWindow::initialisationCompletesTheForm()
{
    Ui_MainWindow &ui = window->ui;
    // Both labels must have been moved into the status bar, where isAncestorOf finds them at any
    // depth.
    QVERIFY(ui.statusbar->isAncestorOf(ui.uartInfoTitle));
    QVERIFY(ui.statusbar->isAncestorOf(ui.uartInfoLabel));
    QCOMPARE(ui.uartInfoLabel->text(), QString("Not Connected"));
    // The version label is looked up by its text, so the check does not depend on its name or its
    // place in the bar.
    bool versionShown = false;
    for (QLabel *l : ui.statusbar->findChildren<QLabel *>())
        versionShown |= l->text() == kToolVersion;
    QVERIFY(versionShown);

    QCOMPARE(Headers(ui.imgWriteTable),
             (QStringList{"TYPE", "PATH", "  SIZE  ", " FLA_ADDR ", " RUN_ADDR "}));
    QCOMPARE(ui.imgWriteTable->rowCount(), 16);
    QCOMPARE(ui.regWriteTable->columnCount(), 5);
    QCOMPARE(ui.regWriteTable->rowCount(), 16);
    QCOMPARE(Headers(ui.seqSetTable), (QStringList{"FILE", "  LOOP  ", "  DELAY(ms)  "}));
    QCOMPARE(ui.multiRegTable->columnCount(), 5);
    QCOMPARE(ui.multiRegTable->horizontalHeaderItem(0)->text(), QString("  PORT  "));
    QCOMPARE(Headers(ui.rfCmdTable), (QStringList{"field", "length", "value"}));
    // The casts give the list one element type. Without them the compiler could not deduce it from
    // tables and text views together. The policy checked makes a right click emit a signal that
    // the window can answer with its own menu.
    for (QWidget *w : {static_cast<QWidget *>(ui.imgWriteTable), static_cast<QWidget *>(ui.regWriteTable),
                       static_cast<QWidget *>(ui.seqSetTable), static_cast<QWidget *>(ui.multiRegTable),
                       static_cast<QWidget *>(ui.logger), static_cast<QWidget *>(ui.debugger)})
        QCOMPARE(w->contextMenuPolicy(), Qt::CustomContextMenu);
    QVERIFY(ui.treeWidget->isHeaderHidden());

    QCOMPARE(ui.cmdComboBox->count(), 2);
    QCOMPARE(ui.cmdComboBox->itemText(0), QString(""));
    QCOMPARE(ui.cmdComboBox->itemText(1), QString("quit"));
    QCOMPARE(ui.cfgFileComboBox->itemText(0), QString(" "));
    // The FILE cell of each sequence row must hold a combo box, not a plain text item.
    for (int row = 0; row < ui.seqSetTable->rowCount(); ++row)
        QVERIFY(qobject_cast<QComboBox *>(ui.seqSetTable->cellWidget(row, 0)));
    QCOMPARE(ui.flashTabWidget->currentIndex(), 2);
    // RF_CHN 12 on a BLE PHY: 2402 + 2 * 12 MHz.
    QCOMPARE(ui.chnFreqLabel->text(), QString("(2426MHz)"));
    // The box's text change is wired to a slot, so its signals are held back while the index is
    // changed and restored, and the text is asked for directly. ZigBee channels lie 5 MHz apart
    // from 2405 MHz, which gives 2405 + 5 * 12 = 2465 for the same value 12.
    ui.phyComboBox->blockSignals(true);
    ui.phyComboBox->setCurrentIndex(4);  // ZigBee
    QCOMPARE(window->ChannelFrequencyText(), QString("(2465MHz)"));
    ui.phyComboBox->setCurrentIndex(0);
    ui.phyComboBox->blockSignals(false);

    // A child of a window that is not shown counts as not visible, so without this call the next
    // three checks would pass whatever the form does.
    window->show();
    QVERIFY(!ui.otpSelCheckBox->isVisible());
    QVERIFY(!ui.lowWriteCheckBox->isVisible());
    QVERIFY(!ui.sWUCheckBox->isVisible());
    QVERIFY(!ui.otpSelCheckBox->isChecked());
}

// Checks the bar folded, as it is at the start, and then unfolded. Each widget must be inside the
// box in addition to being hidden, otherwise opening the box could not bring it back.
void TestWindow::portBarFoldsAwayUntilClicked()
{
    Ui_MainWindow &ui = window->ui;
    window->show();
    ExtendedGroupBox *box = window->uartSettingBox;
    QVERIFY(box);
    QCOMPARE(box->title(), QString("UART Setting"));
    QCOMPARE(ui.verticalLayout_log->indexOf(box), 0);
    const QList<QWidget *> bar = {ui.label_port, ui.uartPortComboBox, ui.label_baudrate, ui.baudRateComboBox,
                                  ui.label_stopbits, ui.stopBitsComboBox, ui.label_parity, ui.parityComboBox,
                                  ui.unlockFlashButton, ui.connectButton, ui.autoChkButton, ui.udtBdButton};
    for (QWidget *w : bar) {
        QVERIFY(box->isAncestorOf(w));
        QVERIFY(!w->isVisible());
    }
    // This flag must stay outside the box, so that opening the bar does not reveal it.
    QVERIFY(!box->isAncestorOf(ui.sWUCheckBox));
    // The user's click on the title opens the bar.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    // A Space stroke stands in for the click and needs both halves, as a group box acts on the
    // release that follows a press. sendEvent delivers them to the box without it having the
    // focus.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
    QApplication::sendEvent(box, &release);
    for (QWidget *w : bar)
        QVERIFY(w->isVisible());
    QVERIFY(!ui.sWUCheckBox->isVisible());
}

// A 1366 x 768 screen: the window fits it, and every control of every page can be brought
// into view and lies wholly inside the window and inside what its scrolling parents show.
void TestWindow::everyControlReachableOnSmallScreen()
{
    Ui_MainWindow &ui = window->ui;
    window->show();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(window->uartSettingBox, &press);  // the port bar opened too
    QApplication::sendEvent(window->uartSettingBox, &release);
    // The longest status line there is.
    ui.uartInfoLabel->setText(QStringLiteral("Port: /dev/serial/by-id/usb-0000_Serial_Converter-if00-port0, "
                                             "Baudrate: 1500000, StopBits: 1, Parity: Even Parity"));
    const QSize screen(1366, 768);
    // A window does not shrink below the minimum size its contents demand. The size is therefore
    // read back after the resize, and a form that needs more than the screen fails here.
    window->resize(screen);
    QCoreApplication::processEvents();
    QVERIFY2(window->width() <= screen.width() && window->height() <= screen.height(),
             qPrintable(QStringLiteral("window %1 x %2").arg(window->width()).arg(window->height())));

    // The widgets to visit, gathered before any page is turned. Being hidden at this moment does
    // not exclude a widget, since most of the pages are behind others.
    QList<QWidget *> controls;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w) ||
                             qobject_cast<QLineEdit *>(w) || qobject_cast<QSlider *>(w);
        // Parts of composite widgets (a combo box's field, a tab bar's arrows) go with it.
        if (!control || qobject_cast<QComboBox *>(w->parentWidget()) || qobject_cast<QTabBar *>(w->parentWidget()) ||
            qobject_cast<QAbstractSpinBox *>(w->parentWidget()) || w->window() != window)
            continue;
        // Cells of a table scroll with the table.
        bool inTable = false;
        // Goes up through all the ancestors, because a cell's widget sits in the table's viewport
        // and not directly in the table.
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            inTable |= qobject_cast<QAbstractItemView *>(p) != nullptr;
        if (inTable)
            continue;
        controls << w;
    }
    // The log's scroll bar and the status bar's labels are none of the control types above, so
    // they are added by hand.
    controls << ui.logger->verticalScrollBar();
    for (QLabel *l : ui.statusbar->findChildren<QLabel *>())
        controls << l;
    // Guards the selection itself: if the conditions above dropped too much, the loop below would
    // have little to check and would pass for that reason.
    QVERIFY(controls.size() > 150);

    const auto settle = SettleLayouts;
    QStringList unreachable;
    for (QWidget *w : controls) {
        // Bring its page forward in every stacked parent, then scroll it into view.
        for (QWidget *child = w, *p = w->parentWidget(); p && p != window; child = p, p = p->parentWidget()) {
            // setCurrentWidget needs the direct page of the stack, not the control deep inside it,
            // so the loop carries along the ancestor one level below p. Tab widgets are covered
            // too, as they keep their pages in a stacked widget.
            if (auto *stack = qobject_cast<QStackedWidget *>(p))
                stack->setCurrentWidget(child);
        }
        // A tool box wraps each page in a scroll area, so the child found on the way up is not the
        // page it knows. The page is found by asking each one whether it contains the control.
        for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (auto *box = qobject_cast<QToolBox *>(p))
                for (int i = 0; i < box->count(); ++i)
                    if (box->widget(i)->isAncestorOf(w))
                        box->setCurrentIndex(i);
        // Turning a page changes geometry only once the layouts have run. Positions read before
        // that would belong to the old page.
        settle();
        if (!w->isVisibleTo(window))
            continue;  // hidden on purpose (the OTP, LW and SWU flags)
        // Goes from the innermost scroll area outwards. The target point is the control's centre,
        // with margins of half its size plus one: a control of 80 x 24 gets 41 and 13, enough to
        // bring its edges into view and not just its middle.
        for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(p)) {
                const QPoint centre = w->mapTo(area->widget(), w->rect().center());
                area->ensureVisible(centre.x(), centre.y(), w->width() / 2 + 1, w->height() / 2 + 1);
                // Scrolling moves the content, and the next area outwards needs the new position.
                settle();
            }
        // Starts as the whole control in window coordinates and is cut down by each ancestor and
        // at last by the window. What remains is the part a user could see.
        QRect shown(w->mapTo(window, QPoint(0, 0)), w->size());
        // The narrowest view on the way up, which limits how much width can be asked for. In a
        // view 600 wide, a field of 900 must show at least 594, while a button of 80 must show all
        // 80. The height is allowed no such shortfall.
        int viewWidth = window->width();
        for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
            shown &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
            if (auto *area = qobject_cast<QScrollArea *>(p))
                viewWidth = qMin(viewWidth, area->viewport()->width());
        }
        shown &= window->rect();
        // A field wider than the view it scrolls in fills that view (less the frames
        // of the pages between them).
        if (shown.height() != w->height() || shown.width() < qMin(w->width(), viewWidth - 6))
            unreachable << QStringLiteral("%1 (%2) %3 x %4 shows %5 x %6")
                               .arg(w->objectName(), w->metaObject()->className())
                               .arg(w->width()).arg(w->height()).arg(shown.width()).arg(shown.height());
    }
    QVERIFY2(unreachable.isEmpty(), qPrintable(unreachable.join(QStringLiteral(", "))));
}

void TestWindow::opensToFitTheScreen_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<bool>("controlsWhole");  // the controls side needs no vertical scrolling
    // Free areas of common screens with a task bar of 40 (below, or at the left), and one
    // without: a page that scrolled would hide the top of its tabs.
    QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1040) << true;
    QTest::newRow("1920x1080 bar left") << QRect(40, 0, 1880, 1080) << true;
    QTest::newRow("1366x768") << QRect(0, 0, 1366, 728) << true;
    QTest::newRow("1366x768 no bar") << QRect(0, 0, 1366, 768) << true;
}

// Tests two things in turn: the window opens inside the real screen, and FitToScreen then fits it
// into the area given by the data row. Passing the area in makes the result independent of the
// monitor the tests run on.
void TestWindow::opensToFitTheScreen()
{
    QFETCH(QRect, available);
    QFETCH(bool, controlsWhole);
    window->show();
    // The size of the title bar and borders, which frameGeometry includes, is known only once the
    // window system has put the window up.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // It opened inside the screen it is on.
    QVERIFY(window->screen()->availableGeometry().contains(window->frameGeometry()));
    window->FitToScreen(available);
    SettleLayouts();
    QVERIFY2(available.contains(window->frameGeometry()),
             qPrintable(QStringLiteral("window %1,%2 %3 x %4").arg(window->frameGeometry().x())
                            .arg(window->frameGeometry().y()).arg(window->frameGeometry().width())
                            .arg(window->frameGeometry().height())));
    // The two scroll areas are found by object name, so a change of either name must be made here
    // as well.
    auto *controls = window->findChild<QScrollArea *>(QStringLiteral("tabWidgetScroll"));
    auto *log = window->findChild<QScrollArea *>(QStringLiteral("layoutWidgetScroll"));
    // Stops the test before either pointer is used, should a name no longer be found.
    QVERIFY(controls && log);
    if (controlsWhole)
        QVERIFY(!controls->verticalScrollBar()->isVisible());
    // Neither side scrolls sideways, with the port bar folded or unfolded: every control
    // shown lies within its side's view.
    for (const bool unfolded : {false, true}) {
        // The first pass sees the port bar folded, as it starts, and the second opens it. The
        // order cannot be swapped, since the key toggles. The button's visibility confirms that
        // the bar really opened.
        if (unfolded) {
            QTest::keyClick(window->uartSettingBox, Qt::Key_Space);
            SettleLayouts();
            QVERIFY(window->ui.connectButton->isVisible());
        }
        for (QScrollArea *side : {controls, log}) {
            // On failure the message gives the width available and the smallest width the contents
            // ask for, which tells how much has to be saved.
            QVERIFY2(!side->horizontalScrollBar()->isVisible(),
                     qPrintable(QStringLiteral("%1: %2 of %3").arg(side->objectName())
                                    .arg(side->viewport()->width()).arg(side->widget()->minimumSizeHint().width())));
            QStringList outside;
            for (QWidget *w : side->widget()->findChildren<QWidget *>()) {
                const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w) ||
                                     qobject_cast<QLineEdit *>(w);
                if (!control || !w->isVisible())
                    continue;
                // The position is taken relative to the viewport, so a control that sticks out at
                // either side is caught. One that starts at 590 and is 80 wide ends at 670 and is
                // reported in a view of 640. Controls on pages that are not in front are skipped
                // as invisible.
                const int left = w->mapTo(side->viewport(), QPoint(0, 0)).x();
                if (left < 0 || left + w->width() > side->viewport()->width())
                    outside << QStringLiteral("%1 at %2..%3").arg(w->objectName()).arg(left).arg(left + w->width());
            }
            QVERIFY2(outside.isEmpty(), qPrintable(side->objectName() + QStringLiteral(" view ") +
                                                   QString::number(side->viewport()->width()) +
                                                   QStringLiteral(": ") + outside.join(QStringLiteral(", "))));
        }
    }
}

// Uses the button as the reference: a click and a Return press, each from an empty log, must leave
// the same text. No expected wording is written down, so the messages may change without touching
// this test.
void TestWindow::returnSendsOnlyFromTheMainKey()
{
    window->SetGuiMode(false);  // any message goes to standard output, not a modal box
    Ui_MainWindow &ui = window->ui;
    // What a press leaves in the log, from an empty log.
    auto logOf = [this](const std::function<void()> &act) {
        window->ResetLogText();
        act();
        return window->util.logHtml;
    };
    // The input is held as a plain QWidget because the rows mix line edits and combo boxes.
    const struct {
        QWidget *line;
        QPushButton *button;
    } pairs[] = {{ui.cmdLineEdit, ui.sendButton},
                 {ui.cmdComboBox, ui.sendCmdBtn},
                 {ui.uartTxLineEdit, ui.uartTxSendBtn}};
    for (const auto &p : pairs) {
        const QString byButton = logOf([&] { QTest::mouseClick(p.button, Qt::LeftButton); });
        bool consumed = false;
        const QString byKey = logOf([&] { consumed = SendKey(*window, p.line, Qt::Key_Return); });
        QVERIFY2(consumed, qPrintable(p.line->objectName()));
        // Return does what the row's Send button does.
        QCOMPARE(byKey, byButton);
        // The keypad's Enter and ordinary keys reach the widget and send nothing.
        const QString byEnter = logOf([&] { consumed = SendKey(*window, p.line, Qt::Key_Enter); });
        QVERIFY(!consumed);
        QVERIFY(byEnter.isEmpty());
    }
    QVERIFY(!SendKey(*window, ui.cmdComboBox, Qt::Key_A));
    // The debug input has no history to walk, so here Up is left to the widget.
    QVERIFY(!SendKey(*window, ui.uartTxLineEdit, Qt::Key_Up));
}

// Up moves to the next higher index, towards older entries. With three entries the walk is 0, 1,
// 2, then -1 for an empty line, then 0 again. Down from the newest entry also gives -1. The keys
// are consumed, so the combo box does not move a second time by itself.
void TestWindow::upAndDownWalkTheHistory()
{
    QComboBox *line = window->ui.cmdLineEdit;
    line->addItems({"newest", "older", "oldest"});
    line->setCurrentIndex(0);
    QVERIFY(SendKey(*window, line, Qt::Key_Up));
    QCOMPARE(line->currentText(), QString("older"));
    QVERIFY(SendKey(*window, line, Qt::Key_Up));
    QVERIFY(SendKey(*window, line, Qt::Key_Up));  // past the last entry: nothing current
    QCOMPARE(line->currentIndex(), -1);
    QVERIFY(SendKey(*window, line, Qt::Key_Up));
    QCOMPARE(line->currentIndex(), 0);
    QVERIFY(SendKey(*window, line, Qt::Key_Down));
    QCOMPARE(line->currentIndex(), -1);

    QComboBox *cmd = window->ui.cmdComboBox;  // "" and "quit" from the start-up
    cmd->setCurrentIndex(0);
    QVERIFY(SendKey(*window, cmd, Qt::Key_Up));
    QCOMPARE(cmd->currentText(), QString("quit"));
}

void TestWindow::portListRefreshesOnlyWhenPortsChanged()
{
    window->show();
    QComboBox *ports = window->ui.uartPortComboBox;
    // Nothing plugged in or out since the start: the press opens the list as usual.
    QVERIFY(!Press(*window, ports));
    // The ports seen last differ from the ports there are now: rebuilt, and opened at once.
    window->portInfoList.append(QSerialPortInfo());
    // The empty entry added makes the remembered list differ from the real one. The press is
    // consumed because the filter has rebuilt and opened the list itself.
    QVERIFY(Press(*window, ports));
    // An open popup takes over mouse and keyboard input, so it is closed before the test goes on.
    ports->hidePopup();
    // The remembered list must now match the present ports and the entries shown. That is why the
    // press two lines down passes through untouched again.
    QCOMPARE(window->portInfoList.size(), window->RefreshPortList().size());
    QCOMPARE(ports->count(), window->portInfoList.size());
    QVERIFY(!Press(*window, ports));
    // Other events of the port list pass untouched.
    QVERIFY(!SendKey(*window, ports, Qt::Key_Return));
}

void TestWindow::debugPathOnlyInFileModes()
{
    Ui_MainWindow &ui = window->ui;
    g_chosenPath = "/data/frames.bin";
    ui.uartTxLineEdit->setText("01 02");
    ui.uartTxBox->setCurrentIndex(1);  // HEX
    // The double click is consumed in HEX mode too, but the empty list of filters proves that no
    // chooser was opened, and the typed bytes stay.
    QVERIFY(DoubleClick(*window, ui.uartTxLineEdit));
    QVERIFY(g_filters.isEmpty());
    QCOMPARE(ui.uartTxLineEdit->text(), QString("01 02"));
    ui.uartTxBox->setCurrentIndex(3);  // FILE(HEX)
    QVERIFY(DoubleClick(*window, ui.uartTxLineEdit));
    QCOMPARE(g_filters, QStringList{"*.*"});
    QCOMPARE(ui.uartTxLineEdit->text(), g_chosenPath);
}

void TestWindow::imagePathsUseTheirFilters()
{
    Ui_MainWindow &ui = window->ui;
    g_chosenPath = "/img/boot.hex";
    QVERIFY(DoubleClick(*window, ui.bootHexFileLineEdit));
    QCOMPARE(ui.bootHexFileLineEdit->text(), g_chosenPath);
    g_chosenPath = "/img/app.hex16";
    QVERIFY(DoubleClick(*window, ui.appHexFileLineEdit));
    QCOMPARE(ui.appHexFileLineEdit->text(), g_chosenPath);
    // A cancelled choice empties the field.
    g_chosenPath.clear();
    QVERIFY(DoubleClick(*window, ui.bootHexFileLineEdit));
    QVERIFY(ui.bootHexFileLineEdit->text().isEmpty());
    // Compared as a whole, so it covers the filter of each field, the order, and the fact that the
    // cancelled choice did open a chooser.
    QCOMPARE(g_filters, (QStringList{"*.*hex", "*.*hex;;*.hex16;;*.ihex16", "*.*hex"}));
}

void TestWindow::hexPagePathReadsTheImage()
{
    window->SetGuiMode(false);  // a refused file is reported on standard output, not in a box
    Ui_MainWindow &ui = window->ui;
    // A real file is needed, because this field reads what it is given. The record checksums must
    // be right: for the data record 08 + 90 + 00 + 00 and the bytes 01 to 08, which sum to 24,
    // make BC in hex, and 100 - BC = 44.
    QFile hex(dir->filePath("app.hex"));
    QVERIFY(hex.open(QIODevice::WriteOnly));
    // Eight bytes at 0x9000 (extended linear address 0), then the end record.
    hex.write(":020000040000FA\r\n:08900000010203040506070844\r\n:00000001FF\r\n");
    // Closing writes out the buffered records before the window opens the file.
    hex.close();
    g_chosenPath = hex.fileName();
    QVERIFY(DoubleClick(*window, ui.hexFileLineEdit));
    QCOMPARE(g_filters, QStringList{"*.hexf;;*.hexo;;*.*hex"});
    QCOMPARE(ui.hexFileLineEdit->text(), g_chosenPath);
    // The eight bytes follow on from each other, so they form a single block.
    QCOMPARE(window->hexPackList.size(), 1);
    QVERIFY(!ui.hexParser->toPlainText().isEmpty());

    // A cancelled choice empties the path and says so, in the log and in the summary.
    g_chosenPath.clear();
    // Clears the entries of the successful read, so the message looked for below can come only
    // from the cancelled choice.
    window->ResetLogText();
    QVERIFY(DoubleClick(*window, ui.hexFileLineEdit));
    QVERIFY(ui.hexFileLineEdit->text().isEmpty());
    QVERIFY(window->hexPackList.isEmpty());
    // Brings the view level with the log kept in util before its text is read.
    window->util.SyncLogView(ui);
    QVERIFY(ui.logger->toPlainText().contains("Cannot open HEX file"));
    QCOMPARE(ui.hexParser->toPlainText(), QString("filePath is empty"));
}

void TestWindow::resourceRowByType_data()
{
    QTest::addColumn<int>("row");  // 0: resource row 1 (hexTypeBox_4), 1: row 2 (hexTypeBox_9)
    // The index in the type box. The rows cover 0 for RES, 1 for --, 2 for XIP, 4 for OTAC and 5
    // for HEXO.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("filter");  // empty: no dialog
    // The last three columns are the address field's state afterwards. The test starts from
    // disabled, read-only and "8000", so a row that expects those values says that the field was
    // left alone.
    QTest::addColumn<bool>("addrEnabled");
    QTest::addColumn<bool>("addrReadOnly");
    QTest::addColumn<QString>("addrText");

    // The suffix in capitals also shows that its case does not matter.
    QTest::newRow("RES bin: address editable") << 1 << 0 << "/r/a.BIN" << "*.bin;;*.hex" << true << false << "8000";
    // A hex file carries its own addresses, so the field is emptied and stays closed to typing.
    QTest::newRow("RES hex: address from the file") << 1 << 0 << "/r/a.hex" << "*.bin;;*.hex" << true << true << "";
    QTest::newRow("RES other suffix: only enabled") << 0 << 0 << "/r/a.dat" << "*.bin;;*.hex" << true << true
                                                    << "8000";
    QTest::newRow("RES cancelled") << 1 << 0 << "" << "*.bin;;*.hex" << true << true << "8000";
    QTest::newRow("XIP bin") << 0 << 2 << "/r/x.bin" << "*.bin" << true << false << "8000";
    QTest::newRow("OTAC bin") << 0 << 4 << "/r/x.bin" << "*.bin" << true << false << "8000";
    QTest::newRow("HEXO keeps the address state") << 0 << 5 << "/r/x.bin" << "*.hexo" << false << true << "8000";
    // A matching suffix lifts read-only but does not enable the field, unlike the RES, XIP and
    // OTAC rows.
    QTest::newRow("HEXO file") << 0 << 5 << "/r/x.hexo" << "*.hexo" << false << false << "8000";
    // Without a dialog the path also keeps its old text, although a file name stands ready to be
    // chosen.
    QTest::newRow("-- opens nothing") << 1 << 1 << "/r/a.bin" << "" << false << true << "8000";
}

void TestWindow::resourceRowByType()
{
    QFETCH(int, row);
    QFETCH(int, type);
    QFETCH(QString, chosen);
    QFETCH(QString, filter);
    Ui_MainWindow &ui = window->ui;
    QLineEdit *path = row == 0 ? ui.hexFileLineEdit_4 : ui.hexFileLineEdit_9;
    QComboBox *box = row == 0 ? ui.hexTypeBox_4 : ui.hexTypeBox_9;
    QLineEdit *addr = row == 0 ? ui.startAddrLineEdit_4 : ui.startAddrLineEdit_9;
    // Start from a known field state, whatever the row operation did on the type change.
    box->blockSignals(true);
    // The type box is wired to a slot that may change the address field, so its signals are
    // blocked around this step.
    box->setCurrentIndex(type);
    box->blockSignals(false);
    // A marker text: finding it unchanged shows that the path was not written, which an empty
    // field could not show.
    path->setText("before");
    addr->setEnabled(false);
    addr->setReadOnly(true);
    addr->setText("8000");
    g_chosenPath = chosen;

    QVERIFY(DoubleClick(*window, path));
    QCOMPARE(g_filters, filter.isEmpty() ? QStringList() : QStringList{filter});
    QCOMPARE(path->text(), filter.isEmpty() ? QString("before") : chosen);
    // QTEST compares with the named column of the current data row, so these three need no QFETCH.
    QTEST(addr->isEnabled(), "addrEnabled");
    QTEST(addr->isReadOnly(), "addrReadOnly");
    QTEST(addr->text(), "addrText");
}

// Three quick double clicks switch the page. The first half checks that two are not enough, both
// on the way to page 1 and on the way back to page 0.
void TestWindow::statusBarDoubleClicksToggleTheDebugPage()
{
    QStackedWidget *pages = window->ui.stackedDebugger;
    QStatusBar *bar = window->ui.statusbar;
    for (int i = 0; i < 2; ++i)
        QVERIFY(DoubleClick(*window, bar));
    QCOMPARE(pages->currentIndex(), 0);
    QVERIFY(DoubleClick(*window, bar));
    QCOMPARE(pages->currentIndex(), 1);
    for (int i = 0; i < 2; ++i)
        QVERIFY(DoubleClick(*window, bar));
    QCOMPARE(pages->currentIndex(), 1);
    QVERIFY(DoubleClick(*window, bar));
    QCOMPARE(pages->currentIndex(), 0);

    // Two clicks, a pause of three seconds, then three quick ones: the count restarts.
    QVERIFY(DoubleClick(*window, bar));
    QVERIFY(DoubleClick(*window, bar));
    // Moves the remembered time back instead of waiting. Had the two earlier clicks still counted,
    // the next one would switch the page at once; the page must instead stay until the third click
    // after the pause.
    debugToggleTime = QTime::currentTime().addSecs(-3);
    QVERIFY(DoubleClick(*window, bar));
    QVERIFY(DoubleClick(*window, bar));
    QCOMPARE(pages->currentIndex(), 0);
    QVERIFY(DoubleClick(*window, bar));
    QCOMPARE(pages->currentIndex(), 1);
}

void TestWindow::powerSliderPressResetsTheLevelChoice()
{
    Ui_MainWindow &ui = window->ui;
    ui.rfFreqOffBox->blockSignals(true);
    // Picks an entry other than the expected one, so the reset can be seen. The signals are
    // blocked to keep this choice from acting on the slider or the power value.
    ui.rfFreqOffBox->setCurrentIndex(3);
    ui.rfFreqOffBox->blockSignals(false);
    QVERIFY(!Press(*window, ui.rfPowerSlider));  // the slider still takes the press
    QCOMPARE(ui.rfFreqOffBox->currentText(), QString("(xdBm)"));
}

void TestWindow::hoverShowsParsingSettings()
{
    window->show();
    // The expected place is worked out in screen coordinates, which can be relied on only once the
    // window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCheckBox *box = window->ui.dbgMonitorCheckBox;
    QVERIFY(parsingSettingDlg);
    QEvent enter(QEvent::HoverEnter);
    QVERIFY(window->eventFilter(box, &enter));
    QVERIFY(parsingSettingDlg->isVisible());
    // The dialog opens 12 pixels to the left of the check box's top left corner and 60 above it.
    QCOMPARE(parsingSettingDlg->pos(), box->mapToGlobal(QPoint(-12, -60)));
    // Puts the cursor 200 pixels beyond the dialog in both directions, so it cannot be over the
    // dialog when the leave event arrives.
    QCursor::setPos(parsingSettingDlg->geometry().bottomRight() + QPoint(200, 200));
    QEvent leave(QEvent::HoverLeave);
    QVERIFY(window->eventFilter(box, &leave));
    QVERIFY(!parsingSettingDlg->isVisible());
}

// The signal carries both states whichever box changed, the feature option first and the
// description option second. Ticking the description alone therefore reports false, true.
void TestWindow::parsingSettingsReportBothOptions()
{
    QSignalSpy spy(parsingSettingDlg, &ParsingSetting::elementChanged);
    parsingSettingDlg->descriptionCheckBox->setChecked(true);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.last(), (QList<QVariant>{false, true}));
    parsingSettingDlg->featureCheckBox->setChecked(true);
    QCOMPARE(spy.last(), (QList<QVariant>{true, true}));
    // A partly ticked box counts as off: the description goes back to false although its state is
    // not unchecked.
    parsingSettingDlg->descriptionCheckBox->setCheckState(Qt::PartiallyChecked);
    QCOMPARE(spy.last(), (QList<QVariant>{true, false}));
}

// The log exists as the text on view, the line count and the HTML kept in util. The button has to
// reset all three, or old lines would come back with the next entry.
void TestWindow::logClearButtonClearsViewAndCount()
{
    Ui_MainWindow &ui = window->ui;
    window->util.AppendLog(ui, "one");
    window->util.AppendLog(ui, "two");
    QVERIFY(window->util.lineCount > 0);
    QVERIFY(!ui.logger->toPlainText().isEmpty());
    QTest::mouseClick(ui.logClearButton, Qt::LeftButton);
    QVERIFY(ui.logger->toPlainText().isEmpty());
    QCOMPARE(window->util.lineCount, qint64(0));
    QVERIFY(window->util.logHtml.isEmpty());
    // The next entry starts a fresh log.
    window->util.AppendLog(ui, "three");
    QVERIFY(!ui.logger->toPlainText().contains("two"));
}

void TestWindow::debugClearButtonClearsTheDebugView()
{
    Ui_MainWindow &ui = window->ui;
    // Text is put straight into the view, so the test needs neither a port nor received data.
    ui.debugger->setPlainText("rx bytes");
    QTest::mouseClick(ui.debugClearButton, Qt::LeftButton);
    QVERIFY(ui.debugger->toPlainText().isEmpty());
}

// Supplies main with a QApplication, which widgets require. The generated moc code is included
// after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestWindow)
#include "test_window.moc"
