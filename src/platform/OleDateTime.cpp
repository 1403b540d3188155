#include "platform/OleDateTime.h"

#include <QDate>
#include <QTime>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

constexpr qint64 kSecondsPerDay = 86400;
constexpr qint64 kMsecsPerDay = 86400000;
constexpr int kMinYear = 100;
constexpr int kMaxYear = 9999;
// A little wider than the valid range: anything outside cannot become valid and is safe to cast.
constexpr double kGuardLow = -657436.0;
constexpr double kGuardHigh = 2958467.0;

qint64 EpochJulianDay()
{
    static const qint64 jd = QDate(1899, 12, 30).toJulianDay();
    return jd;
}

struct Fields
{
    QDate date;
    int secondOfDay = 0;
};

// The date and time a day number shows, rounded to the nearest second; false when it has none in
// the valid range.
bool Decompose(double dayNumber, Fields& out)
{
    if (!std::isfinite(dayNumber) || dayNumber < kGuardLow || dayNumber > kGuardHigh) {
        return false;
    }
    const double whole = std::trunc(dayNumber);
    const double fraction = std::fabs(dayNumber - whole); // exact: same binade or below
    const double seconds = fraction * static_cast<double>(kSecondsPerDay);
    double second = std::floor(seconds);
    // The day number holds x.5 seconds only to within half a unit in its last place, so count a
    // value that close to the half as the half and round it up.
    const double magnitude = std::fabs(dayNumber);
    const double slack =
        (std::nextafter(magnitude, std::numeric_limits<double>::infinity()) - magnitude) * kSecondsPerDay + 1e-9;
    if (seconds - second >= 0.5 - slack) {
        second += 1.0;
    }
    qint64 day = static_cast<qint64>(whole);
    qint64 secondOfDay = static_cast<qint64>(second);
    if (secondOfDay >= kSecondsPerDay) {
        // Rounding carried past midnight: the next day in time order, also before 1899-12-30.
        ++day;
        secondOfDay -= kSecondsPerDay;
    }
    const QDate date = QDate::fromJulianDay(EpochJulianDay() + day);
    if (!date.isValid() || date.year() < kMinYear || date.year() > kMaxYear) {
        return false;
    }
    out.date = date;
    out.secondOfDay = static_cast<int>(secondOfDay);
    return true;
}

double Compose(const QDate& date, qint64 msecsOfDay)
{
    const double day = static_cast<double>(date.toJulianDay() - EpochJulianDay());
    const double time = static_cast<double>(msecsOfDay) / static_cast<double>(kMsecsPerDay);
    return day >= 0.0 ? day + time : day - time;
}

bool FieldsInRange(int year, int month, int day, int hour, int minute, int second)
{
    return year >= kMinYear && year <= kMaxYear && QDate::isValid(year, month, day) && hour >= 0 && hour < 24 &&
           minute >= 0 && minute < 60 && second >= 0 && second < 60;
}

// Days before 1899-12-30 store the time of day forward from midnight; undo that to get a number
// that grows with time.
double TimeOrderKey(double dayNumber)
{
    if (dayNumber >= 0.0) {
        return dayNumber;
    }
    const double whole = std::trunc(dayNumber);
    return 2.0 * whole - dayNumber; // exact: no more significant bits than dayNumber
}

int OrderRank(const COleDateTime& date)
{
    switch (date.GetStatus()) {
    case COleDateTime::null:
        return 0;
    case COleDateTime::valid:
        return std::isfinite(date.GetDayNumber()) ? 2 : 1; // forced valid on a non-number
    default:
        return 1;
    }
}

} // namespace

COleDateTime::COleDateTime(double dayNumber)
{
    SetDayNumber(dayNumber);
}

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second)
{
    SetDateTime(year, month, day, hour, minute, second);
}

namespace {
std::atomic<qint64> g_clockSkew{0};

thread_local bool t_timeHeld = false;
thread_local COleDateTime t_heldTime;

} // namespace

void COleDateTime::SetClockSkewForTesting(qint64 seconds)
{
    g_clockSkew.store(seconds, std::memory_order_relaxed);
}

COleDateTime::CHeldTime::CHeldTime() : m_outermost(!t_timeHeld)
{
    if (m_outermost) {
        t_heldTime = ReadClock();
        t_timeHeld = true;
    }
}

COleDateTime::CHeldTime::~CHeldTime()
{
    if (m_outermost) {
        t_timeHeld = false;
    }
}

COleDateTime COleDateTime::GetCurrentTime()
{
    return t_timeHeld ? t_heldTime : ReadClock();
}

