// The RF_QuickSet page's parameter controls: seven slider/text pairs, the radio mode, the
// TX power levels of each chip variant, the TP calibration unlock and the parameter file.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "app/velmora.h"
#include "app/wholefile.h"
#include "hci/quickrf.h"

namespace {

// One entry of the level list. Its position in the table is also its index in the combo box.
struct PowerLevel {
    const char *label;
    const char *value;  // the TX power register value, as written into the field
};

// The levels of each chip variant of the TX power choice, in its order.
const QList<QList<PowerLevel>> &powerTables()
{
    // The tables stand in the order of kVariants, and ChipVersionChanged picks one by the index it
    // is given, so both orders must change together. The first entry of each table is a heading
    // without a value.
    static const QList<QList<PowerLevel>> t = {
        {{"(xdBm)", ""}, {"EXTRA", "3F"}, {"MAX", "1F"}, {"MIN", "0"}, {"5dBm", "18"}, {"0dBm", "B"},
         {"-5dBm", "6"}, {"-10dBm", "4"}, {"-15dBm", "3"}, {"-20dBm", "2"}},
        {{"(xdBm)", ""}, {"EXTRA", "3F"}, {"MAX", "1F"}, {"MIN", "0"}, {"5dBm", "3F"}, {"0dBm", "1F"},
         {"-2dBm", "F"}, {"-5dBm", "A"}, {"-20dBm", "1"}},
        {{"(xdBm)", ""}, {"EXTRA", "3F"}, {"MAX", "1F"}, {"MIN", "0"}, {"5dBm", "1D"}, {"4dBm", "17"},
         {"3dBm", "15"}, {"0dBm", "D"}, {"-2dBm", "A"}, {"-5dBm", "6"}, {"-6dBm", "5"}, {"-10dBm", "3"},
         {"-15dBm", "2"}, {"-20dBm", "1"}},
    };
    return t;
}

// The position of a name selects its table: ID3822 is at 1 and uses the second one.
const QStringList kVariants = {QStringLiteral("ID3812"), QStringLiteral("ID3822"), QStringLiteral("ID3852")};

// Sets a slider from a typed text; a text that is no number counts as 0.
void setFromText(QSlider *slider, const QString &text, int base, int (*convert)(int))
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, base);
    // QSlider limits the value to its range, and emits no valueChanged if it does not move, so a
    // slider and a text that update each other come to rest.
    slider->setValue(convert(ok ? v : 0));
}

int same(int v) { return v; }

}  // namespace

void Velmora::InitQuickRf()
{
    // 63 is 3F in hex, the largest value in the power tables.
    ui.rfPowerSlider->setMaximum(63);
    ui.rfXtalCapSlider->setMaximum(31);
}

void Velmora::SetTxFreqText(int value)
{
    ui.rfFreqLineEdit->setText(QString::number(value));
    ui.chnFreqLabel->setText(ChannelFrequencyText());
}
void Velmora::SetTxLenText(int value) { ui.rfLenLineEdit->setText(QString::number(value, 16).toUpper()); }
void Velmora::SetTxPktText(int value) { ui.rfPktLineEdit->setText(QString::number(value, 16).toUpper()); }
void Velmora::SetTxPowerText(int value)
{
    ui.rfPowerSlider->setMaximum(63);
    ui.rfPowerLineEdit->setText(QString::number(value, 16).toUpper());
}
// The slider moves in steps of two: position 5 is written as A. The way back halves, so a typed B
// also gives position 5.
void Velmora::SetTxTpCalText(int value) { ui.rfTpCalLineEdit->setText(QString::number(2 * value, 16).toUpper()); }
// Position 0 stands for -200, 10 for 0 and 20 for 200.
void Velmora::SetFreqOffText(int value) { ui.rfFreqOffLineEdit->setText(QString::number(20 * value - 200)); }
void Velmora::SetXtalCapText(int value)
{
    ui.rfXtalCapSlider->setMaximum(31);
    ui.rfXtalCapLineEdit->setText(QString::number(value));
}

