/*
 * Builds the Configuration dialog in code, fills it from the settings file and writes it back on
 * OK. The constructor makes the widgets first, then connects them, then loads the values, and that
 * order matters for the upper-case fields. On OK the whole form is gathered into a
 * configfile::Values, checked and saved; elementChanged goes out only after the file was written.
 * A refusal or a failed save leaves the dialog open with the user's texts. The per-chip widget
 * lists run in step: the same index in each means the same chip slot.
 */
#include "settings/configuration.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/globals.h"
#include "settings/configfile.h"

namespace {

// Returns the pointer with its own type, so a widget can be created, named and placed in a single
// expression.
template <typename W>
W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

// Runs a modal file dialog and gives an empty string when the user cancels; BrowserToolPath()
// takes that as no choice.
QString chooseEditor(QWidget *parent)
{
    QFileDialog dialog(parent, QStringLiteral("Select editor"));
    // Opened, not saved: a save dialog would offer to replace the chosen program.
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setViewMode(QFileDialog::List);
    // Any program may serve as the editor, not only Windows ".exe" files.
    dialog.setNameFilters({QStringLiteral("exe(*.exe)"), QStringLiteral("All files (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

}  // namespace

Configuration::Configuration(QWidget *parent, const QString &path)
    : QDialog(parent), settingsPath(path)
{
    // Has to come first: everything below uses the widget pointers and lists that it fills.
    BuildForm();
    workDir = QDir::currentPath();
    // The fields start locked against typing. SaveConfiguration() reads them whether locked or
    // not, so their values are always written.
    for (QLineEdit *e : {startAddrLineEdit, baseAddrLineEdit, spifRateLineEdit, sfmodLineEdit})
        e->setEnabled(false);

    // Row number and page number are the same value, so the list entries and the pages of the
    // stack must be added in the same order in BuildForm().
    connect(listWidget, SIGNAL(currentRowChanged(int)), stackedWidget, SLOT(setCurrentIndex(int)));
    connect(editorBrowserPushButton, SIGNAL(clicked()), this, SLOT(BrowserToolPath()));
    connect(okPushButton, SIGNAL(clicked()), this, SLOT(SaveConfiguration()));
    connect(cancelPushButton, SIGNAL(clicked()), this, SLOT(close()));
    connect(checkBox, SIGNAL(clicked()), this, SLOT(setEnabled()));
    connect(sfCheckBox, SIGNAL(clicked()), this, SLOT(setEnabled2()));
    // Connected before the values are loaded, so a changed text passes through UpperText().
    // Setting a field to the text it already shows sends no signal, which is why the default
    // "sfmod 2 2" from BuildForm() stays in lower case.
    for (QLineEdit *e : {startAddrLineEdit, baseAddrLineEdit, spifRateLineEdit, sfmodLineEdit})
        connect(e, SIGNAL(textChanged(const QString &)), this, SLOT(UpperText(const QString &)));

    const configfile::Values v = configfile::load(settingsPath, chipVersionList);
    editorLineEdit->setText(v.editorPath);
    startAddrLineEdit->setText(v.startFlashAddr);
    baseAddrLineEdit->setText(v.baseRunAddr);
    spifRateLineEdit->setText(v.spifRate);
    sfmodLineEdit->setText(v.sfmod);
    m4CheckBox->setChecked(v.apState);
    bootLoaderCheckBox->setChecked(v.bootLoader);
    writeFctCheckBox->setChecked(v.fctMode);
    sfCheckBox->setChecked(v.spifSfmod);
    logAutoSaveCheckBox->setChecked(v.logAutoSave);
    // Pins count from 1 and entries from 0: pin 7 is entry 6. load() keeps the pin within 1 to 20,
    // so the entry always exists.
    otp6vComboBox->setCurrentIndex(v.otp6vPin - 1);
    for (int i = 0; i < configfile::kChips; ++i) {
        const QString model = v.chipVersions.value(i);
        chipLabels[i]->setText(model);
        // A slot without a model is only hidden. Its edits still receive their texts below, so a
        // save writes those values back instead of losing them. The casts give the list one
        // element type, which the loop needs for labels and edits together.
        for (QWidget *w : {static_cast<QWidget *>(chipLabels[i]), static_cast<QWidget *>(timeoutEdits[i]),
                           static_cast<QWidget *>(uartSplitEdits[i]), static_cast<QWidget *>(hexSplitEdits[i])})
            w->setVisible(!model.isEmpty());
    }
    BuildKeyEditList();
    for (int i = 0; i < configfile::kChips; ++i) {
        timeoutEdits[i]->setText(v.timeouts.value(i));
        uartSplitEdits[i]->setText(v.uartSplits.value(i));
        hexSplitEdits[i]->setText(v.hexSplits.value(i));
    }
}

// Creates the widgets with their default texts and arranges them in three pages. It appends to the
// per-chip lists without clearing them, so it must run once per dialog.
void Configuration::BuildForm()
{
    setObjectName(QStringLiteral("ConfigurationDialog"));
    setWindowTitle(QStringLiteral("Configuration"));
    resize(836, 568);
    setFont(QFont(QStringLiteral("Verdana")));

    // Widgets are created without a parent here. They get one when their layout is attached to a
    // page or to the dialog, or when a page is added to the stack; a widget left out of that would
    // neither show nor be freed with the dialog.
    listWidget = named(new QListWidget, QStringLiteral("listWidget"));
    listWidget->addItems({QStringLiteral("Flash Writer"), QStringLiteral("RF Tools"), QStringLiteral("Default Settings")});
    stackedWidget = named(new QStackedWidget, QStringLiteral("stackedWidget"));
    stackedWidget->setContentsMargins(0, 5, 5, 0);

    // Page "Flash Writer".
    auto *flashPage = named(new QWidget, QStringLiteral("FlashWriter_Setting"));
    auto *fv = new QVBoxLayout(flashPage);
    auto *row1 = new QHBoxLayout;
    checkBox = named(new QCheckBox(QStringLiteral("Start Flash address")), QStringLiteral("checkBox"));
    startAddrLineEdit = named(new QLineEdit(QStringLiteral("10000")), QStringLiteral("startAddrLineEdit"));
    baseAddrLineEdit = named(new QLineEdit(QStringLiteral("1FFF4000")), QStringLiteral("baseAddrLineEdit"));
    row1->addWidget(checkBox);
    row1->addWidget(startAddrLineEdit);
    row1->addWidget(named(new QLabel(QStringLiteral("Base Run address")), QStringLiteral("label_baudrate")));
    row1->addWidget(baseAddrLineEdit);
    row1->addStretch();
    auto *row2 = new QHBoxLayout;
    sfCheckBox = named(new QCheckBox, QStringLiteral("sfCheckBox"));
    spifRateLineEdit = named(new QLineEdit(QStringLiteral("DLL48M_div4")), QStringLiteral("spifRateLineEdit"));
    sfmodLineEdit = named(new QLineEdit(QStringLiteral("sfmod 2 2")), QStringLiteral("sfmodLineEdit"));
    row2->addWidget(sfCheckBox);
    row2->addWidget(named(new QLabel(QStringLiteral("Spif Config")), QStringLiteral("label_spifconfig")));
    row2->addWidget(spifRateLineEdit);
    row2->addWidget(named(new QLabel(QStringLiteral("R/W Mode")), QStringLiteral("label_sfmod")));
    row2->addWidget(sfmodLineEdit);
    row2->addStretch();
    m4CheckBox = named(new QCheckBox(QStringLiteral("Flash Writer Enable AP Mode")), QStringLiteral("m4CheckBox"));
    bootLoaderCheckBox = named(new QCheckBox(QStringLiteral("Boot_Loader_Merge")), QStringLiteral("bootLoaderCheckBox"));
    writeFctCheckBox = named(new QCheckBox(QStringLiteral("QMX_fct_Mode")), QStringLiteral("writeFctCheckBox"));
    logAutoSaveCheckBox = named(new QCheckBox(QStringLiteral("Default Log Auto Save")), QStringLiteral("logAutoSaveCheckBox"));
    auto *row3 = new QHBoxLayout;
    otp6vComboBox = named(new QComboBox, QStringLiteral("otp6vComboBox"));
    // Entries must stay in rising order from 1 without gaps, because loading and saving work out
    // the pin from the entry's position alone.
    for (int i = 1; i <= configfile::kPins; ++i)
        otp6vComboBox->addItem(QString::number(i));
    row3->addWidget(named(new QLabel(QStringLiteral("OTP6V_PIN:")), QStringLiteral("label")));
    row3->addWidget(otp6vComboBox);
    row3->addStretch();
    fv->addLayout(row1);
    fv->addLayout(row2);
    for (QWidget *w : {m4CheckBox, bootLoaderCheckBox, writeFctCheckBox, logAutoSaveCheckBox})
        fv->addWidget(w);
    fv->addLayout(row3);
    fv->addStretch();

    // Page "RF Tools".
    auto *editorPage = named(new QWidget, QStringLiteral("Editor_Setting"));
    auto *ev = new QVBoxLayout(editorPage);
    editorLineEdit = named(new QLineEdit, QStringLiteral("editorLineEdit"));
    auto *editorLabel = named(new QLabel(QStringLiteral("Editor:")), QStringLiteral("editorLabel"));
    editorLabel->setBuddy(editorLineEdit);
    editorBrowserPushButton = named(new QPushButton(QStringLiteral("Browser")), QStringLiteral("editorBrowserPushButton"));
    auto *erow = new QHBoxLayout;
    erow->addWidget(editorLineEdit);
    erow->addWidget(editorBrowserPushButton);
    ev->addWidget(editorLabel);
    ev->addLayout(erow);
    ev->addStretch();

    // Page "Default Settings": one row per chip slot.
    auto *chipPage = named(new QWidget, QStringLiteral("Default_Setting"));
    auto *cv = new QVBoxLayout(chipPage);
    auto *grid = new QGridLayout;
    const QStringList heads = {QStringLiteral("Chip Version"), QStringLiteral("Timeout"), QStringLiteral("Uartrun Split"),
                               QStringLiteral("HexWrite Split")};
    const QStringList headNames = {QStringLiteral("chipLabel"), QStringLiteral("timeoutLabel"),
                                   QStringLiteral("uartsplitLabel"), QStringLiteral("hexsplitLabel")};
    for (int c = 0; c < 4; ++c) {
        auto *l = named(new QLabel(heads.at(c)), headNames.at(c));
        l->setAlignment(Qt::AlignCenter);
        grid->addWidget(l, 0, c);
    }
    // n counts from 1 to match the object names and the numbered keys of the settings file, and
    // leaves grid row 0 to the headings. The lists count from 0, so "timeout_1" is
    // timeoutEdits[0].
    for (int n = 1; n <= configfile::kChips; ++n) {
        auto *label = named(new QLabel, QStringLiteral("label_%1").arg(n));
        label->setAlignment(Qt::AlignCenter);
        auto *t = named(new QLineEdit, QStringLiteral("timeout_%1").arg(n));
        t->setPlaceholderText(QStringLiteral("ms"));
        auto *u = named(new QLineEdit, QStringLiteral("uartsplit_%1").arg(n));
        auto *h = named(new QLineEdit, QStringLiteral("hexsplit_%1").arg(n));
        for (QLineEdit *e : {t, u, h})
            e->setAlignment(Qt::AlignCenter);
        grid->addWidget(label, n, 0);
        grid->addWidget(t, n, 1);
        grid->addWidget(u, n, 2);
        grid->addWidget(h, n, 3);
        chipLabels << label;
        timeoutEdits << t;
        uartSplitEdits << u;
        hexSplitEdits << h;
    }
    cv->addLayout(grid);
    cv->addStretch();

    // The same order as the entries of listWidget: Flash Writer, RF Tools, Default Settings.
    stackedWidget->addWidget(flashPage);
    stackedWidget->addWidget(editorPage);
    stackedWidget->addWidget(chipPage);

    okPushButton = named(new QPushButton(QStringLiteral("OK")), QStringLiteral("okPushButton"));
    cancelPushButton = named(new QPushButton(QStringLiteral("Cancel")), QStringLiteral("cancelPushButton"));
    auto *top = new QHBoxLayout;
    // Stretch factors: spare width is shared 3 to 13 between the list and the pages.
    top->addWidget(listWidget, 3);
    top->addWidget(stackedWidget, 13);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okPushButton);
    buttons->addWidget(cancelPushButton);
    // Installing this layout on the dialog and adding the others to it is what makes the dialog
    // the parent of the widgets they hold.
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addLayout(buttons);
    // Selects the first row to match the page the stack shows at first. The two are not connected
    // yet at this point, so nothing else would bring them in line.
    listWidget->setCurrentRow(0);
}

// Pairs the per-chip edits with their settings keys, one column after another: entries 0 to 11 are
// time-outs, 12 to 23 uart splits and 24 to 35 hex splits, so "UartrunSplit/3" is entry 14. The
// key texts must match those used in configfile. Clearing first keeps a second call from doubling
// the list.
void Configuration::BuildKeyEditList()
{
    keyEditList.clear();
    for (int n = 1; n <= configfile::kChips; ++n)
        keyEditList.append({timeoutEdits[n - 1], QStringLiteral("Timeout/%1").arg(n)});
    for (int n = 1; n <= configfile::kChips; ++n)
        keyEditList.append({uartSplitEdits[n - 1], QStringLiteral("UartrunSplit/%1").arg(n)});
    for (int n = 1; n <= configfile::kChips; ++n)
        keyEditList.append({hexSplitEdits[n - 1], QStringLiteral("HexwriteSplit/%1").arg(n)});
}

void Configuration::BrowserToolPath()
{
    // editorChooser, when set, takes the place of the file dialog. An empty answer from either
    // leaves the present editor path untouched.
    const QString path = editorChooser ? editorChooser(this) : chooseEditor(this);
    if (path.isEmpty())
        return;
    editorFilePath = path;
    editorLineEdit->setText(path);
}

// Gathers, checks and saves in that order, and closes only when all three went through. Both early
// returns keep the dialog open, so the user can correct the field or try again.
void Configuration::SaveConfiguration()
{
    configfile::Values v;
    v.editorPath = editorLineEdit->text();
    v.startFlashAddr = startAddrLineEdit->text();
    v.baseRunAddr = baseAddrLineEdit->text();
    v.spifRate = spifRateLineEdit->text();
    v.sfmod = sfmodLineEdit->text();
    v.apState = m4CheckBox->isChecked();
    v.bootLoader = bootLoaderCheckBox->isChecked();
    v.fctMode = writeFctCheckBox->isChecked();
    v.spifSfmod = sfCheckBox->isChecked();
    v.logAutoSave = logAutoSaveCheckBox->isChecked();
    // The reverse of the step in the constructor: entry 6 is saved as pin 7.
    v.otp6vPin = otp6vComboBox->currentIndex() + 1;
    for (int i = 0; i < configfile::kChips; ++i) {
        // The model name is taken from chipVersionList, not from the label. Hidden slots are
        // gathered too, which keeps the lists at twelve entries and in step with the slots check()
        // walks through.
        v.chipVersions << chipVersionList.value(i);
        v.timeouts << timeoutEdits[i]->text();
        v.uartSplits << uartSplitEdits[i]->text();
        v.hexSplits << hexSplitEdits[i]->text();
    }
    // check() may change v, for example cutting a time-out of "70000" to "65535". The corrected
    // number is what gets saved; the edit itself is not updated.
    const QString refusal = configfile::check(v);
    if (!refusal.isEmpty()) {
        QMessageBox::warning(this, windowTitle(), refusal);
        return;
    }
    QString error;
    if (!configfile::save(settingsPath, v, &error)) {
        QMessageBox::critical(this, windowTitle(), error);
        return;
    }
    // Sent after the file has been written, so a listener that reads the settings again finds the
    // new values.
    emit elementChanged();
    close();
}

// Serves four edits and learns from sender() which one changed, so it works only as a connected
// slot; called directly it finds no edit and returns.
void Configuration::UpperText(const QString &text)
{
    auto *edit = qobject_cast<QLineEdit *>(sender());
    // This test also ends the recursion: setText() below sends textChanged again, and the second
    // call finds the text already in upper case. Typing "1fff" gives "1FFF" after one extra call.
    if (!edit || text == text.toUpper())
        return;
    edit->setText(text.toUpper());
}

// Takes no argument, unlike QWidget::setEnabled(bool), and affects two fields, not the dialog. The
// tick is just an edit lock: SaveConfiguration() does not store it.
void Configuration::setEnabled()
{
    startAddrLineEdit->setEnabled(checkBox->isChecked());
    baseAddrLineEdit->setEnabled(checkBox->isChecked());
}

// The same lock for the two flash-mode fields, but this tick is also saved, as spifSfmod.
void Configuration::setEnabled2()
{
    spifRateLineEdit->setEnabled(sfCheckBox->isChecked());
    sfmodLineEdit->setEnabled(sfCheckBox->isChecked());
}
