// The dispatcher of named device operations and the buttons' AOP_ slots.
#include <QMessageBox>
#include <QMetaMethod>

#include "app/velmora.h"

RW_STATUS Velmora::AOP_Control(QString funcName)
{
    // Operations are no-argument slots (or invokables) of the window, found by name, so
    // each subsystem adds its own without touching this code.
    return dispatcher.Dispatch(funcName, quickRfAutoMode, logSink(), [this](const QString &name) {
        const QByteArray signature = QMetaObject::normalizedSignature((name + QLatin1String("()")).toLatin1().constData());
        const int index = metaObject()->indexOfMethod(signature.constData());
        if (index < 0)
            return false;
        return metaObject()->method(index).invoke(this, Qt::DirectConnection);
    });
}

bool Velmora::PortReady()
{
    if (serialPort.isOpen())
        return true;
    // The box goes when it is closed; the log keeps why the press did nothing. (Console
    // runs print the message itself as their log line.)
    if (IsGuiMode())
        logSink().error(QStringLiteral(" Error:Device not connected"));
    util.ShowMessage(QMessageBox::Critical, QStringLiteral("Device not connected"));
    return false;
}

bool Velmora::TimeoutGiven()
{
    if (!ui.timeoutLineEdit->text().isEmpty())
        return true;
    util.ShowMessage(QMessageBox::Critical, QStringLiteral("Please fill out the timeout value"));
    return false;
}

void Velmora::AOP_WriteErase()
{
    if (!PortReady() || !TimeoutGiven())
        return;
    // Index 2 of the erase type is "Preserve".
    AOP_Control(ui.eraTypeComboBox->currentIndex() == 2 ? QStringLiteral("WritePreErase")
                                                        : QStringLiteral("WriteErase"));
}

void Velmora::AOP_DeviceConnect()
{
    static const QStringList singleWire = {QStringLiteral("URC32M"), QStringLiteral("UXTL16"),
                                           QStringLiteral("UDLL48")};
    static const QStringList clockWords = singleWire + QStringList{QStringLiteral("UXTDWU"),
                                                                   QStringLiteral("URCDWU"),
                                                                   QStringLiteral("UNOWFI")};
    const QString choice = ui.baudRateComboBox->currentText();
    ui.sWUCheckBox->setChecked(singleWire.contains(choice));
    AOP_Control(clockWords.contains(choice) ? QStringLiteral("DWCConnect")
                                            : QStringLiteral("DeviceConnect"));
}

void Velmora::AOP_FlashWriteAction()
{
    if (PortReady() && TimeoutGiven())
        AOP_Control(QStringLiteral("FlashWriteAction"));
}

void Velmora::AOP_lumo()
{
    if (PortReady() && TimeoutGiven())
        AOP_Control(QStringLiteral("LumoFlashWriteAction"));
}

void Velmora::AOP_UartRunAction()
{
    if (PortReady() && TimeoutGiven())
        AOP_Control(QStringLiteral("UartRunAction"));
}

void Velmora::AOP_UnlockFlash()
{
    if (PortReady())
        AOP_Control(QStringLiteral("UnlockFlash"));
}

void Velmora::AOP_UpdateBaudRate() { AOP_Control(QStringLiteral("UpdateBaudRate")); }
void Velmora::AOP_CheckBaudRate() { AOP_Control(QStringLiteral("CheckBaudRate")); }
void Velmora::AOP_ChangeFctMode() { AOP_Control(QStringLiteral("ChangeFctMode")); }
void Velmora::AOP_CheckEfuseState() { AOP_Control(QStringLiteral("CheckEfuseState")); }
void Velmora::AOP_WriteRegConfig() { AOP_Control(QStringLiteral("WriteRegConfig")); }
void Velmora::AOP_QuickRFStart() { AOP_Control(QStringLiteral("QuickRFStart")); }
void Velmora::AOP_QuickRFEnd() { AOP_Control(QStringLiteral("QuickRFEnd")); }
void Velmora::AOP_QuickRFRegRead() { AOP_Control(QStringLiteral("QuickRFRegRead")); }
void Velmora::AOP_QuickRFRegWrite() { AOP_Control(QStringLiteral("QuickRFRegWrite")); }
void Velmora::AOP_QuickRFRegWriteSub() { AOP_Control(QStringLiteral("QuickRFRegWriteSub")); }
void Velmora::AOP_QuickRFRegRunPreset() { AOP_Control(QStringLiteral("QuickRFRegRunPreset")); }
