#pragma once

#include <QString>

// The numbers that name the data-object classes: the key of the data-manager factory and the type
// argument of the data-manager operations that serve several classes.
enum ClassKind : int
{
    KindNone = 0,
    KindBase = 2,
    KindPatient = 3,
    KindPatientVisit = 4,
    KindCategory = 5,
    KindCode = 6,
    KindCharge = 7,
    KindModifier = 8,
    KindEMCode = 9,
    KindICDCode = 10,
    KindKeyValue = 11,
    KindFavoriteICD = 12,
    KindFavoriteCPT = 13,
    KindEntityRel = 14,
    // List kinds of SaveFavorites.
    KindCptFavoriteList = 15,
    KindIcdFavoriteList = 16,
};

// The kind of "CPatient" to "CEntityRel" (exact, case-sensitive); 0 for every other name, "CBase" included.
int KindFromName(const QString& className);
// The class name of kinds 2 to 14; "Invalid" for every other kind.
QString NameFromKind(unsigned kind);

// "1,0,2,5" and "1.0".
QString GetProgramVersion();
QString GetDatabaseVersion();
