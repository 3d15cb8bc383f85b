/*
 * Builds a small frameless dialog with twelve check boxes that act as one exclusive choice.
 * Ticking a box locks the others and enables OK; OK then hands the box's position to the take
 * callback or, without one, sends it by signals. The position in boxes is the chip index
 * throughout, so the order of that list must follow chipVersionList. The dialog deletes itself on
 * closing, so it has to be created with new.
 */
#include "settings/checkversion.h"

#include <QCheckBox>
#include <QFrame>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/globals.h"

CheckVersion::CheckVersion(QWidget *parent) : QDialog(nullptr)
{
    Q_UNUSED(parent);  // a top-level window of its own
    setObjectName(QStringLiteral("CheckVersionDialog"));
    setWindowTitle(QStringLiteral("CheckChipVersion"));
    resize(217, 386);
    setFont(QFont(QStringLiteral("Verdana")));
    setStyleSheet(QStringLiteral("QDialog{\n\tborder:1px solid;\n\tborder-radius:10px;\n\tbackground:rgb(255, 255, 255)\n}"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // Escape rejects the dialog: it goes away without a choice and without a trace.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setGeometry(20, 0, 131, 381);
    auto *layout = new QVBoxLayout(frame);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    for (int n = 1; n <= 12; ++n) {
        auto *box = new QCheckBox(frame);
        box->setObjectName(QStringLiteral("checkBox%1").arg(n));
        box->setFont(QFont(QStringLiteral("Verdana"), 8));
        // Past the end of the list value() gives an empty string. Such a box is hidden but still
        // kept, so that boxes always has twelve entries.
        const QString model = chipVersionList.value(n - 1);
        box->setText(model);
        box->setVisible(!model.isEmpty());
        layout->addWidget(box);
        boxes << box;
        connect(box, SIGNAL(clicked(bool)), this, SLOT(setOkButtonEnable()));
    }
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setGeometry(160, 340, 31, 23);
    okButton->setFont(QFont(QStringLiteral("Verdana"), 8));
    okButton->setEnabled(false);
    connect(okButton, SIGNAL(clicked()), this, SLOT(OnClickOkButton()));
}

void CheckVersion::setOkButtonEnable()
{
    // Unticking the chosen box leaves no choice, which unlocks all boxes again and disables OK.
    QCheckBox *chosen = nullptr;
    for (QCheckBox *b : boxes)
        if (!chosen && b->isChecked())
            chosen = b;
    for (QCheckBox *b : boxes)
        b->setEnabled(!chosen || b == chosen);
    // OK without a choice would go on with whatever chip index was set before.
    okButton->setEnabled(chosen != nullptr);
}

void CheckVersion::OnClickOkButton()
{
    for (int i = 0; i < boxes.size(); ++i) {
        if (!boxes[i]->isChecked())
            continue;
        // With a callback set, none of the three signals is sent, closeDialog included.
        if (take) {
            if (take(i))
                close();
            return;
        }
        emit sendindex(i);
        emit senddata(boxes[i]->text());
        break;
    }
    OnCloseEvent();
}

void CheckVersion::OnCloseEvent()
{
    // close() runs first, as the argument. The deletion it asks for is deferred to the event loop,
    // so the signal can still be sent from this object.
    emit closeDialog(close());
}
