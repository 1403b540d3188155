/*
 * Converts between object values and stored column values, and moves whole objects to and from
 * rows. The writers bind by column name through CRowWriter, so one write function serves both the
 * insert and the update of a table. The readers go by position through CRowReader, so each one
 * depends on the column order of its query. Dates, flags and cut texts pass through the small
 * conversion functions at the top.
 */
#include "database/RowTransfer.h"

#include "database/Setting.h"
#include "database/SqlStatement.h"
#include "datamodel/Base.h"
#include "datamodel/Charge.h"
#include "datamodel/KeyValue.h"
#include "datamodel/Patient.h"
#include "datamodel/PatientVisit.h"

#include <sqlcipher/sqlite3.h>

namespace pellix::db {

namespace {

// Written for a date without valid parts; TimestampToDate turns the same day back into an invalid
// date, so the two must change together.
constexpr char16_t kNullDate[] = u"1899-12-30 00:00:00";

// Writes from the last digit to the first and then moves `out` past them: 7 with two digits gives
// "07". A value with more digits than asked for loses its leading ones.
void AppendDigits(char16_t*& out, int value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    out += digits;
}

// The number of exactly `digits` decimal digits at `pos`, or -1.
int ReadDigits(QStringView text, qsizetype pos, int digits)
{
    // Checked before any character is read, so a text that ends too early gives -1 and is never
    // indexed past its end.
    if (pos + digits > text.size()) {
        return -1;
    }
    int value = 0;
    for (int i = 0; i < digits; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9') {
            return -1;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Day 0 with an explicit invalid status, because a value of 0.0 alone would be an ordinary date.
COleDateTime InvalidDate()
{
    COleDateTime date(0.0);
    date.SetStatus(COleDateTime::invalid);
    return date;
}

} // namespace

QString DateToTimestamp(const COleDateTime& date)
{
    COleDateTime::Parts parts{};
    if (!date.GetParts(parts)) {
        return QString::fromUtf16(kNullDate);
    }
    // Exactly the 14 digits and 5 separators of the format. There is no terminating zero, so the
    // length is passed to QString below.
    char16_t buffer[19];
    char16_t* out = buffer;
    AppendDigits(out, parts.year, 4);
    *out++ = u'-';
    AppendDigits(out, parts.month, 2);
    *out++ = u'-';
    AppendDigits(out, parts.day, 2);
    *out++ = u' ';
    AppendDigits(out, parts.hour, 2);
    *out++ = u':';
    AppendDigits(out, parts.minute, 2);
    *out++ = u':';
    AppendDigits(out, parts.second, 2);
    return QString(reinterpret_cast<const QChar*>(buffer), 19);
}

COleDateTime TimestampToDate(QStringView text)
{
    // Ten characters are the bare date. The check also makes the direct reads of positions 4 and 7
    // valid.
    if (text.size() < 10) {
        return InvalidDate();
    }
    const int year = ReadDigits(text, 0, 4);
    const int month = ReadDigits(text, 5, 2);
    const int day = ReadDigits(text, 8, 2);
    if (year < 0 || month < 0 || day < 0 || text[4] != u'-' || text[7] != u'-') {
        return InvalidDate();
    }
    // The stored null date counts as no date whatever time follows it, so the time is not even
    // parsed.
    if (year == 1899 && month == 12 && day == 30) {
        return InvalidDate();
    }
    int hour = 0;
    int minute = 0;
    int second = 0;
    // A bare date means midnight. Once anything follows the day, the full time must be there:
    // "2004-05-06 10:30" has no seconds and gives an invalid date. Characters after the seconds
    // are ignored.
    if (text.size() > 10) {
        hour = ReadDigits(text, 11, 2);
        minute = ReadDigits(text, 14, 2);
        second = ReadDigits(text, 17, 2);
        if (hour < 0 || minute < 0 || second < 0) {
            return InvalidDate();
        }
    }
    return COleDateTime(year, month, day, hour, minute, second);
}

int CheckedToFlag(int checked)
{
    return checked != 0 ? 0xFFFF : 0;
}

int FlagToChecked(int flag)
{
    return (flag & 0xFFFF) == 0xFFFF ? 1 : 0;
}

int ToBit(int value)
{
    return value != 0 ? 1 : 0;
}

int FromBit(int stored)
{
    return stored != 0 ? 1 : 0;
}

QString CutText(const QString& text, int width)
{
    if (text.size() <= width) {
        return text;
    }
    qsizetype cut = width;
    // The text is longer than `width`, so text[cut] exists. With width 3 and two letters followed
    // by a surrogate pair, the cut would fall inside the pair and moves back to 2.
    if (cut > 0 && text[cut - 1].isHighSurrogate() && text[cut].isLowSurrogate()) {
        --cut;
    }
    return text.left(cut);
}

void CRowWriter::Int(std::string_view column, int value)
{
    // An index of 0 or less means that the statement has no such parameter, and the value is
    // dropped without an error.
    if (const int index = m_statement.ParameterIndex(column); index > 0) {
        m_statement.BindInt(index, value);
    }
}

void CRowWriter::Bit(std::string_view column, int value)
{
    // Goes through Int, so a column the statement does not name is skipped here too.
    Int(column, ToBit(value));
}

void CRowWriter::Text(std::string_view column, const QString& value)
{
    const int index = m_statement.ParameterIndex(column);
    if (index <= 0) {
        return;
    }
    const ColumnDef* def = m_table.Find(column);
    // Only columns defined as Text have a width to cut to; a column of another type, or one the
    // table does not list, is bound whole.
    const bool limited = def != nullptr && def->type == ColumnType::Text;
    m_statement.BindText(index, limited ? CutText(value, def->width) : value);
}

void CRowWriter::Date(std::string_view column, const COleDateTime& value)
{
    if (const int index = m_statement.ParameterIndex(column); index > 0) {
        m_statement.BindText(index, DateToTimestamp(value));
    }
}

void CRowWriter::Null(std::string_view column)
{
    if (const int index = m_statement.ParameterIndex(column); index > 0) {
        m_statement.BindNull(index);
    }
}

int CRowReader::Int(int column) const
{
    return sqlite3_column_int(m_stmt, column);
}

QString CRowReader::Text(int column) const
{
    // The file holds UTF-8: read as stored and converted once here, rather than converted to UTF-16
    // by SQLite into a buffer of its own and then copied.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // Asked after the text call, so that it counts the bytes of the UTF-8 form.
    const int bytes = sqlite3_column_bytes(m_stmt, column);
    // A NULL column and an empty text both come back as a null QString; a caller that must tell
    // them apart asks IsNull.
    if (text == nullptr || bytes <= 0) {
        return {};
    }
    return QString::fromUtf8(text, bytes);
}

COleDateTime CRowReader::Date(int column) const
{
    const void* text = sqlite3_column_text16(m_stmt, column);
    const int bytes = sqlite3_column_bytes16(m_stmt, column);
    // An empty view is shorter than a date, so a NULL column reads as an invalid date.
    if (text == nullptr) {
        return TimestampToDate(QStringView());
    }
    // The view points into SQLite's own buffer and is parsed before the statement moves on, so no
    // copy is needed. The byte count is halved to give UTF-16 units.
    return TimestampToDate(QStringView(static_cast<const char16_t*>(text), bytes / 2));
}

bool CRowReader::IsNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

void WriteCommonColumns(CRowWriter& row, const CBase& object)
{
    row.Bit("VOLATILE", object.GetVolatile());
    row.Date("DATECREATED", object.GetCreated());
    row.Date("LASTMODIFIED", object.GetModified());
    row.Text("RECORDSTATUS", QStringLiteral("A"));
}

void ReadCommonColumns(const CRowReader& row, int first, CBase& object)
{
    // Three positions are read: the flag at `first` and the two dates after it. The record status
    // is written but not read back.
    object.SetVolatile(row.Bit(first));
    object.SetCreated(row.Date(first + 1));
    object.SetModified(row.Date(first + 2));
}

void WritePatient(CRowWriter& row, const CPatient& patient)
{
    WriteCommonColumns(row, patient);
    row.Int("PATIENT_ID", patient.GetPatientId());
    row.Text("PATIENT_ACCT_NV", patient.GetAccount());
    row.Text("LAST_NAME_NV", patient.GetLastName());
    row.Text("FIRST_NAME_NV", patient.GetFirstName());
    row.Date("DOB_DT", patient.GetDob());
    row.Bit("GENDER_TI", patient.GetGender());
    row.Text("PATIENT_PMSH_FIELD", patient.GetPmsh());
    row.Text("PHONE_NV", patient.GetPhone());
    row.Text("ALLERGIES_NV", patient.GetAllergies());
    row.Text("PHYSICIAN_NAME_NV", patient.GetDoctor());
    row.Int("PATIENT_PCPID_FIELD", patient.GetPcpId());
    row.Int("FLAG_BT", CheckedToFlag(patient.GetChecked()));
    row.Int("PATIENT_VISIT_UNIQUE_ID", patient.GetUniqueVisitId());
    row.Text("CHARGING_PHYSICIAN_NAME_NV", patient.GetChargingPhysician());
    // An empty text is stored as NULL, which ReadPatient recognises and leaves unset.
    if (patient.GetExtendedXml().isEmpty()) {
        row.Null("EXTENDED_XML");
    } else {
        // Cut here as well, so the limit holds whatever type the table definition gives the
        // column.
        row.Text("EXTENDED_XML", CutText(patient.GetExtendedXml(), kExtendedXmlWidth));
    }
}

void ReadPatient(const CRowReader& row, CPatient& patient)
{
    // The patient's own columns take positions 0 to 14, so the bookkeeping ones start at 15. A
    // column added before them moves this number.
    ReadCommonColumns(row, 15, patient);
    patient.SetPatientId(row.Int(0));
    patient.SetAccount(row.Text(1));
    patient.SetLastName(row.Text(2));
    patient.SetFirstName(row.Text(3));
    patient.SetDob(row.Date(4));
    patient.SetGender(row.Bit(5));
    patient.SetPmsh(row.Text(6));
    patient.SetPhone(row.Text(7));
    patient.SetAllergies(row.Text(8));
    patient.SetDoctor(row.Text(9));
    patient.SetPcpId(row.Int(10));
    patient.SetChecked(FlagToChecked(row.Int(11)));
    patient.SetUniqueVisitId(row.Int(12));
    patient.SetChargingPhysician(row.Text(13));
    // Asked before Text, because SQLite does not define the column type once a value has been
    // converted. On NULL the patient keeps the XML it has.
    if (!row.IsNull(14)) {
        patient.SetExtendedXml(row.Text(14));
    }
}

void WriteVisit(CRowWriter& row, const CPatientVisit& visit)
{
    WriteCommonColumns(row, visit);
    row.Int("VISIT_ID", visit.GetVisitId());
    row.Int("PATIENT_ID", visit.GetVisitPatientId());
    row.Bit("IS_HISTORY_BT", 0);
    row.Text("REFERRING_PHYSICIAN_NV", visit.GetReferring());
    row.Text("LOCATION_NV", visit.GetLocation());
    row.Text("ROOM_NV", visit.GetRoom());
    row.Text("NOTES_NV", visit.GetNotes());
    row.Date("DOA_DT", visit.GetDoa());
    row.Date("DISCHARGE_DT", visit.GetDischargeDate());
    row.Text("MEDICATION_NV", visit.GetMedication());
    row.Text("VISIT_TYPE_NV", visit.GetVisitType());
    row.Text("COMPLAINT_NV", visit.GetComplaint());
    row.Bit("IS_DELETED_BT", visit.GetIsDeleted());
    row.Int("VISIT_CHARGES_FIELD", visit.GetVisitCharges());
    row.Text("ASSISTING_NV", visit.GetAssistant());
}

void ReadVisit(const CRowReader& row, CPatientVisit& visit)
{
    // These positions follow the select list in LoadVisitsAndCharges and must change with it.
    // Position 2 is passed over, and the bookkeeping columns are not selected there.
    visit.SetVisitId(row.Int(0));
    visit.SetVisitPatientId(row.Int(1));
    visit.SetReferring(row.Text(3));
    visit.SetLocation(row.Text(4));
    visit.SetRoom(row.Text(5));
    visit.SetNotes(row.Text(6));
    visit.SetDoa(row.Date(7));
    visit.SetDischargeDate(row.Date(8));
    visit.SetMedication(row.Text(9));
    visit.SetVisitType(row.Text(10));
    visit.SetComplaint(row.Text(11));
    visit.SetIsDeleted(row.Bit(12));
    visit.SetVisitCharges(row.Int(13));
    visit.SetAssistant(row.Text(14));
}

void WriteCharge(CRowWriter& row, const CCharge& charge)
{
    WriteCommonColumns(row, charge);
    row.Int("CHARGE_KEY", charge.GetChargeId());
    row.Int("VISIT_ID", charge.GetVisitId());
    row.Int("PATIENT_ID", charge.GetPatientId());
    row.Int("CPT_ID", charge.GetCptId());
    row.Int("MOD_ID", charge.GetModId());
    // Slots count from 0 and columns from 1, so slot 0 goes to ICD_ID1 and slot 3 to ICD_ID4.
    row.Int("ICD_ID1", charge.GetIcdId(0));
    row.Int("ICD_ID2", charge.GetIcdId(1));
    row.Int("ICD_ID3", charge.GetIcdId(2));
    row.Int("ICD_ID4", charge.GetIcdId(3));
    row.Date("PROC_DATE_DT", charge.GetProcDate());
    row.Text("CHARGE_RESPONSIBILITY_FIELD", charge.GetResponsibility());
    row.Text("CHARGE_ATTENDING_FIELD", charge.GetAttending());
    row.Int("SOURCE", charge.GetSource());
}

void ReadCharge(const CRowReader& row, CCharge& charge)
{
    charge.SetChargeId(row.Int(0));
    charge.SetVisitId(row.Int(1));
    charge.SetPatientId(row.Int(2));
    charge.SetCptId(row.Int(3));
    charge.SetModId(row.Int(4));
    // The slots fill positions 5 to 8 and the procedure date follows at 9, so the slot count must
    // stay at four unless the query and the later positions change too.
    for (int slot = 0; slot < CCharge::kDiagnosisSlots; ++slot) {
        charge.SetIcdId(slot, row.Int(5 + slot));
    }
    charge.SetProcDate(row.Date(9));
    charge.SetResponsibility(row.Text(10));
    charge.SetAttending(row.Text(11));
    charge.SetSource(row.Int(12));
}

void WriteKeyValue(CRowWriter& row, const CKeyValue& entry)
{
    WriteCommonColumns(row, entry);
    row.Int("CATEGORY_ID", entry.GetCategory());
    row.Int("IKEY", entry.GetKey());
    row.Text("VALUE", entry.GetValue());
}

void ReadKeyValue(const CRowReader& row, CKeyValue& entry)
{
    ReadCommonColumns(row, 3, entry);
    entry.SetCategory(row.Int(0));
    entry.SetKey(row.Int(1));
    entry.SetValue(row.Text(2));
}

void WriteSetting(CRowWriter& row, const CSetting& setting)
{
    // SaveSetting calls this for its update and again for its insert, with the same setting.
    WriteCommonColumns(row, setting);
    row.Text("NAME_NV", setting.GetName());
    row.Text("VALUE_NV", setting.GetValue());
}

void ReadSetting(const CRowReader& row, CSetting& setting)
{
    ReadCommonColumns(row, 2, setting);
    setting.SetName(row.Text(0));
    // The state is set after each value, so a setting that was read counts as modified rather than
    // as freshly loaded.
    setting.SetState(StateModified);
    setting.SetValue(row.Text(1));
    setting.SetState(StateModified);
}

} // namespace pellix::db
