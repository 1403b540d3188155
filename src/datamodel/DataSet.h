#pragma once

#include "platform/HResult.h"

#include <QString>

#include <functional>

class CBase;
class CCodeMap;
class CDataManager;

// Base of the collections the views edit. A set reaches stored data only through the data manager
// it obtains from the factory on first need; it keeps that one manager for its whole life (one
// reference) and releases it when it is destroyed.
class CDataSet
{
public:
    CDataSet();
    virtual ~CDataSet();
    CDataSet(const CDataSet&) = delete;
    CDataSet& operator=(const CDataSet&) = delete;

    // 1 done, 0 failed or nothing to do.
    virtual int DeleteCurrent() { return 0; }
    virtual int SaveCurrent() { return 0; }
    // The new object, owned by the set's collection; null when the set makes none.
    virtual CBase* AddNew() { return nullptr; }
    virtual HRESULT Load(int /*kind*/) { return E_FAIL; }
    virtual CCodeMap* GetMap(int /*kind*/) { return nullptr; }

    // The cached manager; when none is cached yet and a name is given, the one the factory gives for
    // that name. Once cached, the name is not looked at: every manager serves every request.
    CDataManager* GetDataManager(const QString& className);
    // The factory's manager for the name, with one reference that the caller owns; null on failure.
    static HRESULT RequestDataManager(const QString& className, CDataManager*& manager);

protected:
    // Runs a load of stored data; when it fails on the file (damaged, unreadable, locked, ...) the
    // user is told once: `what`, with the data manager's reason on the line under it. A request the
    // manager does not serve (E_INVALIDARG, E_NOTIMPL) and "not found" are no failure of the file.
    static HRESULT RunLoad(CDataManager& manager, const QString& what, const std::function<HRESULT()>& load);

private:
    CDataManager* m_dataManager = nullptr;
};
