#pragma once

#include "platform/HResult.h"

#include <QString>

#include <memory>

class CCode;
class CCodeList;
class CCodeMap;
class CDataManager;

// The code set's road to the code tables. Each passes the data manager's result on unchanged and
// shows nothing.

HRESULT LoadCodeMap(CDataManager& manager, CCodeMap& map, int kind, int lowId, int highId);

HRESULT DeleteAllCodes(CDataManager& manager, int volatileOnly);
HRESULT DeleteAllFavoriteICD(CDataManager& manager, int volatileOnly);
HRESULT DeleteAllFavoriteCPT(CDataManager& manager, int volatileOnly);
HRESULT DeleteAllEMCodes(CDataManager& manager, int volatileOnly);
HRESULT DeleteAllModifiers(CDataManager& manager, int volatileOnly);

HRESULT BulkInsertCodes(CDataManager& manager, CCodeMap& map);
HRESULT BulkInsertEMCodes(CDataManager& manager, CCodeMap& map);
HRESULT BulkInsertModifiers(CDataManager& manager, CCodeMap& map);
HRESULT BulkInsertFavoriteICD(CDataManager& manager, CCodeMap& map);
HRESULT BulkInsertFavoriteCPT(CDataManager& manager, CCodeMap& map);

// One favourite; the code is saved on success.
HRESULT SaveFavoriteICD(CDataManager& manager, CCode& code);
HRESULT SaveFavoriteCPT(CDataManager& manager, CCode& code);

HRESULT SaveCptFavorites(CDataManager& manager, CCodeList& list);
HRESULT SaveIcdFavorites(CDataManager& manager, CCodeList& list);

// The code of the table of `kind` whose two texts equal string1 and string2: on a match `code` holds
// a new code; otherwise it is left as it was and the failure is returned.
HRESULT FindCodeByStrings(CDataManager& manager, const QString& string1, const QString& string2, int kind,
                          std::shared_ptr<CCode>& code);
