// The hex-byte cell editor of the command parameter table (and of MAC values): a fixed
// number of bytes shown as "HH:HH:...", upper case. Every change the user makes (a key,
// an input method, a paste, an undo, a drop) is reported with the cell's place, after
// the editor has applied it. A byte count above what an HCI packet carries is refused
// (the constructor then makes a one-byte cell); its owners refuse such lengths first.
#pragma once

#include <QLineEdit>

class MyLineEdit : public QLineEdit {
    Q_OBJECT

public:
    MyLineEdit(int row, int column, int byteCount, bool isTest, QWidget *parent = nullptr);

    void setRow(int r) { row = r; }
    void setColumn(int c) { column = c; }
    void setIsTest(bool t) { isTest = t; }
    // Refuses (false, the mask unchanged) a count above ParamField::kMaxBytes: the mask
    // would be as long, and its handling grows with the square of its length.
    bool setByteCount(int n);
    // An empty text shows the blank mask.
    void setValueText(const QString &text);
    QString maskText() const { return inputMask; }

signals:
    void dataInput(int row, int column, bool isTest);

protected:
    bool event(QEvent *e) override;

private:
    int row = 0;
    int column = 0;
    bool isTest = false;
    QString inputMask;
    bool inKeyEvent = false;
};
