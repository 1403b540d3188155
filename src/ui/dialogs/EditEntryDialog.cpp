/*
 * Asks for one line of text and puts it into a CKeyValue. The caller may set an entry before
 * showing the dialog; OnInitDialog then shows its text, and OnOK writes the edited text back. With
 * no entry set, OnOK makes one that m_newEntry owns and m_entry points at, which the caller
 * collects with TakeNewEntry.
 */
#include "ui/dialogs/EditEntryDialog.h"

#include "datamodel/KeyValue.h"
#include "ui/controls/IconButton.h"
#include "ui/kit/InputPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

CIconButton* MakeButton(int id, const QString& tip, QWidget* parent)
{
    auto* button = new CIconButton(parent);
    button->setObjectName(QStringLiteral("ctl%1").arg(id));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

} // namespace

CEditEntryDialog::CEditEntryDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg%1").arg(IDD));
    setWindowTitle(QStringLiteral("Edit Entry..."));

    auto* label = new QLabel(QStringLiteral("List entry:"), this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("ctl%1").arg(IDC_EDIT));
    m_edit->setMaxLength(kMaxValueLength);
    label->setBuddy(m_edit);

    m_ok = MakeButton(IDC_OK, QStringLiteral("OK"), this);
    m_cancel = MakeButton(IDC_CANCEL, QStringLiteral("Cancel"), this);
    // Enter anywhere in the dialog is OK.
    m_ok->setDefault(true);
    m_cancel->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addLayout(buttons);
    layout->addStretch();
    setTabOrder(m_edit, m_ok);
    setTabOrder(m_ok, m_cancel);
    resize(320, sizeHint().height());

    connect(m_ok, &QPushButton::clicked, this, &CEditEntryDialog::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, &CEditEntryDialog::reject);
}

CEditEntryDialog::~CEditEntryDialog() = default;

// Ownership moves out, so a second call returns null. m_entry still points at the entry, which
// makes GetEntry usable only as long as the new owner keeps it.
std::unique_ptr<CKeyValue> CEditEntryDialog::TakeNewEntry()
{
    return std::move(m_newEntry);
}

void CEditEntryDialog::showEvent(QShowEvent* event)
{
    OnInitDialog();
    QDialog::showEvent(event);
}

void CEditEntryDialog::OnInitDialog()
{
    if (m_initialised) {
        return;
    }
    m_initialised = true;
    m_ok->SetIconsFromResources(346, 25, 25);
    m_cancel->SetIconsFromResources(347, 25, 25);
    for (CIconButton* button : {m_ok, m_cancel}) {
        button->setFont(font());
        button->SetFlatStyle(false, true);
    }
    if (m_entry != nullptr) {
        m_edit->setText(m_entry->GetValue());
        m_edit->selectAll();
    }
    m_edit->setFocus();
    // The input panel is opened here but not closed by this dialog; CEditListDialog hides it after
    // exec returns, whichever way the dialog ended.
    pellix::ui::ShowInputPanel(true);
}

void CEditEntryDialog::OnOK()
{
    // Leaving by Cancel does not get here, so no entry is made and a given one keeps its text.
    if (m_entry == nullptr) {
        m_newEntry = std::make_unique<CKeyValue>();
        m_entry = m_newEntry.get();
    }
    m_entry->SetValue(m_edit->text());
    done(QDialog::Accepted);
}
