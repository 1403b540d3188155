/*
 * Lets the user drill through lists of codes to build one charge and save it to the current visit.
 * ShowMode rebuilds the single list for a mode, RecordsToList picks its records from the shared
 * code set, and OpenRow goes down a group while pushing a back record that OnBack undoes.
 * Accepting a procedure creates the charge and moves on to the diagnosis lists, and accepting
 * there saves it and leaves for the charges view. The current record of each code map says where
 * the browsing stands, and m_mode and m_level decide which buttons show. AttachDataSets has to run
 * before OnInitialUpdate, which already reads the code set.
 */
#include "ui/charges/DrillDownView.h"

#include "datamodel/Charge.h"
#include "datamodel/ChargeList.h"
#include "datamodel/ClassKind.h"
#include "datamodel/Code.h"
#include "datamodel/CodeList.h"
#include "datamodel/CodeMap.h"
#include "datamodel/CodeSet.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientSet.h"
#include "datamodel/PatientVisit.h"
#include "platform/MessageSink.h"
#include "ui/controls/GridListCtrl.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/WidestText.h"
#include "ui/kit/Commands.h"
#include "ui/kit/DataSetMap.h"
#include "ui/kit/InputPanel.h"
#include "ui/kit/ViewFrame.h"
#include "ui/kit/WaitCursor.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

// The mode behind the one row that has no record. OpenRow shows it and also stores it as the
// browse kind, so that accepting a modifier later returns here and not to the categories.
constexpr int kFavoritesRowMode = KindFavoriteCPT;

// An entry's place in the table is also the index of its widget in m_buttons: the constructor,
// OnInitialUpdate and GetButton all pair the two by index, so the order of one cannot change
// without the other.
struct ButtonSpec
{
    int id;
    int icon;
    const char* tip;
    QKeyCombination keys;
};

// In field order.
constexpr ButtonSpec kButtons[CDrillDownView::kButtonCount] = {
    {CDrillDownView::IDC_ICD_FAVORITES, 337, "ICD-9 favorites", Qt::ALT | Qt::Key_I},
    {CDrillDownView::IDC_SAVE_NO_DIAGNOSIS, 336, "Save without diagnosis", Qt::ALT | Qt::Key_W},
    {CDrillDownView::IDC_MODIFIERS, 334, "Modifiers", Qt::ALT | Qt::Key_M},
    {CDrillDownView::IDC_ACCEPT, 319, "Accept", Qt::ALT | Qt::Key_A},
    {CDrillDownView::IDC_SAVE_FAVORITES, 335, "Save as favorite", Qt::ALT | Qt::Key_F},
    {CDrillDownView::IDC_SEARCH, 332, "Search", Qt::ALT | Qt::Key_S},
    {CDrillDownView::IDC_BACK, 338, "Back", Qt::ALT | Qt::Key_B},
    {CDrillDownView::IDC_FIND_NEXT, 352, "Find next", QKeyCombination(Qt::Key_F3)},
};

// Both modes share check boxes, tick counting, description order, the search layout and the
// diagnosis part of OnAccept. A mode added to this test gets all of that at once.
bool IsIcdMode(int mode)
{
    return mode == KindICDCode || mode == KindFavoriteICD;
}

QString Trimmed(const QString& text)
{
    return text.trimmed();
}

// Stable, by description, case-sensitive; the texts sit beside their records, so that the
// comparisons do not chase pointers.
void SortByDescription(std::vector<CCodeMap::CodePtr>& records)
{
    // The view only borrows the description's characters. The record moved in beside it keeps the
    // code object alive, and its text must not change while the sort runs.
    struct Keyed
    {
        QStringView text;
        CCodeMap::CodePtr record;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(records.size());
    for (CCodeMap::CodePtr& record : records) {
        // Braced initialisers are evaluated left to right, so the description is read through the
        // pointer before the move empties it. With the two members the other way round the read
        // would go through a null pointer.
        keyed.push_back({QStringView(record->GetString2()), std::move(record)});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.text.compare(b.text) < 0; });
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        // The first loop left null pointers in records. As keyed has one entry for each of them,
        // this fills every slot again, now in sorted order.
        records[i] = std::move(keyed[i].record);
    }
}

} // namespace

// The sort state is static, so it belongs to the class and not to one view. The constructor resets
// it, and listing ICD-9 codes sets it to match the order they are shown in.
int CDrillDownView::s_sortColumn = 0;
bool CDrillDownView::s_sortAscending = false;

CDrillDownView::CDrillDownView(QWidget* parent) : CBaseFormView(IDD_DRILLDOWN, parent)
{
    s_sortColumn = 0;
    s_sortAscending = false;

    m_titleLabel = new QLabel(m_title, this);
    m_titleLabel->setObjectName(QStringLiteral("ctl%1").arg(IDC_TITLE));
    m_titleLabel->setTextFormat(Qt::PlainText);

    m_list = new CGridListCtrl(this);
    m_list->setObjectName(QStringLiteral("ctl%1").arg(IDC_LIST));
    m_list->SetMode(CGridListCtrl::ModeFixed);
    // The code reads the selection through FirstSelectedRow and treats that row as the chosen one,
    // which fits a list with at most one row selected.
    m_list->SetSingleSelection(true);
    m_list->SetShowSelectionAlways(true);

    m_searchField = new QComboBox(this);
    m_searchField->setObjectName(QStringLiteral("ctl%1").arg(IDC_SEARCH_FIELD));
    m_searchText = new QLineEdit(this);
    m_searchText->setObjectName(QStringLiteral("ctl%1").arg(IDC_SEARCH_TEXT));

    for (int i = 0; i < kButtonCount; ++i) {
        auto* button = new CIconButton(this);
        button->setObjectName(QStringLiteral("ctl%1").arg(kButtons[i].id));
        button->setToolTip(QString::fromLatin1(kButtons[i].tip));
        button->setAccessibleName(QString::fromLatin1(kButtons[i].tip));
        button->SetShortcutKeys(QKeySequence(kButtons[i].keys));
        const int id = kButtons[i].id;
        connect(button, &QPushButton::clicked, this, [this, id] { ExecuteCommand(id); });
        m_buttons[i] = button;
    }

    // Left to right as the template places them; only some show at a time.
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    row->addWidget(m_searchField);
    row->addWidget(m_searchText, 1);
    // A box layout gives hidden widgets no room, so the row closes up by itself when UpdateButtons
    // changes what is shown. The order here therefore only fixes the sequence of the visible ones.
    for (int id : {IDC_ACCEPT, IDC_MODIFIERS, IDC_SAVE_NO_DIAGNOSIS, IDC_SAVE_FAVORITES, IDC_ICD_FAVORITES}) {
        row->addWidget(GetButton(id));
    }
    row->addStretch(1);
    for (int id : {IDC_FIND_NEXT, IDC_SEARCH, IDC_BACK}) {
        row->addWidget(GetButton(id));
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_list, 1);
    layout->addLayout(row);

    connect(m_list, &CGridListCtrl::ItemChanged, this, &CDrillDownView::OnListItemChanged);
    connect(m_list, &CGridListCtrl::ItemReturnPressed, this, &CDrillDownView::OnListReturn);
    connect(m_list, &CGridListCtrl::ColumnClicked, this,
            [this](int column, const QPoint&) { OnListColumnClick(column); });
}

