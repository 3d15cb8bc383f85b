// The dispatcher of named device operations and the buttons' AOP_ slots.
#include <QMessageBox>
#include <QMetaMethod>

#include "app/velmora.h"

RW_STATUS Velmora::AOP_Control(QString funcName)
{
    // Operations are no-argument slots (or invokables) of the window, found by name, so
    // each subsystem adds its own without touching this code.
    // The result is the operation's own: RW_STATUS, int (0 done) or bool (true done);
    // an operation without a result counts as done once it ran.
    RW_STATUS status = RW_SUCCESS;
    const RW_STATUS ran = dispatcher.Dispatch(funcName, quickRfAutoMode, logSink(), [this, &status](const QString &name) {
        const QByteArray signature = QMetaObject::normalizedSignature((name + QLatin1String("()")).toLatin1().constData());
        const int index = metaObject()->indexOfMethod(signature.constData());
        if (index < 0)
            return false;
        const QMetaMethod method = metaObject()->method(index);
        const QByteArray type = method.typeName();
        if (type == "RW_STATUS") {
            RW_STATUS r = RW_FAILURE;
            if (!method.invoke(this, Qt::DirectConnection, Q_RETURN_ARG(RW_STATUS, r)))
                return false;
            status = r;
            return true;
        }
        if (type == "int") {
            int r = 1;
            if (!method.invoke(this, Qt::DirectConnection, Q_RETURN_ARG(int, r)))
                return false;
            status = r == 0 ? RW_SUCCESS : RW_FAILURE;
            return true;
        }
        if (type == "bool") {
            bool r = false;
            if (!method.invoke(this, Qt::DirectConnection, Q_RETURN_ARG(bool, r)))
                return false;
            status = r ? RW_SUCCESS : RW_FAILURE;
            return true;
        }
        return method.invoke(this, Qt::DirectConnection);
    });
    // What the operation held back for the next turn of the event loop is shown by its end.
    util.ShowPending(ui);
    return ran == RW_SUCCESS ? status : RW_FAILURE;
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

bool Velmora::MayDispatch(const QString &name, bool needsTimeout)
{
    // The dispatcher's rule first: a box of the checks below, shown while another
    // operation runs, would stall that operation's waits until it closed.
    return !dispatcher.Refuses(name, logSink()) && PortReady() && (!needsTimeout || TimeoutGiven());
}

RW_STATUS Velmora::AOP_WriteErase()
{
    // Index 2 of the erase type is "Preserve".
    const QString name = ui.eraTypeComboBox->currentIndex() == 2 ? QStringLiteral("WritePreErase")
                                                                 : QStringLiteral("WriteErase");
    return MayDispatch(name, true) ? AOP_Control(name) : RW_FAILURE;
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

RW_STATUS Velmora::AOP_FlashWriteAction()
{
    const QString name = QStringLiteral("FlashWriteAction");
    return MayDispatch(name, true) ? AOP_Control(name) : RW_FAILURE;
}

RW_STATUS Velmora::AOP_lumo()
{
    const QString name = QStringLiteral("LumoFlashWriteAction");
    return MayDispatch(name, true) ? AOP_Control(name) : RW_FAILURE;
}

void Velmora::AOP_UartRunAction()
{
    const QString name = QStringLiteral("UartRunAction");
    if (MayDispatch(name, true))
        AOP_Control(name);
}

void Velmora::AOP_UnlockFlash()
{
    const QString name = QStringLiteral("UnlockFlash");
    if (MayDispatch(name, false))
        AOP_Control(name);
}

void Velmora::AOP_UpdateBaudRate() { AOP_Control(QStringLiteral("UpdateBaudRate")); }
void Velmora::AOP_CheckBaudRate() { AOP_Control(QStringLiteral("CheckBaudRate")); }
void Velmora::AOP_ChangeFctMode() { AOP_Control(QStringLiteral("ChangeFctMode")); }
RW_STATUS Velmora::AOP_CheckEfuseState() { return AOP_Control(QStringLiteral("CheckEfuseState")); }
void Velmora::AOP_WriteRegConfig() { AOP_Control(QStringLiteral("WriteRegConfig")); }
void Velmora::AOP_QuickRFStart() { AOP_Control(QStringLiteral("QuickRFStart")); }
void Velmora::AOP_QuickRFEnd() { AOP_Control(QStringLiteral("QuickRFEnd")); }
void Velmora::AOP_QuickRFRegRead() { AOP_Control(QStringLiteral("QuickRFRegRead")); }
void Velmora::AOP_QuickRFRegWrite() { AOP_Control(QStringLiteral("QuickRFRegWrite")); }
void Velmora::AOP_QuickRFRegWriteSub() { AOP_Control(QStringLiteral("QuickRFRegWriteSub")); }
void Velmora::AOP_QuickRFRegRunPreset() { AOP_Control(QStringLiteral("QuickRFRegRunPreset")); }
