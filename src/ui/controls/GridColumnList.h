#pragma once

#include <QString>

#include <memory>
#include <vector>

// One column of a grid as the user arranged it: where it goes, what it is called (the header text
// and the key in the grid layout file), how wide it is and whether it is shown.
struct CGridColumn
{
    static constexpr int kTypeLink = 8;
    static constexpr int kMaxName = 50;
    static constexpr int kMaxSecondText = 254;

    int m_order = 0;
    QString m_name;
    QString m_secondText;
    int m_type = 0;
    int m_id = 0;
    bool m_visible = false;
    unsigned char m_flag = 0;
    int m_int1 = 0;
    int m_int2 = 0;
    int m_int3 = 0;
    int m_width = 0;
    // The grid column that shows the record; -1 until a column build places it.
    int m_columnIndex = -1;
};

// The column records of one grid, in list order. The list owns its records; Take and Append let the
// column setup put them into a new order without ever losing one.
class CGridColumnList
{
public:
    CGridColumnList() = default;
    CGridColumnList(const CGridColumnList&) = delete;
    CGridColumnList& operator=(const CGridColumnList&) = delete;

    // A new record with these values and column index = order, appended; the texts are cut to their
    // limits.
    CGridColumn* Add(int order, const QString& name, const QString& secondText, int type, int id, bool visible,
                     unsigned char flag, int int1, int int2, int int3, int width);
    // The first record whose name equals `name` exactly, or null.
    CGridColumn* FindByName(const QString& name) const;
    void DeleteAll() { m_columns.clear(); }
    void DeleteAllSecond() { m_second.clear(); }

    int GetCount() const { return int(m_columns.size()); }
    // Null outside 0 .. count - 1.
    CGridColumn* GetAt(int index) const;
    int IndexOf(const CGridColumn* record) const;
    // Moves the record at `index` to the head, the others keeping their order.
    void MoveToHead(int index);
    // Empties the list and hands its records over.
    std::vector<std::unique_ptr<CGridColumn>> TakeAll();
    void Append(std::unique_ptr<CGridColumn> record);

private:
    std::vector<std::unique_ptr<CGridColumn>> m_columns;
    std::vector<std::unique_ptr<CGridColumn>> m_second;
};
