/*
 * Routes a message to the calling thread's sink if it has one, else to the process-wide sink, else
 * to a stderr fallback that answers without waiting. The scoped classes swap one of the two
 * pointers and put the old value back when destroyed, so nested scopes must end in reverse order.
 */
#include "platform/MessageSink.h"

#include <array>
#include <atomic>
#include <cstdio>

namespace {

std::atomic<IMessageSink*> g_installedSink{nullptr};
thread_local IMessageSink* t_threadSink = nullptr;

class CStderrMessageSink final : public IMessageSink
{
public:
    int ShowMessage(const QString& text, const QString& caption, unsigned type) override
    {
        // One write per message, so messages from two threads do not interleave.
        const QByteArray line = (caption + QLatin1String(": ") + text + QLatin1Char('\n')).toUtf8();
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
        std::fflush(stderr);
        return pellix::DefaultAnswer(type);
    }
};

CStderrMessageSink g_stderrSink;

} // namespace

namespace pellix {

void SetMessageSink(IMessageSink* sink)
{
    g_installedSink.store(sink);
}

IMessageSink* GetMessageSink()
{
    // Loaded once, so the null test and the returned pointer agree even if another thread changes
    // the sink in between.
    IMessageSink* sink = g_installedSink.load();
    return sink != nullptr ? sink : &g_stderrSink;
}

void SetThreadMessageSink(IMessageSink* sink)
{
    t_threadSink = sink;
}

int ShowMessage(const QString& text, const QString& caption, unsigned type)
{
    if (t_threadSink != nullptr) {
        return t_threadSink->ShowMessage(text, caption, type);
    }
    return GetMessageSink()->ShowMessage(text, caption, type);
}

int DefaultAnswer(unsigned type)
{
    constexpr unsigned kButtonsMask = 0x0F;
    constexpr unsigned kDefaultButtonMask = 0xF00;
    struct Buttons
    {
        int count;
        std::array<int, 3> ids;
    };
    static constexpr std::array<Buttons, 6> kButtons = {{
        {1, {IDOK, 0, 0}},                 // MB_OK
        {2, {IDOK, IDCANCEL, 0}},          // MB_OKCANCEL
        {3, {IDABORT, IDRETRY, IDIGNORE}}, // MB_ABORTRETRYIGNORE
        {3, {IDYES, IDNO, IDCANCEL}},      // MB_YESNOCANCEL
        {2, {IDYES, IDNO, 0}},             // MB_YESNO
        {2, {IDRETRY, IDCANCEL, 0}},       // MB_RETRYCANCEL
    }};
    const unsigned group = type & kButtonsMask;
    // Button groups beyond the table, 6 to 15, are treated as MB_OK.
    const Buttons& buttons = group < kButtons.size() ? kButtons[group] : kButtons[MB_OK];
    // Bits 8 to 11 hold the zero-based default button: MB_YESNO | MB_DEFBUTTON2 is 0x104, so group
    // 4 and index 1 give IDNO.
    const unsigned index = (type & kDefaultButtonMask) >> 8;
    // Like Windows, a default button beyond the last one falls back to the first.
    return index < static_cast<unsigned>(buttons.count) ? buttons.ids[index] : buttons.ids[0];
}

} // namespace pellix

// The exchange saves the raw pointer, null included, so restoring it also brings back the stderr
// fallback.
CScopedMessageSink::CScopedMessageSink(IMessageSink* sink) : m_previous(g_installedSink.exchange(sink)) {}

CScopedMessageSink::~CScopedMessageSink()
{
    g_installedSink.store(m_previous);
}

CScopedThreadMessageSink::CScopedThreadMessageSink(IMessageSink* sink) : m_previous(t_threadSink)
{
    t_threadSink = sink;
}

// Writes the pointer of the thread running the destructor, so the object must be destroyed on the
// thread that created it.
CScopedThreadMessageSink::~CScopedThreadMessageSink()
{
    t_threadSink = m_previous;
}
