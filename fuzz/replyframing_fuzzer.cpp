// Feeds arbitrary bytes, cut into arbitrary reads, through the socket's reply framing and its
// bounded queue, as the receive thread does with what the server sends, and checks every message
// against a plain split of the same bytes.
#include "sync/MessageQueue.h"
#include "sync/ReplyFramer.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first bytes choose the limit, the read sizes and how often the worker takes messages.
    if (size < 4 || size > (4u << 20)) {
        return 0;
    }
    const quint64 maxMessageBytes = 1 + (data[0] | (data[1] << 8));
    std::uint32_t seed = data[2] | (data[3] << 8) | 1u;
    const char* stream = reinterpret_cast<const char*>(data + 4);
    const auto length = static_cast<qsizetype>(size - 4);

    CReplyFramer framer(maxMessageBytes);
    CMessageQueue queue(maxMessageBytes);
    QByteArray taken;     // what the worker read, each message followed by its NUL
    qsizetype offset = 0; // bytes fed so far
    bool tooLong = false;
    bool full = false;
    const auto take = [&] {
        while (std::optional<QByteArray> message = queue.Pop()) {
            taken += *message;
            taken += '\0';
        }
        Check(queue.IsEmpty() && queue.Bytes() == 0);
    };
    while (offset < length && !tooLong && !full) {
        seed = seed * 1103515245u + 12345u;
        const qsizetype read = std::min<qsizetype>(length - offset, 1 + (seed >> 16) % 9000);
        const CReplyFramer::Result result = framer.Feed(stream + offset, read, [&](QByteArray message) {
            Check(!message.contains('\0'));
            Check(static_cast<quint64>(message.size()) <= maxMessageBytes);
            const qsizetype before = queue.Size();
            const quint64 bytes = queue.Bytes();
            if (!queue.Push(message)) {
                // Refused only past a bound, and then nothing was added.
                Check(before == CMessageQueue::kMaxMessages || bytes + message.size() > queue.MaxBytes());
                Check(queue.Size() == before && queue.Bytes() == bytes);
                full = true;
                return false;
            }
            Check(queue.Size() <= CMessageQueue::kMaxMessages && queue.Bytes() <= queue.MaxBytes());
            return true;
        });
        offset += read;
        tooLong = result == CReplyFramer::Result::TooLong;
        Check((result == CReplyFramer::Result::Stopped) == full);
        Check(static_cast<quint64>(framer.PendingBytes()) <= maxMessageBytes);
        if (((seed >> 8) & 3) == 0) {
            take();
        }
    }
    take();

    // Everything read is the start of the stream, cut at its NULs; what is left unread is at most
    // the unfinished message.
    Check(taken.size() <= offset);
    Check(QByteArrayView(stream, taken.size()) == QByteArrayView(taken));
    if (!tooLong && !full) {
        Check(taken.size() + framer.PendingBytes() == length);
        Check(QByteArrayView(stream + taken.size(), length - taken.size()).indexOf('\0') < 0);
    }
    if (tooLong) {
        // The message after the last one read really is longer than the limit.
        const QByteArrayView rest(stream + taken.size(), length - taken.size());
        const qsizetype nul = rest.indexOf('\0');
        Check(static_cast<quint64>(nul < 0 ? rest.size() : nul) > maxMessageBytes);
        Check(framer.Feed("x", 1, [](QByteArray) { return true; }) == CReplyFramer::Result::TooLong);
    }
    return 0;
}
