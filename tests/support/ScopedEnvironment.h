/*
 * Each set() first saves what the variable held, then changes it; the destructor plays the saved
 * list back. The changes are process-wide, so children started meanwhile inherit them.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// Sets or unsets process environment variables for one scope and restores the earlier values after it.
class ScopedEnvironment final {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    ~ScopedEnvironment()
    {
        // Newest first: for a name set twice, the value from before the first set() is restored
        // last and stays.
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            if (it->second) {
                qputenv(it->first.constData(), *it->second);
            } else {
                qunsetenv(it->first.constData());
            }
        }
    }

    // `value` nothing unsets the variable.
    void set(const QByteArray& name, const std::optional<QString>& value)
    {
        // An unset variable is saved as nullopt, apart from one set to empty, so that it is unset
        // again.
        m_saved.append({name, qEnvironmentVariableIsSet(name.constData())
                                  ? std::optional<QByteArray>(qgetenv(name.constData()))
                                  : std::nullopt});
        if (value) {
            qputenv(name.constData(), value->toUtf8());
        } else {
            qunsetenv(name.constData());
        }
    }

private:
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};
