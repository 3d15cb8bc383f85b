#include "flash/mycombobox.h"

MyComboBox::MyComboBox(QWidget *parent) : QComboBox(parent) {}

MyComboBox::MyComboBox(int row, int column, QWidget *parent) : QComboBox(parent)
{
    setRow(row);
    setColumn(column);
}

// Events go to the plain widget handler; the combo box's own extras (hover styling,
// shortcut overrides) are not wanted inside a table cell.
bool MyComboBox::event(QEvent *e)
{
    return QWidget::event(e);
}
