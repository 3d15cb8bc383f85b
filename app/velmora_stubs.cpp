// Slots and methods the window is wired to whose subsystems are not in this build yet.
// Each says so in red and reports failure; none pretends to have done its work. A body
// is compiled only while velmora.h declares it as a stub (VELMORA_STUB_<name>).
#include <QComboBox>
#include <QPoint>

#include "app/velmora.h"

// Answers calls to operations this build lacks with a red log line and, where there is a result, a
// failure value. Each body below hands its own name to NotAvailable, which logs it and returns, so
// control goes back to the caller as after a normal call. Callers have to judge by the result: an
// empty list or string, a null pointer or RW_FAILURE; for the void slots the log line is the only
// sign. Each body has its own guard, so a real definition can replace it without a duplicate
// symbol once the macro is no longer defined.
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
    // An empty list reads the same as a machine without ports; only the log line tells the two
    // apart.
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
    // Wired to the serial port's readyRead, so the line can appear again with each arrival of
    // data; the bytes are not read here.
    NotAvailable("ReceiveMoniter");
}
#endif

#ifdef VELMORA_STUB_DeviceSend
void Velmora::DeviceSend()
{
    NotAvailable("DeviceSend");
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

#ifdef VELMORA_STUB_UartDebugSend
void Velmora::UartDebugSend()
{
    NotAvailable("UartDebugSend");
}
#endif

#ifdef VELMORA_STUB_PrintRxDebugInfo
void Velmora::PrintRxDebugInfo()
{
    // Reached from the timeout of rxDebugTimer: while a repeating timer runs, every tick adds a
    // line.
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
    // InitSettings tests for this null and leaves the cell bare, so a table of five rows gives
    // five log lines at the start.
    return nullptr;
}
#endif

#ifdef VELMORA_STUB_UpperTableData
void Velmora::UpperTableData(int, int)
{
    // Four tables send their cellChanged here, and that signal also comes when the program itself
    // fills a cell, so one table load can log many lines.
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
    // Follows the edit text of configComboBox, so typing four characters one by one logs four
    // lines.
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
    // A caller has to take the empty string as a failure, not as a pack list without entries.
    return QString();
}
#endif

#ifdef VELMORA_STUB_GenerateInfo
void Velmora::GenerateInfo()
{
    NotAvailable("GenerateInfo");
}
#endif

#ifdef VELMORA_STUB_GenerateHex16Info
void Velmora::GenerateHex16Info()
{
    NotAvailable("GenerateHex16Info");
}
#endif

#ifdef VELMORA_STUB_HexfMergeInfo
void Velmora::HexfMergeInfo()
{
    NotAvailable("HexfMergeInfo");
}
#endif

#ifdef VELMORA_STUB_GenerateHexfFile
RW_STATUS Velmora::GenerateHexfFile()
{
    NotAvailable("GenerateHexfFile");
    // The status lets a caller stop before it uses a file that was not made.
    return RW_FAILURE;
}
#endif

#ifdef VELMORA_STUB_GenerateHexfFromOptions
RW_STATUS Velmora::GenerateHexfFromOptions(int, QString, QString, QStringList, QStringList, int, QString)
{
    NotAvailable("GenerateHexfFromOptions");
    return RW_FAILURE;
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

#ifdef VELMORA_STUB_ResFieldChange
void Velmora::ResFieldChange(QString)
{
    NotAvailable("ResFieldChange");
}
#endif

