#pragma once

#include <QDialog>
#include <QHash>
#include <QString>

class CGridListCtrl;
class CIconButton;
class CKeyValue;
class CKeyValueList;
class CPickListSet;

// Lets the user choose from the entries of one pick list and maintain the list on the spot. OK gives
// the choice as a text (one entry, or in multiple choice the checked ones joined by commas, each
// entry then marked chosen 1 or not 0 in its id). Added and edited entries change only the list in
// memory (the owner saves the set after OK); Cancel reloads the list from the database so they do
// not linger. A deletion is asked first and stored at once; a failure is shown by the entry and the
// entry stays. The list and the set stay the owner's.
class CEditListDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int IDD = 345;
    static constexpr int IDC_LIST = 1034, IDC_OK = 1013, IDC_ADD = 1012, IDC_EDIT = 1014, IDC_DELETE = 1015;
    // Longest text a row shows.
    static constexpr int kMaxRowText = 127;
    // Add's own face: a list with a plus, unlike the OK check (346) and the code browser's accept
    // check (319).
    static constexpr int kAddIcon = 344;

    explicit CEditListDialog(QWidget* parent = nullptr);
    ~CEditListDialog() override;

    // Not owned; set before the dialog is shown. The list is normally the set's own list.
    void SetList(CKeyValueList* list) { m_entries = list; }
    CKeyValueList* GetEntryList() const { return m_entries; }
    // Not owned; deletes entries and reloads the list on Cancel. Its category is the pick list's.
    void SetPickListSet(CPickListSet* set) { m_set = set; }
    void SetMultipleChoice(bool multiple) { m_multiple = multiple; }
    bool GetMultipleChoice() const { return m_multiple; }
    // After OK: the chosen entry's text, or the checked entries' texts joined by ","; empty otherwise.
    QString GetResultText() const { return m_result; }

    // Builds the list; runs once, when the dialog is shown (callers that drive the dialog without
    // showing it may call it themselves).
    void OnInitDialog();
    // Rows for the entries in list order, checked from the marks in multiple choice.
    void FillList();
    void UpdateButtons();

    void OnAdd();
    void OnEdit();
    void OnDelete();
    // Builds the result text (and the marks in multiple choice) and ends the dialog with OK.
    void OnOK();
    // Reloads the list from the database and ends the dialog with Cancel.
    void OnCancel();

    CGridListCtrl* GetList() const { return m_list; }
    CIconButton* GetOkButton() const { return m_ok; }
    CIconButton* GetAddButton() const { return m_add; }
    CIconButton* GetEditButton() const { return m_edit; }
    CIconButton* GetDeleteButton() const { return m_delete; }
    // The entry of the selected row, or null.
    CKeyValue* SelectedEntry() const;

    // Enter is OK; Escape and closing the window are Cancel.
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    CKeyValue* EntryOfRow(int row) const;
    // The ticks the user set so far, so that a refill after an add, edit or delete keeps them.
    QHash<const CKeyValue*, bool> CurrentChecks() const;
    void Refill(const QHash<const CKeyValue*, bool>& checks, const CKeyValue* select);

    CIconButton* m_ok = nullptr;
    CIconButton* m_edit = nullptr;
    CIconButton* m_delete = nullptr;
    CIconButton* m_add = nullptr;
    CGridListCtrl* m_list = nullptr;
    CKeyValueList* m_entries = nullptr;
    QString m_result;
    CPickListSet* m_set = nullptr;
    bool m_multiple = false;
    bool m_initialised = false;
};
