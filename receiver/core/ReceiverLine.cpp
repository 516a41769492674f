/*
 * Adapts one platform serial line to the interface the receiver core uses. Each call goes straight
 * to the line object held inside, so statuses, warnings and callbacks pass through unchanged and
 * nothing is buffered here. The class is local to this file; other code obtains it through the
 * factory function.
 */
#include "receiver/core/ReceiverLine.h"

namespace korv {

namespace {

class SerialReceiverLine final : public ReceiverLine {
public:
    Status Open(const std::string& device, const platform::SerialSettings& settings,
                std::vector<std::string>* warnings) override {
        return line_.Open(device, settings, warnings);
    }
    Status ReadAvailable(platform::SerialInput* out) override { return line_.ReadAvailable(out); }
    Status Write(std::string_view bytes, int timeoutMs) override { return line_.Write(bytes, timeoutMs); }
    void Watch(std::function<void()> onReadable, std::function<void()> onPeerClosed) override {
        line_.Watch(std::move(onReadable), std::move(onPeerClosed));
    }
    void Close() override { line_.Close(); }
    bool isOpen() const override { return line_.isOpen(); }

private:
    platform::SerialLine line_;
};

} // namespace

std::unique_ptr<ReceiverLine> MakeSerialReceiverLine() {
    return std::make_unique<SerialReceiverLine>();
}

} // namespace korv
