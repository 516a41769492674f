/*
 * Implements the paging call on top of two back ends chosen by an environment setting,
 * "record:FILE" or "modem:PORT". The arguments are first copied into an array, which is then
 * either written to the file or parsed and sent by modem. Failures return a result code with the
 * reason in `error`; success leaves its text in `answer`.
 */
#include "senders/powerpage/PowerPage.h"

#include "senders/powerpage/PageRecorder.h"
#include "senders/powerpage/PagerModem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace korv::senders {

namespace {

// Copies at most size - 1 bytes and a NUL.
void CopyOut(std::string_view text, char* buffer, size_t size) {
    // `size` must be at least 1, or size - 1 would wrap around.
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

} // namespace

// The pointers must not be null, since each becomes a std::string; `answer` and `error` must have
// room for their full sizes.
int32_t PowerPage(const char* connection, const char* speed, const char* arg3, const char* arg4, const char* arg5,
                  const char* arg6, const char* arg7, const char* message, char* answer, char* error, const char* arg11,
                  const char* arg12, const char* arg13, const char* arg14) {
    // Both buffers are emptied before the array is built, because it copies them too and reads up
    // to a NUL.
    CopyOut("", answer, kPowerPageAnswerSize);
    CopyOut("", error, kPowerPageErrorSize);
    const PowerPageArgs args = {connection, speed,  arg3,  arg4,  arg5,  arg6,  arg7,
                                message,    answer, error, arg11, arg12, arg13, arg14};
    auto fail = [error](PowerPageResult result, std::string_view why) {
        CopyOut(why, error, kPowerPageErrorSize);
        return result;
    };

    const char* env = std::getenv(kPagerBackendSetting);
    const std::string_view setting = env ? env : "";
    if (setting.empty())
        return fail(kPageNotConfigured, "no paging back end is set up (KORV_PAGER_BACKEND)");
    // Only the first colon splits: "record:/tmp/a:b" gives the file "/tmp/a:b". Without a colon
    // the target is empty and the setting is refused.
    const size_t colon = setting.find(':');
    const std::string_view kind = setting.substr(0, colon);
    const std::string target(colon == std::string_view::npos ? std::string_view() : setting.substr(colon + 1));
    if ((kind != "record" && kind != "modem") || target.empty())
        return fail(kPageNotConfigured,
                    "KORV_PAGER_BACKEND '" + std::string(setting) + "' is neither modem:PORT nor record:FILE");

    // Recording skips ParsePageRequest, so arguments that the modem would refuse are still
    // recorded.
    if (kind == "record") {
        if (Status s = RecordPage(target, args); !s.ok())
            return fail(kPageNotThrough, s.message());
        CopyOut("recorded", answer, kPowerPageAnswerSize);
        return kPageSent;
    }
    PageRequest request;
    if (Status s = ParsePageRequest(args, &request); !s.ok())
        return fail(kPageBadArguments, s.message());
    std::string said;
    if (Status s = SendPageByModem(target, request, &said); !s.ok())
        return fail(kPageNotThrough, s.message());
    CopyOut(said, answer, kPowerPageAnswerSize);
    return kPageSent;
}

} // namespace korv::senders
