/*
 * Checks the shared manager cache behind AcquireDataManager: one manager per kind, counted
 * references, and no trace left by a failed start. Each test installs a FakeCreator, asks for
 * managers by class name, and then looks at three things: the kinds the creator was asked for, the
 * reference counts, and the flags that tell whether a fake was deleted. The cache and the
 * installed creator are global state, so they are reset before and after each test. Tests whose
 * creator reports a failure also install a recording sink first to catch the message.
 */
#include "datamodel/DataManagerFactory.h"
#include "platform/RecordingMessageSink.h"
#include "support/FakeDataManager.h"

#include <QTest>

#include <map>

namespace {

// Makes fakes; the kinds in `failing` do not start and say so, as the database does.
struct FakeCreator
{
    // Kinds in the order they were asked for. An entry is added on each call, even one that then
    // yields no manager, so its size counts the attempts.
    QList<int> created;
    QSet<int> failing;
    std::map<CDataManager*, bool> deleted;
    bool returnNull = false;

    // The returned function captures this object's address, so the FakeCreator must live as long
    // as the function may be called. The tests keep it as a local and cleanup() uninstalls the
    // function afterwards.
    DataManagerCreator Creator()
    {
        return [this](int kind, bool& started) -> CDataManager* {
            created << kind;
            if (returnNull) {
                return nullptr;
            }
            // The flags outlive the test: a cached manager is deleted when the cache is freed.
            static std::vector<std::unique_ptr<bool>> flags;
            // The bool has its own heap allocation, so its address stays the same when the vector
            // grows. That matters because both the fake manager and m_byManager keep the raw
            // pointer.
            bool* flag = flags.emplace_back(std::make_unique<bool>(false)).get();
            auto* manager = new CFakeDataManager(flag);
            m_byManager[manager] = flag;
            // A failed start still returns a manager with started set to false, which differs from
            // the null result above. The caller then has an object to dispose of.
            started = !failing.contains(kind);
            if (!started) {
                pellix::ShowMessage(QStringLiteral("Could not open database."), QStringLiteral("Error"), MB_OK);
            }
            return manager;
        };
    }
    // This reads the flag and not the manager, so it may be asked after the manager is gone. A
    // pointer that this creator did not make throws from at().
    bool IsDeleted(CDataManager* manager) const { return *m_byManager.at(manager); }

private:
    std::map<CDataManager*, bool*> m_byManager;
};

} // namespace

