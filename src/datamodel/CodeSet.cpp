/*
 * Caches the code tables, one map per kind, and moves codes between them, the database and import
 * files. Lookups by id fill an empty map on demand, and ResolveChargeCodes fetches just the ids
 * that charges use and the caches lack. Database work goes through a data manager obtained by
 * class name. An import runs in a fixed order: pick the file, empty the affected caches, read into
 * a separate map, then replace the stored table.
 */
#include "datamodel/CodeSet.h"

#include "datamodel/Charge.h"
#include "datamodel/ChargeList.h"
#include "datamodel/Code.h"
#include "datamodel/CodeMapXml.h"
#include "datamodel/DataManager.h"
#include "platform/MessageSink.h"

#include <array>
#include <atomic>

namespace {

// Shared by all code sets and not owned: the chooser has to outlive its registration here.
std::atomic<IFileChooser*> g_fileChooser{nullptr};

const QString kCodesUnread = QStringLiteral("The codes could not be read from the database.");

bool IsImportableKind(int kind)
{
    // Categories and ICD-9 codes are absent, so imports and ClearStoredKind leave their tables
    // alone.
    return kind == KindCode || kind == KindModifier || kind == KindEMCode || kind == KindFavoriteICD ||
           kind == KindFavoriteCPT;
}

// The code of `id` in the cache, else in the batch, else a new placeholder filed in the batch.
CCodeMap::CodePtr CodeFor(int id, const CCodeMap* cache, CCodeMap& batch)
{
    // The cache is asked first, so a charge shares the object that the browser lists already hold.
    if (cache != nullptr) {
        if (CCodeMap::CodePtr code = cache->Lookup(id)) {
            return code;
        }
    }
    if (CCodeMap::CodePtr code = batch.Lookup(id)) {
        return code;
    }
    // Holds nothing but its id until the batch is loaded. Filing it in the batch makes a second
    // charge with the same id get this same object, and the id is requested once.
    auto code = std::make_shared<CCode>();
    code->SetCodeId(id);
    batch.Insert(id, code);
    return code;
}

} // namespace

IFileChooser::~IFileChooser() = default;

CCodeSet::CCodeSet()
{
    // Loads into a map are bounded by its parent's current code, so the choice made in the parent
    // has to be set before the child is loaded.
    m_codeMap.SetParent(&m_categoryMap);
    m_icdMap.SetParent(&m_codeMap);
    m_emMap.SetParent(&m_emMap);
    m_favoriteIcdMap.SetParent(&m_codeMap);
    m_favoriteCptMap.SetParent(&m_categoryMap);
}

CCodeSet::~CCodeSet() = default;

void CCodeSet::SetFileChooser(IFileChooser* chooser)
{
    g_fileChooser = chooser;
}

CCodeMap* CCodeSet::GetMap(int kind)
{
    switch (kind) {
    case KindCategory:
        return &m_categoryMap;
    case KindModifier:
        return &m_modifierMap;
    case KindEMCode:
        return &m_emMap;
    case KindICDCode:
        return &m_icdMap;
    case KindFavoriteICD:
        return &m_favoriteIcdMap;
    case KindFavoriteCPT:
        return &m_favoriteCptMap;
    // KindCode lands here, and so does any unknown kind.
    default:
        return &m_codeMap;
    }
}

HRESULT CCodeSet::Load(int kind)
{
    switch (kind) {
    case KindCategory:
    case KindCode:
    case KindModifier:
    case KindEMCode:
    case KindFavoriteICD:
    case KindFavoriteCPT:
        break;
    default:
        // KindICDCode also ends up here, as it is loaded through the two ICD methods. The kind is
        // settled before GetMap, so that the map cleared and the kind loaded agree.
        kind = KindCode;
        break;
    }
    CCodeMap& map = *GetMap(kind);
    // Emptied before the manager is looked up: after a failure the map holds no codes of the
    // earlier load.
    map.Clear();
    CDataManager* manager = GetDataManager(CBase::NameFromKind(static_cast<unsigned>(kind)));
    if (manager == nullptr) {
        return E_FAIL;
    }
    return RunLoad(*manager, kCodesUnread, [&] { return manager->LoadByKind(map, kind, -1, -1); });
}

