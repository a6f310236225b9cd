// Sets a variable (an option, a global) for one scope and puts the old value back.
#pragma once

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

} // namespace testsupport
