// Log files, the debug-page save, the editor launchers and the version line.
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QSignalBlocker>
#include <QTextBrowser>

#include "app/velmora.h"

namespace {
QString kbText(const QString &path)
{
    return QString::number(static_cast<float>(QFileInfo(path).size()) / 1024.0f, 'f', 1);
}
}  // namespace

void Velmora::SaveLog(int state)
{
    if (state != Qt::Checked) {
        logFilePath.clear();
        ui.currentLogFileLineEdit->clear();
        ui.logSizeLineEdit->clear();
        return;
    }
    const QString path = QStringLiteral("backup/") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")) +
                         QStringLiteral(".log");
    QDir().mkpath(QStringLiteral("backup"));
    const QString shown = QDir::currentPath() + QLatin1Char('/') + path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        // Not shown as active: entries would be lost for the file without a word.
        logFilePath.clear();
        ui.currentLogFileLineEdit->clear();
        ui.logSizeLineEdit->clear();
        {
            const QSignalBlocker blocker(ui.logAutoSaveCheckBox);
            ui.logAutoSaveCheckBox->setChecked(false);
        }
        util.AppendColorLog(ui, QStringLiteral(" Error:cannot open log file ") + shown + 
                                    QStringLiteral(": ") + file.errorString(), colorError);
        return;
    }
    logFilePath = path;
    ui.currentLogFileLineEdit->setText(shown);
    util.SyncLogView(ui);
    QString text = ui.logger->toPlainText();
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    file.write(text.toLocal8Bit());
    file.flush();
    file.close();
    ui.logSizeLineEdit->setText(kbText(path));
}

void Velmora::OpenLogFile()
{
    if (editorPath.isEmpty()) {
        util.ShowMessage(QMessageBox::Critical,
                         QStringLiteral("Please select editor\n(Settings - Configuration - RF Tools)"));
        return;
    }
    QProcess::startDetached(editorPath, QStringList{logFilePath});
}

void Velmora::SaveDebugLog()
{
    const QString path = util.OpenFileDialog(1, QStringLiteral("txt(*.txt)"));
    if (path.isNull())
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        util.ShowMessage(QMessageBox::Critical, QStringLiteral("Cannot save log file"));
        return;
    }
    file.write(ui.debugger->toPlainText().toLocal8Bit());
    file.flush();
    file.close();
}

void Velmora::EditCfgFile()
{
    util.OpenInEditor(this, appDirPath, sysFileDir + QLatin1Char('/') + sysFileName);
}

void Velmora::toolVersionPrintToLog()
{
    util.AppendColorLog(ui, QStringLiteral("Tool version: ") + kToolVersion, colorError);
}
