#pragma once

#include <QDateTime>

#include <compare>

// An OLE date: days since 1899-12-30 00:00 with the time of day as the fraction. Before that day the
// fraction still counts forward from midnight, so -1.25 is 1899-12-29 06:00 and -1.5 is later than
// -1.25. Valid from 100-01-01 00:00:00 to 9999-12-31 23:59:59 (after rounding to the second).
class COleDateTime
{
public:
    enum DateTimeStatus
    {
        valid = 0,
        invalid = 1,
        null = 2
    };

    COleDateTime() = default;
    // Valid when finite and in range, else invalid; the day number is kept either way.
    explicit COleDateTime(double dayNumber);
    // Invalid (day 0) when a field is out of range.
    COleDateTime(int year, int month, int day, int hour, int minute, int second);

    // Local wall-clock time, truncated to whole seconds; while a CHeldTime lives on this thread, the
    // time it holds.
    static COleDateTime GetCurrentTime();
    // Moves the clock that GetCurrentTime reads by `seconds` (negative: put back), for tests of a
    // clock that changed; 0 is the system's clock.
    static void SetClockSkewForTesting(qint64 seconds);

    // Holds "now" on its thread for its lifetime, so that a load of many objects reads the clock once
    // instead of several times per object. Nests; the outermost one's time stands.
    class CHeldTime
    {
    public:
        CHeldTime();
        ~CHeldTime();
        CHeldTime(const CHeldTime&) = delete;
        CHeldTime& operator=(const CHeldTime&) = delete;

    private:
        bool m_outermost = false;
    };
    // The date and time fields of dt as they stand in dt's own Qt::TimeSpec, milliseconds included.
    static COleDateTime FromQDateTime(const QDateTime& dt);
    // Local time, rounded to the nearest second; a null QDateTime when not valid.
    QDateTime ToQDateTime() const;

    double GetDayNumber() const { return m_dt; }
    void SetDayNumber(double dayNumber);
    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }

    // 0 on success; otherwise the status becomes invalid (the day number is kept) and non-zero.
    int SetDate(int year, int month, int day);
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);

    // Fields after rounding to the nearest second; -1 when not valid.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    struct Parts
    {
        int year, month, day, hour, minute, second;
    };
    // The six fields from one conversion; false when not valid.
    bool GetParts(Parts& parts) const;
    int GetDayOfWeek() const; // 1 = Sunday
    int GetDayOfYear() const; // 1 = 1 January

    // Valid dates compare in time order. Not-valid ones sort before every valid one (null before
    // invalid) and equal any other of the same status, so sorting mixed lists stays well defined.
    bool operator==(const COleDateTime& other) const;
    std::weak_ordering operator<=>(const COleDateTime& other) const;

private:
    static COleDateTime ReadClock();

    double m_dt = 0.0;
    DateTimeStatus m_status = valid;
};