HRESULT CCodeSet::LoadIcdRange(int lowId, int highId)
{
    m_icdMap.Clear();
    CDataManager* manager = GetDataManager(QStringLiteral("CICDCode"));
    if (manager == nullptr) {
        return E_FAIL;
    }
    return RunLoad(*manager, kCodesUnread, [&] { return manager->LoadByKind(m_icdMap, KindICDCode, lowId, highId); });
}

// Works out the id range of diagnoses for a code. The low end is the code's own id and the high
// end is normally its next link. Without a next link, the high end comes from the code whose id is
// one below the head of the chain. Say 12 links back to 11 and 11 to 10, which has no previous:
// the code under 9 then supplies the high end, while the low end stays 12. S_FALSE means a needed
// code is not in the code map, or the links loop, and nothing was loaded.
HRESULT CCodeSet::LoadIcdForCode(int codeId)
{
    CodePtr code = m_codeMap.Lookup(codeId);
    if (!code) {
        return S_FALSE;
    }
    // Taken now, because the walk below makes `code` point to other codes.
    const int low = code->GetCodeId();
    if (code->GetNext() == -1) {
        if (code->GetPrevious() != -1) {
            // Walk back to the head of the chain; a chain longer than the map is a loop in the data.
            int steps = 0;
            while (code && code->GetPrevious() != -1) {
                // A sound chain of n codes takes n - 1 steps, so it cannot reach this limit.
                if (++steps > m_codeMap.GetCount()) {
                    return S_FALSE;
                }
                code = m_codeMap.Lookup(code->GetPrevious());
            }
            if (!code) {
                return S_FALSE;
            }
        }
        code = m_codeMap.Lookup(code->GetCodeId() - 1);
        if (!code) {
            return S_FALSE;
        }
    }
    const int high = code->GetNext();
    CDataManager* manager = GetDataManager(QStringLiteral("CICDCode"));
    if (manager == nullptr) {
        return E_FAIL;
    }
    return RunLoad(*manager, kCodesUnread, [&] { return manager->LoadByKind(m_icdMap, KindICDCode, low, high); });
}

CCodeSet::CodePtr CCodeSet::FindCode(int id)
{
    // Only an empty map triggers a load. An id missing from a filled map gives null without asking
    // the database, while a map that stays empty is loaded again at each call.
    if (m_codeMap.IsEmpty()) {
        Load(KindCode);
    }
    return m_codeMap.Lookup(id);
}

CCodeSet::CodePtr CCodeSet::FindModifier(int id)
{
    if (m_modifierMap.IsEmpty()) {
        Load(KindModifier);
    }
    return m_modifierMap.Lookup(id);
}

void CCodeSet::EnsureListsLoaded()
{
    for (const int kind : {KindModifier, KindEMCode, KindFavoriteICD, KindFavoriteCPT}) {
        CCodeMap& map = *GetMap(kind);
        if (map.IsEmpty()) {
            // The result is dropped, so a list that is empty afterwards may mean a failed load as
            // well as a table without rows.
            Load(kind);
        }
        // Done for lists that were already loaded too, so that no earlier selection carries over.
        map.SetCurrent(nullptr);
    }
}

