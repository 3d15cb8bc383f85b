#include "hci/mylineedit.h"

#include <QEvent>

#include "hci/cmdrecord.h"

MyLineEdit::MyLineEdit(int row, int column, int byteCount, bool isTest, QWidget *parent)
    : QLineEdit(parent), row(row), column(column), isTest(isTest)
{
    if (!setByteCount(byteCount))
        setByteCount(1);
    setAlignment(Qt::AlignHCenter);
    setStyleSheet(QStringLiteral("QLineEdit{border-width:0;border-style:outset}"));
    // Edits that come without a key press of their own (paste from the menu, undo, a
    // drop) recompose the line as typing does.
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (!inKeyEvent)
            emit dataInput(this->row, this->column, this->isTest);
    });
}

bool MyLineEdit::setByteCount(int n)
{
    if (n > ParamField::kMaxBytes)
        return false;
    QString mask = QStringLiteral(">");
    for (int i = 1; i < n; ++i)
        mask += QStringLiteral("HH:");
    mask += QStringLiteral("HH;-");
    inputMask = mask;
    setInputMask(mask);
    return true;
}

void MyLineEdit::setValueText(const QString &text)
{
    if (text.isEmpty())
        setText(QString(inputMask).replace(QLatin1Char('H'), QLatin1Char('-')));
    else
        setText(text);
    // Typing starts at the first digit, as a click into the cell would.
    setCursorPosition(0);
}

bool MyLineEdit::event(QEvent *e)
{
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::InputMethod)
        return QLineEdit::event(e);
    // The base handler applies the key (and moves the focus on Tab) first.
    inKeyEvent = true;
    QLineEdit::event(e);
    inKeyEvent = false;
    emit dataInput(row, column, isTest);
    return true;
}
