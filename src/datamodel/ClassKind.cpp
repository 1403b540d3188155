/*
 * Translates between class names and kind numbers through one table, where the index plus 2 is the
 * kind, and supplies the two version texts.
 */
#include "datamodel/ClassKind.h"

#include <array>

namespace {

constexpr int kFirstKind = KindBase;
// Must follow ClassKind's order without gaps: "CCharge" at index 5 is kind 7.
constexpr std::array<const char16_t*, 13> kClassNames = {
    u"CBase",   u"CPatient", u"CPatientVisit", u"CCategory",    u"CCode",        u"CCharge",    u"CModifier",
    u"CEMCode", u"CICDCode", u"CKeyValue",     u"CFavoriteICD", u"CFavoriteCPT", u"CEntityRel",
};

} // namespace

int KindFromName(const QString& className)
{
    // "CBase" names no kind here, although kind 2 is called "CBase".
    for (std::size_t i = 1; i < kClassNames.size(); ++i) {
        if (className == QStringView(kClassNames[i])) {
            return kFirstKind + static_cast<int>(i);
        }
    }
    return KindNone;
}

QString NameFromKind(unsigned kind)
{
    // Kinds 15 and 16 fail here, as does a negative number converted to unsigned.
    if (kind < static_cast<unsigned>(kFirstKind) || kind >= kFirstKind + kClassNames.size()) {
        return QStringLiteral("Invalid");
    }
    return QString::fromUtf16(kClassNames[kind - kFirstKind]);
}

QString GetProgramVersion()
{
    return QStringLiteral("1,0,2,5");
}

QString GetDatabaseVersion()
{
    return QStringLiteral("1.0");
}
