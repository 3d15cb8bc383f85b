// The window's settings dialog and the chip-version choice.
#include "app/settingstext.h"
#include "app/velmora.h"
#include "settings/checkversion.h"
#include "settings/configuration.h"

void Velmora::ProgramConfiguration()
{
    // Its settings (time-outs, chip table) are what a running operation goes by.
    const Dispatcher::Hold hold(dispatcher, QStringLiteral("ProgramConfiguration"), logSink());
    if (!hold)
        return;
    // The dialog saves every key it shows: over a file it cannot read it would show the
    // defaults and put them in the place of the user's file.
    const SettingsText::Keys current = SettingsText::readKeys(kConfigFileName);
    if (current.status == SettingsText::ReadStatus::Refused) {
        logSink().error(QStringLiteral(" Error:%1; the settings are not opened").arg(current.error));
        return;
    }
    Configuration dialog(this, kConfigFileName);
    connect(&dialog, SIGNAL(elementChanged()), this, SLOT(ResetConfig()));
    dialog.exec();
}

void Velmora::receiveChipIndex(int index)
{
    if (index >= 0 && index < chipVersionList.size())
        chipVersion = index;
    util.AppendLog(ui, QStringLiteral("===%1===").arg(chipVersionList.value(chipVersion)));
}

void Velmora::OpenChipChooser(const QString &name, const std::function<void()> &then)
{
    auto *dialog = new CheckVersion();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    checkVersionDlg = dialog;
    // The dialog is modeless: its OK may come while an operation holds the window. The
    // choice is refused then like any other start, and the dialog waits for a later OK;
    // the model changes only inside the hold, and `then` takes the window straight after.
    dialog->take = [this, dialog, name, then](int index) {
        {
            const Dispatcher::Hold hold(dispatcher, name, logSink());
            if (!hold)
                return false;
            dialog->hide();
            receiveChipIndex(index);
        }
        then();
        return true;
    };
    dialog->show();
}
