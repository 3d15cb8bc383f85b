// The form as the other subsystems rely on it: widgets they reach by name, with the class,
// texts, items and index meanings their operations compare; and the folding group box.
#include <QtTest>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolBox>
#include <QTreeWidget>
#include <QStyleOptionGroupBox>
#include <QVBoxLayout>

#include "ui/extendedgroupbox.h"
#include "ui_mainwindow.h"

namespace {

// A widget of the built form by object name (the form gives every widget its member name).
template <typename T = QWidget> T *find(QMainWindow &w, const QString &name)
{
    return w.findChild<T *>(name);
}

QStringList itemsOf(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Check boxes and push buttons both come through QAbstractButton. A widget of another class gives
// a null string, so a row for it should leave its text unchecked.
QString shownText(QObject *o)
{
    if (auto *b = qobject_cast<QAbstractButton *>(o))
        return b->text();
    if (auto *l = qobject_cast<QLabel *>(o))
        return l->text();
    if (auto *e = qobject_cast<QLineEdit *>(o))
        return e->text();
    return QString();
}

const QStringList kRes = {"RES", "--"};

// Clicks the check box in the group box's title, as the user does.
void clickTitle(QGroupBox *box)
{
    // The option is filled by hand because QGroupBox keeps its own initStyleOption() protected.
    // The style needs the title, the sub-controls and the flat flag to work out where the check
    // box is, and both flat and framed boxes get clicked.
    QStyleOptionGroupBox opt;
    opt.initFrom(box);
    opt.text = box->title();
    opt.subControls = QStyle::SC_GroupBoxCheckBox | QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    opt.features = box->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
    const QRect r = box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxCheckBox, box);
    // The centre of the indicator is in the box's own coordinates, which is what mouseClick()
    // expects.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, r.center());
}

}  // namespace

// The form tests read one window built once for the whole run and compare its state as setupUi()
// left it, so none of them may change it. The group box tests leave that window alone and build a
// small host each.
class TestForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void widgetContract_data();
    void widgetContract();
    void sliders_data();
    void sliders();
    void tabsAndPagesKeepTheirOrder();
    void menusReachTheirActions();
    void fieldLimitsAndLocks();

    void groupBoxCollapsedHidesWhatItRegisters();
    void groupBoxExpandedLeavesVisibility();
    void groupBoxClickShowsAndHides();
    void groupBoxStateFromCodeMovesNothing();

private:
    QMainWindow *window = nullptr;
    // Holds plain pointers to widgets that the window owns; they are valid from initTestCase()
    // until cleanupTestCase() only.
    Ui_MainWindow ui;
};

void TestForm::initTestCase()
{
    window = new QMainWindow;
    ui.setupUi(window);
}

void TestForm::cleanupTestCase()
{
    // Takes every widget of the form with it, so nothing may go through ui after this.
    delete window;
    window = nullptr;
}