class TestFactory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // A manager cached by an earlier test would otherwise satisfy the next request and the new
        // creator would not be called.
        FreeDataManagerCache();
        SetDataManagerCreator(nullptr);
    }
    // The creator refers to a FakeCreator local to the finished test, so it must not stay
    // installed.
    void cleanup() { init(); }

    void oneManagerPerKindWithReferenceCounts()
    {
        FakeCreator fake;
        SetDataManagerCreator(fake.Creator());
        CDataManager* first = nullptr;
        CDataManager* second = nullptr;
        CDataManager* other = nullptr;
        QCOMPARE(AcquireDataManager(QStringLiteral("CPatient"), first), S_OK);
        QCOMPARE(AcquireDataManager(QStringLiteral("CPatient"), second), S_OK);
        QCOMPARE(AcquireDataManager(QStringLiteral("CKeyValue"), other), S_OK);
        QVERIFY(first != nullptr);
        QCOMPARE(second, first);
        QVERIFY(other != first);
        // Three requests but two creations: the second "CPatient" was answered from the cache.
        QCOMPARE(fake.created, (QList<int>{KindPatient, KindKeyValue}));
        // The cache's reference and one per request.
        QCOMPARE(first->GetRefCount(), 3);
        QCOMPARE(other->GetRefCount(), 2);
        QCOMPARE(GetDataProviderName(), QStringLiteral("SQLCE2.0"));

        first->Release();
        second->Release();
        other->Release();
        // The three releases take the counts from 3 to 1 and from 2 to 1. The last reference
        // belongs to the cache, so nothing is deleted until the cache is freed.
        QVERIFY(!fake.IsDeleted(first));
        QVERIFY(!fake.IsDeleted(other));
        FreeDataManagerCache();
        QVERIFY(fake.IsDeleted(first));
        QVERIFY(fake.IsDeleted(other));
    }

    void namesOfNoKind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("CBase") << QStringLiteral("CBase");
        QTest::newRow("unknown") << QStringLiteral("Unknown");
        QTest::newRow("empty") << QString();
        QTest::newRow("case differs") << QStringLiteral("cpatient");
    }

    void namesOfNoKind()
    {
        QFETCH(QString, name);
        FakeCreator fake;
        SetDataManagerCreator(fake.Creator());
        // Starts as a non-null pointer, so the null check below proves that a refused name resets
        // the output. The pointer is only compared and not followed.
        CDataManager* manager = reinterpret_cast<CDataManager*>(&fake);
        QCOMPARE(AcquireDataManager(name, manager), E_INVALIDARG);
        QCOMPARE(manager, nullptr);
        QVERIFY(fake.created.isEmpty());
    }

    void failedStartIsNotKeptAndRetried()
    {
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        FakeCreator fake;
        fake.failing.insert(KindPatient);
        SetDataManagerCreator(fake.Creator());

        CDataManager* manager = nullptr;
        QCOMPARE(AcquireDataManager(QStringLiteral("CPatient"), manager), E_FAIL);
        QCOMPARE(manager, nullptr);
        QCOMPARE(AcquireDataManager(QStringLiteral("CPatient"), manager), E_FAIL);
        QCOMPARE(manager, nullptr);
        // Two entries for the same kind show that the failed manager was not cached, as a cached
        // one would have prevented the second call.
        QCOMPARE(fake.created, (QList<int>{KindPatient, KindPatient}));
        const CRecordingMessageSink::Message message{QStringLiteral("Could not open database."),
                                                     QStringLiteral("Error"), MB_OK};
        QCOMPARE(sink.Messages(), (QList<CRecordingMessageSink::Message>{message, message}));

        // Once the database opens, the next request gets a manager.
        fake.failing.clear();
        QCOMPARE(AcquireDataManager(QStringLiteral("CPatient"), manager), S_OK);
        QVERIFY(manager != nullptr);
        QCOMPARE(fake.created.size(), 3);
        manager->Release();
    }

    void failedStartDeletesTheManager()
    {
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        FakeCreator fake;
        fake.failing.insert(KindCode);
        CDataManager* made = nullptr;
        auto creator = fake.Creator();
        // AcquireDataManager gives back null on failure, so this wrapper notes the pointer on its
        // way through. Without it the test could not ask whether that manager was deleted.
        SetDataManagerCreator([&](int kind, bool& started) {
            made = creator(kind, started);
            return made;
        });
        CDataManager* manager = nullptr;
        QCOMPARE(AcquireDataManager(QStringLiteral("CCode"), manager), E_FAIL);
        QVERIFY(made != nullptr);
        QVERIFY(fake.IsDeleted(made));
    }

    void noManagerMade_data()
    {
        QTest::addColumn<bool>("withCreator");
        QTest::newRow("no creator") << false;
        QTest::newRow("creator makes none") << true;
    }

    void noManagerMade()
    {
        QFETCH(bool, withCreator);
        FakeCreator fake;
        fake.returnNull = true;
        // In the other row the creator stays null, as init() left it, so the fake is not asked and
        // its list remains empty.
        if (withCreator) {
            SetDataManagerCreator(fake.Creator());
        }
        CDataManager* manager = nullptr;
        QCOMPARE(AcquireDataManager(QStringLiteral("CCharge"), manager), E_FAIL);
        QCOMPARE(manager, nullptr);
        QCOMPARE(fake.created.size(), withCreator ? 1 : 0);
    }

    void freeKeepsManagersThatAreStillHeld()
    {
        FreeDataManagerCache(); // nothing requested yet: harmless
        FakeCreator fake;
        SetDataManagerCreator(fake.Creator());
        CDataManager* held = nullptr;
        QCOMPARE(AcquireDataManager(QStringLiteral("CEntityRel"), held), S_OK);
        FreeDataManagerCache();
        QVERIFY(!fake.IsDeleted(held));
        // Acquiring gave a count of 2; freeing the cache dropped its share and left the one held
        // here.
        QCOMPARE(held->GetRefCount(), 1);

        // A new cache makes a new manager.
        CDataManager* fresh = nullptr;
        QCOMPARE(AcquireDataManager(QStringLiteral("CEntityRel"), fresh), S_OK);
        // The held manager is still alive, so the new one cannot have been given the same address.
        QVERIFY(fresh != held);
        QCOMPARE(fake.created.size(), 2);

        held->Release();
        QVERIFY(fake.IsDeleted(held));
        fresh->Release();
        // The cache made by the second request still holds its own reference to the fresh manager.
        QVERIFY(!fake.IsDeleted(fresh));
    }
};

// The Q_OBJECT class is defined in this source file, so the moc output has to be included here as
// well.
QTEST_APPLESS_MAIN(TestFactory)
#include "tst_factory.moc"
