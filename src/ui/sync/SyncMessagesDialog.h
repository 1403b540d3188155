#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;

// The messages one synchronisation collected, in the order added, in a list that scrolls sideways
// for a long line; OK closes it.
class CSyncMessagesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CSyncMessagesDialog(QWidget* parent = nullptr);

    void AddMessage(const QString& text);
    QStringList GetMessages() const { return m_messages; }
    QListWidget* GetList() const { return m_list; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QListWidget* m_list = nullptr;
    QStringList m_messages;
};
