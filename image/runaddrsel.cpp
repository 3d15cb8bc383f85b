/*
 * Builds the chooser's widgets in code and drives them through three slots. Clicks on the boxes
 * recompute which controls are enabled, and OK passes the ticked box's text on by one of two
 * routes. The open panel is tracked in a file-wide QPointer, which the constructor takes over and
 * the destructor gives up.
 */
#include "image/runaddrsel.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QPointer>
#include <QPushButton>

namespace {
QPointer<runaddrsel> openPanel;
}

void Ui_runaddrsel::setupUi(QWidget *w)
{
    if (w->objectName().isEmpty())
        w->setObjectName(QStringLiteral("runaddrsel"));
    w->resize(266, 72);
    frame = new QFrame(w);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setGeometry(0, -1, 261, 71);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setLineWidth(5);
    startFromFlash = new QCheckBox(w);
    startFromFlash->setObjectName(QStringLiteral("startFromFlash"));
    startFromFlash->setGeometry(10, 20, 105, 22);
    startFromOTP = new QCheckBox(w);
    startFromOTP->setObjectName(QStringLiteral("startFromOTP"));
    startFromOTP->setGeometry(100, 20, 105, 22);
    okButton = new QPushButton(w);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setGeometry(210, 30, 41, 31);
    // The boxes and the button are siblings of the frame, not its children, so it must lie beneath
    // them or it would cover them.
    frame->lower();
    retranslateUi(w);
}

void Ui_runaddrsel::retranslateUi(QWidget *w)
{
    w->setWindowTitle(QCoreApplication::translate("runaddrsel", "runaddrsel"));
    startFromFlash->setText(QCoreApplication::translate("runaddrsel", "flash"));
    startFromOTP->setText(QCoreApplication::translate("runaddrsel", "OTP"));
    okButton->setText(QCoreApplication::translate("runaddrsel", "OK"));
}

runaddrsel::runaddrsel(QWidget *parent) : QWidget(parent)
{
    if (openPanel)
        openPanel->close();
    openPanel = this;
    ui.setupUi(this);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    ui.okButton->setEnabled(false);
    // clicked() fires for the user's clicks but not for setChecked(), so code that ticks a box
    // must refresh the OK button itself.
    connect(ui.startFromFlash, SIGNAL(clicked(bool)), this, SLOT(setOkButtonEnable()));
    connect(ui.startFromOTP, SIGNAL(clicked(bool)), this, SLOT(setOkButtonEnable()));
    connect(ui.okButton, SIGNAL(clicked()), this, SLOT(OnClickOkButton()));
}

runaddrsel::~runaddrsel()
{
    // Deletion on close is deferred, so a replaced panel is destroyed after its successor
    // registered; the comparison keeps it from clearing the new entry.
    if (openPanel == this)
        openPanel = nullptr;
}

runaddrsel *runaddrsel::current()
{
    return openPanel;
}

void runaddrsel::setOkButtonEnable()
{
    const bool flash = ui.startFromFlash->isChecked();
    const bool otp = ui.startFromOTP->isChecked();
    ui.startFromOTP->setEnabled(!flash);
    // With only OTP ticked, flash is disabled; unticking OTP gives false || !false, so both boxes
    // are free again.
    ui.startFromFlash->setEnabled(flash || !otp);
    // A build must not start from an OK that chose nothing.
    ui.okButton->setEnabled(flash || otp);
}

void runaddrsel::OnClickOkButton()
{
    const QCheckBox *chosen = ui.startFromFlash->isChecked() ? ui.startFromFlash
                              : ui.startFromOTP->isChecked() ? ui.startFromOTP
                                                             : nullptr;
    if (take) {
        // On this route neither senddata nor closeDialog is emitted.
        if (chosen && take(chosen->text()))
            close();
        return;
    }
    if (chosen)
        emit senddata(chosen->text());
    OnCloseEvent();
}

void runaddrsel::OnCloseEvent()
{
    emit closeDialog(close());
}
