/*
 * Keeps a grid's column records in a vector of owning pointers. Lookups hand out plain pointers,
 * which stay valid while records are added or reordered because only the owners move, and which
 * end with DeleteAll or with the list. TakeAll and Append pass ownership out and back in.
 */
#include "ui/controls/GridColumnList.h"

#include <algorithm>

CGridColumn* CGridColumnList::Add(int order, const QString& name, const QString& secondText, int type, int id,
                                  bool visible, unsigned char flag, int int1, int int2, int int3, int width)
{
    auto record = std::make_unique<CGridColumn>();
    record->m_order = order;
    // A later FindByName compares with the cut name, so its caller must cut a long name to the
    // same limit.
    record->m_name = name.left(CGridColumn::kMaxName);
    record->m_secondText = secondText.left(CGridColumn::kMaxSecondText);
    record->m_type = type;
    record->m_id = id;
    record->m_visible = visible;
    record->m_flag = flag;
    record->m_int1 = int1;
    record->m_int2 = int2;
    record->m_int3 = int3;
    record->m_width = width;
    record->m_columnIndex = order;
    m_columns.push_back(std::move(record));
    return m_columns.back().get();
}

CGridColumn* CGridColumnList::FindByName(const QString& name) const
{
    for (const auto& record : m_columns) {
        if (record->m_name == name) {
            return record.get();
        }
    }
    return nullptr;
}

CGridColumn* CGridColumnList::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_columns[size_t(index)].get() : nullptr;
}

int CGridColumnList::IndexOf(const CGridColumn* record) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (m_columns[size_t(i)].get() == record) {
            return i;
        }
    }
    return -1;
}

void CGridColumnList::MoveToHead(int index)
{
    if (index <= 0 || index >= GetCount()) {
        return;
    }
    // Only the range up to `index` turns: A B C D with index 2 becomes C A B D.
    std::rotate(m_columns.begin(), m_columns.begin() + index, m_columns.begin() + index + 1);
}

std::vector<std::unique_ptr<CGridColumn>> CGridColumnList::TakeAll()
{
    std::vector<std::unique_ptr<CGridColumn>> taken;
    taken.swap(m_columns);
    return taken;
}

void CGridColumnList::Append(std::unique_ptr<CGridColumn> record)
{
    if (record) {
        m_columns.push_back(std::move(record));
    }
}
