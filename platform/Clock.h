// The one clock of every program. Local time only.
//
// A program's clock is one of its services (platform/Services.h; Now() reads it): the system clock,
// shifted when KORV_NOW (or a --now option) gives an ISO local date-time from which it runs on;
// tests install a FixedClock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korv::platform {

// A broken-down local date-time.
struct LocalDateTime {
    int year = 1980;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int dayOfWeek = 0; // 0 = Sunday .. 6 = Saturday

    bool operator==(const LocalDateTime&) const = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the Unix epoch (with milliseconds) of "now".
    virtual int64_t NowMillis() const = 0;
};

// The real clock, shifted by a fixed offset (zero unless KORV_NOW is set).
class SystemClock final : public Clock {
public:
    explicit SystemClock(int64_t offsetMillis = 0) : offset_(offsetMillis) {}
    int64_t NowMillis() const override;

private:
    int64_t offset_;
};

// A clock that stands still until moved; for tests.
class FixedClock final : public Clock {
public:
    explicit FixedClock(const LocalDateTime& t);
    int64_t NowMillis() const override { return millis_; }
    void Set(const LocalDateTime& t);
    void AdvanceMillis(int64_t ms) { millis_ += ms; }
    void AdvanceSeconds(int64_t s) { millis_ += s * 1000; }

private:
    int64_t millis_;
};

// The system clock running on from `iso` when given, else from KORV_NOW when set, else the system
// clock itself. False (and *clock unchanged) on a malformed value.
bool ClockFromEnvironment(std::optional<std::string_view> iso, SystemClock* clock);

// Conversions between local date-times and epoch milliseconds.
LocalDateTime ToLocal(int64_t epochMillis);
int64_t FromLocal(const LocalDateTime& t);
// The instant a local date-time names, whatever the zone's changes: the first of its two when the
// clock is put back over it; a time the clock skips is read with the offset in force before the
// jump (02:30 of a night when 02:00 becomes 03:00 is 03:30), so that times of one day keep their
// distances in real time.
int64_t FirstInstantOfLocal(const LocalDateTime& t);

// Parses "YYYY-MM-DD[ T]HH:MM[:SS]" or "YYYY-MM-DD". Returns nullopt when malformed.
std::optional<LocalDateTime> ParseIsoLocal(std::string_view text);
std::string FormatIsoLocal(const LocalDateTime& t);

} // namespace korv::platform