COleDateTime COleDateTime::ReadClock()
{
    // Every setter of a data object stamps the time, and a local-time conversion re-reads the zone
    // data each time (microseconds a call). Zone offsets change only at quarter-hour instants, so
    // one offset serves a whole quarter of an hour.
    constexpr qint64 kQuarterHour = 15 * 60;
    constexpr qint64 kSecondsPerDay = 24 * 60 * 60;
    constexpr qint64 kUnixEpochDay = 25569; // 1970-01-01
    static std::mutex mutex;
    static qint64 cachedQuarter = std::numeric_limits<qint64>::min();
    static qint64 cachedOffset = 0;

    const qint64 utc = QDateTime::currentSecsSinceEpoch() + g_clockSkew.load(std::memory_order_relaxed);
    const qint64 quarter = utc >= 0 ? utc / kQuarterHour : (utc - kQuarterHour + 1) / kQuarterHour;
    qint64 offset;
    {
        std::lock_guard lock(mutex);
        if (quarter != cachedQuarter) {
            cachedOffset = QDateTime::fromSecsSinceEpoch(utc).offsetFromUtc();
            cachedQuarter = quarter;
        }
        offset = cachedOffset;
    }
    const qint64 local = utc + offset;
    const qint64 day = local >= 0 ? local / kSecondsPerDay : (local - kSecondsPerDay + 1) / kSecondsPerDay;
    const qint64 seconds = local - day * kSecondsPerDay;
    // Now is always in the valid range: no calendar conversion to check it.
    COleDateTime now;
    now.m_dt = static_cast<double>(day + kUnixEpochDay) + static_cast<double>(seconds) / kSecondsPerDay;
    now.m_status = valid;
    return now;
}

COleDateTime COleDateTime::FromQDateTime(const QDateTime& dt)
{
    COleDateTime result;
    if (!dt.isValid()) {
        result.m_status = invalid;
        return result;
    }
    const QDate date = dt.date();
    if (date.year() < kMinYear || date.year() > kMaxYear) {
        result.m_status = invalid;
        return result;
    }
    result.SetDayNumber(Compose(date, dt.time().msecsSinceStartOfDay()));
    return result;
}

QDateTime COleDateTime::ToQDateTime() const
{
    Fields fields;
    if (m_status != valid || !Decompose(m_dt, fields)) {
        return {};
    }
    return QDateTime(fields.date, QTime::fromMSecsSinceStartOfDay(fields.secondOfDay * 1000), Qt::LocalTime);
}

void COleDateTime::SetDayNumber(double dayNumber)
{
    m_dt = dayNumber;
    // From the first valid day to the day before the last, rounding to the second can carry at most
    // into the next day, which is still valid: no need to take the date apart. Every data object
    // makes two of these.
    static const double firstDay = double(QDate(kMinYear, 1, 1).toJulianDay() - EpochJulianDay());
    static const double lastDay = double(QDate(kMaxYear, 12, 31).toJulianDay() - EpochJulianDay());
    if (dayNumber >= firstDay && dayNumber < lastDay) {
        m_status = valid;
        return;
    }
    Fields fields;
    m_status = Decompose(dayNumber, fields) ? valid : invalid;
}

int COleDateTime::SetDate(int year, int month, int day)
{
    return SetDateTime(year, month, day, 0, 0, 0);
}

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second)
{
    if (!FieldsInRange(year, month, day, hour, minute, second)) {
        m_status = invalid;
        return 1;
    }
    m_dt = Compose(QDate(year, month, day), (hour * 3600LL + minute * 60LL + second) * 1000LL);
    m_status = valid;
    return 0;
}

namespace {

template <typename Getter> int ReadField(const COleDateTime& date, Getter getter)
{
    Fields fields;
    if (date.GetStatus() != COleDateTime::valid || !Decompose(date.GetDayNumber(), fields)) {
        return -1;
    }
    return getter(fields);
}

} // namespace

int COleDateTime::GetYear() const
{
    return ReadField(*this, [](const Fields& f) { return f.date.year(); });
}

int COleDateTime::GetMonth() const
{
    return ReadField(*this, [](const Fields& f) { return f.date.month(); });
}

int COleDateTime::GetDay() const
{
    return ReadField(*this, [](const Fields& f) { return f.date.day(); });
}

int COleDateTime::GetHour() const
{
    return ReadField(*this, [](const Fields& f) { return f.secondOfDay / 3600; });
}

int COleDateTime::GetMinute() const
{
    return ReadField(*this, [](const Fields& f) { return f.secondOfDay / 60 % 60; });
}

int COleDateTime::GetSecond() const
{
    return ReadField(*this, [](const Fields& f) { return f.secondOfDay % 60; });
}

bool COleDateTime::GetParts(Parts& parts) const
{
    Fields f;
    if (m_status != valid || !Decompose(m_dt, f)) {
        return false;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    f.date.getDate(&year, &month, &day);
    parts = {year, month, day, f.secondOfDay / 3600, f.secondOfDay / 60 % 60, f.secondOfDay % 60};
    return true;
}

int COleDateTime::GetDayOfWeek() const
{
    // Qt counts Monday = 1 .. Sunday = 7.
    return ReadField(*this, [](const Fields& f) { return f.date.dayOfWeek() % 7 + 1; });
}

int COleDateTime::GetDayOfYear() const
{
    return ReadField(*this, [](const Fields& f) { return f.date.dayOfYear(); });
}

bool COleDateTime::operator==(const COleDateTime& other) const
{
    return (*this <=> other) == std::weak_ordering::equivalent;
}

std::weak_ordering COleDateTime::operator<=>(const COleDateTime& other) const
{
    const int rank = OrderRank(*this);
    const int otherRank = OrderRank(other);
    if (rank != otherRank) {
        return rank <=> otherRank;
    }
    if (rank != 2) {
        return std::weak_ordering::equivalent;
    }
    const double key = TimeOrderKey(m_dt);
    const double otherKey = TimeOrderKey(other.m_dt);
    if (key < otherKey) {
        return std::weak_ordering::less;
    }
    return key > otherKey ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}
