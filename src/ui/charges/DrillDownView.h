#pragma once

#include "ui/kit/BaseFormView.h"

#include <QString>

#include <deque>
#include <memory>
#include <vector>

class CCharge;
class CCode;
class CCodeList;
class CCodeMap;
class CCodeSet;
class CGridListCtrl;
class CIconButton;
class CPatientSet;
class QComboBox;
class QLabel;
class QLineEdit;

// The code browser (template 316), where one charge is put together: a procedure from the CPT
// categories, the E/M codes or the CPT favourites, an optional modifier, then up to four ICD-9 codes;
// the charge is added to the current visit and the patient saved. The view owns the charge until it
// is handed to the visit, its back stack and the list of the ICD-9 codes shown; the code and patient
// sets belong to the view's map. A failed save is reported by the patient set; the view then leaves.
class CDrillDownView : public CBaseFormView
{
    Q_OBJECT
public:
    static constexpr int IDC_TITLE = 1021, IDC_LIST = 1022, IDC_SEARCH_TEXT = 1023, IDC_SEARCH_FIELD = 1039;
    static constexpr int IDC_SEARCH = 1011, IDC_ACCEPT = 1012, IDC_MODIFIERS = 1013, IDC_SAVE_FAVORITES = 1014,
                         IDC_SAVE_NO_DIAGNOSIS = 1015, IDC_ICD_FAVORITES = 1016, IDC_FIND_NEXT = 1017, IDC_BACK = 1024;
    static constexpr int kButtonCount = 8;

    explicit CDrillDownView(QWidget* parent = nullptr);
    ~CDrillDownView() override;

    int AttachDataSets() override;
    void OnInitialUpdate() override;
    QWidget* GetFocusControl() const override;

    CGridListCtrl* GetList() const { return m_list; }
    CIconButton* GetButton(int id) const;
    QComboBox* GetSearchField() const { return m_searchField; }
    QLineEdit* GetSearchText() const { return m_searchText; }
    QString GetTitle() const { return m_title; }
    int GetMode() const { return m_mode; }
    int GetLevel() const { return m_level; }
    int GetTickedCount() const { return m_ticked; }
    const CCharge* GetCharge() const { return m_charge.get(); }
    CCodeSet* GetCodeSet() const { return m_codeSet; }
    // The record a row shows; null for the "My CPT Favorites" row or a row out of range.
    std::shared_ptr<CCode> RowCode(int row) const;

    // The sort of the list, one for the process: column 0 code, 1 description.
    static int SortColumn() { return s_sortColumn; }
    static bool SortAscending() { return s_sortAscending; }

protected:
    bool OnCommand(int id) override;

private:
    struct BackRecord
    {
        std::shared_ptr<CCode> current;
        int mode = 0;
        CCodeMap* parent = nullptr;
        std::shared_ptr<CCode> parentCurrent;
    };

    CCodeMap* MapOfMode(int mode) const;
    void ShowMode(int mode);
    // Collects the records a listing shows, in the order it shows them; may switch the mode to 6.
    std::vector<std::shared_ptr<CCode>> RecordsToList(int& mode, bool& favoritesRow);
    bool IcdRange(const CCode& chosen, int& low, int& high, QString& titleCode) const;
    struct Fill;
    void AddRow(std::shared_ptr<CCode> code, Fill& fill);
    void OnListItemChanged(int row, unsigned changed, unsigned oldState, unsigned newState);
    // A tap or Return on a row: "My CPT Favorites" and groups open; a code becomes the chosen one.
    void OpenRow(int selected);
    void NoteChosenRow(const CCode& record);
    // Return: opens the selected group, or accepts the selected code.
    void OnListReturn(int row);
    void OnListColumnClick(int column);
    void SortList();
    void OnBack();
    void OnModifiers();
    void OnIcdFavorites();
    void OnAccept();
    void OnSaveWithoutDiagnosis();
    void OnSaveFavorites();
    void OnSearch();
    void OnFindNext();
    void SelectMatch(int row);
    void UpdateButtons();
    // Files a copy of the record in the code map and puts it into the charge's diagnosis slot.
    void SetDiagnosis(int slot, const CCode& record);
    void SaveCharge(bool waitCursor);
    // Leaves for another view; posted while the frame may still be setting this view up.
    void LeaveTo(int templateId, bool post);
    int FirstSelectedRow() const;
    // " (RT)" for the chosen modifier RT; empty without one.
    QString ModifierMark() const;

    QLabel* m_titleLabel = nullptr;
    QComboBox* m_searchField = nullptr;
    QLineEdit* m_searchText = nullptr;
    CGridListCtrl* m_list = nullptr;
    QString m_title = QStringLiteral("CPT-[]");
    CCodeSet* m_codeSet = nullptr;
    CPatientSet* m_patientSet = nullptr;
    int m_searchOpen = 0;
    int m_lastFound = -1;
    std::vector<int> m_matches;
    int m_nextMatch = -1;
    // The upper-case descriptions of the listed ICD-9 codes, once searched.
    std::vector<QString> m_icdFolded;
    CIconButton* m_buttons[kButtonCount] = {};
    int m_level = -1;
    std::unique_ptr<CCharge> m_charge;
    int m_mode = 6;
    int m_headPrevious = -1;
    int m_ticked = 0;
    int m_selectedProcedureId = -1;
    std::deque<BackRecord> m_backStack;
    // Keeps every listed record alive while its row shows it, in listing order; a row's item data is
    // its record's index here plus one, so that finding a row's record needs no look-up table.
    std::vector<std::shared_ptr<CCode>> m_rowCodes;
    bool m_filling = false;
    bool m_accepting = false;

    static int s_sortColumn;
    static bool s_sortAscending;
};
