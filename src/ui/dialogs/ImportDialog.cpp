/*
 * Builds the dialog that turns a chosen code set name into the class kind handed to the import.
 * The names and kinds sit in one table; the constructor copies each pair into the combo box, the
 * kind travelling as item data. OnOK reads that data back, keeps it in m_classKind and closes the
 * dialog, so the caller reads the kind after an accepted result.
 */
#include "ui/dialogs/ImportDialog.h"

#include "datamodel/ClassKind.h"
#include "platform/MessageSink.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct ImportableSet
{
    const char* text;
    int kind;
};

// In the order they are added; the list shows them sorted.
constexpr ImportableSet kSets[] = {{"Master Drilldown", KindCode},
                                   {"ICD9 Favorites", KindFavoriteICD},
                                   {"CPT Favorites", KindFavoriteCPT},
                                   {"E&M Codes", KindEMCode},
                                   {"Modifiers", KindModifier}};

} // namespace

CImportDialog::CImportDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg%1").arg(IDD));
    setWindowTitle(QStringLiteral("Import"));

    auto* warning =
        new QLabel(QStringLiteral("Warning:  Importing one of these code sets will cause your existing code "
                                  "sets to be deleted.  Please synchronize all your patient information "
                                  "before executing an import."),
                   this);
    warning->setWordWrap(true);

    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("ctl%1").arg(IDC_SETS));
    for (const ImportableSet& set : kSets) {
        m_combo->addItem(QString::fromLatin1(set.text), set.kind);
    }
    // Sorting moves each kind along with its text, so a row number no longer matches kSets: "CPT
    // Favorites" is third in the table but row 0 here.
    m_combo->model()->sort(0);
    m_combo->setPlaceholderText(QStringLiteral("Choose a code set"));
    // The first item added to an empty combo box becomes current, so the selection is taken away
    // again to make the user choose.
    m_combo->setCurrentIndex(-1);

    auto* buttons = new QDialogButtonBox(this);
    m_proceed = buttons->addButton(QStringLiteral("Proceed"), QDialogButtonBox::AcceptRole);
    m_proceed->setObjectName(QStringLiteral("ctl1"));
    m_proceed->setDefault(true);
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("ctl2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CImportDialog::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(warning);
    layout->addWidget(m_combo);
    layout->addStretch();
    layout->addWidget(buttons);
    resize(320, 150);
}

void CImportDialog::OnOK()
{
    const int selection = m_combo->currentIndex();
    if (selection < 0) {
        pellix::ShowMessage(QStringLiteral("Please make a selection"), QStringLiteral("Error"),
                            MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_classKind = m_combo->itemData(selection).toInt();
    // Closing only on a nonzero kind means an accepted dialog has one to give. done() is used
    // because accept() is overridden to call OnOK again.
    if (m_classKind != 0) {
        done(QDialog::Accepted);
    }
}
