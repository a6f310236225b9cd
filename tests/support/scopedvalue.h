// Sets a variable (an option, a global) or environment variables for one scope and puts
// the old values back.
#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <optional>
#include <utility>

namespace testsupport {

template<typename T>
class ScopedValue {
public:
    ScopedValue(T &variable, T value) : m_variable(variable), m_old(std::exchange(variable, std::move(value))) {}
    ~ScopedValue() { m_variable = std::move(m_old); }
    ScopedValue(const ScopedValue &) = delete;
    ScopedValue &operator=(const ScopedValue &) = delete;

private:
    T &m_variable;
    T m_old;
};

// Environment variables set (a value) or removed (null) for one scope.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it)
            put(it->first, it->second ? it->second->constData() : nullptr);
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

    void Set(const char *Name, const char *Value)
    {
        m_saved.append({Name, qEnvironmentVariableIsSet(Name) ? std::optional(qgetenv(Name)) : std::nullopt});
        put(Name, Value);
    }

private:
    static void put(const char *Name, const char *Value)
    {
        if (Value)
            qputenv(Name, Value);
        else
            qunsetenv(Name);
    }
    QList<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

} // namespace testsupport
