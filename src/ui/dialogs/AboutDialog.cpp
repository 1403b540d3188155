/*
 * Builds the About box entirely in its constructor. Two text lines are put together once, kept in
 * members for the getters and shown as labels beside the program icon, above the OK button, which
 * closes the dialog through QDialog::accept.
 */
#include "ui/dialogs/AboutDialog.h"

#include "datamodel/ClassKind.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

CAboutDialog::CAboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg100"));
    setWindowTitle(QStringLiteral("About Pellix"));

    m_productLine = QStringLiteral("Pellix ") + QStringLiteral("Pocket PC Edition");
    // Commas in the version text become dots, so a program version of "1,2,3" shows as "Version:
    // 1.2.3".
    m_versionLine = QStringLiteral("Version: ") + GetProgramVersion().replace(u',', u'.');

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon128"));
    icon->setPixmap(QPixmap(QStringLiteral(":/pellix/128.png")));
    auto* product = new QLabel(m_productLine, this);
    product->setObjectName(QStringLiteral("ctl1043"));
    auto* version = new QLabel(m_versionLine, this);
    version->setObjectName(QStringLiteral("ctl1060"));
    auto* notice = new QLabel(QStringLiteral("Charge capture for physicians.\nKorvane"), this);
    notice->setObjectName(QStringLiteral("notice"));
    // Nothing is checked for updates: the button is there and does nothing.
    auto* updates = new QPushButton(QStringLiteral("Check for updates..."), this);
    updates->setObjectName(QStringLiteral("ctl1019"));
    // Push buttons in a dialog are auto-default: without this the button would become the default
    // while it has the focus, and Enter would press it instead of OK.
    updates->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->addWidget(product);
    lines->addWidget(version);
    lines->addWidget(notice);
    top->addLayout(lines, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(updates, 0, Qt::AlignLeft);
    layout->addWidget(buttons);
}
