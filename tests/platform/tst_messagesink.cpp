/*
 * Checks the route of a message from ShowMessage to the sink currently installed, and the answer
 * that comes back. Most tests install a recording sink through a scope object, send messages, then
 * compare what was recorded and returned. Answers come from a queue first and from the dialog
 * type's default button once the queue is empty. The built-in sink is tested by redirecting stderr
 * to a file, and the last test lets two threads share one sink.
 */
#include "platform/MessageSink.h"
#include "platform/RecordingMessageSink.h"

#include <QTemporaryFile>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>

using Message = CRecordingMessageSink::Message;

namespace {

// Runs `show` with stderr going to a file and returns what was written.
template <typename F> QByteArray CaptureStderr(F show)
{
    QTemporaryFile file;
    if (!file.open()) {
        return "cannot capture";
    }
    // Text still buffered from earlier belongs to the real stderr, so it has to leave before the
    // descriptor is switched.
    std::fflush(stderr);
    // dup keeps a second descriptor for the original stderr. Without it, the dup2 below would
    // leave no way back.
    const int saved = dup(STDERR_FILENO);
    dup2(file.handle(), STDERR_FILENO);
    show();
    // Flushed while stderr still leads to the file; otherwise buffered output would appear on the
    // real stderr and be missing from the result.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    // The duplicated descriptor shares its file position with the file, so writing has moved it to
    // the end. Reading has to start from the beginning.
    file.seek(0);
    return file.readAll();
}

} // namespace

