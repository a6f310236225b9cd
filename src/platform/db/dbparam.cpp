// Parameter values and their wire form.
#include "platform/db/dbparam.h"

#include "platform/db/dbbackend.h"
#include "platform/db/dberror.h"
#include "platform/db/dbvalue.h"

// Holds a parameter's value together with the kind it is sent as, and turns both into wire form.
// The setters pass through set(), which stores the value and marks the parameter assigned; Wire()
// refuses to run before that has happened or Clear() was called.
TDBParam::TDBParam(const QString &name)
    : m_name(name)
{
}

void TDBParam::set(TFieldType kind, const QVariant &value)
{
    // The first kind sticks: after SetAsInteger(5), SetAsString("7") replaces the value but still
    // leaves ftInteger.
    if (m_dataType == ftUnknown)
        m_dataType = kind;
    m_value = value;
    m_assigned = true;
}

// On a parameter without a kind, an invalid QVariant settles it as ftWideString through the
// default case of KindOfVariant, whereas Clear() leaves it ftUnknown.
void TDBParam::SetValue(const QVariant &value)
{
    set(KindOfVariant(value), value);
}

void TDBParam::Clear()
{
    m_value = QVariant();
    m_assigned = true;
}

void TDBParam::SetAsString(const QString &value) { set(ftWideString, value); }
void TDBParam::SetAsInteger(qint32 value) { set(ftInteger, value); }
void TDBParam::SetAsLargeInt(qint64 value) { set(ftLargeint, value); }
void TDBParam::SetAsFloat(double value) { set(ftFloat, value); }
void TDBParam::SetAsBCD(const QString &value) { set(ftBCD, value); }
void TDBParam::SetAsBoolean(bool value) { set(ftBoolean, value); }
void TDBParam::SetAsDate(const QDate &value) { set(ftDate, value); }
void TDBParam::SetAsTime(const QTime &value) { set(ftTime, value); }
void TDBParam::SetAsDateTime(const QDateTime &value) { set(ftDateTime, value); }
void TDBParam::SetAsBytes(const QByteArray &value) { set(ftBlob, value); }

TDBWireParam TDBParam::Wire(const TDBTextCodec &codec, QString *traceText) const
{
    if (!m_assigned)
        throw EDBError::client(dbmsg::missingParamValue(m_name));
    TDBWireParam wire;
    // An explicit OID wins; 0 falls back to the kind's type, so a NULL is typed as well.
    wire.typeOid = m_typeOid ? m_typeOid : ParamTypeOid(m_dataType);
    if (m_value.isNull()) {
        *traceText = QString();
        return wire;
    }
    const QString text = dbvalue::InputText(m_dataType, m_value);
    wire.data = codec.Encode(text);
    wire.isNull = false;
    *traceText = text;
    return wire;
}

TFieldType KindOfVariant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return ftBoolean;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int: return ftInteger;
    // Unsigned 32-bit values need the wider kind: 3000000000 does not fit a qint32.
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return ftLargeint;
    case QMetaType::Float: return ftSingle;
    case QMetaType::Double: return ftFloat;
    case QMetaType::QDate: return ftDate;
    case QMetaType::QTime: return ftTime;
    case QMetaType::QDateTime: return ftDateTime;
    case QMetaType::QByteArray: return ftBlob;
    default: return ftWideString;
    }
}
