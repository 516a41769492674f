// Scripted serial lines for the receiver core: the test hands a port bytes (with line-error marks)
// as one read, and every write and every stored event goes into one shared log, in order.
#pragma once

#include "receiver/core/ReceiverLine.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace korv::test {

class FakeReceiverLine;

// The lines the core opened, by device; the devices to refuse; the log.
class FakeLineHub {
public:
    ReceiverLineFactory Factory();
    // The open line of COMn at its default device, or nullptr.
    FakeReceiverLine* Line(int port);

    std::map<std::string, FakeReceiverLine*> open;
    std::set<std::string> refused;
    std::map<std::string, int> refusals; // the opens refused, by device
    std::vector<std::string> log;        // "COMn wrote <bytes>", and what the test adds
    std::map<std::string, platform::SerialSettings> openedWith;
};

class FakeReceiverLine final : public ReceiverLine {
public:
    explicit FakeReceiverLine(FakeLineHub* hub) : hub_(hub) {}
    ~FakeReceiverLine() override { Close(); }

    Status Open(const std::string& device, const platform::SerialSettings& settings,
                std::vector<std::string>* warnings) override {
        if (hub_->refused.count(device)) {
            ++hub_->refusals[device];
            return Status::NotFound(device + ": no such device");
        }
        device_ = device;
        isOpen_ = true;
        hub_->open[device] = this;
        hub_->openedWith[device] = settings;
        if (warnings)
            warnings->push_back(device + ": no modem lines");
        return Status::OK();
    }
    Status ReadAvailable(platform::SerialInput* out) override {
        for (size_t i = 0; i < waiting_.bytes.size(); ++i)
            out->Append(static_cast<uint8_t>(waiting_.bytes[i]), waiting_.lineError[i]);
        waiting_.clear();
        return Status::OK();
    }
    Status Write(std::string_view bytes, int /*timeoutMs*/) override {
        hub_->log.push_back(Name() + " wrote " + std::string(bytes));
        if (answer_)
            answer_(*this);
        return Status::OK();
    }
    void Watch(std::function<void()> onReadable, std::function<void()> onPeerClosed) override {
        onReadable_ = std::move(onReadable);
        onPeerClosed_ = std::move(onPeerClosed);
    }
    void Close() override {
        if (!isOpen_)
            return;
        isOpen_ = false;
        hub_->open.erase(device_);
    }
    bool isOpen() const override { return isOpen_; }

    // Bytes arrive as one read; positions listed in `errors` carry a line-error mark.
    void Receive(std::string_view bytes, const std::set<size_t>& errors = {}) {
        for (size_t i = 0; i < bytes.size(); ++i)
            waiting_.Append(static_cast<uint8_t>(bytes[i]), errors.count(i) > 0);
        // The callback may close and destroy this line, as a real one allows.
        if (auto readable = onReadable_)
            readable();
    }
    // Bytes wait on the line without the core being told.
    void Queue(std::string_view bytes) {
        for (char c : bytes)
            waiting_.Append(static_cast<uint8_t>(c), false);
    }
    // The other end answers every write at once, before the core can read the line again (a
    // receiver sending its next frame the moment it has the acknowledgement).
    void AnswerWrites(std::function<void(FakeReceiverLine&)> answer) { answer_ = std::move(answer); }
    void PeerCloses() {
        if (auto closed = onPeerClosed_)
            closed();
    }

private:
    std::string Name() const {
        // /dev/ttyS<n-1> is COMn
        const std::string prefix = "/dev/ttyS";
        if (device_.rfind(prefix, 0) == 0)
            return "COM" + std::to_string(std::stoi(device_.substr(prefix.size())) + 1);
        return device_;
    }

    FakeLineHub* hub_;
    std::string device_;
    bool isOpen_ = false;
    platform::SerialInput waiting_;
    std::function<void()> onReadable_;
    std::function<void()> onPeerClosed_;
    std::function<void(FakeReceiverLine&)> answer_;
};

inline ReceiverLineFactory FakeLineHub::Factory() {
    return [this] { return std::make_unique<FakeReceiverLine>(this); };
}

inline FakeReceiverLine* FakeLineHub::Line(int port) {
    auto it = open.find("/dev/ttyS" + std::to_string(port - 1));
    return it == open.end() ? nullptr : it->second;
}

} // namespace korv::test
