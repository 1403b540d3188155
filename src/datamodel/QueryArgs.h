#pragma once

#include "platform/OleDateTime.h"

#include <QString>
#include <QStringList>

#include <vector>

class CCodeList;
class CPatientList;

// The values of the data-manager requests, in the order the operations read them.

struct FindCodeArgs
{
    QString string1;
    QString string2;
    qint16 kind = 0; // 6, 8, 9, 12 or 13: the table to search
};

// "qEntityByRel": relations whose four values all match.
struct EntityQueryArgs
{
    QString queryName;
    int entityType = 0;
    int relationType = 0;
    int int1 = 0;
    int int2 = 0;
};

// "qKVListsByCatRange": pick-list rows whose category lies from low to high.
struct PickListQueryArgs
{
    QString queryName;
    int lowCategory = 0;
    int highCategory = 0;
};

struct UploadRowsArgs
{
    int cursorType = 0; // 1 to 15
    COleDateTime since; // the time of the last synchronisation
};

// One text per changed row; empty when there is none.
using UploadRowArray = QStringList;

// What one synchronisation downloaded, stored by CDataManager::StoreDownload: first the tables of
// `emptyKinds` are emptied (every row), in order; then each part in the order it came. A part with
// favourites replaces the volatile favourites of its kind with them; a part with patients saves each
// patient with its visit. The lists stay the caller's.
struct DownloadArgs
{
    struct Part
    {
        CCodeList* cptFavorites = nullptr;
        CCodeList* icdFavorites = nullptr;
        CPatientList* patients = nullptr;
    };
    std::vector<int> emptyKinds; // KindCharge, KindPatientVisit, KindPatient
    std::vector<Part> parts;
    // Out: the position in its list of the patient whose save failed; -1 when none did.
    int failedPatient = -1;
};