// One row per widget, named after it, so a failure names the widget at once. Renaming a widget in
// the form or reordering a combo box's items must show up here, because other code depends on the
// name or the index.
void TestForm::widgetContract_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");       // null: not checked
    QTest::addColumn<QStringList>("items");  // combo boxes: the items by index
    QTest::addColumn<int>("current");        // combo boxes: index at start, -2 not checked
    QTest::addColumn<int>("editable");       // combo boxes: 0/1, -1 not checked

    // Passing {} as text makes a null string, which skips the text check, while "" is an empty
    // string that is compared. Items have no such way out: for a combo box an empty list means
    // that the box must be empty.
    auto row = [](const char *name, const char *cls, const QString &text = QString(),
                  const QStringList &items = {}, int current = -2, int editable = -1) {
        QTest::newRow(name) << QString(name) << QString(cls) << text << items << current << editable;
    };
    // Port bar and link state
    row("uartPortComboBox", "QComboBox", {}, {""}, 0, 0);
    // Index 4 is 115200, the rate shown at start. The box is editable, so a rate outside the list
    // can be typed.
    row("baudRateComboBox", "QComboBox", {},
        {"1500000", "1000000", "500000", "250000", "115200", "76800", "38400", "9600", "UXTL16", "URC32M",
         "UDLL48", "UXTDWU", "URCDWU", "UNOWFI", "other"},
        4, 1);
    // Whether this box is editable is left open here; the row for multiStopBitsBox does check it.
    row("stopBitsComboBox", "QComboBox", {}, {"1", "2"}, 0);
    row("parityComboBox", "QComboBox", {}, {"No", "Even", "Odd"}, 0);
    row("sWUCheckBox", "QCheckBox", "SWU");
    row("connectButton", "QPushButton", "Connect");
    row("autoChkButton", "QPushButton", "AutoCheck");
    row("udtBdButton", "QPushButton", "Update");
    row("unlockFlashButton", "QPushButton", "UnlockFlash");
    row("uartInfoLabel", "QLabel", "");
    // Flash writer top rows and command row
    row("configComboBox", "QComboBox", {}, {}, -2, 1);
    row("timeoutLineEdit", "QLineEdit", "");
    // Starts at 512k and takes typed sizes as well.
    row("eraTypeComboBox", "QComboBox", {}, {"512k", "HEXF", "Preserve", "256k", "4k", "32k", "64k", "Reset"}, 0, 1);
    row("eraAddrLineEdit", "QLineEdit", "");
    row("saveConfigBtn", "QPushButton", "Save");
    row("clearImgTable", "QPushButton", "Clear");
    row("eraseAllBtn", "QPushButton", "Erase");
    row("writeImgBtn", "QPushButton", "Write");
    row("fctChangeButton", "QPushButton", "fct_Mode");
    row("efuseBlockCheck", "QPushButton", "efuse_check");
    row("otpSelCheckBox", "QCheckBox", "OTP");
    row("lowWriteCheckBox", "QCheckBox", "LW");
    // Must be empty in the bare form, but its current index is not checked.
    row("cmdComboBox", "QComboBox", {}, {}, -2, 1);
    row("hexSendCheckBox", "QCheckBox", "HEX");
    row("sendCmdBtn", "QPushButton", "Send");
    row("clearBufBtn", "QPushButton", "ClearBuf");
    // IMG / HEX pages, register and sequence tables, Batch page
    row("imgWriteTable", "QTableWidget");
    row("regWriteTable", "QTableWidget");
    row("seqSetTable", "QTableWidget");
    row("hexTypeBox", "QComboBox", {}, {"M0", "M4"}, 0);
    row("hexFileLineEdit", "QLineEdit", "");
    row("hexfMergeButton", "QPushButton", "Merge");
    row("startAddrLineEdit", "QLineEdit", "");
    row("baseAddrLineEdit", "QLineEdit", "");
    row("uarRunButton", "QPushButton", "UartRun");
    row("hexParser", "QTextBrowser");
    row("macLineEdit", "QLineEdit", "");
    row("batchCfgLine", "QLineEdit", "");
    row("cfgNumLine", "QLineEdit", "");
    row("flaReChkBox", "QCheckBox", "Repeat");
    row("flashCfgResetBtn", "QPushButton", "Reload");
    row("genKeyButton", "QPushButton", "GenKey");
    row("csvParser", "QTextBrowser");
    // HEX Merge page
    row("bootHexTypeBox", "QComboBox", {}, {"BOOT"}, 0, 0);
    row("appHexTypeBox", "QComboBox", {}, {"APP", "OAP"}, 0, 0);
    // Starts at index 1, "--", and not at the first item. The four boxes after it start there too
    // but offer only the first two of these items.
    row("hexTypeBox_4", "QComboBox", {}, {"RES", "--", "XIP", "OTA", "OTAC", "HEXO"}, 1, 0);
    row("hexTypeBox_9", "QComboBox", {}, kRes, 1, 0);
    row("hexTypeBox_10", "QComboBox", {}, kRes, 1, 0);
    row("hexTypeBox_11", "QComboBox", {}, kRes, 1, 0);
    row("hexTypeBox_12", "QComboBox", {}, kRes, 1, 0);
    // Index 4 is "No OTA"; inserting an item before it would shift the start choice and the
    // meaning of the later indexes.
    row("BankBox", "QComboBox", {},
        {"Single Has FCT", "Single No FCT", "Dual Has FCT", "Dual No FCT", "No OTA", "SLB OTA", "tovra"}, 4);
    // Index 2 is "--", so the box starts between the two groups of choices and not at the first
    // item.
    row("encKeyTypeCombBox", "QComboBox", {}, {"ENC_IV", "CHIP_ID", "--", "SEC_MIC", "CRC_CHK"}, 2, 0);
    row("bootHexFileLineEdit", "QLineEdit", "");
    row("appHexFileLineEdit", "QLineEdit", "");
    row("APPAddrLineEdit", "QLineEdit", "");
    // These fields differ in name only: each is a line edit that starts out empty.
    for (const char *n : {"hexFileLineEdit_4", "hexFileLineEdit_9", "hexFileLineEdit_10", "hexFileLineEdit_11",
                          "hexFileLineEdit_12", "startAddrLineEdit_4", "startAddrLineEdit_9",
                          "startAddrLineEdit_10", "startAddrLineEdit_11", "startAddrLineEdit_12"})
        row(n, "QLineEdit", "");
    row("imgSecCheckBox", "QCheckBox", "SEC");
    row("authFlagCheckBox", "QCheckBox", "Auth");
    row("encButton", "QPushButton", "Encrypt");
    row("hexMerge_button", "QPushButton", "HexF");
    row("getHex16Button", "QPushButton", "Hex16");
    row("encKeyLineEdit", "QLineEdit", "");
    row("bootEncKeyLineEdit", "QLineEdit", "");
    row("appEncKeyLineEdit", "QLineEdit", "");
    for (const char *n : {"id_lineEdit_PID", "id_lineEdit_LID", "id_lineEdit_MID", "id_lineEdit_TID",
                          "id_lineEdit_SID", "MAC_lineEdit"})
        row(n, "QLineEdit", "");
    row("checkID_button", "QPushButton", "CheckID");
    row("writeID_button", "QPushButton", "WriteID");
    row("writeMAC_button", "QPushButton", "WriteMAC");
    // RF_CMD
    row("cfgFileComboBox", "QComboBox", {}, {}, -1);
    row("cfgEditButton", "QPushButton", "EditFile");
    row("treeWidget", "QTreeWidget");
    row("rfCmdTable", "QTableWidget");
    row("commentTextBrowser", "QTextBrowser");
    // A combo box in spite of its name. It is editable and starts with no items, hence the current
    // index -1.
    row("cmdLineEdit", "QComboBox", {}, {}, -1, 1);
    row("dbgMonitorCheckBox", "QCheckBox", "Auto parsing");
    row("sendButton", "QPushButton", "Send");
    row("bufClearButton", "QPushButton", "CLR RxBuf");
    // RF_QuickSet
    row("phyComboBox", "QComboBox", {}, {"BLE 1M", "BLE 2M", "BLE 500K", "BLE 125K", "ZigBee"}, 0);
    row("rfModeComboBox", "QComboBox", {},
        {"TX_BURST_TEST", "TX_Single Tone", "TX_Modulation", "RX_BURST_TEST", "RX_AUTO"}, 0);
    // The items are power levels although the name speaks of a frequency offset; the name is what
    // other code looks up, so it is kept as it is. Index 0 is the placeholder "(xdBm)".
    row("rfFreqOffBox", "QComboBox", {},
        {"(xdBm)", "EXTRA", "MAX", "MIN", "5dBm", "0dBm", "-5dBm", "-10dBm", "-15dBm", "-20dBm"}, 0);
    row("TXpowerChipVersionSel", "QComboBox", {}, {"ID3812", "ID3822", "ID3852"}, 0);
    // No items and no current index: the form itself brings no presets.
    row("rfPresetComboBox", "QComboBox", {}, {}, -1);
    row("tpcalManuCheckBox", "QCheckBox", "MANU");
    row("chnFreqLabel", "QLabel", "(MHZ)");
    // The same number as the start value of rfFreqSlider in sliders_data(), written in decimal.
    row("rfFreqLineEdit", "QLineEdit", "12");
    // 25 read as hexadecimal is 37, the start value of rfLenSlider in sliders_data(). Field and
    // slider have to be changed together.
    row("rfLenLineEdit", "QLineEdit", "25");
    row("rfPktLineEdit", "QLineEdit", "0");
    // Goes with rfFreqOffSlider at 10, the middle of its range 0 to 20, so the slider's position
    // is not the number shown.
    row("rfFreqOffLineEdit", "QLineEdit", "0");
    // A is hexadecimal for 10, where rfPowerSlider starts.
    row("rfPowerLineEdit", "QLineEdit", "A");
    row("rfTpCalLineEdit", "QLineEdit", "0");
    // The leading blanks belong to the compared text; trimming them in the form fails this row.
    row("rfXtalCapLineEdit", "QLineEdit", "             0");
    row("regAddrLineEdit", "QLineEdit", "40030000");
    row("regValLineEdit", "QLineEdit", "0");
    row("regValLineEdit_2", "QLineEdit", "0");
    row("regAddrHighbitLineEdit", "QLineEdit", "31");
    row("regAddrLowBitLineEdit", "QLineEdit", "0");
    // Result fields of a test run: empty until there is something to show.
    for (const char *n : {"tpcalLineEdit", "countLineEdit", "foffLineEdit", "rssiLineEdit", "carrSensLineEdit"})
        row(n, "QLineEdit", "");
    row("txStartBtn", "QPushButton", "Start");
    row("txEndBtn", "QPushButton", "End");
    row("rfParamSaveButton", "QPushButton", "save");
    row("regRead", "QPushButton", "Read");
    row("regWrite", "QPushButton", "Write");
    row("subWrite", "QPushButton", "subWrite");
    row("rfPreRunButton", "QPushButton", "Run");
    // Multi_FW
    row("multiEraTypeBox", "QComboBox", {}, {"512k", "256k", "4k", "32k", "64k"}, 0, 1);
    // Editable but without items, so nothing is selected at start.
    row("multiFwCfgBox", "QComboBox", {}, {}, -1, 1);
    row("multiFwToutLine", "QLineEdit", "");
    row("multiEraAddrLine", "QLineEdit", "");
    row("multiFwSaveBtn", "QPushButton", "Save");
    row("multiFwClrBtn", "QPushButton", "Clear");
    row("multiEraseBtn", "QPushButton", "Erase");
    row("multiWriteBtn", "QPushButton", "Write");
    row("multiHexTypeBox", "QComboBox", {}, {"M0", "M4"}, 0);
    row("multiHexFileLine", "QLineEdit", "");
    row("multiFwAddrLine", "QLineEdit", "");
    row("multiHexParser", "QTextBrowser");
    row("multiRegTable", "QTableWidget");
    // This list lacks 1500000 and the named link modes of baudRateComboBox, so 115200 is index 3
    // here and index 4 there. An index from one box must not be used on the other.
    row("multiBaudRateBox", "QComboBox", {},
        {"1000000", "500000", "250000", "115200", "76800", "38400", "9600", "other"}, 3, 1);
    // Unlike the row for stopBitsComboBox, this one also demands that the box is editable.
    row("multiStopBitsBox", "QComboBox", {}, {"1", "2"}, 0, 1);
    row("multiParityBox", "QComboBox", {}, {"No", "Even", "Odd"}, 0, 1);
    row("multiConBtn", "QPushButton", "Multi-Connect");
    // Log and UART debug pages
    row("logger", "QTextBrowser");
    row("debugger", "QTextBrowser");
    row("timeTickCheckBox", "QCheckBox", "TimeTic");
    row("logAutoSaveCheckBox", "QCheckBox", "AutoSave");
    row("currentLogFileLineEdit", "QLineEdit", "");
    row("logSizeLineEdit", "QLineEdit", "");
    row("logOpenButton", "QPushButton", "Open");
    // The log page and the debug page have a filter box each, with the same two items in the same
    // order.
    row("dbgFilterComboBox", "QComboBox", {}, {"ASCII", "HEX"}, 0);
    row("logClearButton", "QPushButton", "Clear");
    row("dbgFilterComboBox_debug", "QComboBox", {}, {"ASCII", "HEX"}, 0);
    row("uartRxFeedLine", "QLineEdit", "0");
    row("uartRxTimeout", "QLineEdit", "1000");
    row("filterLineBox", "QCheckBox", "Filter CR/LF");
    // ASCII and HEX have the indexes they have in the filter boxes; the file choices follow from
    // index 2 on.
    row("uartTxBox", "QComboBox", {}, {"ASCII", "HEX", "FILE(ASCII)", "FILE(HEX)", "FILE(CMD)"}, 0);
    row("uartTxBatchSize", "QLineEdit", "0");
    row("uartTxBatchGap", "QLineEdit", "0");
    row("uartTxLoopCkBox", "QCheckBox", "Loop(ms)");
    row("uartTxLoopLine", "QLineEdit", "500");
    row("uartTxLineEdit", "QLineEdit", "");
    row("uartTxSendBtn", "QPushButton", "Send");
    row("debugSaveButton", "QPushButton", "Save");
    row("debugClearButton", "QPushButton", "Clear");
}

