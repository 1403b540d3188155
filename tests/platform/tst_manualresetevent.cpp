/*
 * Exercises an event that stays set until it is reset, from a single thread and with several
 * threads waiting at once. The tests cover waits on a set event, the release of all waiters by one
 * Set, timeouts, and reuse after Reset.
 */
#include "platform/ManualResetEvent.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

class TestManualResetEvent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setBeforeWaitStaysSet_data()
    {
        QTest::addColumn<bool>("initiallySet");
        QTest::newRow("set at construction") << true;
        QTest::newRow("set later") << false;
    }

    void setBeforeWaitStaysSet()
    {
        QFETCH(bool, initiallySet);
        CManualResetEvent event(initiallySet);
        if (!initiallySet) {
            QVERIFY(!event.IsSet());
            event.Set();
        }
        // The event is already set, so none of the three waits should block, whatever its timeout.
        QVERIFY(event.Wait(0));
        QVERIFY(event.Wait());
        QVERIFY(event.Wait(1000));
        QVERIFY(event.IsSet()); // waiting does not consume the signal
    }

    void setReleasesEveryWaiter()
    {
        CManualResetEvent event;
        std::atomic<int> released{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 4; ++i) {
            waiters.emplace_back([&event, &released, i] {
                // Waiters 0 and 2 pass -1, waiters 1 and 3 pass a minute, so one Set has to end
                // both kinds of wait.
                if (event.Wait(i % 2 == 0 ? -1 : 60000)) {
                    ++released;
                }
            });
        }
        // Gives the threads time to reach Wait. A slow thread does no harm: the event stays set,
        // so a late Wait returns true too.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QCOMPARE(released.load(), 0);
        std::thread setter([&event] { event.Set(); });
        setter.join();
        for (std::thread& waiter : waiters) {
            waiter.join();
        }
        QCOMPARE(released.load(), 4);
    }

    void timesOutWhenUnset_data()
    {
        QTest::addColumn<int>("timeoutMs");
        QTest::newRow("zero") << 0;
        QTest::newRow("short") << 30;
    }

    void timesOutWhenUnset()
    {
        QFETCH(int, timeoutMs);
        const CManualResetEvent event;
        const auto start = std::chrono::steady_clock::now();
        QVERIFY(!event.Wait(timeoutMs));
        // Checks a lower bound only, since a busy machine may wake the thread late. The steady
        // clock does not jump when the system time is changed.
        QVERIFY(std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs));
    }

    void resetClearsTheSignal()
    {
        CManualResetEvent event(true);
        event.Reset();
        QVERIFY(!event.IsSet());
        QVERIFY(!event.Wait(0));
        QVERIFY(!event.Wait(10));
        event.Set();
        QVERIFY(event.Wait(0));
    }
};

QTEST_APPLESS_MAIN(TestManualResetEvent)
#include "tst_manualresetevent.moc"
