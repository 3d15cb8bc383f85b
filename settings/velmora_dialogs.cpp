// The window's settings dialog and the chip index a chip-version choice sends.
#include "app/settingstext.h"
#include "app/velmora.h"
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
