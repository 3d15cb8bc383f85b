// Slots and methods the window is wired to whose subsystems are not in this build yet.
// Each says so in red and reports failure; none pretends to have done its work.
#include <QComboBox>
#include <QPoint>

#include "app/velmora.h"

void Velmora::NotAvailable(const char *name)
{
    util.AppendColorLog(ui, QStringLiteral(" Error:%1 is not available in this build")
                                .arg(QLatin1String(name)),
                        colorError);
}

void Velmora::DeviceSend()
{
    NotAvailable("DeviceSend");
}

void Velmora::UartDebugSend()
{
    NotAvailable("UartDebugSend");
}

void Velmora::ResetMultiPortTable()
{
    NotAvailable("ResetMultiPortTable");
}

void Velmora::MultiFwConnect()
{
    NotAvailable("MultiFwConnect");
}

void Velmora::FwThreadErase()
{
    NotAvailable("FwThreadErase");
}

void Velmora::FwThreadWrite()
{
    NotAvailable("FwThreadWrite");
}

void Velmora::GenerateInfo()
{
    NotAvailable("GenerateInfo");
}

void Velmora::GenerateHex16Info()
{
    NotAvailable("GenerateHex16Info");
}

void Velmora::HexfMergeInfo()
{
    NotAvailable("HexfMergeInfo");
}

void Velmora::GenerateKey()
{
    NotAvailable("GenerateKey");
}

void Velmora::ResFieldChange(QString)
{
    NotAvailable("ResFieldChange");
}

QFileInfoList Velmora::FindSysFile()
{
    NotAvailable("FindSysFile");
    return QFileInfoList();
}

void Velmora::ShowSysFile()
{
    NotAvailable("ShowSysFile");
}

void Velmora::LoadSysFile(int)
{
    NotAvailable("LoadSysFile");
}

void Velmora::OpenSysFile()
{
    NotAvailable("OpenSysFile");
}

void Velmora::NewSysFile()
{
    NotAvailable("NewSysFile");
}

void Velmora::EditSysFile()
{
    NotAvailable("EditSysFile");
}

void Velmora::GetSelectedData(QTreeWidgetItem *, int)
{
    NotAvailable("GetSelectedData");
}

void Velmora::LoadCmdComment(QTableWidgetItem *)
{
    NotAvailable("LoadCmdComment");
}

void Velmora::SaverfParam()
{
    NotAvailable("SaverfParam");
}

void Velmora::PhyModeChanged(QString)
{
    NotAvailable("PhyModeChanged");
}

void Velmora::SetTxFreqText(int)
{
    NotAvailable("SetTxFreqText");
}

void Velmora::SetTxLenText(int)
{
    NotAvailable("SetTxLenText");
}

void Velmora::SetTxPktText(int)
{
    NotAvailable("SetTxPktText");
}

void Velmora::SetTxPowerText(int)
{
    NotAvailable("SetTxPowerText");
}

void Velmora::SetTxTpCalText(int)
{
    NotAvailable("SetTxTpCalText");
}

void Velmora::SetFreqOffText(int)
{
    NotAvailable("SetFreqOffText");
}

void Velmora::SetXtalCapText(int)
{
    NotAvailable("SetXtalCapText");
}

void Velmora::SetTxFreqValue(QString)
{
    NotAvailable("SetTxFreqValue");
}

void Velmora::SetTxLenValue(QString)
{
    NotAvailable("SetTxLenValue");
}

void Velmora::SetTxPktValue(QString)
{
    NotAvailable("SetTxPktValue");
}

void Velmora::SetTxPowerValue(QString)
{
    NotAvailable("SetTxPowerValue");
}

void Velmora::SetTxTpCalValue(QString)
{
    NotAvailable("SetTxTpCalValue");
}

void Velmora::SetFreqOffValue(QString)
{
    NotAvailable("SetFreqOffValue");
}

void Velmora::SetXtalCapValue(QString)
{
    NotAvailable("SetXtalCapValue");
}

void Velmora::FreqOffChanged(int)
{
    NotAvailable("FreqOffChanged");
}

void Velmora::ChipVersionChanged(int)
{
    NotAvailable("ChipVersionChanged");
}

void Velmora::EnableSetTpcal(int)
{
    NotAvailable("EnableSetTpcal");
}

void Velmora::LoadRfPresetList()
{
    NotAvailable("LoadRfPresetList");
}

void Velmora::ProgramConfiguration()
{
    NotAvailable("ProgramConfiguration");
}

void Velmora::LoadConfigFileList()
{
    NotAvailable("LoadConfigFileList");
}

void Velmora::LoadMultiConfigFileList()
{
    NotAvailable("LoadMultiConfigFileList");
}

void Velmora::SelectImagePathAction(int, int)
{
    NotAvailable("SelectImagePathAction");
}

void Velmora::ReadConfig()
{
    NotAvailable("ReadConfig");
}

void Velmora::SaveConfig()
{
    NotAvailable("SaveConfig");
}

void Velmora::SaveMultiConfig()
{
    NotAvailable("SaveMultiConfig");
}

void Velmora::ReadMultiConfig()
{
    NotAvailable("ReadMultiConfig");
}
