#pragma once

#include "datamodel/Base.h"

#include <QString>

// One named value of the SETTING table (CODE_YEAR, DB_VERSION).
class CSetting : public CBase
{
public:
    CSetting() = default;
    ~CSetting() override;
    CSetting(const CSetting&) = default;
    CSetting& operator=(const CSetting&) = default;

    const QString& GetName() const { return m_name; }
    const QString& GetValue() const { return m_value; }
    // Assigned directly; a row read into the setting marks it modified after each (as the loader does).
    void SetName(const QString& name) { m_name = name; }
    void SetValue(const QString& value) { m_value = value; }

private:
    QString m_name;
    QString m_value;
};
