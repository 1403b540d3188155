/*
 * Builds a template charge from the charge history in a patient's extended XML, and reads dates as
 * users type them. The history text is wrapped in a root element and parsed, with a handler
 * collecting the attributes of each top-level charge_history. The template then takes the latest
 * usable date from all entries but its codes from the last entry alone. Date text is split into
 * tokens, which are sorted into date numbers, month, time and AM/PM before a date is formed.
 */
#include "datamodel/LastChargeTemplate.h"

#include "datamodel/Charge.h"
#include "datamodel/Code.h"
#include "datamodel/XmlAtom.h"
#include "datamodel/XmlElement.h"
#include "datamodel/XmlReader.h"
#include "datamodel/XmlSerializable.h"
#include "datamodel/XmlText.h"
#include "platform/Numbers.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QMap>

#include <array>
#include <limits>
#include <optional>
#include <vector>

namespace {

const CXmlAtom atomChargeHistory("charge_history");

constexpr QByteArrayView kWrapperStart = "<extended_charge_history>";
constexpr QByteArrayView kWrapperEnd = "</extended_charge_history>";
constexpr char kProcDate[] = "procdate";

using Attributes = QMap<QByteArray, QByteArray>;

// Collects the attributes of the charge_history elements directly inside the wrapper. Its tag is
// the empty atom, which no end tag matches, so nested elements of any name never pop it.
class HistoryHandler : public CXmlSerializable
{
public:
    const CXmlAtom& GetTag() const override { return m_tag; }
    void WriteXml(CXmlWriter&, XmlAttributeMap&) override {}
    int OnXmlStartElement(CXmlReaderBase&, CXmlElement& element) override
    {
        ++m_depth;
        // The wrapper brings the depth to 1, so its direct children are at 2. A charge_history
        // nested deeper is at 3 or more and is passed over.
        if (m_depth == 2 && element.IsTag(atomChargeHistory)) {
            Attributes attributes;
            element.Attributes().ForEach(
                [&attributes](const CXmlNode& node) { attributes.insert(node.GetName(), node.GetValue()); });
            entries.push_back(std::move(attributes));
        }
        return 0;
    }
    int OnXmlEndElement(CXmlReaderBase&, CXmlElement&) override
    {
        // Must mirror the increment at each start tag, or later siblings would no longer be seen
        // at depth 2.
        --m_depth;
        return 0;
    }

    std::vector<Attributes> entries;

private:
    CXmlAtom m_tag;
    int m_depth = 0;
};

// Parses the wrapped fragment; false when it is not well-formed.
bool ParseWrapped(QByteArrayView utf8, CXmlSerializable* handler)
{
    // XML allows one root element only; the wrapper lets a fragment with several top-level
    // elements, or with plain text, parse as one document.
    QByteArray document;
    document.reserve(kWrapperStart.size() + utf8.size() + kWrapperEnd.size());
    document.append(kWrapperStart).append(utf8).append(kWrapperEnd);
    // Parse takes its length as an int, so a larger document is refused here before the cast could
    // cut its size.
    if (document.size() > std::numeric_limits<int>::max()) {
        return false;
    }
    CXmlReader reader(handler);
    return reader.Parse(document.constData(), static_cast<int>(document.size()), true) == XmlReaderOk;
}

// --- dates as users write them ---

struct Token
{
    enum Kind
    {
        Number,
        Word,
        Colon
    } kind;
    QString text;
    int value = 0;
};

// Separators only divide tokens and are dropped: "3/5/2004 2:30 PM" gives the numbers 3, 5, 2004
// and 2, a colon, the number 30 and the word PM. A character of no known kind rejects the whole
// text.
std::optional<QList<Token>> Tokenize(const QString& text)
{
    QList<Token> tokens;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c.isSpace() || c == u',' || c == u'/' || c == u'-' || c == u'.') {
            ++i;
        } else if (c == u':') {
            tokens.append({Token::Colon, QString(c)});
            ++i;
        } else if (c >= u'0' && c <= u'9') {
            const qsizetype start = i;
            while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
                ++i;
            }
            // Longer runs are no part of a date and would overflow.
            if (i - start > 4) {
                return std::nullopt;
            }
            const QString digits = text.mid(start, i - start);
            tokens.append({Token::Number, digits, pellix::LeadingInt32(digits)});
        } else if (c.isLetter()) {
            const qsizetype start = i;
            while (i < text.size() && text[i].isLetter()) {
                ++i;
            }
            tokens.append({Token::Word, text.mid(start, i - start)});
        } else {
            return std::nullopt;
        }
    }
    return tokens;
}

