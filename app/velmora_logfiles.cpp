// Log files, the debug-page save, the editor launchers and the version line.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTextBrowser>

#include "app/platform.h"
#include "app/velmora.h"
#include "app/wholefile.h"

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
    const QString shown = QDir::currentPath() + QLatin1Char('/') + path;
    // A log names chips, ports and key columns: the folder and its logs are owner-only,
    // and neither is written through a link planted at its name.
    util.SyncLogView(ui);
    QString text = ui.logger->toPlainText();
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    QString reason;
    if (!Platform::MakeOwnerOnlyFolder(QStringLiteral("backup"), &reason)
        || !Platform::AppendToFile(path, text.toLocal8Bit(), &reason)) {
        // Not shown as active: entries would be lost for the file without a word.
        util.StopLogFile(ui);
        util.AppendColorLog(ui, QStringLiteral(" Error:cannot open log file ") + shown +
                                    QStringLiteral(": ") + reason, colorError);
        return;
    }
    logFilePath = path;
    ui.currentLogFileLineEdit->setText(shown);
    ui.logSizeLineEdit->setText(kbText(path));
}

void Velmora::OpenLogFile()
{
    if (editorPath.isEmpty()) {
        ShowOrLog(QMessageBox::Critical, QStringLiteral("Please select editor\n(Settings - Configuration - RF Tools)"));
        return;
    }
    QProcess::startDetached(editorPath, QStringList{logFilePath});
}

void Velmora::SaveDebugLog()
{
    // A file dialog would stall the wait of an operation in progress.
    const Dispatcher::Hold hold(dispatcher, QStringLiteral("SaveDebugLog"), logSink());
    if (!hold)
        return;
    const QString path = util.OpenFileDialog(1, QStringLiteral("txt(*.txt)"));
    if (path.isNull())
        return;
    // Written whole: a failed save (a full disk) leaves the earlier file and says why.
    QByteArray bytes = ui.debugger->toPlainText().toLocal8Bit();
#if defined(Q_OS_WIN)
    bytes.replace("\n", "\r\n");  // the text file's line ends of the platform
#endif
    QString error;
    if (!WholeFile::write(path, bytes, &error)) {
        util.AppendColorLog(ui, QStringLiteral(" Error:") + error, colorError);
        util.ShowMessage(QMessageBox::Critical, QStringLiteral("Cannot save log file\n") + error);
    }
}

void Velmora::ShowOrLog(int icon, const QString &text)
{
    if (dispatcher.Busy())
        util.AppendColorLog(ui, QStringLiteral(" Error:") + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                            colorError);
    else
        util.ShowMessage(icon, text);
}

void Velmora::EditInEditor(const QString &filePath)
{
    QString error;
    if (!Utility::OpenInEditor(appDirPath, filePath, &error))
        ShowOrLog(QMessageBox::Critical, error);
}

void Velmora::EditCfgFile()
{
    EditInEditor(sysFileDir + QLatin1Char('/') + sysFileName);
}

void Velmora::toolVersionPrintToLog()
{
    util.AppendColorLog(ui, QStringLiteral("Tool version: ") + kToolVersion, colorError);
}