// Runs once for each row. The checks go from the widget's existence to its class, text and items,
// and the first one that fails ends the row.
void TestForm::widgetContract()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QFETCH(int, current);
    QFETCH(int, editable);

    // Looked up as a plain QWidget, so that a widget of the wrong class is reported as such below
    // and not as missing.
    QWidget *w = find(*window, name);
    // Leaves the function when the widget is missing, which keeps the lines below from using a
    // null pointer.
    QVERIFY2(w, qPrintable(name + " is missing"));
    // Compares the exact class: a subclass with its own meta-object fails here even though a cast
    // to the expected class would work.
    QCOMPARE(QString(w->metaObject()->className()), className);
    // isNull() and not isEmpty(): a row with "" demands an empty text, and only a null text skips
    // the check.
    if (!text.isNull())
        QCOMPARE(shownText(w), text);
    if (auto *box = qobject_cast<QComboBox *>(w)) {
        // Compared for every combo box, whatever the row says: a row without items fails as soon
        // as the form fills that box.
        QCOMPARE(itemsOf(box), items);
        // -1 is a real expectation here, no current item, so the value for "not checked" has to be
        // -2.
        if (current != -2)
            QCOMPARE(box->currentIndex(), current);
        // The column has three states, hence an int; the comparison turns 0 or 1 into the bool
        // that QCOMPARE needs on both sides.
        if (editable != -1)
            QCOMPARE(box->isEditable(), editable == 1);
    }
}

