#pragma once

#include <QByteArray>
#include <QString>

class CCharge;
class CCode;
class CCodeSet;
class CPatient;
class CPatientVisit;
class COleDateTime;

// What the charge summaries share: the codes of a visit's charges, their texts, dates and the HTML
// escaping of every text that comes from the data.
namespace pellix::summary {

// Gives every charge of the visit its procedure, diagnosis and modifier codes, looked up in the table
// each id belongs to; codes already attached stay.
void ResolveVisitCodes(CCodeSet& codes, CPatientVisit& visit);

// A date as date-only text in US English ("12/5/2026"); empty when the date is not valid.
QString DateText(const COleDateTime& date);

// A code's text (its STRING1) and description (STRING2), blanks trimmed; empty without a code.
QString CodeText(const CCode* code);
QString CodeDescription(const CCode* code);
// The modifier column: the modifier's text, "None" when the charge has no modifier.
QString ModifierText(const CCharge& charge);

// Text made safe to stand in HTML text or a quoted attribute: the markup characters become entities,
// control characters and lone surrogates become U+FFFD, so data can never change the page.
QString HtmlEscaped(const QString& text);

} // namespace pellix::summary
