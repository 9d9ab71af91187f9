#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace scryline::test {

// Sets (or, through unset(), removes) an environment variable for
// the life of the object and restores the old state afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value) : ScopedEnv(name) { qputenv(name, value); }

    static ScopedEnv unset(const char *name)
    {
        ScopedEnv env(name);
        qunsetenv(name);
        return env;
    }

    ScopedEnv(ScopedEnv &&other) noexcept : m_name(other.m_name), m_had(other.m_had), m_old(other.m_old)
    {
        other.m_name = nullptr;
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;
    ScopedEnv &operator=(ScopedEnv &&) = delete;

    ~ScopedEnv()
    {
        if (!m_name)
            return;
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    explicit ScopedEnv(const char *name) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {}

    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace scryline::test
