/*
 * Checks how system errors become Winsock numbers and how those become text for the user. Two
 * conversions take an errno value or a getaddrinfo result and return a number; a separate pair of
 * calls stores and reads the last error, from which the text is built. Data rows pair each input
 * with its exact result, so a changed number or wording fails here.
 */
#include "sync/SocketError.h"

#include <QTest>

#include <cerrno>
#include <netdb.h>
#include <thread>

using namespace Qt::StringLiterals;
using namespace pellix::sync;

class TestSocketError : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The prefix, " : " and the text of the last error, as the user sees it.
    void errorText_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused") << u"Cmd failure"_s << 10061 << u"Cmd failure : Connection refused"_s;
        // The separator is added whatever the prefix ends with, hence the doubled colon. Code 0
        // has a text of its own and is not treated as unknown.
        QTest::newRow("no error after a blank")
            << u"TCP/IP connection failure: "_s << 0 << u"TCP/IP connection failure:  : No error"_s;
        QTest::newRow("unknown code") << u"Cmd failure"_s << 12345 << u"Cmd failure : Unknown error"_s;
        QTest::newRow("first of the table") << u"x"_s << 10004 << u"x : Interrupted system call"_s;
        QTest::newRow("apostrophe") << u"x"_s << 10058 << u"x : Can't send after socket shutdown"_s;
        QTest::newRow("comma") << u"x"_s << 11004 << u"x : Valid name, no data record of requested type"_s;
        QTest::newRow("last numbers") << u"x"_s << 10107 << u"x : System call failure"_s;
    }

    void errorText()
    {
        QFETCH(QString, prefix);
        QFETCH(int, code);
        // SocketErrorText takes only the prefix and reads the code from the last error, so the
        // code must be set first.
        SetLastSocketError(code);
        QTEST(SocketErrorText(prefix), "text");
    }

    void fromErrno_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("code");
        QTest::newRow("ECONNREFUSED") << ECONNREFUSED << 10061;
        QTest::newRow("ECONNRESET") << ECONNRESET << 10054;
        QTest::newRow("ECONNABORTED") << ECONNABORTED << 10053;
        QTest::newRow("EPIPE: send after shutdown") << EPIPE << 10058;
        QTest::newRow("ETIMEDOUT") << ETIMEDOUT << 10060;
        QTest::newRow("ENETUNREACH") << ENETUNREACH << 10051;
        QTest::newRow("EHOSTUNREACH") << EHOSTUNREACH << 10065;
        QTest::newRow("EADDRNOTAVAIL") << EADDRNOTAVAIL << 10049;
        QTest::newRow("EMFILE") << EMFILE << 10024;
        QTest::newRow("EAGAIN") << EAGAIN << 10035;
        // ENOEXEC has no socket counterpart and falls back to 10107, whose text is "System call
        // failure".
        QTest::newRow("no socket number") << ENOEXEC << 10107;
    }

    void fromErrno()
    {
        QFETCH(int, error);
        QTEST(WsaErrorFromErrno(error), "code");
    }

    void fromAddrInfo_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("code");
        // Success stays 0, so a caller can test the converted value directly.
        QTest::newRow("ok") << 0 << 0;
        QTest::newRow("EAI_NONAME") << EAI_NONAME << 11001;
        QTest::newRow("EAI_AGAIN") << EAI_AGAIN << 11002;
        QTest::newRow("EAI_FAIL") << EAI_FAIL << 11003;
        QTest::newRow("EAI_NODATA") << EAI_NODATA << 11004;
    }

    void fromAddrInfo()
    {
        QFETCH(int, result);
        QTEST(WsaErrorFromAddrInfo(result), "code");
    }

    // Like the last error it stands for, it belongs to the thread that failed.
    void lastErrorIsPerThread()
    {
        SetLastSocketError(10061);
        std::thread other([] { SetLastSocketError(10054); });
        // Joining first makes sure the other thread has stored 10054; with one shared variable,
        // this thread would now read that instead of 10061.
        other.join();
        QCOMPARE(LastSocketError(), 10061);
    }
};

QTEST_GUILESS_MAIN(TestSocketError)
#include "tst_socketerror.moc"
