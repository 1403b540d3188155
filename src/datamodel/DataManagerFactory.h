#pragma once

#include "platform/HResult.h"

#include <QString>

#include <functional>

class CDataManager;

// Makes a data manager for a class kind. `started` tells whether it opened its database; a manager
// that did not start is deleted by the factory. The database library registers the real one at
// start-up; tests register a fake.
using DataManagerCreator = std::function<CDataManager*(int kind, bool& started)>;

// Replaces the creator for later requests; an empty one makes every new request fail. Managers
// already cached stay.
void SetDataManagerCreator(DataManagerCreator creator);

// The manager of the class kind the name denotes, one per kind for the whole run. On S_OK `manager`
// holds it with one reference added for the caller, who releases it with CDataManager::Release.
// A name of no kind gives E_INVALIDARG; no creator, or a manager that did not start, E_FAIL; the
// out pointer is then null and nothing is cached, so the next request tries again.
HRESULT AcquireDataManager(const QString& className, CDataManager*& manager);

// Drops the cache and its own reference on every manager: a manager no data set holds any more is
// deleted now, the others when their last holder releases them. Later requests start a new cache.
void FreeDataManagerCache();

// "SQLCE2.0" once any request was made; empty before.
QString GetDataProviderName();
