#pragma once

#include "platform/MessageSink.h"

#include <QObject>

class QWidget;

// Shows each message in a QMessageBox with its caption, icon and buttons. A message from another
// thread is shown by the user-interface thread while the caller waits for the answer.
class CMessageBoxSink : public QObject, public IMessageSink
{
    Q_OBJECT
public:
    explicit CMessageBoxSink(QObject* parent = nullptr);
    int ShowMessage(const QString& text, const QString& caption, unsigned type) override;

private:
    int ShowOnThisThread(const QString& text, const QString& caption, unsigned type);
};
