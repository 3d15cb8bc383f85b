// Slots and methods the window is wired to whose subsystems are not in this build yet.
// Each says so in red and reports failure; none pretends to have done its work. A body
// is compiled only while velmora.h declares it as a stub (VELMORA_STUB_<name>).
#include <QComboBox>
#include <QPoint>

#include "app/velmora.h"

void Velmora::NotAvailable(const char *name)
{
    util.AppendColorLog(ui, QStringLiteral(" Error:%1 is not available in this build")
                                .arg(QLatin1String(name)),
                        colorError);
}

#ifdef VELMORA_STUB_RefreshPortList
QList<QSerialPortInfo> Velmora::RefreshPortList()
{
    NotAvailable("RefreshPortList");
    return QList<QSerialPortInfo>();
}
#endif

#ifdef VELMORA_STUB_UpdatePortToolTip
void Velmora::UpdatePortToolTip()
{
    NotAvailable("UpdatePortToolTip");
}
#endif

#ifdef VELMORA_STUB_ReceiveMoniter
void Velmora::ReceiveMoniter()
{
    NotAvailable("ReceiveMoniter");
}
#endif

#ifdef VELMORA_STUB_ClearRxBuffer
void Velmora::ClearRxBuffer()
{
    NotAvailable("ClearRxBuffer");
}
#endif

#ifdef VELMORA_STUB_ClearReceiveBuf
void Velmora::ClearReceiveBuf()
{
    NotAvailable("ClearReceiveBuf");
}
#endif

#ifdef VELMORA_STUB_CopyAction
void Velmora::CopyAction()
{
    NotAvailable("CopyAction");
}
#endif

#ifdef VELMORA_STUB_PasteAction
void Velmora::PasteAction()
{
    NotAvailable("PasteAction");
}
#endif

#ifdef VELMORA_STUB_ChangeParsingSetting
void Velmora::ChangeParsingSetting(bool, bool)
{
    NotAvailable("ChangeParsingSetting");
}
#endif

#ifdef VELMORA_STUB_PrintRxDebugInfo
void Velmora::PrintRxDebugInfo()
{
    NotAvailable("PrintRxDebugInfo");
}
#endif

#ifdef VELMORA_STUB_ClearRegTable
void Velmora::ClearRegTable()
{
    NotAvailable("ClearRegTable");
}
#endif

#ifdef VELMORA_STUB_CreateConfigComboBox
QComboBox *Velmora::CreateConfigComboBox()
{
    NotAvailable("CreateConfigComboBox");
    return nullptr;
}
#endif

#ifdef VELMORA_STUB_UpperTableData
void Velmora::UpperTableData(int, int)
{
    NotAvailable("UpperTableData");
}
#endif

#ifdef VELMORA_STUB_TableMenuRequested
void Velmora::TableMenuRequested(QPoint)
{
    NotAvailable("TableMenuRequested");
}
#endif

#ifdef VELMORA_STUB_LogMenuRequested
void Velmora::LogMenuRequested(QPoint)
{
    NotAvailable("LogMenuRequested");
}
#endif

#ifdef VELMORA_STUB_ClearTableAction
void Velmora::ClearTableAction()
{
    NotAvailable("ClearTableAction");
}
#endif

#ifdef VELMORA_STUB_WriteCmdAction
void Velmora::WriteCmdAction()
{
    NotAvailable("WriteCmdAction");
}
#endif

#ifdef VELMORA_STUB_SwitchFlashWriteMode
void Velmora::SwitchFlashWriteMode(QString)
{
    NotAvailable("SwitchFlashWriteMode");
}
#endif

#ifdef VELMORA_STUB_GetFlashCfgPack
void Velmora::GetFlashCfgPack()
{
    NotAvailable("GetFlashCfgPack");
}
#endif

#ifdef VELMORA_STUB_checkChipId
void Velmora::checkChipId()
{
    NotAvailable("checkChipId");
}
#endif

#ifdef VELMORA_STUB_writeChipId
void Velmora::writeChipId()
{
    NotAvailable("writeChipId");
}
#endif

#ifdef VELMORA_STUB_writeMAC
void Velmora::writeMAC()
{
    NotAvailable("writeMAC");
}
#endif

#ifdef VELMORA_STUB_GetHexFlashPack
QString Velmora::GetHexFlashPack(QString)
{
    NotAvailable("GetHexFlashPack");
    return QString();
}
#endif

#ifdef VELMORA_STUB_GetHexPackList
QString Velmora::GetHexPackList(QString)
{
    NotAvailable("GetHexPackList");
    return QString();
}
#endif

#ifdef VELMORA_STUB_doHexAesEncTrigger
void Velmora::doHexAesEncTrigger()
{
    NotAvailable("doHexAesEncTrigger");
}
#endif