// Works in two passes. The first gives each charge its code objects, taken from a cache or newly
// made as placeholders in a batch. The second loads the batches by id. Charge and batch share each
// placeholder, so what the load writes into it shows in the charge without a second assignment.
HRESULT CCodeSet::ResolveChargeCodes(CChargeList& charges)
{
    CDataManager* manager = GetDataManager(QStringLiteral("CCode"));

    // One batch per table the missing codes are read from, with the cache they then join. A
    // procedure id is looked up in the table of its charge's source; a negative diagnosis id is a
    // favourite.
    struct Batch
    {
        int kind;
        CCodeMap* cache;
        CCodeMap codes;
    };
    // The references below pick batches by position, so the two orders must be changed together.
    std::array<Batch, 5> batches{{
        {KindCode, &m_codeMap, {}},
        {KindFavoriteCPT, &m_favoriteCptMap, {}},
        {KindEMCode, &m_emMap, {}},
        {KindICDCode, &m_icdMap, {}},
        {KindFavoriteICD, &m_favoriteIcdMap, {}},
    }};
    Batch& codeBatch = batches[0];
    Batch& favoriteCptBatch = batches[1];
    Batch& emBatch = batches[2];
    Batch& icdBatch = batches[3];
    Batch& favoriteIcdBatch = batches[4];

    for (const auto& charge : charges) {
        if (const int id = charge->GetCptId(); id != -1) {
            Batch* batch = nullptr;
            switch (charge->GetSource()) {
            case ChargeSourceCode:
                batch = &codeBatch;
                break;
            case ChargeSourceCptFavorite:
                batch = &favoriteCptBatch;
                break;
            case ChargeSourceEMCode:
                batch = &emBatch;
                break;
            // A charge of any other source keeps the procedure code object it has.
            default:
                break;
            }
            if (batch != nullptr) {
                charge->SetCptCode(CodeFor(id, batch->cache, batch->codes));
            }
        }
        for (int slot = 0; slot < CCharge::kDiagnosisSlots; ++slot) {
            const int id = charge->GetIcdId(slot);
            if (id == -1) {
                continue;
            }
            // Id 250 goes to the ICD batch and -7 to the favourites; -1 marks an empty slot and
            // was skipped above.
            Batch& batch = id < 0 ? favoriteIcdBatch : icdBatch;
            charge->SetIcdCode(slot, CodeFor(id, batch.cache, batch.codes));
        }
    }

    // Stays S_OK when the caches had every id, even if there is no data manager.
    HRESULT result = S_OK;
    for (Batch& batch : batches) {
        if (batch.codes.IsEmpty()) {
            continue;
        }
        result = manager != nullptr
                     ? RunLoad(*manager, kCodesUnread, [&] { return manager->LoadByIds(batch.codes, batch.kind); })
                     : E_FAIL;
        // Batches loaded before the failure are already in their caches. The charges keep the
        // placeholders of the rest, which may hold no more than an id.
        if (FAILED(result)) {
            break;
        }
        // Codes join the cache only after their load succeeded; otherwise later lookups would find
        // bare placeholders there and never ask the database for them.
        for (const CCodeMap::Entry& entry : batch.codes) {
            batch.cache->Insert(entry.key, entry.code);
        }
    }
    return result;
}

CCodeSet::CodePtr CCodeSet::FindCodeByText(const QString& string1, const QString& string2, int kind)
{
    CDataManager* manager = GetDataManager(QStringLiteral("CCode"));
    if (manager == nullptr) {
        return nullptr;
    }
    FindCodeArgs args;
    args.string1 = string1;
    args.string2 = string2;
    args.kind = static_cast<qint16>(kind);
    CodePtr code;
    // A call that succeeds without setting a code also ends in null, so the caller cannot tell
    // "not found" from a failure.
    if (FAILED(RunLoad(*manager, kCodesUnread, [&] { return manager->FindCode(args, code); }))) {
        return nullptr;
    }
    return code;
}

HRESULT CCodeSet::AddFavorite(const CodePtr& code, int kind, CCodeMap& map)
{
    if (!code) {
        return E_POINTER;
    }
    CDataManager* manager = GetDataManager(CBase::NameFromKind(static_cast<unsigned>(kind)));
    if (manager == nullptr) {
        return E_FAIL;
    }
    // Stored first and cached second, so the map never shows a favourite that the database
    // refused. The key is read after Save, so it is the id the code has once stored.
    const HRESULT hr = manager->Save(*code, kind);
    if (SUCCEEDED(hr)) {
        map.Insert(code->GetCodeId(), code);
    }
    return hr;
}

HRESULT CCodeSet::AddFavoriteIcd(const CodePtr& code)
{
    return AddFavorite(code, KindFavoriteICD, m_favoriteIcdMap);
}
HRESULT CCodeSet::AddFavoriteCpt(const CodePtr& code)
{
    return AddFavorite(code, KindFavoriteCPT, m_favoriteCptMap);
}

bool CCodeSet::ClearStoredKind(int kind)
{
    if (!IsImportableKind(kind)) {
        // Nothing to clear counts as success; false is left for a missing manager or a failed
        // delete.
        return true;
    }
    CDataManager* manager = GetDataManager(CBase::NameFromKind(static_cast<unsigned>(kind)));
    return manager != nullptr && SUCCEEDED(manager->DeleteAll(kind, 1));
}

bool CCodeSet::IsImportableKind(int kind)
{
    // The leading :: picks the free function; without it this method would call itself endlessly.
    return ::IsImportableKind(kind);
}

