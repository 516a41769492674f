// Result of an operation at an internal boundary (codecs, platform layer).
// Modelled on a small status type: ok, or a code with a message that names the file.
#pragma once

#include <string>
#include <string_view>

namespace korv {

class [[nodiscard]] Status {
public:
    enum class Code { kOk, kNotFound, kCorruption, kIOError, kInvalidArgument, kBusy, kRefused, kPermissionDenied };

    Status() = default;
    static Status OK() { return Status(); }
    static Status NotFound(std::string_view msg) { return Status(Code::kNotFound, msg); }
    static Status Corruption(std::string_view msg) { return Status(Code::kCorruption, msg); }
    static Status IOError(std::string_view msg) { return Status(Code::kIOError, msg); }
    static Status InvalidArgument(std::string_view msg) { return Status(Code::kInvalidArgument, msg); }
    static Status Busy(std::string_view msg) { return Status(Code::kBusy, msg); }
    // A request the system declines on purpose (full table, key held by another computer).
    static Status Refused(std::string_view msg) { return Status(Code::kRefused, msg); }
    // The system refuses this user the file or folder (permission, read-only file system).
    static Status PermissionDenied(std::string_view msg) { return Status(Code::kPermissionDenied, msg); }

    bool ok() const { return code_ == Code::kOk; }
    bool IsNotFound() const { return code_ == Code::kNotFound; }
    bool IsCorruption() const { return code_ == Code::kCorruption; }
    bool IsIOError() const { return code_ == Code::kIOError; }
    bool IsInvalidArgument() const { return code_ == Code::kInvalidArgument; }
    bool IsBusy() const { return code_ == Code::kBusy; }
    bool IsRefused() const { return code_ == Code::kRefused; }
    bool IsPermissionDenied() const { return code_ == Code::kPermissionDenied; }
    Code code() const { return code_; }
    // The same kind of status with another message (a text for the operator, say).
    Status WithMessage(std::string_view msg) const { return Status(code_, msg); }
    const std::string& message() const { return msg_; }
    std::string ToString() const;

private:
    Status(Code c, std::string_view msg) : code_(c), msg_(msg) {}
    Code code_ = Code::kOk;
    std::string msg_;
};

} // namespace korv