#ifdef VELMORA_STUB_IVInputSelection
void Velmora::IVInputSelection(int)
{
    NotAvailable("IVInputSelection");
}
#endif

#ifdef VELMORA_STUB_FindSysFile
QFileInfoList Velmora::FindSysFile()
{
    NotAvailable("FindSysFile");
    return QFileInfoList();
}
#endif

#ifdef VELMORA_STUB_ShowSysFile
void Velmora::ShowSysFile()
{
    NotAvailable("ShowSysFile");
}
#endif

#ifdef VELMORA_STUB_LoadSysFile
void Velmora::LoadSysFile(int)
{
    NotAvailable("LoadSysFile");
}
#endif

#ifdef VELMORA_STUB_OpenSysFile
void Velmora::OpenSysFile()
{
    NotAvailable("OpenSysFile");
}
#endif

#ifdef VELMORA_STUB_NewSysFile
void Velmora::NewSysFile()
{
    NotAvailable("NewSysFile");
}
#endif

#ifdef VELMORA_STUB_EditSysFile
void Velmora::EditSysFile()
{
    NotAvailable("EditSysFile");
}
#endif

#ifdef VELMORA_STUB_GetSelectedData
void Velmora::GetSelectedData(QTreeWidgetItem *, int)
{
    NotAvailable("GetSelectedData");
}
#endif

#ifdef VELMORA_STUB_LoadCmdComment
void Velmora::LoadCmdComment(QTableWidgetItem *)
{
    NotAvailable("LoadCmdComment");
}
#endif

#ifdef VELMORA_STUB_SaverfParam
void Velmora::SaverfParam()
{
    NotAvailable("SaverfParam");
}
#endif

#ifdef VELMORA_STUB_PhyModeChanged
void Velmora::PhyModeChanged(QString)
{
    NotAvailable("PhyModeChanged");
}
#endif

#ifdef VELMORA_STUB_SetTxFreqText
void Velmora::SetTxFreqText(int)
{
    NotAvailable("SetTxFreqText");
}
#endif

#ifdef VELMORA_STUB_SetTxLenText
void Velmora::SetTxLenText(int)
{
    NotAvailable("SetTxLenText");
}
#endif

#ifdef VELMORA_STUB_SetTxPktText
void Velmora::SetTxPktText(int)
{
    NotAvailable("SetTxPktText");
}
#endif

#ifdef VELMORA_STUB_SetTxPowerText
void Velmora::SetTxPowerText(int)
{
    NotAvailable("SetTxPowerText");
}
#endif

#ifdef VELMORA_STUB_SetTxTpCalText
void Velmora::SetTxTpCalText(int)
{
    NotAvailable("SetTxTpCalText");
}
#endif

#ifdef VELMORA_STUB_SetFreqOffText
void Velmora::SetFreqOffText(int)
{
    NotAvailable("SetFreqOffText");
}
#endif

#ifdef VELMORA_STUB_SetXtalCapText
void Velmora::SetXtalCapText(int)
{
    NotAvailable("SetXtalCapText");
}
#endif

#ifdef VELMORA_STUB_SetTxFreqValue
void Velmora::SetTxFreqValue(QString)
{
    NotAvailable("SetTxFreqValue");
}
#endif

#ifdef VELMORA_STUB_SetTxLenValue
void Velmora::SetTxLenValue(QString)
{
    NotAvailable("SetTxLenValue");
}
#endif

#ifdef VELMORA_STUB_SetTxPktValue
void Velmora::SetTxPktValue(QString)
{
    NotAvailable("SetTxPktValue");
}
#endif

#ifdef VELMORA_STUB_SetTxPowerValue
void Velmora::SetTxPowerValue(QString)
{
    NotAvailable("SetTxPowerValue");
}
#endif

#ifdef VELMORA_STUB_SetTxTpCalValue
void Velmora::SetTxTpCalValue(QString)
{
    NotAvailable("SetTxTpCalValue");
}
#endif

#ifdef VELMORA_STUB_SetFreqOffValue
void Velmora::SetFreqOffValue(QString)
{
    NotAvailable("SetFreqOffValue");
}
#endif

#ifdef VELMORA_STUB_SetXtalCapValue
void Velmora::SetXtalCapValue(QString)
{
    NotAvailable("SetXtalCapValue");
}
#endif

#ifdef VELMORA_STUB_FreqOffChanged
void Velmora::FreqOffChanged(int)
{
    NotAvailable("FreqOffChanged");
}
#endif

#ifdef VELMORA_STUB_ChipVersionChanged
void Velmora::ChipVersionChanged(int)
{
    NotAvailable("ChipVersionChanged");
}
#endif

#ifdef VELMORA_STUB_EnableSetTpcal
void Velmora::EnableSetTpcal(int)
{
    NotAvailable("EnableSetTpcal");
}
#endif