// 1 to 12 for a month name or abbreviation of the locale or of English, 0 otherwise.
int MonthOf(const QString& word)
{
    // The default locale is tried first, so its month names win over English ones where a word
    // fits both.
    const QLocale locales[] = {QLocale(), QLocale(QLocale::English, QLocale::UnitedStates)};
    for (const QLocale& locale : locales) {
        for (int month = 1; month <= 12; ++month) {
            for (const QLocale::FormatType format : {QLocale::LongFormat, QLocale::ShortFormat}) {
                // Some languages inflect a month name beside a day, so both the in-date and the
                // standalone forms are compared.
                for (QString name : {locale.monthName(month, format), locale.standaloneMonthName(month, format)}) {
                    // Tokenize drops dots from the input, so an abbreviation such as "Jan." must
                    // lose its dot to match.
                    if (name.endsWith(u'.')) {
                        name.chop(1);
                    }
                    if (!name.isEmpty() && word.compare(name, Qt::CaseInsensitive) == 0) {
                        return month;
                    }
                }
            }
        }
    }
    return 0;
}

// Matches as MonthOf does. The caller skips the word without checking that the weekday fits the
// date.
bool IsWeekday(const QString& word)
{
    const QLocale locales[] = {QLocale(), QLocale(QLocale::English, QLocale::UnitedStates)};
    for (const QLocale& locale : locales) {
        for (int day = 1; day <= 7; ++day) {
            for (const QLocale::FormatType format : {QLocale::LongFormat, QLocale::ShortFormat}) {
                QString name = locale.dayName(day, format);
                if (name.endsWith(u'.')) {
                    name.chop(1);
                }
                if (!name.isEmpty() && word.compare(name, Qt::CaseInsensitive) == 0) {
                    return true;
                }
            }
        }
    }
    return false;
}

// 1 for AM, 2 for PM, 0 otherwise.
int MeridiemOf(const QString& word)
{
    const QLocale locale;
    if (word.compare(u"AM", Qt::CaseInsensitive) == 0 || word.compare(locale.amText(), Qt::CaseInsensitive) == 0) {
        return 1;
    }
    if (word.compare(u"PM", Qt::CaseInsensitive) == 0 || word.compare(locale.pmText(), Qt::CaseInsensitive) == 0) {
        return 2;
    }
    return 0;
}

// The number of digits decides, not the value: "29" gives 2029, "30" gives 1930, while "0029"
// stays 29.
int FullYear(const Token& token)
{
    if (token.text.size() > 2) {
        return token.value;
    }
    return token.value < 30 ? 2000 + token.value : 1900 + token.value;
}

// The order of day, month and year in the locale's short date format, as the letters 'd', 'M', 'y'.
std::array<char, 3> LocaleDateOrder()
{
    const QString format = QLocale().dateFormat(QLocale::ShortFormat);
    std::array<char, 3> order{};
    int found = 0;
    for (const QChar c : format) {
        const char letter = c == u'd' ? 'd' : c == u'M' ? 'M' : c == u'y' ? 'y' : '\0';
        if (letter == '\0') {
            continue;
        }
        // Repeated letters count once, so "dd.MM.yyyy" gives d, M, y.
        bool seen = false;
        for (int i = 0; i < found; ++i) {
            seen = seen || order[i] == letter;
        }
        if (!seen && found < 3) {
            order[found++] = letter;
        }
    }
    // A format that lacks one of the three parts falls back to month, day, year.
    if (found != 3) {
        return {'M', 'd', 'y'};
    }
    return order;
}

} // namespace

