#pragma once

#include "datamodel/Base.h"

#include <QString>

// One pick-list entry: a ready value of a free-text field, identified by category and key together.
// The base id holds the entry's number in its list, or in the edit-patient view whether the user
// chose it (1) or not (0).
class CKeyValue : public CBase
{
public:
    CKeyValue();
    ~CKeyValue() override;
    CKeyValue(const CKeyValue&) = default;
    CKeyValue& operator=(const CKeyValue&) = default;

    int GetCategory() const { return m_category; }
    int GetKey() const { return m_key; }
    QString GetValue() const { return m_value; }

    // A changed value marks the entry modified; an equal one changes nothing.
    void SetCategory(int category);
    void SetKey(int key);
    void SetValue(const QString& value);

    // Store and remove the row; a failure is shown to the user and returned.
    HRESULT Save(CDataManager& manager) override;
    HRESULT Delete(CDataManager& manager);

private:
    int m_category = -1; // -1: none yet
    int m_key = -1;      // -1: not stored yet; the data manager gives the next free key
    QString m_value;
};