class TestMessageSink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordsInOrderWithExactTexts()
    {
        CRecordingMessageSink sink;
        // Declared after the sink and so destroyed before it: the previous sink is back in place
        // by the time this one goes away. The other tests keep the same order.
        const CScopedMessageSink scope(&sink);
        pellix::ShowMessage("Invalid startup configuration.\nPlease re-install.", "Pellix", MB_ICONWARNING);
        // No type is passed here; the expected list shows that this counts as MB_OK.
        pellix::ShowMessage("Could not open database.", "Error");
        pellix::ShowMessage(QString::fromUtf8("Unable to save patient (3, Müller)\n"), "", MB_YESNO | MB_ICONQUESTION);
        const QList<Message> expected = {
            {"Invalid startup configuration.\nPlease re-install.", "Pellix", MB_ICONWARNING},
            {"Could not open database.", "Error", MB_OK},
            {QString::fromUtf8("Unable to save patient (3, Müller)\n"), "", MB_YESNO | MB_ICONQUESTION},
        };
        QVERIFY(sink.Messages() == expected);

        sink.Clear();
        QVERIFY(sink.Messages().isEmpty());
    }

    void answersFromTheScript()
    {
        CRecordingMessageSink sink;
        const CScopedMessageSink scope(&sink);
        // Queued answers are handed out in the order they were added, one for each message. The
        // third and fourth messages find the queue empty.
        sink.QueueAnswer(IDNO);
        sink.QueueAnswer(IDCANCEL);
        QCOMPARE(pellix::ShowMessage("first", "Pellix", MB_YESNO), IDNO);
        QCOMPARE(pellix::ShowMessage("second", "Pellix", MB_YESNOCANCEL), IDCANCEL);
        QCOMPARE(pellix::ShowMessage("third", "Pellix", MB_YESNO | MB_DEFBUTTON2), IDNO); // default button
        QCOMPARE(pellix::ShowMessage("fourth", "Pellix", MB_OKCANCEL), IDOK);             // default button

        sink.QueueAnswer(IDRETRY);
        sink.Clear(); // forgets the script too
        // The forgotten answer was IDRETRY, while the default here is the second button, IDCANCEL.
        // A leftover answer would therefore show.
        QCOMPARE(pellix::ShowMessage("fifth", "Pellix", MB_RETRYCANCEL | MB_DEFBUTTON2), IDCANCEL);
    }

    void defaultAnswer_data()
    {
        QTest::addColumn<unsigned>("type");
        QTest::addColumn<int>("answer");

        QTest::newRow("ok") << MB_OK << IDOK;
        QTest::newRow("ok, icon") << (MB_OK | MB_ICONERROR) << IDOK;
        // MB_OK has one button, so asking for the second as default falls back to the first.
        QTest::newRow("ok, no second button") << (MB_OK | MB_DEFBUTTON2) << IDOK;
        QTest::newRow("ok cancel") << MB_OKCANCEL << IDOK;
        QTest::newRow("ok cancel, second") << (MB_OKCANCEL | MB_DEFBUTTON2) << IDCANCEL;
        QTest::newRow("abort retry ignore") << MB_ABORTRETRYIGNORE << IDABORT;
        QTest::newRow("abort retry ignore, second") << (MB_ABORTRETRYIGNORE | MB_DEFBUTTON2) << IDRETRY;
        // 0x200 selects the third button, which among abort, retry and ignore is ignore.
        QTest::newRow("abort retry ignore, third") << (MB_ABORTRETRYIGNORE | 0x200u) << IDIGNORE;
        QTest::newRow("yes no cancel") << MB_YESNOCANCEL << IDYES;
        QTest::newRow("yes no cancel, second") << (MB_YESNOCANCEL | MB_DEFBUTTON2) << IDNO;
        QTest::newRow("yes no cancel, third") << (MB_YESNOCANCEL | 0x200u) << IDCANCEL;
        QTest::newRow("yes no") << MB_YESNO << IDYES;
        QTest::newRow("yes no, second, icon") << (MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) << IDNO;
        // With two buttons, a request for the third leads to the first, IDYES, and not to the last
        // one.
        QTest::newRow("yes no, no third button") << (MB_YESNO | 0x200u) << IDYES;
        QTest::newRow("retry cancel") << MB_RETRYCANCEL << IDRETRY;
        QTest::newRow("retry cancel, second") << (MB_RETRYCANCEL | MB_DEFBUTTON2 | MB_ICONEXCLAMATION) << IDCANCEL;
        // 0x0F matches none of the button sets above. The answer is then IDOK.
        QTest::newRow("unknown buttons") << 0x0Fu << IDOK;
    }

    void defaultAnswer()
    {
        QFETCH(unsigned, type);
        QFETCH(int, answer);
        QCOMPARE(pellix::DefaultAnswer(type), answer);
    }

    void scopedSinkRestoresThePreviousOne()
    {
        IMessageSink* const defaultSink = pellix::GetMessageSink();
        QVERIFY(defaultSink != nullptr);
        CRecordingMessageSink outer;
        CRecordingMessageSink inner;
        {
            // The inner scope must end before the outer one, because each puts back the sink that
            // was in place when it began.
            const CScopedMessageSink outerScope(&outer);
            QCOMPARE(pellix::GetMessageSink(), &outer);
            {
                const CScopedMessageSink innerScope(&inner);
                QCOMPARE(pellix::GetMessageSink(), &inner);
                pellix::ShowMessage("to inner", "Pellix");
            }
            QCOMPARE(pellix::GetMessageSink(), &outer);
            pellix::ShowMessage("to outer", "Pellix");
        }
        QCOMPARE(pellix::GetMessageSink(), defaultSink);
        QCOMPARE(inner.Messages().size(), 1);
        QCOMPARE(inner.Messages().at(0).text, QString("to inner"));
        QCOMPARE(outer.Messages().size(), 1);
        QCOMPARE(outer.Messages().at(0).text, QString("to outer"));

        pellix::SetMessageSink(&outer);
        QCOMPARE(pellix::GetMessageSink(), &outer);
        // A null pointer brings back the default sink, so GetMessageSink does not return null
        // here.
        pellix::SetMessageSink(nullptr);
        QCOMPARE(pellix::GetMessageSink(), defaultSink);
    }

    void defaultSinkWritesToStderr()
    {
        int answer = 0;
        // CaptureStderr returns the written bytes, so the answer leaves the lambda through a
        // captured reference.
        const QByteArray written = CaptureStderr([&answer] {
            answer = pellix::ShowMessage(QString::fromUtf8("Delete patient Müller?"), "Pellix",
                                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
        });
        // The line consists of caption, colon, text and newline, in UTF-8. Nobody is asked: the
        // answer is the default button, here the second one, IDNO.
        QCOMPARE(written, QByteArray("Pellix: Delete patient M\xC3\xBCller?\n"));
        QCOMPARE(answer, IDNO);
    }

    void usableFromAnotherThread()
    {
        CRecordingMessageSink sink;
        const CScopedMessageSink scope(&sink);
        constexpr int kPerThread = 200;
        // 200 answers for 400 messages. The default for MB_YESNO is IDYES, so each IDNO that comes
        // back must be a queued one.
        for (int i = 0; i < kPerThread; ++i) {
            sink.QueueAnswer(IDNO);
        }
        std::atomic<int> scripted{0};
        const auto show = [&scripted](const QString& caption) {
            for (int i = 0; i < kPerThread; ++i) {
                if (pellix::ShowMessage(QString::number(i), caption, MB_YESNO) == IDNO) {
                    ++scripted;
                }
            }
        };
        // The thread gets its own copy of the lambda, but both copies refer to the same counter,
        // which is why it is atomic. The sink was installed on the main thread and has to serve
        // the worker too.
        std::thread worker(show, QStringLiteral("worker"));
        show(QStringLiteral("main"));
        worker.join();

        // Every scripted answer was used exactly once; the other calls got the default button.
        QCOMPARE(scripted.load(), kPerThread);
        // Read after join, when no more messages can arrive.
        const QList<Message> messages = sink.Messages();
        QCOMPARE(messages.size(), 2 * kPerThread);
        int nextWorker = 0;
        int nextMain = 0;
        for (const Message& message : messages) {
            // The two threads may interleave in any way, but each one's messages must keep their
            // order. Each caption has its own counter, and its texts must run 0, 1, 2 and so on to
            // 199.
            int& next = message.caption == "worker" ? nextWorker : nextMain;
            QCOMPARE(message.text, QString::number(next++));
        }
        QCOMPARE(nextWorker, kPerThread);
        QCOMPARE(nextMain, kPerThread);
    }
};

QTEST_APPLESS_MAIN(TestMessageSink)
#include "tst_messagesink.moc"