void Velmora::SetTxFreqValue(QString text) { setFromText(ui.rfFreqSlider, text, 10, same); }
void Velmora::SetTxLenValue(QString text) { setFromText(ui.rfLenSlider, text, 16, same); }
void Velmora::SetTxPktValue(QString text) { setFromText(ui.rfPktSlider, text, 16, same); }
void Velmora::SetTxPowerValue(QString text) { setFromText(ui.rfPowerSlider, text, 16, same); }
void Velmora::SetTxTpCalValue(QString text)
{
    setFromText(ui.rfTpCalSlider, text, 16, [](int v) { return v / 2; });
}
void Velmora::SetFreqOffValue(QString text)
{
    // Inverse of SetFreqOffText. The division drops the remainder: a typed 30 gives 230 / 20 = 11,
    // which stands for 20.
    setFromText(ui.rfFreqOffSlider, text, 10, [](int v) { return (v + 200) / 20; });
}
void Velmora::SetXtalCapValue(QString text) { setFromText(ui.rfXtalCapSlider, text, 10, same); }

void Velmora::PhyModeChanged(QString text)
{
    const bool ble = QuickRf::IsBle(text);
    // The range comes before the value, which would otherwise be cut to the limit of the previous
    // PHY.
    ui.rfFreqSlider->setRange(0, QuickRf::ChannelMax(text));
    ui.rfFreqSlider->setValue(ble ? 12 : 0);
    // The text field shows these in hex: 37 as 25 and 20 as 14.
    ui.rfLenSlider->setValue(ble ? 37 : 20);
    // Called directly because a slider already at the value emits nothing, and the text and
    // frequency label would keep their old content.
    SetTxFreqText(ui.rfFreqSlider->value());
}

// Refills the level list for the chosen variant; an index outside the tables leaves it empty.
void Velmora::ChipVersionChanged(int index)
{
    ui.rfFreqOffBox->clear();
    if (index >= 0 && index < powerTables().size())
        for (const PowerLevel &level : powerTables().at(index))
            ui.rfFreqOffBox->addItem(QLatin1String(level.label));
    ui.rfFreqOffBox->setCurrentIndex(0);
}

// Copies the chosen level's register value into the power field. For ID3852, index 5 is "4dBm" and
// writes 17.
void Velmora::FreqOffChanged(int index)
{
    const int variant = kVariants.indexOf(ui.TXpowerChipVersionSel->currentText());
    // Ignores the heading at 0 and the -1 a combo box reports when it is cleared.
    if (variant < 0 || index <= 0 || index >= powerTables().at(variant).size())
        return;
    const QString value = QLatin1String(powerTables().at(variant).at(index).value);
    // The maximum is raised before the text is set, so a slider following the text can reach
    // values above 1F.
    if (value.toInt(nullptr, 16) > 0x1F)
        ui.rfPowerSlider->setMaximum(63);
    ui.rfPowerLineEdit->setText(value);
}

void Velmora::EnableSetTpcal(int state)
{
    const bool on = state == Qt::Checked;
    ui.rfTpCalSlider->setEnabled(on);
    ui.rfTpCalLineEdit->setEnabled(on);
    // QuickRFStart reads this field even while it is disabled, so locking it also has to put it
    // back to 0.
    if (!on)
        ui.rfTpCalLineEdit->setText(QStringLiteral("0"));
}

void Velmora::SaverfParam()
{
    const QString path = appDirPath + QStringLiteral("/zrfQuickSetSetting.log");
    // The three texts are saved as they stand on the page, without being parsed or checked.
    const QString text = QStringLiteral("\nFREQ_OFF: ") + ui.rfFreqOffLineEdit->text() + QStringLiteral("KHz\nXTAL_CAP: ") +
                         ui.rfXtalCapLineEdit->text() + QStringLiteral("(HEX)\nTX_Power: ") + ui.rfPowerLineEdit->text() +
                         QStringLiteral("(HEX)\n");
    QString error;
    if (!WholeFile::write(path, text.toLocal8Bit(), &error)) {
        util.AppendColorLog(ui, QStringLiteral("Save rf quick set parameter failed: ") + error, colorError);
        return;
    }
    util.AppendLog(ui, QStringLiteral("Save rf quick set parameter successfully!"));
}