CDrillDownView::~CDrillDownView() = default;

// The result carries its own leading blank so that callers can append it directly. A modifier code
// "25 " gives " (25)", which turns "99213" into "ICD-9-[99213 (25)]". No modifier, or one whose
// code is blank, gives an empty string.
QString CDrillDownView::ModifierMark() const
{
    // The chosen modifier shows before the charge is saved: the charge's once a procedure is
    // accepted, the modifier list's choice before that.
    CCodeMap::CodePtr modifier;
    if (IsIcdMode(m_mode) && m_charge) {
        modifier = m_charge->GetModCode();
    } else if (CCodeMap* modifiers = m_codeSet != nullptr ? m_codeSet->GetMap(KindModifier) : nullptr) {
        modifier = modifiers->GetCurrent();
    }
    const QString code = modifier ? Trimmed(modifier->GetString1()) : QString();
    return code.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(code);
}

QWidget* CDrillDownView::GetFocusControl() const
{
    return m_list;
}

// Gives null for an id that is not in kButtons. The callers here use the result without a test, so
// an id passed to it needs an entry in the table.
CIconButton* CDrillDownView::GetButton(int id) const
{
    for (int i = 0; i < kButtonCount; ++i) {
        if (kButtons[i].id == id) {
            return m_buttons[i];
        }
    }
    return nullptr;
}

// The code set is shared through the data set map: an earlier one is taken over with its loaded
// codes and browse kind, and a new one is made only when none is there. The patient set is only
// looked up, so m_patientSet can stay null, which SaveCharge tests for.
int CDrillDownView::AttachDataSets()
{
    CDataSetMap* map = GetDataSetMap();
    m_codeSet = dynamic_cast<CCodeSet*>(map->Lookup(DATASET_CODES));
    if (m_codeSet == nullptr) {
        // The map takes ownership through the unique_ptr, and m_codeSet is a plain borrowed
        // pointer. It must not be deleted here.
        m_codeSet = static_cast<CCodeSet*>(map->Insert(DATASET_CODES, std::make_unique<CCodeSet>()));
    }
    m_patientSet = dynamic_cast<CPatientSet*>(map->Lookup(DATASET_PATIENTS));
    return 1;
}

void CDrillDownView::OnInitialUpdate()
{
    CBaseFormView::OnInitialUpdate();

    m_list->InsertColumn(0, QStringLiteral("Code"), LVCFMT_LEFT, 200);
    m_list->InsertColumn(1, QStringLiteral("Description"), LVCFMT_LEFT, 400);
    m_list->SetExtendedStyle(LVS_EX_FULLROWSELECT);

    for (int i = 0; i < kButtonCount; ++i) {
        m_buttons[i]->SetIconsFromResources(kButtons[i].icon, 25, 25);
        m_buttons[i]->SetFlatStyle(false, true);
    }

    m_searchField->addItem(QStringLiteral("Code"));
    m_searchField->addItem(QStringLiteral("Description"));
    m_searchField->setCurrentIndex(1);

    // Only empty maps are loaded, so codes already in the shared set are not read again when the
    // view is opened another time. KindCode is not among these: RecordsToList loads it when a
    // category without child categories is opened.
    for (int kind : {KindCategory, KindModifier, KindEMCode}) {
        CCodeMap* map = m_codeSet->GetMap(kind);
        if (map->IsEmpty()) {
            CWaitCursor wait;
            m_codeSet->Load(kind);
        }
        // Categories start at the top level, and no modifier is chosen.
        map->SetCurrent(nullptr);
    }

    // ShowMode returns early when its map is empty, without setting the buttons. This call gives
    // them a defined state in that case too.
    UpdateButtons();
    ShowMode(m_codeSet->GetBrowseKind());
}

// The two ICD modes fall to the default and get the procedure map, not their own. In those modes
// the map's current record is thus the accepted procedure, which the titles and the diagnosis
// range are built from. Code that needs the diagnosis records has to ask the code set for
// KindICDCode or KindFavoriteICD directly.
CCodeMap* CDrillDownView::MapOfMode(int mode) const
{
    switch (mode) {
    case KindCategory:
    case KindCode:
    case KindModifier:
    case KindEMCode:
        return m_codeSet->GetMap(mode);
    case KindFavoriteCPT:
        return m_codeSet->GetMap(KindFavoriteCPT);
    default:
        return m_codeSet->GetMap(KindCode);
    }
}

// Item data is a place in m_rowCodes plus one, so data 3 gives m_rowCodes[2]. Because the data
// travels with its row when the list is sorted, this holds in any row order. A row of -1, a row
// past the end and the favorites row all give null, so callers can pass FirstSelectedRow straight
// in.
std::shared_ptr<CCode> CDrillDownView::RowCode(int row) const
{
    const quintptr data = row >= 0 && row < m_list->GetItemCount() ? m_list->GetItemData(row) : 0;
    return data > 0 && data <= m_rowCodes.size() ? m_rowCodes[data - 1] : nullptr;
}

int CDrillDownView::FirstSelectedRow() const
{
    const QList<int> rows = m_list->GetSelectedRows();
    return rows.isEmpty() ? -1 : rows.first();
}

// Works out which diagnosis ids belong to a procedure. The low end is the procedure's own id, and
// the high end is its next link if it has one: id 120 with next 125 gives 120 and 125. Otherwise
// the bound comes from a category, and a link of -1 stands for no link. titleCode changes only
// when the category before the code supplies the bound.
bool CDrillDownView::IcdRange(const CCode& chosen, int& low, int& high, QString& titleCode) const
{
    CCodeMap* codes = m_codeSet->GetMap(KindCode);
    CCodeMap* categories = codes->GetParent();
    low = chosen.GetCodeId();
    titleCode = chosen.GetString1();
    if (chosen.GetPrevious() == -1 && chosen.GetNext() == -1) {
        // A code without links of its own: the bound comes from the category just before it.
        const CCodeMap::CodePtr before = categories != nullptr ? categories->Lookup(chosen.GetCodeId() - 1) : nullptr;
        if (!before) {
            // Nothing bounds the range: list nothing rather than every code after this one.
            high = low;
            return true;
        }
        // For a code with id 300 this is category 299. If its next link is 340, high becomes 340;
        // without one, high is one below the head value remembered from the last list that set it.
        // The title then names the category, since the range is that category's.
        high = before->GetNext() != -1 ? before->GetNext() : m_headPrevious - 1;
        titleCode = before->GetString1();
        return true;
    }
    // The code has a previous link but no next one, so it ends its chain and the open category has
    // to bound the range. Its next link is tried first, then its range end, then the remembered
    // head value. With no next link and a range end of 410, high is 410; with neither and a head
    // value of 901, it is 900.
    if (chosen.GetNext() == -1) {
        const CCodeMap::CodePtr& category = categories != nullptr ? categories->GetCurrent() : CCodeMap::CodePtr();
        high = -1;
        if (category) {
            high = category->GetNext() != -1 ? category->GetNext() : category->GetRangeEnd();
        }
        if (high == -1) {
            high = m_headPrevious - 1;
        }
        return true;
    }
    high = chosen.GetNext();
    return true;
}

