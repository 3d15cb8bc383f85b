// One entry of a command description file: a command, an event or a status code, with
// the parameter layouts the decoders and the command browser read.
#pragma once

#include <QList>
#include <QString>

class ParamField {
public:
    // The most bytes of parameters an HCI command or event carries (its length is one
    // byte): no parameter of a description file, and no length typed for one, may exceed it.
    static constexpr int kMaxBytes = 255;

    ParamField() = default;
    ParamField(const QString &name, int byteLength) : m_byteLength(byteLength) { setName(name); }

    const QString &name() const { return m_name; }
    void setName(const QString &n);
    // Bytes; 0 when another parameter gives the length.
    int byteLength() const { return m_byteLength; }
    void setByteLength(int n) { m_byteLength = n; }

    // Names with a meaning to the decoder, compared without regard to case (worked out once,
    // when the name is set).
    bool isStatus() const { return m_flags & Status; }
    bool isCommandOpcode() const { return m_flags & Opcode; }
    bool isRepeated() const { return m_flags & Repeated; }  // the name holds "[i]"
    // The place of the answered command's return parameters in a Command Complete event.
    bool isReturnMarker() const { return m_flags & ReturnMarker; }

private:
    enum Flag { Status = 1, Opcode = 2, Repeated = 4, ReturnMarker = 8 };
    QString m_name;
    int m_byteLength = 0;
    int m_flags = 0;
};

class CmdRecord {
public:
    const QString &type() const { return m_type; }  // "Command", "Event", "ErrorCode" or empty
    void setType(const QString &t) { m_type = t; }
    const QString &name() const { return m_name; }
    void setName(const QString &t) { m_name = t; }
    const QString &leFeature() const { return m_leFeature; }
    void setLeFeature(const QString &t) { m_leFeature = t; }
    const QString &description() const { return m_description; }
    void setDescription(const QString &t) { m_description = t; }
    // Two upper-case hex digits a byte; a command's opcode high byte first ("0C03").
    const QString &code() const { return m_code; }
    void setCode(const QString &t) { m_code = t; }
    const QString &subCode() const { return m_subCode; }
    void setSubCode(const QString &t) { m_subCode = t; }
    QList<ParamField> &params() { return m_params; }
    const QList<ParamField> &params() const { return m_params; }
    void setParams(const QList<ParamField> &p) { m_params = p; }
    QList<ParamField> &returnParams() { return m_returnParams; }
    const QList<ParamField> &returnParams() const { return m_returnParams; }
    void setReturnParams(const QList<ParamField> &p) { m_returnParams = p; }

private:
    QString m_type;
    QString m_name;
    QString m_leFeature;
    QString m_description;
    QString m_code;
    QString m_subCode;
    QList<ParamField> m_params;
    QList<ParamField> m_returnParams;
};

using CmdRecordList = QList<CmdRecord>;
