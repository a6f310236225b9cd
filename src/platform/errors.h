// The base of the program's own exceptions: a message for the user, kept as QString so
// Japanese texts survive unchanged.
#pragma once

#include <QString>

#include <stdexcept>

class EktError : public std::runtime_error {
public:
    explicit EktError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

protected:
    // For errors whose text is completed after construction (the data-access layer).
    void setMessage(const QString &message)
    {
        std::runtime_error::operator=(std::runtime_error(message.toStdString()));
        m_message = message;
    }

private:
    QString m_message;
};

// An index outside a list of the program's own: "リストのインデックスが範囲を超えています
// (index)".
class EListError : public EktError {
public:
    using EktError::EktError;
    [[noreturn]] static void RaiseIndex(int index)
    {
        throw EListError(QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(index));
    }
};