// Chooses the records for a listing, unsorted, and sets the title where it does not depend on the
// records. Both references are results as well: mode can change from categories to codes, and
// favoritesRow asks the caller to put the row without a record on top.
std::vector<std::shared_ptr<CCode>> CDrillDownView::RecordsToList(int& mode, bool& favoritesRow)
{
    std::vector<CCodeMap::CodePtr> records;
    CCodeMap* map = MapOfMode(mode);
    const CCodeMap::CodePtr current = map->GetCurrent();
    // A broken chain in the stored codes must not list forever.
    const auto walkByNext = [&records](const CCodeMap& walked, CCodeMap::CodePtr record, bool negated) {
        // One step more than the map has records is enough for a sound chain to end by itself at a
        // failed lookup. A chain that loops back stops when the steps run out.
        int steps = walked.GetCount() + 1;
        while (record && steps-- > 0) {
            records.push_back(record);
            // Modifiers and E/M codes are keyed by negative ids. Forcing the sign makes a stored
            // link of 7 or -7 both lead to key -7.
            const int next = negated ? -std::abs(record->GetNext()) : record->GetNext();
            record = walked.Lookup(next);
        }
    };
    const auto walkInOrder = [&records](CCodeMap::Position from) {
        for (; from != CCodeMap::Position(); ++from) {
            records.push_back(from->code);
        }
    };
    // Scans for the key because the walk needs a position to go on from, not just a record. The
    // caller has already found that key with Lookup.
    const auto positionOf = [](const CCodeMap& walked, int key) {
        auto it = walked.begin();
        while (it != walked.end() && it->key != key) {
            ++it;
        }
        return it;
    };

    switch (mode) {
    case KindICDCode: {
        const CCodeMap::CodePtr chosen = map->GetCurrent();
        if (chosen) {
            int low = 0;
            int high = 0;
            QString titleCode;
            IcdRange(*chosen, low, high, titleCode);
            m_title = QStringLiteral("ICD-9-[%1%2]").arg(Trimmed(titleCode), ModifierMark());
            m_codeSet->LoadIcdRange(low, high);
        } else {
            // Without a chosen procedure there is no range, so the map is emptied. Otherwise the
            // diagnoses of an earlier procedure would be listed.
            m_codeSet->GetMap(KindICDCode)->Clear();
        }
        // In the order loaded, which is the order listed; the listing sorts them only when it is not.
        const std::span<const CCodeMap::Entry> loaded = m_codeSet->GetMap(KindICDCode)->InInsertionOrder();
        records.reserve(loaded.size());
        for (const CCodeMap::Entry& entry : loaded) {
            records.push_back(entry.code);
        }
        break;
    }
    case KindFavoriteICD: {
        walkInOrder(m_codeSet->GetMap(KindFavoriteICD)->begin());
        break;
    }
    case KindCategory:
    case KindCode:
    case KindFavoriteCPT:
        // A current record means a group is open, and its first child has the id just after the
        // group's: group 40 starts at 41. Categories then follow their next links, while the other
        // two go on in map order from that entry.
        if (current) {
            const CCodeMap::CodePtr first = map->Lookup(current->GetCodeId() + 1);
            if (first && mode == KindCategory) {
                walkByNext(*map, first, false);
            } else if (first) {
                walkInOrder(positionOf(*map, current->GetCodeId() + 1));
            } else if (mode == KindCategory) {
                // A category without child categories: its codes.
                m_codeSet->Load(KindCode);
                // Written through the reference, so the caller also changes to the code list. The
                // title, the buttons and the reselection of the procedure then fit codes rather
                // than categories.
                mode = KindCode;
                walkInOrder(m_codeSet->GetMap(KindCode)->begin());
            } else {
                walkInOrder(map->begin());
            }
        } else if (mode == KindFavoriteCPT) {
            m_title = QStringLiteral("CPT []");
            walkInOrder(map->begin());
        } else {
            // With nothing open this is the top level, the place where the way into the CPT
            // favorites is offered. Categories start there from the record with id 2.
            favoritesRow = true;
            if (mode == KindCategory) {
                walkByNext(*map, map->Lookup(2), false);
            } else {
                walkInOrder(map->FindFirstRecord());
            }
        }
        break;
    case KindModifier:
    case KindEMCode:
        // The ids run downwards here: the first child of group -10 is -11, and the top level
        // starts at -2. Both walks therefore use the negated links.
        if (current) {
            walkByNext(*map, map->Lookup(current->GetCodeId() - 1), true);
        } else {
            m_title = QStringLiteral("CPT []");
            walkByNext(*map, map->Lookup(-2), true);
        }
        break;
    default:
        break;
    }
    return records;
}

// The rows of one listing, made before they go into the list in one step.
struct CDrillDownView::Fill
{
    // The font has to be the list's own, because the text widths measured with it become the
    // column widths.
    explicit Fill(const QFont& font) : widest0(font), widest1(font) {}
    std::vector<CGridListCtrl::RowInit> rows;
    CWidestText widest0;
    CWidestText widest1;
    // The row to select once the rows are in the list, or -1 for none.
    int selectRow = -1;
};

// Adds one row to the fill, measures its texts and records its code in m_rowCodes. A null code
// makes the favorites row. It reads m_mode, so ShowMode must have stored the final mode first.
void CDrillDownView::AddRow(std::shared_ptr<CCode> code, Fill& fill)
{
    QString text0 = code ? Trimmed(code->GetString1()) : QStringLiteral("My CPT Favorites");
    // E/M groups have no description.
    const bool described = code && !(m_mode == KindEMCode && code->GetType() == 1);
    QString text1 = described ? Trimmed(code->GetString2()) : QString();
    fill.widest0.Add(text0);
    fill.widest1.Add(text1);
    // The chosen procedure is shown selected again, in the lists it was chosen from only.
    const bool procedureList = m_mode == KindCode || m_mode == KindEMCode || m_mode == KindFavoriteCPT;
    // The size before the new row is added is that row's index. Only the first match is kept,
    // should the same id be listed twice.
    if (code && procedureList && code->GetCodeId() == m_selectedProcedureId && fill.selectRow < 0) {
        fill.selectRow = int(fill.rows.size());
    }
    // A row's data is its record's place in m_rowCodes plus one; 0 is a row without a record.
    quintptr data = 0;
    if (code) {
        m_rowCodes.push_back(std::move(code));
        data = m_rowCodes.size();
    }
    fill.rows.push_back({{std::move(text0), std::move(text1)}, data});
}

