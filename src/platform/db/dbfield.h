// A field of an open query: one result column, read on the current record (or on
// any fetched record by number) and written while the record is edited.
#pragma once

#include "platform/db/dbtypes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

class TDBQuery;

class TDBField {
public:
    TDBQuery *DataSet() const { return m_dataSet; }
    int Index() const { return m_index; }           // 0-based position in the result
    int FieldNo() const { return m_index + 1; }
    QString FieldName() const { return m_name; }
    QString FullName() const { return m_name; }
    // The caption shown for the field: the display label, else the field name.
    QString DisplayName() const { return m_label.isEmpty() ? m_name : m_label; }
    QString DisplayLabel() const { return DisplayName(); }
    void SetDisplayLabel(const QString &label);

    TFieldType DataType() const { return m_type.kind; }
    int Size() const { return m_type.size; }         // characters of string kinds
    int Precision() const { return m_type.precision; }
    int Scale() const { return m_type.scale; }
    TDBOid TypeOid() const { return m_typeOid; }
    int TypeMod() const { return m_typeMod; }
    QString TypeName() const { return BuiltinTypeName(m_typeOid); }
    TDBOid TableOid() const { return m_tableOid; }
    int TableColumn() const { return m_tableColumn; }

    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    // NOT NULL in the table (known for editable results).
    bool Required() const { return m_required; }
    // Part of the key the writes of the query use.
    bool IsKey() const { return m_key; }
    int DisplayWidth() const { return m_displayWidth; }
    void SetDisplayWidth(int width);
    Qt::Alignment Alignment() const { return m_alignment; }
    void SetAlignment(Qt::Alignment alignment);
    bool IsBlob() const { return IsBlobKind(m_type.kind) || IsMemoKind(m_type.kind); }
    // The field may be written: the query can modify, the field is a column of the
    // updated table, not generated, and not read-only.
    bool CanModify() const;

    // --- the current record (the edit buffer while it is edited)
    bool IsNull() const;
    QString AsString() const;    // as the server sent it; booleans "True"/"False"
    QString DisplayText() const; // dates by the display formats; bytea "(BLOB)"
    QString Text() const { return DisplayText(); }
    qint32 AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QDate AsDate() const;
    QTime AsTime() const;
    QDateTime AsDateTime() const;
    QByteArray AsBytes() const;  // bytea decoded; other kinds their text's bytes
    QVariant Value() const;      // null QVariant for NULL
    // The bytes as received, valid until the query moves or changes; for fast walks.
    QByteArrayView RawText() const;

    // --- any fetched record, by 1-based record number, without moving (grids)
    bool IsNullAt(int recNo) const;
    QString AsStringAt(int recNo) const;
    QString DisplayTextAt(int recNo) const;
    // The value's text as the server wrote it (booleans t/f, bytea \x...), which the
    // server reads back as the same value; empty for NULL.
    QString ServerTextAt(int recNo) const;

    // --- writing, in edit or insert state. Text is read as a user types it (dates
    // in the display formats, True/False); throws EDBError for a value the kind
    // cannot take or when the record is not being edited.
    void SetAsString(const QString &value);
    void SetText(const QString &value) { SetAsString(value); }
    void SetValue(const QVariant &value);
    void SetAsInteger(qint64 value) { SetValue(QVariant(value)); }
    void SetAsFloat(double value) { SetValue(QVariant(value)); }
    void SetAsBoolean(bool value) { SetValue(QVariant(value)); }
    void SetAsDateTime(const QDateTime &value) { SetValue(QVariant(value)); }
    void SetAsBytes(const QByteArray &value) { SetValue(QVariant(value)); }
    void Clear(); // NULL
    // A text as the server wrote it (ServerTextAt), for the server to read as it is:
    // not read as typed. An empty text is the server's to read, not NULL.
    void SetServerText(const QString &value);
    // Throw as SetAsString, SetValue and SetServerText would, and change nothing: a
    // paste of many values asks about each before it writes the first.
    void CheckAsString(const QString &value) const;
    void CheckValue(const QVariant &value) const;
    void CheckServerText(const QString &value) const;

private:
    friend class TDBQuery;
    TDBField(TDBQuery *dataSet, int index);
    QString textOf(QByteArrayView raw) const;
    // The value as the server reads it; a value the field's type cannot take is refused
    // with the column and its type named.
    QString inputText(const QVariant &value) const;
    // The cell a written text or value gives the record; nullopt for NULL.
    std::optional<QByteArray> cellOfText(const QString &value) const;
    std::optional<QByteArray> cellOfValue(const QVariant &value) const;

    TDBQuery *m_dataSet;
    int m_index;
    QString m_name;
    QString m_label;
    TDBTypeInfo m_type;
    TDBOid m_typeOid = 0;
    int m_typeMod = -1;
    TDBOid m_tableOid = 0;
    int m_tableColumn = 0;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_required = false;
    bool m_key = false;
    bool m_generated = false;
    int m_displayWidth = 0;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};
