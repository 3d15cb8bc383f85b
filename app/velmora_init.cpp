// Window initialisation: what the generated form leaves open (icon, status bar, table
// columns and rows, the folding "UART Setting" group, hidden flags).
#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>
#include <QScrollArea>
#include <QStyle>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/velmora.h"
#include "app/windowfit.h"
#include "ui/extendedgroupbox.h"
#include "ui/flowlayout.h"

namespace {

void SetupTable(QTableWidget *table, const QStringList &titles,
                const QList<QHeaderView::ResizeMode> &modes, int rows)
{
    table->setColumnCount(titles.size());
    table->setRowCount(rows);
    table->setHorizontalHeaderLabels(titles);
    for (int c = 0; c < modes.size(); ++c)
        table->horizontalHeader()->setSectionResizeMode(c, modes[c]);
    table->resizeRowsToContents();
    table->setContextMenuPolicy(Qt::CustomContextMenu);
}

// A row that wraps where its side is narrow: each group stays on one line (a label with
// its field).
FlowLayout *WrappingRow(const QList<QList<QWidget *>> &groups)
{
    constexpr int kSpacing = 6;
    auto *flow = new FlowLayout(kSpacing);
    for (const QList<QWidget *> &group : groups) {
        if (group.size() == 1) {
            flow->addWidget(group.first());
            continue;
        }
        auto *together = new QHBoxLayout;
        together->setSpacing(kSpacing);
        for (QWidget *w : group)
            together->addWidget(w);
        flow->addLayout(together);
    }
    return flow;
}

}  // namespace

QString Velmora::ChannelFrequencyText() const
{
    const int value = ui.rfFreqSlider->value();
    const int mhz = ui.phyComboBox->currentText().startsWith(QLatin1String("BLE"))
                        ? 2402 + 2 * value
                        : 2405 + 5 * value;
    return QStringLiteral("(%1MHz)").arg(mhz);
}

void Velmora::WrapSidesInScrollAreas()
{
    // Each side of the splitter scrolls where the window is smaller than its content, so
    // every control stays reachable on any screen.
    const QList<QWidget *> sides = {ui.tabWidget, ui.layoutWidget};
    for (int i = 0; i < sides.size(); ++i) {
        auto *area = new QScrollArea;
        area->setObjectName(sides[i]->objectName() + QStringLiteral("Scroll"));
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        ui.splitter->insertWidget(i, area);
        area->setWidget(sides[i]);  // leaves the splitter for the wrapper
    }
    // A wider or narrower window changes the log side; the controls keep their width.
    ui.splitter->setStretchFactor(0, 0);
    ui.splitter->setStretchFactor(1, 1);
    // The status line is as long as the port's settings; it must not widen the window.
    // (An explicit minimum wins over the label's text width.)
    ui.uartInfoLabel->setMinimumWidth(1);
}