// The ranges are contracts as well: code that maps a slider position to a setting depends on its
// maximum and start value.
void TestForm::sliders_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("pageStep");
    QTest::addColumn<bool>("enabled");
    // Positions 0 to 39 give 40 channels; the start value 12 is also the text of rfFreqLineEdit.
    QTest::newRow("RF_CHN") << "rfFreqSlider" << 39 << 12 << 1 << true;
    QTest::newRow("Length") << "rfLenSlider" << 63 << 37 << 1 << true;
    QTest::newRow("PKT") << "rfPktSlider" << 3 << 0 << 1 << true;
    // Position 10 is the middle of 0 to 20, which leaves equal room on both sides of the 0 shown
    // in rfFreqOffLineEdit.
    QTest::newRow("FREQ_OFF") << "rfFreqOffSlider" << 20 << 10 << 1 << true;
    // 99 and 10 are Qt's own defaults for maximum and page step, so this row fails once the form
    // sets either to another value.
    QTest::newRow("XTAL_CAP keeps the default range") << "rfXtalCapSlider" << 99 << 0 << 10 << true;
    QTest::newRow("TX_Power") << "rfPowerSlider" << 31 << 10 << 1 << true;
    QTest::newRow("TX_TPCAL off until MANU") << "rfTpCalSlider" << 63 << 0 << 1 << false;
}

