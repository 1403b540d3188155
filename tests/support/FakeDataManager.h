/*
 * Stands in for a real data manager in tests. A call to CFakeDataManager adds its line to calls,
 * runs the matching hook when the operation has one and the test has set it, and then looks up the
 * return code in results; a ReplaceAll that its progress callback cancels stops before all of
 * that. CFakeFactory plugs one such fake into the data manager factory, so that code asking the
 * factory for a manager gets it. A test sets hooks and results first, runs the code under test,
 * then reads calls and kinds.
 */
#pragma once

#include "datamodel/Base.h"
#include "datamodel/Code.h"
#include "datamodel/CodeMap.h"
#include "datamodel/DataManager.h"
#include "datamodel/DataManagerFactory.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// A data manager for tests: records every call as a line of text, answers with the result set for
// the operation's name (S_OK by default) and runs the hook of the operation, if any, first.
class CFakeDataManager : public CDataManager
{
public:
    // The caller owns the flag, which must outlive the fake because the destructor writes to it.
    // It is only ever set to true, so it has to start as false; null means that nobody asks.
    explicit CFakeDataManager(bool* deleted = nullptr) : m_deleted(deleted) {}
    ~CFakeDataManager() override
    {
        if (m_deleted != nullptr) {
            *m_deleted = true;
        }
    }

    QStringList calls;
    // Keyed by the exact method name, such as "LoadByKind". A name that no method uses is accepted
    // and changes nothing.
    QHash<QString, HRESULT> results;
    // The hooks get the caller's own map, list or object and so can fill it in. They return
    // nothing: the code comes from results, which is read after the hook has run, so a hook can
    // call Fail() to change the outcome of the very call it is in.
    std::function<void(CCodeMap&, int, int, int)> onLoadByKind;
    std::function<void(CCodeMap&, int)> onLoadByIds;
    std::function<void(CCodeMap&, int, int)> onReplaceAll;
    std::function<void(CBase&, int)> onSave;
    std::function<void(const FindCodeArgs&, std::shared_ptr<CCode>&)> onFindCode;
    std::function<void(CPatientList&)> onLoadAllPatients;
    std::function<void(const EntityQueryArgs&, CEntityRelList&)> onNamedQuery;
    std::function<void(const PickListQueryArgs&, std::span<CKeyValueList* const>)> onNamedListQuery;
    std::function<void(int, CKeyValueList&)> onLoadPickList;

    // Sets the text only; a test that also needs the call to fail uses Fail() as well.
    void SetError(const QString& text) { SetLastErrorText(text); }
    // Fails every later call of the operation with `hr`.
    void Fail(const QString& operation, HRESULT hr = E_FAIL) { results.insert(operation, hr); }