void Velmora::FitToScreen(const QRect &available)
{
    // Sizes are final once the style sheets are applied; what the layouts remember from
    // before is stale.
    ensurePolished();
    for (QLayout *l : findChildren<QLayout *>())
        l->invalidate();
    // Where the window system has not told the frame yet, a title bar and borders of the
    // style's size are kept free for it.
    QSize frame = frameGeometry().size() - geometry().size();
    if (frame.isNull()) {
        const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
        frame = QSize(2 * border, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + 2 * border);
    }
    auto needs = [](const QWidget *side) {
        return windowfit::Side{side->minimumSizeHint().expandedTo(side->minimumSize()), side->sizeHint()};
    };
    // Menu and status bars, margins and the splitter's handle (its style sheet widens it):
    // the window's hint around the splitter's.
    const QSize chrome = sizeHint() - ui.splitter->sizeHint() + QSize(ui.splitter->handle(1)->sizeHint().width(), 0);
    const windowfit::Fit fit =
        windowfit::fit(available.size() - frame, chrome, drawnHeight, needs(ui.tabWidget), needs(ui.layoutWidget),
                       style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    resize(fit.window);
    move(available.topLeft());
    ui.splitter->setSizes({fit.controls, fit.log});
}

void Velmora::showEvent(QShowEvent *event)
{
    // The first time the window shows, its style sheets are applied and every page laid
    // out, so the sizes the sides ask for are the ones they will have.
    if (!fittedToScreen && !event->spontaneous()) {
        fittedToScreen = true;
        if (const QScreen *s = screen())
            FitToScreen(s->availableGeometry());
    }
    QMainWindow::showEvent(event);
}

void Velmora::InitUi()
{
    // The form's sizes were drawn for the 8-point text of the tool's home platform; where
    // the default text is larger, labels and fields would clip, so the tool keeps to 8.
    QFont appFont = QApplication::font();
    if (appFont.pointSize() > 8) {
        appFont.setPointSize(8);
        QApplication::setFont(appFont);
    }
    ui.setupUi(this);

    // A "Tebrix.ico" beside the working directory wins; the built-in icon otherwise.
    if (QFileInfo::exists(QStringLiteral("Tebrix.ico")))
        setWindowIcon(QIcon(QStringLiteral("Tebrix.ico")));
    else
        setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    drawnHeight = height();

    auto *versionLabel = new QLabel(this);
    versionLabel->setText(kToolVersion);
    ui.statusbar->addPermanentWidget(versionLabel, 0);
    ui.uartInfoLabel->setText(QStringLiteral("Not Connected"));
    ui.statusbar->setContentsMargins(0, 0, 0, 0);
    ui.statusbar->addWidget(ui.uartInfoTitle, 0);
    ui.statusbar->addWidget(ui.uartInfoLabel, 0);

    portInfoList = RefreshPortList();
    UpdatePortToolTip();

    ui.treeWidget->setHeaderHidden(true);
    ui.treeWidget->setAlternatingRowColors(true);

    ui.rfCmdTable->setColumnCount(3);
    ui.rfCmdTable->setAlternatingRowColors(true);
    ui.rfCmdTable->setHorizontalHeaderLabels({tr("field"), tr("length"), tr("value")});
    QHeaderView *cmdHeader = ui.rfCmdTable->horizontalHeader();
    cmdHeader->setStretchLastSection(true);
    cmdHeader->setSectionResizeMode(0, QHeaderView::Stretch);
    cmdHeader->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    cmdHeader->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    QFont headerFont = cmdHeader->font();
    headerFont.setBold(true);
    cmdHeader->setFont(headerFont);

    ui.cfgFileComboBox->addItem(QStringLiteral(" "));
    ui.timeoutLineEdit->setText(QString::number(replyTimeout));
    ui.cmdComboBox->addItem(QString(QLatin1String("")));
    ui.cmdComboBox->addItem(QStringLiteral("quit"));
    ui.stackedWidget->setContentsMargins(0, 5, 5, 0);
    ui.flashTabWidget->setCurrentIndex(2);
    // The batch pack view keeps three lines at the least rather than the form's 102 px:
    // the Flash_Writer page then fits below the task bar of a 1366 x 768 screen, and its
    // tabs never scroll out of sight. It grows where the screen has room.
    ui.csvParser->setMinimumHeight(3 * QFontMetrics(ui.csvParser->font()).lineSpacing() + 2 * ui.csvParser->frameWidth());
    // At least 700 wide, and never narrower than the HEX Merge page needs: its rows would
    // overlap otherwise.
    ui.flashTabWidget->setMinimumWidth(qMax(700, ui.flashTabWidget->minimumSizeHint().width()));

    const auto toContents = QHeaderView::ResizeToContents;
    const auto stretch = QHeaderView::Stretch;
    SetupTable(ui.imgWriteTable,
               {QStringLiteral("TYPE"), QStringLiteral("PATH"), QStringLiteral("  SIZE  "),
                QStringLiteral(" FLA_ADDR "), QStringLiteral(" RUN_ADDR ")},
               {toContents, stretch, toContents, toContents, toContents}, 16);
    SetupTable(ui.regWriteTable,
               {QStringLiteral("TYPE"), QStringLiteral("PATH"), QStringLiteral("  SIZE  "),
                QStringLiteral("   ADDRESS   "),
                QStringLiteral("              VALUE              ")},
               {toContents, stretch, toContents, toContents, toContents}, 16);
    ClearRegTable();
    SetupTable(ui.seqSetTable,
               {QStringLiteral("FILE"), QStringLiteral("  LOOP  "), QStringLiteral("  DELAY(ms)  ")},
               {stretch, toContents, toContents}, 16);

    ui.chnFreqLabel->setText(ChannelFrequencyText());
    ui.multiFwToutLine->setText(QString::number(replyTimeout));

    SetupTable(ui.multiRegTable,
               {QStringLiteral("  PORT  "), QStringLiteral("  ADDRESS  "),
                QStringLiteral("     VALUE     "), QStringLiteral("  ADDRESS  "),
                QStringLiteral("     VALUE     ")},
               {toContents, stretch, stretch, stretch, stretch}, 17);
    ResetMultiPortTable();

    // The port bar folds away under one title line; only the hidden SWU flag stays behind.
    uartSettingBox = new ExtendedGroupBox(QStringLiteral("UART Setting"), nullptr, 0);
    QFont boxFont(QStringLiteral("Verdana"), 8, QFont::Bold);
    boxFont.setItalic(false);
    uartSettingBox->setFont(boxFont);
    auto *boxLayout = new QVBoxLayout(uartSettingBox);
    // The box keeps at least its contents' size but takes the column's width, so its title
    // stays readable while the rows are folded away.
    boxLayout->setSizeConstraint(QLayout::SetMinimumSize);
    const QList<QWidget *> firstRow = {ui.label_port,     ui.uartPortComboBox, ui.label_baudrate,
                                       ui.baudRateComboBox, ui.label_stopbits, ui.stopBitsComboBox,
                                       ui.label_parity,   ui.parityComboBox};
    const QList<QWidget *> secondRow = {ui.unlockFlashButton, ui.connectButton, ui.autoChkButton,
                                        ui.udtBdButton};
    boxLayout->addLayout(WrappingRow({{ui.label_port, ui.uartPortComboBox},
                                      {ui.label_baudrate, ui.baudRateComboBox},
                                      {ui.label_stopbits, ui.stopBitsComboBox},
                                      {ui.label_parity, ui.parityComboBox}}));
    boxLayout->addLayout(WrappingRow({{ui.unlockFlashButton}, {ui.connectButton}, {ui.autoChkButton},
                                      {ui.udtBdButton}}));
    for (QWidget *w : firstRow)
        uartSettingBox->addWidget(w);
    for (QWidget *w : secondRow)
        uartSettingBox->addWidget(w);
    ui.verticalLayout_log->insertWidget(0, uartSettingBox);

    // The log's own row wraps as well, below the log view; the form's row goes, and with
    // it its hold on the widgets.
    const int logRowAt = ui.verticalLayout_6->indexOf(ui.horizontalLayout_36);
    FlowLayout *logRow = WrappingRow({{ui.timeTickCheckBox},
                                      {ui.logAutoSaveCheckBox},
                                      {ui.currentLogFileLineEdit},
                                      {ui.label_52, ui.logSizeLineEdit, ui.logOpenButton},
                                      {ui.label_34, ui.dbgFilterComboBox},
                                      {ui.logClearButton}});
    delete ui.horizontalLayout_36;
    ui.horizontalLayout_36 = nullptr;
    ui.verticalLayout_6->insertLayout(logRowAt, logRow);

    WrapSidesInScrollAreas();

    ui.logger->setContextMenuPolicy(Qt::CustomContextMenu);
    ui.debugger->setContextMenuPolicy(Qt::CustomContextMenu);
    ui.stackedDebugger->setContentsMargins(0, 5, 5, 0);

    ui.otpSelCheckBox->setChecked(false);
    ui.lowWriteCheckBox->setChecked(false);
    ui.otpSelCheckBox->hide();
    ui.lowWriteCheckBox->hide();
    ui.sWUCheckBox->hide();

    // The one command layer of the port, shared by the link page and the flash
    // operations, gets its hooks now: whichever operation sends first, the debug page
    // shows every byte.
    Link();

    InitQuickRf();
}
