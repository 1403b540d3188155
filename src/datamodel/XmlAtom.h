#pragma once

#include <QByteArray>
#include <QByteArrayView>

// An interned XML name: two atoms of equal names share one slot, so a name test is an integer
// comparison. The table grows as names arrive. The empty name has a slot of its own that no name
// read from a file ever looks up to, so an object without a tag of its own is never popped by a
// stray end tag.
class CXmlAtom
{
public:
    static constexpr int kEmptySlot = 0;

    // Interns the name (a copy is kept by the table, so the argument need not outlive the atom).
    explicit CXmlAtom(QByteArrayView name = {});

    const char* GetName() const { return m_name; }
    int GetSlot() const { return m_slot; }

    // The slot of a name, or -1 when it was never interned; the empty name always gives -1.
    static int Lookup(QByteArrayView name);

    friend bool operator==(const CXmlAtom& a, const CXmlAtom& b) { return a.m_slot == b.m_slot; }

private:
    const char* m_name;
    int m_slot;
};