// Replaces the listing and everything that refers to its rows. While m_filling is set,
// OnListItemChanged ignores the list's signals; without that, selecting a row during the fill
// would open it or note it as the user's choice. Each way out has to clear m_filling and turn
// redrawing on again.
void CDrillDownView::ShowMode(int mode)
{
    m_mode = mode;
    m_filling = true;
    m_list->DeleteAllItems();
    m_rowCodes.clear();
    // Row indexes of an earlier search mean nothing in a new list.
    m_matches.clear();
    m_nextMatch = -1;
    m_lastFound = -1;
    m_searchOpen = 0;
    m_icdFolded.clear();
    m_list->SetRedraw(false);

    CCodeMap* map = MapOfMode(mode);
    if (mode == KindCategory || mode == KindCode || mode == KindModifier || mode == KindEMCode) {
        // Kept for IcdRange, which runs in a mode that does not refresh it. The value is then
        // still that of the list the procedure was chosen in.
        m_headPrevious = map->GetHeadPrevious();
    }
    if (IsIcdMode(mode)) {
        m_ticked = 0;
    }
    // MapOfMode gives the procedure map for KindICDCode, so that is the map tested there. Favorite
    // diagnoses are exempt: with none stored the list opens empty, and the charge can still be
    // saved without a diagnosis.
    if (mode != KindFavoriteICD && map->IsEmpty()) {
        m_list->SetRedraw(true);
        m_filling = false;
        pellix::ShowMessage(QStringLiteral("No codes in this category.\n"), QStringLiteral("Info"),
                            MB_OK | MB_ICONEXCLAMATION);
        pellix::ui::ShowInputPanel(false);
        // Posted: the frame may still be setting this view up.
        LeaveTo(IDD_CODES, true);
        return;
    }

    m_list->SetExtendedStyle(IsIcdMode(mode) ? (LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES) : LVS_EX_FULLROWSELECT);
    Fill fill(m_list->font());
    std::vector<CCodeMap::CodePtr> records;
    {
        CWaitCursor wait;
        bool favoritesRow = false;
        records = RecordsToList(mode, favoritesRow);
        // RecordsToList may have turned a category listing into a code listing. The member and the
        // map have to follow before AddRow and the titles use them.
        m_mode = mode;
        map = MapOfMode(mode);
        if (favoritesRow) {
            AddRow(nullptr, fill);
        }
        // The open group, or in the ICD modes the accepted procedure. Null means the top level,
        // which the titles and the group filter below depend on.
        const CCodeMap::CodePtr current = map->GetCurrent();
        fill.rows.reserve(records.size() + 1);
        m_rowCodes.reserve(records.size());
        if (IsIcdMode(mode)) {
            // These lists show sorted by description: the records are put in that order before the
            // rows are made, as the column sort would leave them, instead of filling the list twice.
            // The ICD-9 codes of a procedure are loaded in that order already.
            const auto byDescription = [](const CCodeMap::CodePtr& a, const CCodeMap::CodePtr& b) {
                return QStringView(a->GetString2()).compare(QStringView(b->GetString2())) < 0;
            };
            if (!std::is_sorted(records.begin(), records.end(), byDescription)) {
                SortByDescription(records);
            }
        }
        for (CCodeMap::CodePtr& record : records) {
            const int type = record->GetType();
            // The last record with a positive type decides m_level: 1 for groups, 2 for codes. It
            // is taken before the skip below, so a record that is not listed still counts, and a
            // listing without such a record keeps the earlier level.
            if (type > 0) {
                m_level = type;
            }
            switch (mode) {
            case KindCategory:
            case KindFavoriteCPT:
                if (type == 2) {
                    m_title = QStringLiteral("My CPT Favorites");
                } else {
                    m_title = QStringLiteral("CPT-[%1]")
                                  .arg(current ? Trimmed(current->GetString1()) : QStringLiteral("My CPT Favorites"));
                }
                break;
            case KindCode:
                m_title = QStringLiteral("Procedure Codes");
                break;
            case KindModifier:
                m_title = QStringLiteral("Modifiers");
                break;
            case KindEMCode:
                m_title = QStringLiteral("EM Procedure Codes");
                break;
            case KindFavoriteICD: {
                const CCodeMap::CodePtr& chosen = m_codeSet->GetMap(KindCode)->GetCurrent();
                m_title = QStringLiteral("ICD-9-[%1%2]")
                              .arg(chosen ? Trimmed(chosen->GetString1()) : QString(), ModifierMark());
                break;
            }
            default:
                break; // mode 10: set with the range
            }
            // The top level of the modifiers and E/M codes lists groups only.
            if ((mode == KindModifier || mode == KindEMCode) && type == 2 && !current) {
                continue;
            }
            // Records whose type is zero or less get no row. The record is moved out here, so
            // nothing after this in the loop may use it.
            if (type > 0) {
                AddRow(std::move(record), fill);
            }
        }
        m_list->AppendItems(std::move(fill.rows));
        if (fill.selectRow >= 0) {
            // Done while m_filling is still set, so that showing the earlier choice again does not
            // count as a new tap on it.
            m_list->SetItemSelected(fill.selectRow, true);
            m_list->EnsureVisible(fill.selectRow);
        }
        if (mode == KindCode || mode == KindEMCode || mode == KindFavoriteCPT) {
            m_title += ModifierMark();
        }
        const int widest0 = fill.widest0.Widest();
        const int widest1 = fill.widest1.Widest();
        // The check box takes part of the first column in the ICD modes, hence the wider
        // allowance.
        const int room = IsIcdMode(mode) ? 30 : 10;
        // Never narrower than the heading, or a column of short codes clips "Code".
        const QFontMetrics header(m_list->header()->font());
        const int heading0 = header.horizontalAdvance(m_list->GetColumnText(0)) + 12;
        const int heading1 = header.horizontalAdvance(m_list->GetColumnText(1)) + 12;
        // A column in which no row has text is closed to width 0. Otherwise it gets the larger of
        // text plus room and heading plus 12: in an ICD list, a widest code of 40 gives 70, which
        // beats a heading of 28 with its 40.
        m_list->SetColumnWidth(0, widest0 > 0 ? std::max(widest0 + room, heading0) : 0);
        m_list->SetColumnWidth(1, widest1 > 0 ? std::max(widest1 + room, heading1) : 0);
        m_titleLabel->setText(m_title);
        if (IsIcdMode(mode)) {
            // Records the order the rows already have, by description ascending. The first click
            // on that heading then reverses them instead of sorting them the same way again.
            s_sortColumn = 1;
            s_sortAscending = true;
        }
    }
    m_list->SetRedraw(true);
    m_filling = false;
    UpdateButtons();
}

