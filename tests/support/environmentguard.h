/*
 * Remembers whether a variable was set and its value, lets a test change it, and puts both back on
 * destruction.
 */
#pragma once

#include <QByteArray>
#include <QtGlobal>

// Restores an environment variable when the test row ends.
class EnvironmentGuard
{
public:
    explicit EnvironmentGuard(const char *name)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_value(qgetenv(name))
    {
    }
    EnvironmentGuard(const EnvironmentGuard &) = delete;
    EnvironmentGuard &operator=(const EnvironmentGuard &) = delete;
    ~EnvironmentGuard()
    {
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }
    void set(const QByteArray &value) const
    {
        // A null array unsets the variable; an empty one sets it to empty.
        if (value.isNull())
            qunsetenv(m_name);
        else
            qputenv(m_name, value);
    }

private:
    // Not copied, so the name must outlive the guard.
    const char *m_name;
    bool m_had;
    QByteArray m_value;
};
