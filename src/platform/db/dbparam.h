// A parameter of a query: a :NAME marker of its text with a typed value.
#pragma once

#include "platform/db/dbtypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

struct TDBWireParam;
class TDBTextCodec;

class TDBParam {
public:
    explicit TDBParam(const QString &name = {});

    QString Name() const { return m_name; }
    // The kind the value is sent as; ftUnknown until set or given by a typed value.
    // Text kinds go untyped, so the server takes the type the statement needs.
    TFieldType DataType() const { return m_dataType; }
    void SetDataType(TFieldType kind) { m_dataType = kind; }
    TParamType ParamType() const { return m_paramType; }
    void SetParamType(TParamType type) { m_paramType = type; }
    int Size() const { return m_size; }
    void SetSize(int size) { m_size = size; }
    // The server type the value is sent as, overriding the kind's (0: the kind's). A text
    // value with the type of its target keeps every character and digit the user typed.
    TDBOid TypeOid() const { return m_typeOid; }
    void SetTypeOid(TDBOid oid) { m_typeOid = oid; }

    // A value was given (NULL counts): a parameter without one refuses to run.
    bool Assigned() const { return m_assigned; }
    bool IsNull() const { return m_value.isNull(); }
    QVariant Value() const { return m_value; }
    // A null QVariant sets NULL. The kind follows the value's type when none is set.
    void SetValue(const QVariant &value);
    // NULL, keeping the kind.
    void Clear();

    QString AsString() const { return m_value.toString(); }
    void SetAsString(const QString &value);
    void SetAsInteger(qint32 value);
    void SetAsLargeInt(qint64 value);
    void SetAsFloat(double value);
    // numeric as exact text
    void SetAsBCD(const QString &value);
    void SetAsBoolean(bool value);
    void SetAsDate(const QDate &value);
    void SetAsTime(const QTime &value);
    void SetAsDateTime(const QDateTime &value);
    void SetAsBytes(const QByteArray &value);

    // The value on its way to the server; throws EDBError when it cannot be sent.
    TDBWireParam Wire(const TDBTextCodec &codec, QString *traceText) const;

private:
    void set(TFieldType kind, const QVariant &value);

    QString m_name;
    TFieldType m_dataType = ftUnknown;
    TParamType m_paramType = ptInput;
    int m_size = 0;
    TDBOid m_typeOid = 0;
    QVariant m_value;
    bool m_assigned = false;
};

// The kind a Qt value is sent as when no kind is set.
TFieldType KindOfVariant(const QVariant &value);