void TestForm::sliders()
{
    QFETCH(QString, name);
    // Searches for a QSlider, so a widget of this name but of another class counts as missing.
    auto *s = find<QSlider>(*window, name);
    QVERIFY(s);
    QCOMPARE(s->minimum(), 0);
    // QTEST takes the expected value from the named column of the current row, which is why only
    // the name is fetched above.
    QTEST(s->maximum(), "maximum");
    QTEST(s->value(), "value");
    QTEST(s->pageStep(), "pageStep");
    QTEST(s->isEnabled(), "enabled");
    QCOMPARE(s->orientation(), Qt::Horizontal);
}

// Code that switches pages by index, or reads a tab's title, breaks without a compile error when
// the form is rearranged; this test pins order, titles and start pages.
void TestForm::tabsAndPagesKeepTheirOrder()
{
    auto titles = [](QTabWidget *t) {
        QStringList out;
        for (int i = 0; i < t->count(); ++i)
            out << t->tabText(i);
        return out;
    };
    QCOMPARE(titles(ui.tabWidget), (QStringList{"Flash_Writer", "RF_CMD", "RF_QuickSet", "Multi_FW"}));
    QCOMPARE(ui.tabWidget->currentIndex(), 0);
    // The write mode is the current tab's title.
    QCOMPARE(titles(ui.flashTabWidget), (QStringList{"IMG", "HEX", "HEX Merge"}));
    // Compared by page and not by index, so the start page is pinned even if the tabs and the
    // titles above were changed together.
    QCOMPARE(ui.flashTabWidget->currentWidget(), ui.tab_4);
    // Index 1 selects the CSV pack over the register table.
    QCOMPARE(titles(ui.flashCfgTab), (QStringList{"Single", "Batch"}));
    QCOMPARE(ui.flashCfgTab->currentIndex(), 1);
    QCOMPARE(ui.stackedWidget->widget(0), ui.page);
    QCOMPARE(ui.stackedWidget->widget(1), ui.page_2);
    QCOMPARE(ui.stackedWidget->currentIndex(), 0);
    // Moving the write tabs to the other page would keep each index above valid and yet show the
    // wrong content; these two checks catch that.
    QVERIFY(ui.page->isAncestorOf(ui.flashTabWidget));
    QVERIFY(ui.page_2->isAncestorOf(ui.seqSetTable));
    QCOMPARE(ui.stackedDebugger->widget(0), ui.page_log);
    QCOMPARE(ui.stackedDebugger->widget(1), ui.page_uart_debug);
    QCOMPARE(ui.stackedDebugger->currentIndex(), 0);
    QCOMPARE(ui.toolBox->itemText(0), QString("Uart Debug"));
    QCOMPARE(ui.splitter_2->orientation(), Qt::Vertical);
    // The first and third panes are pinned; what sits between them is left open.
    QCOMPARE(ui.splitter_2->widget(0), ui.treeWidget);
    QCOMPARE(ui.splitter_2->widget(2), ui.commentTextBrowser);
}