// Handles both ticks and selection changes, which arrive through the same signal. A tick updates
// the count, a new selection by tap opens the row, and one made with the keyboard is only noted.
void CDrillDownView::OnListItemChanged(int row, unsigned changed, unsigned oldState, unsigned newState)
{
    if (m_filling || IsLeaving() || (changed & LVIF_STATE) == 0) {
        return;
    }
    if (IsIcdMode(m_mode) && ((oldState ^ newState) & LVIS_STATEIMAGEMASK) != 0) {
        // The check box state sits in bits 12 to 15 as 1 for unticked and 2 for ticked. An old
        // state of 0x1000 shifts down to 1, so the box was empty and has now been ticked; from 2
        // it was cleared.
        if (((oldState & LVIS_STATEIMAGEMASK) >> 12) == 1) {
            ++m_ticked;
        } else if (m_ticked > 0) {
            --m_ticked;
        }
        // UpdateButtons tests for level 1 first and then shows the back button alone. Level 2
        // makes sure a tick leads to the diagnosis buttons.
        m_level = 2;
        UpdateButtons();
        if (m_ticked >= 5) {
            pellix::ShowMessage(QStringLiteral("You cannot select more than 4 ICD 9 codes."), QStringLiteral("Sorry."),
                                MB_OK | MB_ICONEXCLAMATION);
            m_list->SetCheck(row, false); // its own change brings the count back to 4
            return;
        }
    }
    // Only a row that has just become selected is acted on: a deselection or a tick is not a tap.
    if ((newState & LVIS_SELECTED) == 0 || (oldState & LVIS_SELECTED) != 0) {
        UpdateButtons();
        return;
    }
    const int selected = FirstSelectedRow();
    if (selected < 0) {
        return;
    }
    // The arrow keys only move the selection; Return or a tap opens what is selected. Drilling on
    // every key would open the first group at the first Down.
    if (m_list->IsKeyboardSelecting()) {
        const CCodeMap::CodePtr record = RowCode(selected);
        if (record && record->GetType() != 1) {
            NoteChosenRow(*record);
        }
        UpdateButtons();
        return;
    }
    // This may rebuild the list, after which the row index means nothing, so it has to stay the
    // last step.
    OpenRow(selected);
}

// Remembers the choice for later listings: AddRow selects the row with this id again when the user
// returns. In the modifier and ICD lists the id is left alone, so choosing there does not lose the
// procedure.
void CDrillDownView::NoteChosenRow(const CCode& record)
{
    if (m_mode == KindCode || m_mode == KindEMCode || m_mode == KindFavoriteCPT) {
        m_selectedProcedureId = record.GetCodeId();
    }
    if (record.GetType() > 0) {
        m_level = record.GetType();
    }
}

void CDrillDownView::OnListReturn(int row)
{
    if (IsLeaving() || m_filling) {
        return;
    }
    int selected = FirstSelectedRow();
    if (selected < 0 && row >= 0) {
        // The focus sits on a row nobody selected yet: Return takes that row.
        m_filling = true;
        // With m_filling set, the selection does not reach OnListItemChanged. Otherwise a group
        // would be opened there and then once more further down.
        m_list->SetItemSelected(row, true);
        m_filling = false;
        selected = row;
        if (const CCodeMap::CodePtr record = RowCode(row); record && record->GetType() != 1) {
            NoteChosenRow(*record);
        }
        UpdateButtons();
    }
    if (selected < 0) {
        return;
    }
    const CCodeMap::CodePtr record = RowCode(selected);
    if (!record || record->GetType() == 1) {
        OpenRow(selected);
        return;
    }
    // A code: Return accepts it, as the accept button would, where that button is offered.
    if (!GetButton(IDC_ACCEPT)->isHidden()) {
        // The button's own state is the condition, so Return follows the mode and level rules of
        // UpdateButtons without a second copy of them.
        ExecuteCommand(IDC_ACCEPT);
    }
}

// Opens the favorites for the row without a record, goes down into a group, or notes a code as
// chosen. Only the first two change the listing, and so only they push a back record.
void CDrillDownView::OpenRow(int selected)
{
    CCodeMap* map = MapOfMode(m_mode);
    // Taken before anything changes: the current record, the mode, the parent map and the parent's
    // own current record are what OnBack needs to list this level again.
    BackRecord back{map->GetCurrent(), m_mode, map->GetParent(),
                    map->GetParent() != nullptr ? map->GetParent()->GetCurrent() : nullptr};
    const CCodeMap::CodePtr record = RowCode(selected);
    if (!record) {
        m_backStack.push_back(std::move(back));
        m_codeSet->SetBrowseKind(kFavoritesRowMode);
        ShowMode(kFavoritesRowMode);
    } else if (record->GetType() == 1) {
        m_backStack.push_back(std::move(back));
        // Listing the same mode with the group as current record shows its children. If that turns
        // into the code list, the back record still names the mode the group was opened in.
        map->SetCurrent(record);
        ShowMode(m_mode);
    } else {
        NoteChosenRow(*record);
        UpdateButtons();
    }
}

void CDrillDownView::OnListColumnClick(int column)
{
    if (column != 0 && column != 1) {
        return;
    }
    // Only a click on the column already sorted turns the direction; another column takes over the
    // present one. After an ICD listing, a click on Description sorts descending, and a click on
    // Code after that also sorts descending.
    if (column == s_sortColumn) {
        s_sortAscending = !s_sortAscending;
    }
    s_sortColumn = column;
    SortList();
}

