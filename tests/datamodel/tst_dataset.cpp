/*
 * Checks how a data set obtains its manager. The first name that yields a manager settles the
 * choice for that set, sets asking for the same name share one manager through a cache, and a
 * failed request can be repeated. Creator supplies the managers, records the kinds asked for and
 * decides whether a start succeeds. Cache and installed creator outlive a test slot, so init and
 * cleanup both reset them.
 */
#include "datamodel/DataManagerFactory.h"
#include "datamodel/DataSet.h"
#include "support/FakeDataManager.h"

#include <QTest>

namespace {

struct Creator
{
    QList<int> created;
    bool started = true;
    bool deleted = false;
    CFakeDataManager* last = nullptr;

    void Install()
    {
        // The lambda captures this, so the Creator must stay alive and in place while it is
        // installed.
        SetDataManagerCreator([this](int kind, bool& ok) -> CDataManager* {
            created << kind;
            ok = started;
            // A manager is returned even when ok is false, so the caller has to look at ok and not
            // just at the pointer.
            last = new CFakeDataManager(&deleted);
            return last;
        });
    }
};

} // namespace

class TestDataSet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Before the creator goes: freeing the cache may delete a manager, which sets its flag.
        FreeDataManagerCache();
        SetDataManagerCreator(nullptr);
        // This destroys the previous Creator, so the lambda that points to it must be gone by now.
        m_creator = std::make_unique<Creator>();
    }
    void cleanup() { init(); }

    void firstNameDecides()
    {
        Creator& creator = *m_creator;
        creator.Install();
        CDataSet set;
        CDataManager* manager = set.GetDataManager(QStringLiteral("CPatient"));
        QVERIFY(manager != nullptr);
        QCOMPARE(manager->GetRefCount(), 2); // the cache's and the set's
        // Once the set has a manager, the name no longer matters, and repeated requests take no
        // further reference.
        QCOMPARE(set.GetDataManager(QStringLiteral("CKeyValue")), manager);
        QCOMPARE(set.GetDataManager(QString()), manager);
        QCOMPARE(manager->GetRefCount(), 2);
        QCOMPARE(creator.created, QList<int>{KindPatient});
    }

    void untouchedSetRequestsNothing()
    {
        Creator& creator = *m_creator;
        creator.Install();
        {
            CDataSet set;
            QCOMPARE(set.GetDataManager(QString()), nullptr);
        }
        QVERIFY(creator.created.isEmpty());
    }

    void setsShareTheCachedManager()
    {
        Creator& creator = *m_creator;
        creator.Install();
        CDataManager* manager = nullptr;
        {
            CDataSet first;
            CDataSet second;
            manager = first.GetDataManager(QStringLiteral("CPatient"));
            QCOMPARE(second.GetDataManager(QStringLiteral("CPatient")), manager);
            // One reference for the cache and one for each set. When both sets are gone, the
            // cache's own remains.
            QCOMPARE(manager->GetRefCount(), 3);
        }
        QVERIFY(!creator.deleted);
        QCOMPARE(manager->GetRefCount(), 1);

        // The last holder after the cache is freed deletes it.
        {
            CDataSet set;
            QCOMPARE(set.GetDataManager(QStringLiteral("CPatient")), manager);
            FreeDataManagerCache();
            QVERIFY(!creator.deleted);
        }
        QVERIFY(creator.deleted);
    }

    void failedRequestIsRetried_data()
    {
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<bool>("started");
        QTest::newRow("name of no kind") << QStringLiteral("CBase") << true;
        QTest::newRow("manager did not start") << QStringLiteral("CCode") << false;
    }

    void failedRequestIsRetried()
    {
        QFETCH(QString, firstName);
        QFETCH(bool, started);
        Creator& creator = *m_creator;
        creator.started = started;
        creator.Install();
        CDataSet set;
        // Neither an unknown name nor a failed start may settle the choice, or the request for
        // CCode below would stay null.
        QCOMPARE(set.GetDataManager(firstName), nullptr);
        creator.started = true;
        CDataManager* manager = set.GetDataManager(QStringLiteral("CCode"));
        QVERIFY(manager != nullptr);
        QCOMPARE(manager, creator.last);
    }

    void defaultsOfTheBase()
    {
        // No creator is installed, so these are the answers of the base class alone.
        CDataSet set;
        QCOMPARE(set.DeleteCurrent(), 0);
        QCOMPARE(set.SaveCurrent(), 0);
        QCOMPARE(set.AddNew(), nullptr);
        QCOMPARE(set.Load(KindCode), E_FAIL);
        QCOMPARE(set.GetMap(KindCode), nullptr);
    }

private:
    std::unique_ptr<Creator> m_creator;
};

QTEST_APPLESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
