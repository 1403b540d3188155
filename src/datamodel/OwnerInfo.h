#pragma once

#include <QString>

#include <array>

// The device owner's record from the registry. The system uses the owner's name: it becomes the
// charging physician of new patients.
class COwnerInfo
{
public:
    static constexpr int kTextCount = 6;

    COwnerInfo() = default;
    virtual ~COwnerInfo();

    // Fills the texts from HKEY_CURRENT_USER "\ControlPanel\Owner" (the key is created when missing).
    // Always 1: texts whose value cannot be read stay empty.
    int Read();

    QString GetOwnerName() const { return m_texts[0]; }
    // Text 0 is the name, 1 to 4 the further slots of the "Owner" record, 5 the "Notes" value; an
    // index out of range gives the empty text.
    QString GetText(int index) const;

private:
    std::array<QString, kTextCount> m_texts;
};