// Takes the rows out, sorts them and fills the list again with the same item data. m_rowCodes
// keeps its order, so RowCode stays right. The ticks are put back under m_filling, which leaves
// m_ticked at its count.
void CDrillDownView::SortList()
{
    struct Row
    {
        QString text0;
        QString text1;
        CCodeMap::CodePtr code;
        quintptr data;
        bool checked;
        bool selected;
    };
    std::vector<Row> rows;
    const int count = m_list->GetItemCount();
    rows.reserve(size_t(count));
    const QList<int> selected = m_list->GetSelectedRows();
    for (int row = 0; row < count; ++row) {
        rows.push_back({m_list->GetItemText(row, 0), m_list->GetItemText(row, 1), RowCode(row),
                        m_list->GetItemData(row), m_list->GetCheck(row), selected.contains(row)});
    }
    const int column = s_sortColumn;
    const bool ascending = s_sortAscending;
    // A row without a record goes last either way; texts compare untrimmed and case-sensitive.
    std::stable_sort(rows.begin(), rows.end(), [column, ascending](const Row& a, const Row& b) {
        if (!a.code || !b.code) {
            return a.code && !b.code;
        }
        const QString& ta = column == 0 ? a.code->GetString1() : a.code->GetString2();
        const QString& tb = column == 0 ? b.code->GetString1() : b.code->GetString2();
        const int order = QString::compare(ta, tb, Qt::CaseSensitive);
        // Both comparisons are strict, as std::stable_sort requires, and rows with equal texts
        // keep their present order in either direction.
        return ascending ? order < 0 : order > 0;
    });

    // Search matches follow their rows.
    std::vector<quintptr> matched;
    // Row numbers are turned into item data before the list is emptied, and back into rows
    // afterwards. m_matches keeps its own order, so m_nextMatch still points at the same match.
    for (int row : m_matches) {
        matched.push_back(m_list->GetItemData(row));
    }
    const quintptr lastFound = m_lastFound >= 0 ? m_list->GetItemData(m_lastFound) : 0;

    // The earlier value is put back at the end, so a sort inside a fill would not end that fill's
    // protection.
    const bool wasFilling = m_filling;
    m_filling = true;
    m_list->SetRedraw(false);
    m_list->DeleteAllItems();
    std::vector<CGridListCtrl::RowInit> inits;
    inits.reserve(rows.size());
    for (Row& r : rows) {
        inits.push_back({{std::move(r.text0), std::move(r.text1)}, r.data});
    }
    m_list->AppendItems(std::move(inits));
    for (size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].checked) {
            m_list->SetCheck(int(row), true);
        }
        if (rows[row].selected) {
            m_list->SetItemSelected(int(row), true);
        }
    }
    for (size_t i = 0; i < m_matches.size(); ++i) {
        m_matches[i] = m_list->FindItemByData(matched[i]);
    }
    m_lastFound = m_lastFound >= 0 ? m_list->FindItemByData(lastFound) : -1;
    m_list->SetRedraw(true);
    m_filling = wasFilling;
}

bool CDrillDownView::OnCommand(int id)
{
    switch (id) {
    case IDC_BACK:
        OnBack();
        return true;
    case IDC_SEARCH:
        OnSearch();
        return true;
    case IDC_ACCEPT:
        // One accept at a time: a second activation while one runs makes no second charge.
        if (!m_accepting) {
            m_accepting = true;
            OnAccept();
            m_accepting = false;
        }
        return true;
    case IDC_MODIFIERS:
        OnModifiers();
        return true;
    case IDC_SAVE_FAVORITES:
        OnSaveFavorites();
        return true;
    case IDC_ICD_FAVORITES:
        OnIcdFavorites();
        return true;
    case IDC_SAVE_NO_DIAGNOSIS:
        // The same flag guards both saving commands, so neither can start while the other is
        // running and about to give the charge away.
        if (!m_accepting) {
            m_accepting = true;
            OnSaveWithoutDiagnosis();
            m_accepting = false;
        }
        return true;
    case IDC_FIND_NEXT:
        OnFindNext();
        return true;
    default:
        return CBaseFormView::OnCommand(id);
    }
}

// Restores the level saved by OpenRow and lists it again. Accepting and opening the modifiers or
// favorite diagnoses push nothing, so back from those lists goes to the level saved when the last
// group was opened, or leaves the view if there is none.
void CDrillDownView::OnBack()
{
    if (m_backStack.empty()) {
        LeaveTo(IDD_CODES, false);
        return;
    }
    // Moved out before the pop, which destroys the stack's entry.
    const BackRecord back = std::move(m_backStack.back());
    m_backStack.pop_back();
    CCodeMap* map = MapOfMode(back.mode);
    map->SetCurrent(back.current);
    map->SetParent(back.parent);
    if (back.parent != nullptr) {
        back.parent->SetCurrent(back.parentCurrent);
    }
    // Back out of the favourites: a modifier chosen later returns to the categories.
    if (m_codeSet->GetBrowseKind() == KindFavoriteCPT && back.mode != KindFavoriteCPT && back.mode != KindModifier) {
        // Codes are reached by opening a category, so the category list is stored as the place to
        // return to.
        m_codeSet->SetBrowseKind(back.mode == KindCode ? KindCategory : back.mode);
    }
    ShowMode(back.mode);
}

// Clearing the current modifier lists the top groups and also drops an earlier choice. Going back
// without accepting therefore leaves no modifier chosen.
void CDrillDownView::OnModifiers()
{
    m_codeSet->GetMap(KindModifier)->SetCurrent(nullptr);
    ShowMode(KindModifier);
}

void CDrillDownView::OnIcdFavorites()
{
    ShowMode(KindFavoriteICD);
}

// Fills one diagnosis slot; m_charge must exist and slot must be below CCharge::kDiagnosisSlots.
// The charge and the procedure map share one new copy, separate from the listed record, and the
// slot's code and id are set together so that they agree.
void CDrillDownView::SetDiagnosis(int slot, const CCode& record)
{
    auto copy = std::make_shared<CCode>();
    *copy = record;
    m_codeSet->GetMap(KindCode)->Insert(copy->GetCodeId(), copy);
    m_charge->SetIcdCode(slot, copy);
    m_charge->SetIcdId(slot, copy->GetCodeId());
}