// The first loop sorts the tokens, the next part assigns day, month and year, and the last part
// applies AM/PM and validates. The result is written only at the end, so every early return leaves
// it alone.
bool ParseUserDateTime(const QString& text, COleDateTime& result)
{
    const std::optional<QList<Token>> tokens = Tokenize(text);
    if (!tokens.has_value() || tokens->isEmpty()) {
        return false;
    }
    QList<Token> dateNumbers;
    int month = 0;
    int meridiem = 0;
    std::optional<std::array<int, 3>> time;
    const QList<Token>& t = *tokens;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const Token& token = t[i];
        // A number before a colon opens the time, so it never counts as a date number. Only one
        // time is allowed, and it needs minutes.
        if (token.kind == Token::Number && i + 1 < t.size() && t[i + 1].kind == Token::Colon) {
            if (time.has_value() || i + 2 >= t.size() || t[i + 2].kind != Token::Number) {
                return false;
            }
            std::array<int, 3> hms{token.value, t[i + 2].value, 0};
            // Moves to the minutes token; the loop's own increment then steps past it. "14:30:15"
            // advances twice and gives 14, 30, 15.
            i += 2;
            if (i + 2 < t.size() && t[i + 1].kind == Token::Colon && t[i + 2].kind == Token::Number) {
                hms[2] = t[i + 2].value;
                i += 2;
            }
            time = hms;
        } else if (token.kind == Token::Number) {
            dateNumbers.append(token);
        } else if (token.kind == Token::Word) {
            // Only the first month name is taken as the month; another one falls through and is
            // refused unless it also reads as AM/PM or a weekday.
            if (const int m = MonthOf(token.text); m != 0 && month == 0) {
                month = m;
            } else if (const int am = MeridiemOf(token.text); am != 0 && meridiem == 0) {
                meridiem = am;
            } else if (!IsWeekday(token.text)) {
                return false;
            }
        } else {
            // A colon that no time has consumed, as in ":30" or "2:30:".
            return false;
        }
    }

    int year = 0;
    int day = 0;
    if (month != 0) {
        // Beside a month name exactly a day and a year are needed, so "March 2004" is refused.
        if (dateNumbers.size() != 2) {
            return false;
        }
        // "March 5, 2004" or "5. März 2004"; a year written first has more than two digits.
        const bool yearFirst = dateNumbers[0].text.size() > 2;
        day = dateNumbers[yearFirst ? 1 : 0].value;
        year = FullYear(dateNumbers[yearFirst ? 0 : 1]);
    } else {
        if (dateNumbers.size() != 3) {
            return false;
        }
        std::array<char, 3> order = LocaleDateOrder();
        // A long first number must be a year, so "2004-03-05" is 5 March in any locale. Otherwise
        // the locale decides: with M, d, y, "3/4/05" is 4 March 2005.
        if (dateNumbers[0].text.size() > 2) {
            order = {'y', 'M', 'd'};
        }
        for (int i = 0; i < 3; ++i) {
            switch (order[i]) {
            case 'd':
                day = dateNumbers[i].value;
                break;
            case 'M':
                month = dateNumbers[i].value;
                break;
            default:
                year = FullYear(dateNumbers[i]);
                break;
            }
        }
    }

    std::array<int, 3> hms = time.value_or(std::array<int, 3>{0, 0, 0});
    if (meridiem != 0) {
        // AM/PM needs a time on the 12-hour clock, so "13:00 PM" is refused.
        if (!time.has_value() || hms[0] < 1 || hms[0] > 12) {
            return false;
        }
        // The remainder turns 12 into 0 first: 12 AM becomes 0, 12 PM becomes 12 and 2 PM becomes
        // 14.
        hms[0] = hms[0] % 12 + (meridiem == 2 ? 12 : 0);
    }
    const COleDateTime parsed(year, month, day, hms[0], hms[1], hms[2]);
    // Day, month and time ranges were not checked above; an impossible date such as 30 February is
    // caught by this status.
    if (parsed.GetStatus() != COleDateTime::valid) {
        return false;
    }
    result = parsed;
    return true;
}

