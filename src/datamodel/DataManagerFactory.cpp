/*
 * Hands out one shared data manager per class kind, creating it through the registered creator on
 * the first request and from the cache afterwards. Creator, cache and provider name live in one
 * process-wide object, and its mutex is held for every access to them. The cache owns one
 * reference to each manager and every successful request adds another for the caller, so a creator
 * has to be registered before the first request.
 */
#include "datamodel/DataManagerFactory.h"

#include "datamodel/ClassKind.h"
#include "datamodel/DataManager.h"

#include <mutex>
#include <new>
#include <unordered_map>

namespace {

struct Factory
{
    std::mutex mutex;
    DataManagerCreator creator;
    std::unordered_map<int, CDataManager*> cache;
    QString providerName;
};

Factory& TheFactory()
{
    // Built on first use, so registration works even during static initialisation of another
    // source file.
    static Factory factory;
    return factory;
}

} // namespace

void SetDataManagerCreator(DataManagerCreator creator)
{
    Factory& factory = TheFactory();
    const std::lock_guard lock(factory.mutex);
    factory.creator = std::move(creator);
}

HRESULT AcquireDataManager(const QString& className, CDataManager*& manager)
{
    manager = nullptr;
    Factory& factory = TheFactory();
    const std::lock_guard lock(factory.mutex);
    factory.providerName = QStringLiteral("SQLCE2.0");

    const int kind = KindFromName(className);
    if (kind == KindNone) {
        return E_INVALIDARG;
    }
    if (const auto found = factory.cache.find(kind); found != factory.cache.end()) {
        found->second->AddRef();
        manager = found->second;
        return S_OK;
    }
    if (!factory.creator) {
        return E_FAIL;
    }

    CDataManager* created = nullptr;
    bool started = false;
    try {
        // Runs with the mutex held, so two threads cannot both create a manager for one kind. The
        // creator must not call back into these functions: the mutex is not recursive and the
        // thread would block itself.
        created = factory.creator(kind, started);
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
    if (created == nullptr) {
        return E_FAIL;
    }
    if (!started) {
        // Deleted directly because no reference has been taken yet.
        delete created;
        return E_FAIL;
    }
    // From 0 the count rises to 2; the caller's Release brings it to 1, and the manager stays
    // cached.
    created->AddRef(); // the cache's
    factory.cache.emplace(kind, created);
    created->AddRef(); // the caller's
    manager = created;
    return S_OK;
}

void FreeDataManagerCache()
{
    std::unordered_map<int, CDataManager*> cache;
    {
        Factory& factory = TheFactory();
        const std::lock_guard lock(factory.mutex);
        cache.swap(factory.cache);
    }
    // Outside the lock: a manager's destructor may show a message.
    for (const auto& [kind, manager] : cache) {
        manager->Release();
    }
}

QString GetDataProviderName()
{
    Factory& factory = TheFactory();
    const std::lock_guard lock(factory.mutex);
    return factory.providerName;
}