// What accept means depends on the list: a procedure starts the charge and leads to the diagnoses,
// a modifier is remembered and the browsing resumes, and diagnoses complete the charge and save
// it. Groups are not accepted as procedures or modifiers.
void CDrillDownView::OnAccept()
{
    const int mode = m_mode;
    if (mode == KindCode || mode == KindEMCode || mode == KindFavoriteCPT) {
        const CCodeMap::CodePtr record = RowCode(FirstSelectedRow());
        if (!record || record->GetType() != 2) {
            return;
        }
        // A charge still here comes from a procedure accepted earlier and then backed out of. It
        // is reused, and the new procedure replaces the old one in it.
        if (!m_charge) {
            m_charge = std::make_unique<CCharge>();
        }
        m_charge->SetCptCode(record);
        m_charge->SetCptId(record->GetCodeId());
        if (const CCodeMap::CodePtr& modifier = m_codeSet->GetMap(KindModifier)->GetCurrent()) {
            m_charge->SetModCode(modifier);
            m_charge->SetModId(modifier->GetCodeId());
        }
        m_charge->SetProcDate(m_codeSet->GetProcedureDate());
        // The sign of the id tells the code list from the others. Id 42 gives ChargeSourceCode in
        // any of the three modes, while -11 gives ChargeSourceEMCode from the E/M list and
        // ChargeSourceCptFavorite from the favorites.
        if (m_charge->GetCptId() >= 0) {
            m_charge->SetSource(ChargeSourceCode);
        } else {
            m_charge->SetSource(mode == KindEMCode ? ChargeSourceEMCode : ChargeSourceCptFavorite);
        }
        // Set even for a procedure from the E/M or favorites list, because the diagnosis lists
        // read the chosen procedure from this map. Only the code list leads to a range of
        // diagnoses; the other two go to the favorite ones.
        m_codeSet->GetMap(KindCode)->SetCurrent(record);
        ShowMode(mode == KindCode ? KindICDCode : KindFavoriteICD);
        return;
    }
    if (mode == KindModifier) {
        const CCodeMap::CodePtr record = RowCode(FirstSelectedRow());
        m_codeSet->GetMap(KindModifier)->SetCurrent(record && record->GetType() == 2 ? record : nullptr);
        // The modifier groups opened on the way are done with: back goes where it went before.
        while (!m_backStack.empty() && m_backStack.back().mode == KindModifier) {
            m_backStack.pop_back();
        }
        // The map of that kind still has its current group, so the user gets back to the level
        // left for the modifiers and not to the top.
        ShowMode(m_codeSet->GetBrowseKind());
        return;
    }
    if (!IsIcdMode(mode) || !m_charge) {
        return;
    }
    // Slots are filled without gaps and in row order, not in the order of ticking: ticks on rows
    // 2, 5 and 9 go to slots 0, 1 and 2.
    int slot = 0;
    for (int row = 0; row < m_list->GetItemCount() && slot < CCharge::kDiagnosisSlots; ++row) {
        const CCodeMap::CodePtr record = RowCode(row);
        if (m_list->GetCheck(row) && record && record->GetType() == 2) {
            SetDiagnosis(slot++, *record);
        }
    }
    if (slot == 0) {
        const CCodeMap::CodePtr record = RowCode(FirstSelectedRow());
        if (!record) {
            // Nothing ticked and nothing selected: the charge stays open rather than being saved bare.
            pellix::ShowMessage(QStringLiteral("Tick or select an ICD-9 code first, or save without diagnosis."),
                                QStringLiteral("Info"), MB_OK | MB_ICONINFORMATION);
            return;
        }
        SetDiagnosis(slot++, *record);
    }
    // The unused slots are emptied explicitly, with a null code and id -1, so each slot has a
    // defined value when the charge is saved.
    for (; slot < CCharge::kDiagnosisSlots; ++slot) {
        m_charge->SetIcdCode(slot, nullptr);
        m_charge->SetIcdId(slot, -1);
    }
    SaveCharge(true);
    m_codeSet->GetMap(mode)->Clear();
    LeaveTo(IDD_CODES, false);
}

void CDrillDownView::OnSaveWithoutDiagnosis()
{
    // A charge exists only once a procedure has been accepted, so before that the command does
    // nothing.
    if (!m_charge) {
        return;
    }
    for (int slot = 0; slot < CCharge::kDiagnosisSlots; ++slot) {
        m_charge->SetIcdId(slot, -1);
        m_charge->SetIcdCode(slot, nullptr);
    }
    SaveCharge(false);
    LeaveTo(IDD_CODES, false);
}

