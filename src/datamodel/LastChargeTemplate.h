#pragma once

#include "platform/OleDateTime.h"

#include <QByteArrayView>
#include <QString>

#include <memory>

class CCharge;

// Whether the UTF-8 text, wrapped in one element, is a well-formed XML document: only then can it
// stand inside another element of a file without breaking it.
bool IsWellFormedXmlFragment(QByteArrayView utf8);

// The previous-charge template built from a patient's extended XML: the latest procdate of the
// charge_history elements at its top level and the description codes of the last of them. Null
// when the text does not parse as a fragment or no charge_history carries a procdate.
std::unique_ptr<CCharge> ChargeTemplateFromHistory(const QString& extendedXml);

// A date with an optional time as a user writes it in the default locale: a month name (or
// abbreviation) with day and year, or day, month and year as numbers in the locale's order,
// optionally followed by h:mm[:ss] and AM/PM; a leading weekday name is skipped. Two-digit years
// below 30 fall in the 2000s. False, and `result` untouched, for anything else.
bool ParseUserDateTime(const QString& text, COleDateTime& result);