void TestForm::menusReachTheirActions()
{
    // Takes a QWidget because the menu bar and the menus both list their entries through
    // actions(). A submenu appears as an action with the submenu's title, and a separator is
    // written as "|".
    auto texts = [](QWidget *menu) {
        QStringList out;
        for (QAction *a : menu->actions())
            out << (a->isSeparator() ? QString("|") : a->text());
        return out;
    };
    QCOMPARE(texts(ui.menuBar), (QStringList{"File", "Edit", "Settings", "Help"}));
    QCOMPARE(texts(ui.menuFile), (QStringList{"Open", "New"}));
    // Compares the action objects themselves, so an action with the same text but other
    // connections does not pass.
    QCOMPARE(ui.menuOpen->actions(), QList<QAction *>{ui.actionOpenSysFile});
    QCOMPARE(ui.menuNew->actions(), QList<QAction *>{ui.actionNewSysFile});
    // mid(1) skips the first entry, which this comparison leaves open.
    QCOMPARE(ui.menuEdit->actions().mid(1), (QList<QAction *>{ui.action_Copy, ui.action_Paste}));
    QCOMPARE(ui.menu_Edit->actions(), QList<QAction *>{ui.actionEditSysFile});
    QCOMPARE(ui.menu_Setting->actions(), QList<QAction *>{ui.actionConfig});
    QCOMPARE(ui.actionConfig->text(), QString("Configuration"));
    QCOMPARE(texts(ui.menuHelp), (QStringList{"About us", "|"}));
    // The entry "About us" is actionOpenHelp, whose name suggests something else.
    QCOMPARE(ui.menuHelp->actions().first(), ui.actionOpenHelp);
    // The standard key of the platform, not a fixed Ctrl+C, so the check holds on each system.
    QCOMPARE(ui.action_Copy->shortcut(), QKeySequence(QKeySequence::Copy));
    QCOMPARE(ui.action_Paste->shortcut(), QKeySequence(QKeySequence::Paste));
    // actionCopy is another action than action_Copy. If both had the copy keys in one window, Qt
    // would see the shortcut as ambiguous and trigger neither.
    QVERIFY(ui.actionCopy->shortcut().isEmpty());
}

