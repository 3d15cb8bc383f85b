/*
 * Builds a frameless dialog with two check boxes and reports their states to whoever listens. A
 * change of either box runs ChangeStateAction, which emits both states in one signal, so the
 * receiver needs no memory of the other box. The dialog hides itself shortly after the mouse
 * leaves it.
 */
#include "hci/parsingsetting.h"

#include <QCheckBox>
#include <QGridLayout>

#include "app/delay.h"

ParsingSetting::ParsingSetting(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ParsingSettingDialog"));
    resize(354, 55);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setWindowTitle(QStringLiteral("Dialog"));
    setStyleSheet(QStringLiteral(
        "QDialog{\n\tborder:1px solid;\n\tborder-radius:10px;\n\tbackground:rgb(255, 255, 255)\n}"));

    auto *outer = new QGridLayout(this);
    outer->setObjectName(QStringLiteral("gridLayout"));
    outer->setContentsMargins(12, 12, 12, 12);
    auto *inner = new QGridLayout();
    inner->setObjectName(QStringLiteral("gridLayout_6"));
    const QString boxStyle = QStringLiteral("font: 8pt \"Verdana\";");
    featureCheckBox = new QCheckBox(tr("LE Feature"), this);
    featureCheckBox->setObjectName(QStringLiteral("featureCheckBox"));
    featureCheckBox->setStyleSheet(boxStyle);
    descriptionCheckBox = new QCheckBox(tr("Description"), this);
    descriptionCheckBox->setObjectName(QStringLiteral("descriptionCheckBox"));
    descriptionCheckBox->setStyleSheet(boxStyle);
    inner->addWidget(featureCheckBox, 0, 0);
    inner->addWidget(descriptionCheckBox, 0, 1);
    outer->addLayout(inner, 0, 0);

    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Both boxes share one slot because the signal carries the pair; the slot reads the boxes
    // itself and ignores which one changed.
    connect(featureCheckBox, &QCheckBox::stateChanged, this, &ParsingSetting::ChangeStateAction);
    connect(descriptionCheckBox, &QCheckBox::stateChanged, this, &ParsingSetting::ChangeStateAction);
}

ParsingSetting::~ParsingSetting() = default;

void ParsingSetting::ChangeStateAction()
{
    // Only a full tick counts as true; a partly checked box would report false.
    emit elementChanged(featureCheckBox->checkState() == Qt::Checked,
                        descriptionCheckBox->checkState() == Qt::Checked);
}

void ParsingSetting::leaveEvent(QEvent *event)
{
    QDialog::leaveEvent(event);
    delayMs(50);
    // Hiding keeps the object and its ticks for the next show.
    hide();
}