bool CCodeSet::ChooseImportFile(QString& path)
{
    // Read once, so the null test and the call use the same pointer even if another thread changes
    // the chooser in between.
    IFileChooser* chooser = g_fileChooser;
    return chooser != nullptr &&
           chooser->ChooseOpenFile(QStringLiteral("Please Select a File"), QStringLiteral("XML Files(*.xml)"), path) &&
           !path.isEmpty();
}

int CCodeSet::ReadImportFile(const QString& path, CCodeMap& codes, QString& error, const ProgressCallback& progress)
{
    // Needed because the file reader adds to whatever the map holds.
    codes.Clear();
    codes.GetXml().SetProgress(progress);
    const int result = codes.LoadFromXmlFile(path);
    // The map's reader would keep the callback for later reads, when the objects it refers to may
    // be gone.
    codes.GetXml().SetProgress({});
    error = result == XmlReaderOk ? QString() : codes.GetXml().GetErrorText();
    if (result != XmlReaderOk) {
        // Half a file is never stored.
        codes.Clear();
    }
    return result;
}

CDataManager* CCodeSet::GetImportManager(int kind)
{
    if (!::IsImportableKind(kind)) {
        return nullptr;
    }
    return GetDataManager(CBase::NameFromKind(static_cast<unsigned>(kind)));
}

int CCodeSet::CountStoredCodes(int kind)
{
    CDataManager* manager = GetImportManager(kind);
    int count = 0;
    // -1 means the count is unknown, as opposed to 0 for a table without rows.
    return manager != nullptr && SUCCEEDED(manager->CountRows(kind, 1, count)) ? count : -1;
}

void CCodeSet::ClearImportCaches(int kind)
{
    // The caches that can show codes of the replaced table are refilled on demand afterwards.
    m_codeMap.Clear();
    m_emMap.Clear();
    m_icdMap.Clear();
    m_modifierMap.Clear();
    // Importing modifiers or E/M codes matches no branch here, so categories and both favourite
    // maps stay loaded.
    if (kind == KindCode) {
        m_categoryMap.Clear();
    } else if (kind == KindFavoriteICD) {
        m_favoriteIcdMap.Clear();
    } else if (kind == KindFavoriteCPT) {
        m_favoriteCptMap.Clear();
    }
}

HRESULT CCodeSet::StoreImport(CDataManager& manager, int kind, CCodeMap& codes, QString& error,
                              const ProgressCallback& progress)
{
    error.clear();
    const HRESULT hr = manager.ReplaceAll(codes, kind, 1, progress);
    if (FAILED(hr)) {
        // The manager's own text is preferred. The fallback tells a cancelled import, E_ABORT,
        // from other failures, which are shown as eight hex digits: E_FAIL reads 0x80004005.
        error = manager.GetLastErrorText();
        if (error.isEmpty()) {
            error = hr == E_ABORT ? QStringLiteral("The import was cancelled.")
                                  : QStringLiteral("The database refused the codes (error 0x%1).")
                                        .arg(quint32(hr), 8, 16, QLatin1Char('0'));
        }
    }
    return hr;
}

HRESULT CCodeSet::ImportXml(int kind, const QString& path)
{
    // Any other kind has no table of its own to replace: importing it would store nothing.
    if (!::IsImportableKind(kind)) {
        return E_INVALIDARG;
    }
    QString file = path;
    // A path given by the caller skips the dialog. Cancelling the dialog returns before any cache
    // is touched.
    if (file.isEmpty() && !ChooseImportFile(file)) {
        return E_FAIL;
    }
    // Happens before the file is read, so a failed import leaves these caches empty as well.
    ClearImportCaches(kind);

    // Read into a map of its own, so the stored table is replaced only once the whole file has
    // parsed.
    CCodeMap imported;
    QString error;
    if (ReadImportFile(file, imported, error) != XmlReaderOk) {
        pellix::ShowMessage(QStringLiteral("Unable to import the file %1:\n%2").arg(file, error),
                            QStringLiteral("Import"), MB_OK | MB_ICONWARNING);
        return E_FAIL;
    }
    CDataManager* manager = GetImportManager(kind);
    if (manager == nullptr) {
        return E_FAIL;
    }
    return StoreImport(*manager, kind, imported, error);
}
