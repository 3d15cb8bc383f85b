#include "ui/extendedgroupbox.h"

ExtendedGroupBox::ExtendedGroupBox(QWidget *parent, int expandedArg) : QGroupBox(parent)
{
    init(expandedArg);
}

ExtendedGroupBox::ExtendedGroupBox(const QString &title, QWidget *parent, int expandedArg)
    : QGroupBox(title, parent)
{
    init(expandedArg);
}

ExtendedGroupBox::~ExtendedGroupBox() = default;

void ExtendedGroupBox::init(int expandedArg)
{
    setObjectName(QStringLiteral("ExtendedGroupBox"));
    setCheckable(true);
    expanded = expandedArg;
    if (expanded == 0) {
        // Unchecking from code emits no clicked(), so nothing else runs here.
        setFlat(true);
        setChecked(false);
    }
    connect(this, SIGNAL(clicked(bool)), this, SLOT(onChecked(bool)));
}

void ExtendedGroupBox::addWidget(QWidget *w)
{
    if (!w)
        return;
    if (expanded == 0)
        w->hide();
    widgets.append(w);
}

// Runs on user clicks only: a check state set from code leaves the widgets alone.
void ExtendedGroupBox::onChecked(bool checked)
{
    setFlat(!checked);
    for (QWidget *w : qAsConst(widgets))
        w->setVisible(checked);
    expanded = checked ? 1 : 0;
}
