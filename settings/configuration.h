// The "Configuration" dialog: program settings and the per-chip time-outs and split
// sizes of "config.ini". Reading, checking and writing live in configfile.h.
#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QLabel;

class Configuration : public QDialog {
    Q_OBJECT

public:
    // `settingsPath` is "config.ini" of the working folder.
    explicit Configuration(QWidget *parent, const QString &settingsPath = QStringLiteral("config.ini"));

    // What a file dialog for the editor would return; a test may replace it.
    QString (*editorChooser)(QWidget *parent) = nullptr;

signals:
    void elementChanged();
    void senddata(QStringList);

private slots:
    void BrowserToolPath();
    void SaveConfiguration();
    void UpperText(const QString &text);
    void setEnabled();
    void setEnabled2();

private:
    void BuildKeyEditList();
    void BuildForm();

    QString settingsPath;
    QString workDir;
    QString editorFilePath;
    QList<QPair<QLineEdit *, QString>> keyEditList;

    QListWidget *listWidget = nullptr;
    QStackedWidget *stackedWidget = nullptr;
    QCheckBox *checkBox = nullptr;
    QLineEdit *startAddrLineEdit = nullptr;
    QLineEdit *baseAddrLineEdit = nullptr;
    QCheckBox *sfCheckBox = nullptr;
    QLineEdit *spifRateLineEdit = nullptr;
    QLineEdit *sfmodLineEdit = nullptr;
    QCheckBox *m4CheckBox = nullptr;
    QCheckBox *bootLoaderCheckBox = nullptr;
    QCheckBox *writeFctCheckBox = nullptr;
    QCheckBox *logAutoSaveCheckBox = nullptr;
    QComboBox *otp6vComboBox = nullptr;
    QLineEdit *editorLineEdit = nullptr;
    QPushButton *editorBrowserPushButton = nullptr;
    QPushButton *okPushButton = nullptr;
    QPushButton *cancelPushButton = nullptr;
    QList<QLabel *> chipLabels;
    QList<QLineEdit *> timeoutEdits, uartSplitEdits, hexSplitEdits;
};
