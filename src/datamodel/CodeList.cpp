/*
 * Holds shared codes in a vector, beside a current code that need not be one of the items. Removal
 * by object goes through Find and then RemoveAt, so the current code is let go in one place when
 * its item leaves. AddTail refuses null, which is why the sort can dereference every item
 * unchecked.
 */
#include "datamodel/CodeList.h"

#include "datamodel/Code.h"

#include <algorithm>

namespace {

// What wcscmp does on 16-bit characters: code unit by code unit, no locale, no case folding.
bool OrdinalLess(const QString& a, const QString& b)
{
    // A text that is the start of another sorts first: "AB" comes before "ABC".
    return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(), b.utf16() + b.size());
}

} // namespace

CCodeList::CCodeList() = default;

CCodeList::~CCodeList()
{
    if (m_ownsItems) {
        DeleteAll();
    }
}

int CCodeList::AddTail(CodePtr code)
{
    if (code == nullptr) {
        return -1;
    }
    m_items.push_back(std::move(code));
    return GetCount() - 1;
}

CCodeList::CodePtr CCodeList::GetAt(int index) const
{
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    return m_items[static_cast<std::size_t>(index)];
}

int CCodeList::Find(const CCode* code) const
{
    // Matches by address, not by code id or text: an equal copy of a code is not found.
    const auto it = std::find_if(m_items.begin(), m_items.end(), [code](const CodePtr& c) { return c.get() == code; });
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

CCodeList::CodePtr CCodeList::RemoveAt(int index)
{
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    const auto it = m_items.begin() + index;
    CodePtr code = std::move(*it);
    m_items.erase(it);
    if (m_current == code) {
        m_current.reset();
    }
    return code;
}

bool CCodeList::Remove(const CCode* code)
{
    const int index = Find(code);
    if (index < 0) {
        return false;
    }
    RemoveAt(index);
    return true;
}

void CCodeList::DeleteAll()
{
    // Must run before the items are cleared, since Find searches them; a current code from outside
    // the list survives.
    if (m_current != nullptr && Find(m_current.get()) >= 0) {
        m_current.reset();
    }
    m_items.clear();
}

void CCodeList::SortByString2()
{
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const CodePtr& a, const CodePtr& b) { return OrdinalLess(a->GetString2(), b->GetString2()); });
}
