// The window's settings dialog and the chip index a chip-version choice sends.
#include "app/velmora.h"
#include "settings/configuration.h"

void Velmora::ProgramConfiguration()
{
    // Its settings (time-outs, chip table) are what a running operation goes by.
    const Dispatcher::Hold hold(dispatcher, QStringLiteral("ProgramConfiguration"), logSink());
    if (!hold)
        return;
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
