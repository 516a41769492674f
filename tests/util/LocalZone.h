// The local time zone of a test: TZ is set while the object lives and put back as it was after.
#pragma once

#include "platform/Clock.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace korv::test {

class LocalZone {
public:
    explicit LocalZone(const char* zone) {
        if (const char* tz = std::getenv("TZ"))
            saved_ = tz;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~LocalZone() {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

    // True when the local clock has summer time: without the zone's rules it would be UTC and a
    // clock-change test would prove nothing.
    static bool HasSummerTime() {
        const int64_t winter = platform::FromLocal(platform::LocalDateTime{2024, 1, 15, 12, 0, 0, 0, 0});
        const int64_t summer = platform::FromLocal(platform::LocalDateTime{2024, 7, 15, 12, 0, 0, 0, 0});
        return (summer - winter) % 86400000 == 82800000;
    }

private:
    std::optional<std::string> saved_;
};

} // namespace korv::test