bool IsWellFormedXmlFragment(QByteArrayView utf8)
{
    // Without a handler only the parse outcome counts. An empty text passes, since the wrapper
    // alone is well-formed.
    return ParseWrapped(utf8, nullptr);
}

std::unique_ptr<CCharge> ChargeTemplateFromHistory(const QString& extendedXml)
{
    if (extendedXml.isEmpty()) {
        return nullptr;
    }
    HistoryHandler history;
    if (!ParseWrapped(WideToUtf8(extendedXml), &history)) {
        return nullptr;
    }

    std::unique_ptr<CCharge> charge;
    for (const Attributes& entry : history.entries) {
        const auto procDate = entry.constFind(kProcDate);
        if (procDate == entry.cend()) {
            continue;
        }
        // The first procdate creates the charge, even if its text turns out unreadable. Day 0 (30
        // December 1899) is the starting value that later dates replace, and it stays when no date
        // is usable.
        if (charge == nullptr) {
            charge = std::make_unique<CCharge>();
            charge->SetProcDate(COleDateTime(0.0));
        }
        const QString text = QString::fromUtf8(*procDate);
        // A text that starts with a number is a day number, whatever follows it.
        const double number = pellix::LeadingDouble(text);
        COleDateTime candidate;
        // "38051.5" is noon on 5 March 2004. Only a leading value of 0 sends the text to
        // ParseUserDateTime.
        if (number != 0.0) {
            candidate = COleDateTime(number);
        } else if (!ParseUserDateTime(text, candidate)) {
            continue;
        }
        // A number that is no date (1e300, or 1e999 read as infinite) would pass for the latest.
        if (candidate.GetStatus() != COleDateTime::valid) {
            continue;
        }
        if (charge->GetProcDate() < candidate) {
            charge->SetProcDate(candidate);
        }
    }
    // Past this check at least one entry exists, which the call to back() below relies on.
    if (charge == nullptr) {
        return nullptr;
    }

    // Last in document order, which need not be the entry with the latest date, nor one with a
    // procdate.
    const Attributes& last = history.entries.back();
    auto codeOf = [&last](const char* first, const char* second) -> std::shared_ptr<CCode> {
        // The first description decides: without it there is no code, even if the second is
        // present.
        const auto string1 = last.constFind(first);
        if (string1 == last.cend()) {
            return nullptr;
        }
        auto code = std::make_shared<CCode>();
        code->SetString1(QString::fromUtf8(*string1));
        if (const auto string2 = last.constFind(second); string2 != last.cend()) {
            code->SetString2(QString::fromUtf8(*string2));
        }
        return code;
    };
    if (auto code = codeOf("cpt_desc1", "cpt_desc2")) {
        charge->SetCptCode(std::move(code));
    }
    if (auto code = codeOf("mod_desc1", "mod_desc2")) {
        charge->SetModCode(std::move(code));
    }
    // Row n serves slot n, so icd1 fills slot 0. Each slot needs its row, as a missing one would
    // hold null names.
    static constexpr std::array<std::array<const char*, 2>, CCharge::kDiagnosisSlots> kDiagnoses{{
        {"icd1_desc1", "icd1_desc2"},
        {"icd2_desc1", "icd2_desc2"},
        {"icd3_desc1", "icd3_desc2"},
        {"icd4_desc1", "icd4_desc2"},
    }};
    for (int slot = 0; slot < CCharge::kDiagnosisSlots; ++slot) {
        // A missing diagnosis leaves its own slot alone and does not shift the later ones: without
        // icd2, icd3 still goes to slot 2.
        if (auto code = codeOf(kDiagnoses[slot][0], kDiagnoses[slot][1])) {
            charge->SetIcdCode(slot, std::move(code));
        }
    }
    return charge;
}
