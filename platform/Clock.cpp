#include "platform/Clock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace korv::platform {

namespace {

int64_t RealNowMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool ReadInt(std::string_view s, size_t pos, size_t len, int* out) {
    if (pos + len > s.size())
        return false;
    int v = 0;
    for (size_t i = pos; i < pos + len; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    *out = v;
    return true;
}

// The fields of `t` down to the second, its summer time left to the zone.
struct tm BrokenDown(const LocalDateTime& t) {
    struct tm tmv {};
    tmv.tm_year = t.year - 1900;
    tmv.tm_mon = t.month - 1;
    tmv.tm_mday = t.day;
    tmv.tm_hour = t.hour;
    tmv.tm_min = t.minute;
    tmv.tm_sec = t.second;
    tmv.tm_isdst = -1;
    return tmv;
}

} // namespace

int64_t SystemClock::NowMillis() const {
    return RealNowMillis() + offset_;
}

FixedClock::FixedClock(const LocalDateTime& t) : millis_(FromLocal(t)) {}
void FixedClock::Set(const LocalDateTime& t) {
    millis_ = FromLocal(t);
}

bool ClockFromEnvironment(std::optional<std::string_view> iso, SystemClock* clock) {
    std::string_view text;
    if (iso) {
        text = *iso;
    } else {
        const char* env = std::getenv("KORV_NOW");
        if (!env || !*env) {
            *clock = SystemClock();
            return true;
        }
        text = env;
    }
    auto t = ParseIsoLocal(text);
    if (!t)
        return false;
    *clock = SystemClock(FromLocal(*t) - RealNowMillis());
    return true;
}

LocalDateTime ToLocal(int64_t epochMillis) {
    int64_t ms = epochMillis % 1000;
    int64_t secs = epochMillis / 1000;
    if (ms < 0) {
        ms += 1000;
        --secs;
    }
    time_t tt = static_cast<time_t>(secs);
    struct tm tmv {};
    localtime_r(&tt, &tmv);
    LocalDateTime t;
    t.year = tmv.tm_year + 1900;
    t.month = tmv.tm_mon + 1;
    t.day = tmv.tm_mday;
    t.hour = tmv.tm_hour;
    t.minute = tmv.tm_min;
    t.second = tmv.tm_sec;
    t.millisecond = static_cast<int>(ms);
    t.dayOfWeek = tmv.tm_wday;
    return t;
}

int64_t FromLocal(const LocalDateTime& t) {
    struct tm tmv = BrokenDown(t);
    // mktime reads the zone's file again at every call (a restore converts one time per entry);
    // localtime_r reads it once per process. Away from a change of the zone's offset the local
    // time has one answer, found from its offset; within a day of a change mktime decides.
    struct tm utc = tmv;
    const time_t asUtc = timegm(&utc);
    if (asUtc != static_cast<time_t>(-1)) {
        struct tm local {};
        const time_t guess = asUtc - (localtime_r(&asUtc, &local) ? local.tm_gmtoff : 0);
        struct tm at {
        }, before{}, after{};
        const time_t dayBefore = guess - 86400, dayAfter = guess + 86400;
        if (localtime_r(&guess, &at) && localtime_r(&dayBefore, &before) && localtime_r(&dayAfter, &after) &&
            before.tm_gmtoff == at.tm_gmtoff && after.tm_gmtoff == at.tm_gmtoff && at.tm_year == utc.tm_year &&
            at.tm_mon == utc.tm_mon && at.tm_mday == utc.tm_mday && at.tm_hour == utc.tm_hour &&
            at.tm_min == utc.tm_min && at.tm_sec == utc.tm_sec)
            return static_cast<int64_t>(guess) * 1000 + t.millisecond;
    }
    time_t tt = mktime(&tmv);
    return static_cast<int64_t>(tt) * 1000 + t.millisecond;
}

int64_t FirstInstantOfLocal(const LocalDateTime& t) {
    const int64_t guess = FromLocal(t);
    const auto names = [&t](int64_t instant) {
        const LocalDateTime l = ToLocal(instant);
        return l.year == t.year && l.month == t.month && l.day == t.day && l.hour == t.hour && l.minute == t.minute &&
               l.second == t.second;
    };
    // Offsets change by an hour or half an hour: every reading of the time lies within an hour of
    // the platform's guess.
    for (int64_t shift : {-3600000, -1800000, 0, 1800000, 3600000})
        if (names(guess + shift))
            return guess + shift;
    // Skipped: counted on from the same wall time with the offset of three hours before.
    const int64_t before = guess - 3 * 3600000;
    const LocalDateTime b = ToLocal(before);
    struct tm wall = BrokenDown(t), earlier = BrokenDown(b);
    return before - b.millisecond + (static_cast<int64_t>(timegm(&wall)) - timegm(&earlier)) * 1000 + t.millisecond;
}

std::optional<LocalDateTime> ParseIsoLocal(std::string_view s) {
    LocalDateTime t;
    if (!ReadInt(s, 0, 4, &t.year) || s.size() < 10 || s[4] != '-' || !ReadInt(s, 5, 2, &t.month) || s[7] != '-' ||
        !ReadInt(s, 8, 2, &t.day))
        return std::nullopt;
    if (s.size() > 10) {
        if ((s[10] != 'T' && s[10] != ' ') || s.size() < 16 || !ReadInt(s, 11, 2, &t.hour) || s[13] != ':' ||
            !ReadInt(s, 14, 2, &t.minute))
            return std::nullopt;
        if (s.size() > 16) {
            if (s.size() != 19 || s[16] != ':' || !ReadInt(s, 17, 2, &t.second))
                return std::nullopt;
        }
    }
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 59)
        return std::nullopt;
    // Normalise through the calendar so that 2006-02-30 is refused rather than rolled over.
    LocalDateTime back = ToLocal(FromLocal(t));
    if (back.year != t.year || back.month != t.month || back.day != t.day)
        return std::nullopt;
    t.dayOfWeek = back.dayOfWeek;
    return t;
}

std::string FormatIsoLocal(const LocalDateTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

} // namespace korv::platform
