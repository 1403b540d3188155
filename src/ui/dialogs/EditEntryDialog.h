#pragma once

#include <QDialog>

#include <memory>

class CIconButton;
class CKeyValue;
class QLineEdit;

// Edits the text of one pick-list entry, or makes a new entry when none is given. A given entry
// stays the caller's and changes only on OK; a new entry made on OK belongs to the dialog until the
// caller takes it. Nothing is stored here: the pick-list set stores entries when its owner saves.
class CEditEntryDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int IDD = 1032;
    static constexpr int IDC_EDIT = 1037, IDC_OK = 1036, IDC_CANCEL = 1016;
    // The VALUE column keeps at most this many characters; the edit stops there instead.
    static constexpr int kMaxValueLength = 100;

    explicit CEditEntryDialog(QWidget* parent = nullptr);
    ~CEditEntryDialog() override;

    // Not owned; null (the default) makes a new entry on OK.
    void SetEntry(CKeyValue* entry) { m_entry = entry; }
    // After OK: the edited entry, or the new one.
    CKeyValue* GetEntry() const { return m_entry; }
    // The entry made on OK, handed to the caller; null when the dialog made none.
    std::unique_ptr<CKeyValue> TakeNewEntry();

    // Shows the entry's text and the button faces; runs once, when the dialog is shown (callers that
    // drive the dialog without showing it may call it themselves).
    void OnInitDialog();
    // Writes the text into the entry (made first when there is none) and ends the dialog with OK.
    void OnOK();

    QLineEdit* GetEdit() const { return m_edit; }
    CIconButton* GetOkButton() const { return m_ok; }
    CIconButton* GetCancelButton() const { return m_cancel; }

    // Enter is OK; Escape and closing the window are Cancel.
    void accept() override { OnOK(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    CKeyValue* m_entry = nullptr;
    std::unique_ptr<CKeyValue> m_newEntry;
    QLineEdit* m_edit = nullptr;
    CIconButton* m_ok = nullptr;
    CIconButton* m_cancel = nullptr;
    bool m_initialised = false;
};
