// The register table's TYPE cell: a combo box that remembers its table row, so the slot
// that receives its text change can tell which row changed.
#pragma once

#include <QComboBox>

class MyComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit MyComboBox(QWidget *parent = nullptr);
    MyComboBox(int row, int column, QWidget *parent = nullptr);

    void setRow(int row) { m_row = row; }
    void setColumn(int column) { m_column = column; }
    int row() const { return m_row; }
    int column() const { return m_column; }

signals:
    void typeChanged(int row, int column, bool enabled);

protected:
    bool event(QEvent *e) override;

private:
    int m_row = -1;
    int m_column = -1;
};
