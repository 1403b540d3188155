#pragma once

#include <QString>

// The Windows message-box numbers, so callers and tests use the same values.
constexpr unsigned MB_OK = 0, MB_OKCANCEL = 1, MB_ABORTRETRYIGNORE = 2, MB_YESNOCANCEL = 3, MB_YESNO = 4,
                   MB_RETRYCANCEL = 5, MB_ICONHAND = 0x10, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20,
                   MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40, MB_ICONASTERISK = 0x40,
                   MB_DEFBUTTON2 = 0x100;
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// Where messages from below the user interface go. The UI installs its own at start-up; a sink may be
// called from the synchronisation worker thread.
class IMessageSink
{
public:
    virtual ~IMessageSink() = default;
    // `type` combines the buttons, the icon and the default button; returns the ID of the answer.
    virtual int ShowMessage(const QString& text, const QString& caption, unsigned type) = 0;
};

namespace pellix {

// Not owned; null restores the default, which writes "caption: text" to stderr and answers with the
// default button.
void SetMessageSink(IMessageSink* sink);
IMessageSink* GetMessageSink();
int ShowMessage(const QString& text, const QString& caption, unsigned type = MB_OK);

// A sink for the calling thread only, which takes precedence over the installed one there (a worker
// that must not wait for a box collects its messages instead). Not owned; null removes it.
void SetThreadMessageSink(IMessageSink* sink);

// The answer of the default button of `type` (the first button unless MB_DEFBUTTON2 or a later one
// names an existing button).
int DefaultAnswer(unsigned type);

} // namespace pellix

// Installs a sink for the lifetime of the object and then puts back whatever was installed before.
class CScopedMessageSink
{
public:
    explicit CScopedMessageSink(IMessageSink* sink);
    ~CScopedMessageSink();
    CScopedMessageSink(const CScopedMessageSink&) = delete;
    CScopedMessageSink& operator=(const CScopedMessageSink&) = delete;

private:
    IMessageSink* m_previous;
};

// Installs a sink for the calling thread for the lifetime of the object.
class CScopedThreadMessageSink
{
public:
    explicit CScopedThreadMessageSink(IMessageSink* sink);
    ~CScopedThreadMessageSink();
    CScopedThreadMessageSink(const CScopedThreadMessageSink&) = delete;
    CScopedThreadMessageSink& operator=(const CScopedThreadMessageSink&) = delete;

private:
    IMessageSink* m_previous;
};