// Pins what the user can type and where. Read-only and disabled are checked separately, since
// enabling a field later does not make a read-only one editable.
void TestForm::fieldLimitsAndLocks()
{
    // The ID parts split a 64-character chip ID; the fields hold exactly their share.
    QCOMPARE(ui.encKeyLineEdit->maxLength(), 13);
    // In the order PID, MID, LID, TID, SID the limits add up to the whole ID: 16 + 16 + 10 + 14 +
    // 8 = 64. Changing one means changing another.
    QCOMPARE(ui.id_lineEdit_PID->maxLength(), 16);
    QCOMPARE(ui.id_lineEdit_MID->maxLength(), 16);
    QCOMPARE(ui.id_lineEdit_LID->maxLength(), 10);
    QCOMPARE(ui.id_lineEdit_TID->maxLength(), 14);
    QCOMPARE(ui.id_lineEdit_SID->maxLength(), 8);
    QCOMPARE(ui.MAC_lineEdit->maxLength(), 17);
    QVERIFY(!ui.encKeyLineEdit->isEnabled());
    // Of the three buttons only the check can be pressed at start; both write buttons are locked.
    QVERIFY(ui.checkID_button->isEnabled());
    QVERIFY(!ui.writeID_button->isEnabled());
    QVERIFY(!ui.writeMAC_button->isEnabled());
    // Paths come only from file choices or the program.
    QVERIFY(ui.bootHexFileLineEdit->isReadOnly() && ui.bootHexFileLineEdit->isEnabled());
    QVERIFY(ui.appHexFileLineEdit->isReadOnly() && ui.appHexFileLineEdit->isEnabled());
    // Locked twice: once such a row is enabled, its path still cannot be typed.
    for (QLineEdit *e : {ui.hexFileLineEdit_4, ui.hexFileLineEdit_9, ui.hexFileLineEdit_10, ui.hexFileLineEdit_11,
                         ui.hexFileLineEdit_12})
        QVERIFY(e->isReadOnly() && !e->isEnabled());
    // Locked once only: the address fields can be typed into as soon as they are enabled, unlike
    // the paths beside them.
    for (QLineEdit *e : {ui.startAddrLineEdit_4, ui.startAddrLineEdit_9, ui.startAddrLineEdit_10,
                         ui.startAddrLineEdit_11, ui.startAddrLineEdit_12})
        QVERIFY(!e->isReadOnly() && !e->isEnabled());
    QVERIFY(ui.startAddrLineEdit->isReadOnly() && !ui.startAddrLineEdit->isEnabled());
    QVERIFY(ui.multiFwAddrLine->isReadOnly() && !ui.multiFwAddrLine->isEnabled());
    // In contrast to the start address above, the base address is open to typing.
    QVERIFY(!ui.baseAddrLineEdit->isReadOnly());
    // The box takes the focus on a click but is passed over by the Tab key.
    QCOMPARE(ui.cmdLineEdit->focusPolicy(), Qt::ClickFocus);
    QCOMPARE(ui.cfgNumLine->placeholderText(), QString("e.g. 1-5, 8"));
    QVERIFY(ui.dbgFilterComboBox_debug->toolTip().contains("Just for Rx"));
    QVERIFY(ui.logSizeLineEdit->isReadOnly() && ui.currentLogFileLineEdit->isReadOnly());
    // The log never takes the keyboard focus, neither by Tab nor by a click.
    QCOMPARE(ui.logger->focusPolicy(), Qt::NoFocus);
    QCOMPARE(ui.logger->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

// A box built with 0 is collapsed and hides a widget at the moment it is registered, without a
// click.
void TestForm::groupBoxCollapsedHidesWhatItRegisters()
{
    QWidget host;
    // The box lives on the stack and is declared after its parent, so it is destroyed first and
    // takes itself off the host. In the other order the host would delete a stack object.
    ExtendedGroupBox box("UART Setting", &host, 0);
    // A child of the host and not of the box: the box acts on what is registered with it, whatever
    // the parent.
    auto *a = new QLabel("a", &host);
    // isVisible() is true only when the parents are shown too, so without this the check after
    // addWidget() would pass for the wrong reason.
    host.show();
    QVERIFY(a->isVisible());
    QVERIFY(!box.isChecked());
    QVERIFY(box.isFlat());
    QCOMPARE(box.objectName(), QString("ExtendedGroupBox"));
    box.addWidget(a);
    QVERIFY(!a->isVisible());
    box.addWidget(nullptr);  // ignored
    // The expanded state is a number, 0 or 1, not a bool.
    QCOMPARE(box.isExpanded(), 0);
}

// Registering with an expanded box changes nothing: a shown widget stays shown and a hidden one
// stays hidden.
void TestForm::groupBoxExpandedLeavesVisibility()
{
    QWidget host;
    // The constructor without a title; 1 means expanded, which goes with a checked and framed box.
    ExtendedGroupBox box(&host, 1);
    auto *shown = new QLabel("s", &host);
    auto *hidden = new QLabel("h", &host);
    // Hidden explicitly, so that showing the host does not bring it up with the other children.
    hidden->hide();
    host.show();
    box.addWidget(shown);
    box.addWidget(hidden);
    QVERIFY(box.isChecked());
    QVERIFY(!box.isFlat());
    QVERIFY(shown->isVisible());
    QVERIFY(!hidden->isVisible());
}

void TestForm::groupBoxClickShowsAndHides()
{
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *box = new ExtendedGroupBox("UART Setting", nullptr, 0);
    // The box was made without a parent; adding it to the host's layout makes the host its parent
    // and owner, so nothing here deletes it.
    layout->addWidget(box);
    auto *before = new QLabel("hidden before registration", &host);
    before->hide();
    // The control: it must stay visible through both clicks, which shows that the box touches
    // registered widgets only.
    auto *other = new QLabel("never registered", &host);
    auto *later = new QLabel("registered", &host);
    host.show();
    box->addWidget(before);
    box->addWidget(later);
    QVERIFY(!later->isVisible());

    // A click on the title's check box is the user's way in.
    clickTitle(box);
    QVERIFY(box->isChecked());
    QVERIFY(!box->isFlat());
    // Expanding shows all that is registered, even a widget hidden before registration: the box
    // does not bring back an earlier visibility.
    QVERIFY(before->isVisible());
    QVERIFY(later->isVisible());
    QVERIFY(other->isVisible());
    QCOMPARE(box->isExpanded(), 1);

    // The second click finds the check box with the framed look, since clickTitle() reads isFlat()
    // anew each time.
    clickTitle(box);
    QVERIFY(!before->isVisible());
    QVERIFY(!later->isVisible());
    QVERIFY(other->isVisible());
    QVERIFY(box->isFlat());
    QCOMPARE(box->isExpanded(), 0);
}

// Setting the check mark from code emits toggled() but not clicked(), and the box must react to
// the user's click only. Its expanded state is therefore separate from isChecked() and stays 0
// here.
void TestForm::groupBoxStateFromCodeMovesNothing()
{
    QWidget host;
    ExtendedGroupBox box(&host, 0);
    auto *a = new QLabel("a", &host);
    host.show();
    box.addWidget(a);
    box.setChecked(true);
    QVERIFY(!a->isVisible());
    QCOMPARE(box.isExpanded(), 0);
}

// Widgets need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(TestForm)
#include "test_form.moc"
