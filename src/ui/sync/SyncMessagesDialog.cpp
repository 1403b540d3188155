/*
 * Keeps a list of messages and shows them in a modal-style dialog with an OK button. AddMessage
 * only stores the text; showEvent copies the stored texts into the widget, so a message added
 * while the dialog is visible appears at the next show.
 */
#include "ui/sync/SyncMessagesDialog.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CSyncMessagesDialog::CSyncMessagesDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg382"));
    // Template 382 has no caption.
    setWindowTitle(QString());
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ctl1051"));
    m_list->setWordWrap(false);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ctl1"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(m_list, 1);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    resize(316, 300);
}

void CSyncMessagesDialog::AddMessage(const QString& text)
{
    m_messages.append(text);
}

void CSyncMessagesDialog::showEvent(QShowEvent* event)
{
    // Comparing counts is enough because messages are only ever appended. The list is rebuilt
    // rather than extended: with 3 shown and 2 added it ends with 5 rows, not 8.
    if (m_list->count() != m_messages.size()) {
        m_list->clear();
        m_list->addItems(m_messages);
    }
    QDialog::showEvent(event);
}
