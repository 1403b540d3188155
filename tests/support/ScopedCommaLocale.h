#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <clocale>

// The process in a locale whose decimal point is a comma (de_DE.UTF-8, built into the build tree
// when the machine has the locale sources, else the installed one) for the life of the object; the
// "C" locale and LOCPATH come back at the end. IsActive() is false when no such locale exists.
class ScopedCommaLocale
{
public:
    ScopedCommaLocale() : m_oldLocPath(qgetenv("LOCPATH")), m_hadLocPath(qEnvironmentVariableIsSet("LOCPATH"))
    {
        qputenv("LOCPATH", PELLIX_TEST_LOCALE_DIR);
        m_active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        if (!m_active) {
            qunsetenv("LOCPATH");
            m_active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        }
    }
    ~ScopedCommaLocale()
    {
        std::setlocale(LC_ALL, "C");
        if (m_hadLocPath) {
            qputenv("LOCPATH", m_oldLocPath);
        } else {
            qunsetenv("LOCPATH");
        }
    }
    ScopedCommaLocale(const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;
    bool IsActive() const { return m_active; }

private:
    QByteArray m_oldLocPath;
    bool m_hadLocPath;
    bool m_active = false;
};
