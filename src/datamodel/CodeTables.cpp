/*
 * Binds each code-table operation to the class kind that selects its table, so a caller names the
 * operation and need not know the constant. Control goes from each function straight to one call
 * on the manager passed in, and nothing is kept between calls. The two saves of a single favourite
 * share a helper that also updates the code's state.
 */
#include "datamodel/CodeTables.h"

#include "datamodel/ClassKind.h"
#include "datamodel/Code.h"
#include "datamodel/DataManager.h"

namespace {

// The state changes only after the manager reports success, so a code that failed to store is not
// marked as stored. SUCCEEDED accepts every non-negative result, S_FALSE included.
HRESULT SaveFavorite(CDataManager& manager, CCode& code, int kind)
{
    const HRESULT hr = manager.Save(code, kind);
    if (SUCCEEDED(hr)) {
        code.SetState(StateSaved);
    }
    return hr;
}

} // namespace

HRESULT LoadCodeMap(CDataManager& manager, CCodeMap& map, int kind, int lowId, int highId)
{
    return manager.LoadByKind(map, kind, lowId, highId);
}

HRESULT DeleteAllCodes(CDataManager& manager, int volatileOnly)
{
    return manager.DeleteAll(KindCode, volatileOnly);
}

HRESULT DeleteAllFavoriteICD(CDataManager& manager, int volatileOnly)
{
    return manager.DeleteAll(KindFavoriteICD, volatileOnly);
}

HRESULT DeleteAllFavoriteCPT(CDataManager& manager, int volatileOnly)
{
    return manager.DeleteAll(KindFavoriteCPT, volatileOnly);
}

HRESULT DeleteAllEMCodes(CDataManager& manager, int volatileOnly)
{
    return manager.DeleteAll(KindEMCode, volatileOnly);
}

HRESULT DeleteAllModifiers(CDataManager& manager, int volatileOnly)
{
    return manager.DeleteAll(KindModifier, volatileOnly);
}

HRESULT BulkInsertCodes(CDataManager& manager, CCodeMap& map)
{
    return manager.BulkInsert(map, KindCode);
}
HRESULT BulkInsertEMCodes(CDataManager& manager, CCodeMap& map)
{
    return manager.BulkInsert(map, KindEMCode);
}
HRESULT BulkInsertModifiers(CDataManager& manager, CCodeMap& map)
{
    return manager.BulkInsert(map, KindModifier);
}
HRESULT BulkInsertFavoriteICD(CDataManager& manager, CCodeMap& map)
{
    return manager.BulkInsert(map, KindFavoriteICD);
}
HRESULT BulkInsertFavoriteCPT(CDataManager& manager, CCodeMap& map)
{
    return manager.BulkInsert(map, KindFavoriteCPT);
}

HRESULT SaveFavoriteICD(CDataManager& manager, CCode& code)
{
    return SaveFavorite(manager, code, KindFavoriteICD);
}
HRESULT SaveFavoriteCPT(CDataManager& manager, CCode& code)
{
    return SaveFavorite(manager, code, KindFavoriteCPT);
}

// Passes the list kind, not the KindFavoriteCPT used for a single save or a bulk insert;
// SaveFavorites takes a kind of list, so the two constants must not be swapped.
HRESULT SaveCptFavorites(CDataManager& manager, CCodeList& list)
{
    return manager.SaveFavorites(list, KindCptFavoriteList);
}

HRESULT SaveIcdFavorites(CDataManager& manager, CCodeList& list)
{
    return manager.SaveFavorites(list, KindIcdFavoriteList);
}

HRESULT FindCodeByStrings(CDataManager& manager, const QString& string1, const QString& string2, int kind,
                          std::shared_ptr<CCode>& code)
{
    FindCodeArgs args;
    args.string1 = string1;
    args.string2 = string2;
    // Narrows the kind to 16 bits: 6 to 13 pass unchanged, a value above 32767 would not.
    args.kind = static_cast<qint16>(kind);
    return manager.FindCode(args, code);
}
