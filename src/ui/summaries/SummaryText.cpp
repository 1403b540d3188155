/*
 * Turns the codes and dates of a visit's charges into display text and escapes text for HTML. The
 * text functions read only the code objects already attached to a charge, so ResolveVisitCodes has
 * to run first: until then a charge with a modifier id still reads "None". Escaping is a separate
 * last step that the other functions leave to the caller.
 */
#include "ui/summaries/SummaryText.h"

#include "datamodel/Charge.h"
#include "datamodel/ChargeList.h"
#include "datamodel/Code.h"
#include "datamodel/CodeSet.h"
#include "datamodel/PatientVisit.h"
#include "platform/OleDateTime.h"

#include <cmath>

namespace pellix::summary {

void ResolveVisitCodes(CCodeSet& codes, CPatientVisit& visit)
{
    CChargeList& charges = visit.GetCharges();
    bool missing = false;
    for (const auto& charge : charges) {
        // One charge without a procedure code sends the whole list to ResolveChargeCodes.
        missing = missing || !charge->GetCptCode();
    }
    if (missing) {
        // Each procedure id is read from the table of its charge's source (codes, favourites, E/M
        // codes): a lookup in the code table alone would show a different code with the same id.
        codes.ResolveChargeCodes(charges);
    }
    for (const auto& charge : charges) {
        // -1 means no modifier. An id that FindModifier does not find leaves the charge unchanged,
        // so ModifierText shows "None" for it too.
        if (!charge->GetModCode() && charge->GetModId() != -1) {
            if (CCodeSet::CodePtr modifier = codes.FindModifier(charge->GetModId())) {
                charge->SetModCode(modifier);
            }
        }
    }
}

QString DateText(const COleDateTime& date)
{
    if (date.GetStatus() != COleDateTime::valid) {
        return {};
    }
    // The fraction is the time of day, so 45000.75 becomes 45000. Truncating toward zero also
    // suits negative day numbers: -1.25 is still day -1, where rounding down would give -2.
    const COleDateTime day(std::trunc(date.GetDayNumber()));
    if (day.GetStatus() != COleDateTime::valid) {
        return {};
    }
    return QStringLiteral("%1/%2/%3").arg(day.GetMonth()).arg(day.GetDay()).arg(day.GetYear());
}

QString CodeText(const CCode* code)
{
    return code != nullptr ? code->GetString1().trimmed() : QString();
}

QString CodeDescription(const CCode* code)
{
    return code != nullptr ? code->GetString2().trimmed() : QString();
}

QString ModifierText(const CCharge& charge)
{
    return charge.GetModCode() ? CodeText(charge.GetModCode().get()) : QStringLiteral("None");
}

QString HtmlEscaped(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // A complete pair is copied whole and ++i steps over its low half, so a surrogate that
        // reaches the switch is a lone one.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        switch (u) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\'':
            out += QLatin1String("&#39;");
            break;
        default:
            if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || (u >= 0x7F && u < 0xA0) || c.isSurrogate()) {
                out += QChar(QChar::ReplacementCharacter);
            } else {
                out += c;
            }
        }
    }
    return out;
}

} // namespace pellix::summary
