// A checkable group box that folds away: unchecked, its frame is flat and the widgets
// registered with it are hidden; a click on its check box shows them again.
#pragma once

#include <QGroupBox>
#include <QList>

class ExtendedGroupBox : public QGroupBox {
    Q_OBJECT

public:
    explicit ExtendedGroupBox(QWidget *parent = nullptr, int expanded = 1);
    ExtendedGroupBox(const QString &title, QWidget *parent = nullptr, int expanded = 1);
    ~ExtendedGroupBox() override;

    // Registers a widget that follows the box's state. The box does not own it.
    void addWidget(QWidget *w);
    int isExpanded() const { return expanded; }

private slots:
    void onChecked(bool checked);

private:
    void init(int expandedArg);

    QList<QWidget *> widgets;
    int expanded = 1;
};
