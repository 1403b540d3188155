#pragma once

#include "datamodel/ClassKind.h"
#include "datamodel/CodeMap.h"
#include "datamodel/DataManager.h"
#include "datamodel/DataSet.h"
#include "platform/OleDateTime.h"

#include <QString>

#include <memory>

class CChargeList;
class CCode;

// Asks the user for a file to open; the user interface installs the real one.
class IFileChooser
{
public:
    virtual ~IFileChooser();
    // False when the user chose no file. `filter` is in the "Name(*.ext)" form.
    virtual bool ChooseOpenFile(const QString& title, const QString& filter, QString& path) = 0;
};

// The code tables in memory: seven maps filled on demand from stored data, and the two values the
// charges view hands to the code browser. Charges share the code objects of the maps.
class CCodeSet : public CDataSet
{
public:
    using CodePtr = CCodeMap::CodePtr;

    CCodeSet();
    ~CCodeSet() override;

    // A code set has no current item.
    int DeleteCurrent() override { return 0; }
    int SaveCurrent() override { return 0; }
    CBase* AddNew() override { return nullptr; }
    // Empties and reloads the map of kind 5, 6, 8, 9, 12 or 13; any other kind reloads the code map
    // (ICD-9 codes are loaded only by range).
    HRESULT Load(int kind) override;
    // 5 category, 8 modifier, 9 E/M, 10 ICD, 12 favourite ICD, 13 favourite CPT, any other the code map.
    CCodeMap* GetMap(int kind) override;

    // Empties the ICD map and fills it with the ICD-9 codes of the cross-references low to high.
    HRESULT LoadIcdRange(int lowId, int highId);
    // Adds to the ICD map the ICD-9 codes of one CPT code of the code map; S_FALSE when the code map
    // lacks a code that the range needs (nothing is loaded).
    HRESULT LoadIcdForCode(int codeId);

    // The code of that id, loading the map first when it is empty; null when absent.
    CodePtr FindCode(int id);
    CodePtr FindModifier(int id);

    int GetBrowseKind() const { return m_browseKind; }
    void SetBrowseKind(int kind) { m_browseKind = kind; }
    const COleDateTime& GetProcedureDate() const { return m_procedureDate; }
    void SetProcedureDate(const COleDateTime& date) { m_procedureDate = date; }

    // Loads whichever of the modifier, E/M and favourite maps is empty, then clears their current codes.
    void EnsureListsLoaded();
    // Attaches to every charge the code objects of its ids: from the caches, else read from the table
    // of the code's source and then kept in the caches. Codes missing from storage stay placeholders.
    HRESULT ResolveChargeCodes(CChargeList& charges);
    // A new code matching both texts in the table of the kind (6, 8, 9, 12, 13), or null.
    CodePtr FindCodeByText(const QString& string1, const QString& string2, int kind);
    // Stores the code as a new favourite, then keeps it in the favourite map under its new id (a
    // code already there under that id stays). A failure changes nothing.
    HRESULT AddFavoriteIcd(const CodePtr& code);
    HRESULT AddFavoriteCpt(const CodePtr& code);

    // The steps of an import, for a caller that reads and stores on a worker thread while the user
    // watches: ReadImportFile and StoreImport touch nothing of the set and show nothing; the others
    // belong to the user-interface thread.
    // True for the kinds whose tables an import replaces: 6, 8, 9, 12, 13.
    static bool IsImportableKind(int kind);
    // Asks the installed file chooser for the import file; false when the user chose none.
    static bool ChooseImportFile(QString& path);
    // Reads the file into `codes` (emptied first): XmlReaderOk, else the reader's or the import's
    // code with `error` saying why (the element number where the reader knows it).
    static int ReadImportFile(const QString& path, CCodeMap& codes, QString& error,
                              const ProgressCallback& progress = {});
    // The data manager that stores the kind (opening the database on first use); null when none.
    CDataManager* GetImportManager(int kind);
    // How many stored codes an import of the kind would replace; -1 when that cannot be told.
    int CountStoredCodes(int kind);
    // Empties the maps whose codes an import of the kind can change; they refill on demand.
    void ClearImportCaches(int kind);
    // Replaces the stored table with `codes` in one transaction; on failure the table is as it was
    // and `error` says why (the database's own reason where it gave one).
    static HRESULT StoreImport(CDataManager& manager, int kind, CCodeMap& codes, QString& error,
                               const ProgressCallback& progress = {});

    // Replaces the stored table of kind 6, 8, 9, 12 or 13 with the codes of a code-set import file.
    // Without a path the installed file chooser asks the user. A file that cannot be read is reported
    // to the user; on any failure the stored table is left as it was. The caches of the codes the
    // import can change are emptied once a file is chosen.
    HRESULT ImportXml(int kind, const QString& path = QString());
    // Deletes the stored codes of kind 6, 8, 9, 12 or 13 (favourites: the volatile ones only); any
    // other kind deletes nothing and succeeds.
    bool ClearStoredKind(int kind);

    // Not owned; null removes it.
    static void SetFileChooser(IFileChooser* chooser);

private:
    HRESULT AddFavorite(const CodePtr& code, int kind, CCodeMap& map);

    CCodeMap m_favoriteIcdMap;
    CCodeMap m_favoriteCptMap;
    CCodeMap m_categoryMap;
    CCodeMap m_codeMap;
    CCodeMap m_modifierMap;
    CCodeMap m_emMap;
    CCodeMap m_icdMap;
    int m_browseKind = KindCategory;
    COleDateTime m_procedureDate{0.0};
};