// Hands the charge to the patient's current visit and saves the patient. It needs m_charge to be
// set; without a current visit it shows a message and keeps the charge.
void CDrillDownView::SaveCharge(bool waitCursor)
{
    CPatient* patient = m_patientSet != nullptr ? m_patientSet->GetList()->GetCurrent() : nullptr;
    CPatientVisit* visit = patient != nullptr ? patient->GetVisits().GetCurrent() : nullptr;
    if (visit == nullptr) {
        pellix::ShowMessage(QStringLiteral("There is no current visit to add the charge to."), QStringLiteral("Error"),
                            MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    patient->SetState(StateModified);
    visit->SetState(StateModified);
    m_charge->SetState(StateModified);
    m_charge->SetVisit(visit);
    m_charge->SetVisitId(visit->GetVisitId());
    m_charge->SetPatientId(visit->GetVisitPatientId());
    // Ownership passes to the visit and m_charge is null from here on, so whatever is set on the
    // charge has to be set above.
    visit->GetCharges().Add(std::move(m_charge));
    if (waitCursor) {
        CWaitCursor wait;
        m_patientSet->SaveCurrent();
    } else {
        m_patientSet->SaveCurrent();
    }
}

// Saves the ticked codes of the ICD-9 list, or else the selected row, as favorites. Copies are
// stored, so the state set on them does not touch the listed records.
void CDrillDownView::OnSaveFavorites()
{
    const auto copyOf = [](const CCode& record) {
        auto copy = std::make_shared<CCode>();
        *copy = record;
        copy->SetState(StateNew);
        copy->SetState(StateModified);
        copy->SetVolatile(0);
        return copy;
    };
    int added = 0;
    bool failed = false;
    if (m_mode == KindICDCode) {
        for (int row = 0; row < m_list->GetItemCount(); ++row) {
            const CCodeMap::CodePtr record = RowCode(row);
            if (!m_list->GetCheck(row) || !record) {
                continue;
            }
            if (FAILED(m_codeSet->AddFavoriteIcd(copyOf(*record)))) {
                failed = true;
                break;
            }
            ++added;
        }
    }
    // Reached in the lists without ticks, with nothing ticked, or when the first ticked code could
    // not be added. The selected row is then saved alone, and its own result decides the message.
    if (added == 0) {
        if (const CCodeMap::CodePtr record = RowCode(FirstSelectedRow())) {
            const auto copy = copyOf(*record);
            const HRESULT hr =
                m_mode == KindICDCode ? m_codeSet->AddFavoriteIcd(copy) : m_codeSet->AddFavoriteCpt(copy);
            if (FAILED(hr)) {
                pellix::ShowMessage(QStringLiteral("Failed to save favorite(s)"), QStringLiteral("Error"),
                                    MB_OK | MB_ICONEXCLAMATION);
                return;
            }
            added = 1;
            failed = false;
        }
    }
    if (failed) {
        pellix::ShowMessage(QStringLiteral("Failed to save favorite(s)"), QStringLiteral("Error"),
                            MB_OK | MB_ICONEXCLAMATION);
    } else {
        pellix::ShowMessage(QStringLiteral("Successfully saved %1 favorite(s)").arg(added), QStringLiteral("Success"),
                            MB_OK);
    }
}

void CDrillDownView::SelectMatch(int row)
{
    m_list->SetItemSelected(row, true);
    m_list->EnsureVisible(row);
    m_lastFound = row;
}

// The button works as a toggle: the first press opens the search fields, the second closes them
// and runs the search. Matches are stored as row numbers, which SortList keeps up to date and
// ShowMode discards.
void CDrillDownView::OnSearch()
{
    m_searchOpen = m_searchOpen != 0 ? 0 : 1;
    UpdateButtons();
    if (m_searchOpen == 1) {
        m_searchText->setFocus();
        return;
    }
    {
        CWaitCursor wait;
        m_matches.clear();
        m_nextMatch = -1;
        const QString text = m_searchText->text();
        if (m_searchField->currentIndex() == 0) {
            for (int row = 0; row < m_list->GetItemCount(); ++row) {
                // Codes match from their start and descriptions anywhere: "25" finds the code
                // "250.00" but not "125". An empty text matches every row.
                if (m_list->GetItemText(row, 0).startsWith(text, Qt::CaseInsensitive)) {
                    m_matches.push_back(row);
                }
            }
        } else if (IsIcdMode(m_mode)) {
            // The listed records are in description order: matches come in that order whatever
            // column the rows are sorted by. Folded at the first description search of a listing:
            // most listings are never searched.
            if (m_icdFolded.size() != m_rowCodes.size()) {
                // ShowMode empties m_icdFolded, so a differing size means this listing has not
                // been folded yet. The entry at an index belongs to the code at the same index in
                // m_rowCodes.
                m_icdFolded.clear();
                m_icdFolded.reserve(m_rowCodes.size());
                for (const CCodeMap::CodePtr& code : m_rowCodes) {
                    m_icdFolded.push_back(code->GetString2().toUpper());
                }
            }
            const QString upper = text.toUpper();
            const int rows = m_list->GetItemCount();
            for (std::size_t index = 0; index < m_rowCodes.size(); ++index) {
                if (m_icdFolded[index].contains(upper)) {
                    // Until the rows are sorted again, a code's row is its place in the list.
                    const quintptr data = index + 1;
                    // The code at index 4 has data 5. If row 4 still holds 5 it is the row; after
                    // a sort it may not, and the slower search by data finds it.
                    const int row = int(index) < rows && m_list->GetItemData(int(index)) == data
                                        ? int(index)
                                        : m_list->FindItemByData(data);
                    if (row >= 0) {
                        m_matches.push_back(row);
                    }
                }
            }
        }
    }
    if (m_matches.empty()) {
        pellix::ShowMessage(QStringLiteral("No partial match on your criteria."), QStringLiteral("Not found"), MB_OK);
    } else {
        if (m_lastFound >= 0) {
            m_list->SetItemSelected(m_lastFound, false);
        }
        // Zero means the first match is the one selected now. It also makes UpdateButtons show the
        // find-next button, even for a single match.
        m_nextMatch = 0;
        SelectMatch(m_matches.front());
    }
    UpdateButtons();
}

// With three matches, the search selects match 0. The first call turns 0 into 1, selects match 1
// and moves on to 2; the second selects match 2 and sets -1, which hides the button. With a single
// match, the first call only deselects it and ends the run.
void CDrillDownView::OnFindNext()
{
    if (m_matches.empty()) {
        return;
    }
    if (m_lastFound >= 0) {
        m_list->SetItemSelected(m_lastFound, false);
    }
    if (m_nextMatch == 0) {
        m_nextMatch = 1;
    }
    if (m_nextMatch < 0 || m_nextMatch >= int(m_matches.size())) {
        m_nextMatch = -1; // no wrap-around
        UpdateButtons();
        return;
    }
    SelectMatch(m_matches[size_t(m_nextMatch)]);
    ++m_nextMatch;
    if (m_nextMatch >= int(m_matches.size())) {
        m_nextMatch = -1;
    }
    UpdateButtons();
}

// Collects the widgets that fit the level and mode, then shows those and hides the rest. The order
// of the tests matters, as level 1 wins over any mode and leaves just the back button. A
// combination that no branch names hides everything.
void CDrillDownView::UpdateButtons()
{
    const bool selected = m_list->GetSelectedCount() > 0;
    const bool match = m_nextMatch >= 0 && m_nextMatch < int(m_matches.size());
    std::vector<QWidget*> shown;
    const auto show = [&shown, this](int id) { shown.push_back(GetButton(id)); };
    if (m_level == 1 || (m_level == -1 && m_mode == KindCode)) {
        show(IDC_BACK);
    } else if (m_level == 2 && m_mode == KindCode) {
        show(IDC_BACK);
        show(IDC_SAVE_FAVORITES);
        show(IDC_MODIFIERS);
        if (selected) {
            show(IDC_ACCEPT);
        }
    } else if (m_level == 2 && m_mode == KindEMCode) {
        show(IDC_BACK);
        show(IDC_SAVE_FAVORITES);
        show(IDC_MODIFIERS);
        show(IDC_ACCEPT);
    } else if (m_level == 2 && m_mode == KindModifier) {
        show(IDC_BACK);
        if (selected) {
            show(IDC_ACCEPT);
        }
    } else if (IsIcdMode(m_mode)) {
        show(IDC_SEARCH);
        if (match) {
            show(IDC_FIND_NEXT);
        }
        show(IDC_BACK);
        if (m_searchOpen != 0) {
            // The search fields take the place of the accept, save and favorites buttons while a
            // search is being typed.
            shown.push_back(m_searchField);
            shown.push_back(m_searchText);
        } else {
            if (m_mode == KindICDCode) {
                show(IDC_SAVE_FAVORITES);
            }
            show(IDC_ACCEPT);
            show(IDC_SAVE_NO_DIAGNOSIS);
            if (m_mode == KindICDCode) {
                show(IDC_ICD_FAVORITES);
            }
        }
    } else if (m_mode == KindFavoriteCPT) {
        show(IDC_BACK);
        show(IDC_MODIFIERS);
        if (selected) {
            show(IDC_ACCEPT);
        }
    }
    std::vector<QWidget*> all(std::begin(m_buttons), std::end(m_buttons));
    all.push_back(m_searchField);
    all.push_back(m_searchText);
    for (QWidget* widget : all) {
        widget->setVisible(std::find(shown.begin(), shown.end(), widget) != shown.end());
    }
}

// Asks the frame for another view and passes the data sets along, so the code set and patient set
// carry over. Without a frame nothing happens and the view is not marked as leaving.
void CDrillDownView::LeaveTo(int templateId, bool post)
{
    IViewFrame* frame = GetParentFrame();
    if (frame == nullptr) {
        return;
    }
    // Nothing more is done here once the switch is asked for.
    SetLeaving();
    // Posting lets the present call finish first, which ShowMode needs when it finds an empty list
    // during the view's own setup.
    if (post) {
        frame->PostSwitchView(templateId, GetDataSetMap());
    } else {
        frame->SendSwitchView(templateId, GetDataSetMap());
    }
}