    HRESULT FindCode(const FindCodeArgs& args, std::shared_ptr<CCode>& code) override
    {
        // Strings "A" and "B" with kind 3 are written as "FindCode A|B|3".
        calls << QStringLiteral("FindCode %1|%2|%3").arg(args.string1, args.string2).arg(args.kind);
        if (onFindCode) {
            onFindCode(args, code);
        }
        return Result("FindCode");
    }
    HRESULT ExecuteNamedQuery(const EntityQueryArgs& args, int kind, CEntityRelList& list) override
    {
        // The kind is seen only in this text, as the hook gets just the arguments and the list.
        calls << QStringLiteral("ExecuteNamedQuery %1 %2 %3 %4 %5 kind %6")
                     .arg(args.queryName)
                     .arg(args.entityType)
                     .arg(args.relationType)
                     .arg(args.int1)
                     .arg(args.int2)
                     .arg(kind);
        if (onNamedQuery) {
            onNamedQuery(args, list);
        }
        return Result("ExecuteNamedQuery");
    }
    HRESULT LoadAllPatients(CPatientList& patients) override
    {
        calls << QStringLiteral("LoadAllPatients");
        if (onLoadAllPatients) {
            onLoadAllPatients(patients);
        }
        return Result("LoadAllPatients");
    }
    HRESULT LoadPickList(int category, CKeyValueList& list) override
    {
        calls << QStringLiteral("LoadPickList %1").arg(category);
        if (onLoadPickList) {
            onLoadPickList(category, list);
        }
        return Result("LoadPickList");
    }
    HRESULT ExecuteNamedListQuery(const PickListQueryArgs& args, std::span<CKeyValueList* const> lists) override
    {
        // Records how many lists were passed, not what they hold.
        calls << QStringLiteral("ExecuteNamedListQuery %1 %2 %3 lists %4")
                     .arg(args.queryName)
                     .arg(args.lowCategory)
                     .arg(args.highCategory)
                     .arg(lists.size());
        if (onNamedListQuery) {
            onNamedListQuery(args, lists);
        }
        return Result("ExecuteNamedListQuery");
    }
    HRESULT LoadByKind(CCodeMap& map, int kind, int lowId, int highId) override
    {
        calls << QStringLiteral("LoadByKind %1 %2 %3").arg(kind).arg(lowId).arg(highId);
        if (onLoadByKind) {
            onLoadByKind(map, kind, lowId, highId);
        }
        return Result("LoadByKind");
    }
    HRESULT LoadByIds(CCodeMap& map, int kind) override
    {
        QStringList ids;
        for (const CCodeMap::Entry& entry : map) {
            ids << QString::number(entry.key);
        }
        // Sorted so that the line does not depend on the map's iteration order. The sort is by
        // text, not by number: keys 2, 9 and 10 are written as [10,2,9], and an empty map gives
        // [].
        ids.sort();
        calls << QStringLiteral("LoadByIds %1 [%2]").arg(kind).arg(ids.join(QLatin1Char(',')));
        if (onLoadByIds) {
            onLoadByIds(map, kind);
        }
        return Result("LoadByIds");
    }
    HRESULT Save(CBase& object, int kind) override
    {
        calls << QStringLiteral("Save %1").arg(kind);
        if (onSave) {
            onSave(object, kind);
        }
        return Result("Save");
    }
    HRESULT SavePatient(CPatient&) override
    {
        // Which patient it was is not recorded, and there is no hook; a test sees only that the
        // call came and where in the order.
        calls << QStringLiteral("SavePatient");
        return Result("SavePatient");
    }
    HRESULT Delete(CBase&, int kind) override
    {
        calls << QStringLiteral("Delete %1").arg(kind);
        return Result("Delete");
    }
    HRESULT DeletePatient(CPatient&) override
    {
        calls << QStringLiteral("DeletePatient");
        return Result("DeletePatient");
    }
    HRESULT DeleteAll(int kind, int volatileOnly) override
    {
        calls << QStringLiteral("DeleteAll %1 %2").arg(kind).arg(volatileOnly);
        return Result("DeleteAll");
    }
    HRESULT BulkInsert(CCodeMap& map, int kind) override
    {
        calls << QStringLiteral("BulkInsert %1 count %2").arg(kind).arg(map.GetCount());
        return Result("BulkInsert");
    }
    HRESULT ReplaceAll(CCodeMap& map, int kind, int volatileOnly, const ProgressCallback& progress = {}) override
    {
        // Asks for progress once, with 0. A callback that returns false ends the call here, so it
        // leaves no line in calls and neither the hook nor a result set for ReplaceAll has any
        // effect.
        if (progress && !progress(0)) {
            return E_ABORT;
        }
        // Written before the hook runs, so the count is that of the map as the caller passed it.
        calls << QStringLiteral("ReplaceAll %1 %2 count %3").arg(kind).arg(volatileOnly).arg(map.GetCount());
        if (onReplaceAll) {
            onReplaceAll(map, kind, volatileOnly);
        }
        return Result("ReplaceAll");
    }
    HRESULT CountRows(int kind, int volatileOnly, int& count) override
    {
        calls << QStringLiteral("CountRows %1 %2").arg(kind).arg(volatileOnly);
        // Filled in even when the call is set to fail, so the caller's count changes in both
        // cases.
        count = storedRows;
        return Result("CountRows");
    }
    int storedRows = 0;

private:
    HRESULT Result(const char* operation) const { return results.value(QString::fromLatin1(operation), S_OK); }

    bool* m_deleted;
};

// A code with the given values, loaded.
inline std::shared_ptr<CCode> MakeCode(int id, const QString& string1 = QString(), const QString& string2 = QString(),
                                       int previous = -1, int next = -1, int type = 2)
{
    auto code = std::make_shared<CCode>();
    code->SetCodeId(id);
    code->SetString1(string1);
    code->SetString2(string2);
    code->SetPrevious(previous);
    code->SetNext(next);
    code->SetType(type);
    // Set last, so the code ends up as loaded whatever the setters above do to its state.
    code->SetState(StateLoaded);
    return code;
}

// Registers a creator that hands the same fake out for every kind and records the kinds asked; on
// destruction frees the cache and removes the creator.
class CFakeFactory
{
public:
    CFakeFactory()
    {
        manager->AddRef(); // ours, so the fake outlives the cache
        // The creator keeps a pointer to this object and writes to its kinds, so it must not stay
        // registered once the object is gone.
        SetDataManagerCreator([this](int kind, bool& started) -> CDataManager* {
            kinds << kind;
            started = true;
            return manager;
        });
    }
    ~CFakeFactory()
    {
        // The cache is emptied while our own reference still keeps the fake alive, and that
        // reference is given up last.
        FreeDataManagerCache();
        SetDataManagerCreator(nullptr);
        manager->Release();
    }
    // A copy would release the same fake a second time, and the registered creator would still
    // point to the first object.
    CFakeFactory(const CFakeFactory&) = delete;
    CFakeFactory& operator=(const CFakeFactory&) = delete;

    // Initialised before the constructor body runs, which already calls AddRef() on it.
    CFakeDataManager* const manager = new CFakeDataManager;
    QList<int> kinds;
};
