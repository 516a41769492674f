/*
 * Opens, writes to and closes the dial modem's serial line; Open sets up the port and then sends
 * the initialisation through the same Send that later carries the dial commands.
 */
#include "console/DialModem.h"

#include "platform/PortMap.h"

namespace korv {

Status DialModem::Open(std::string_view portName) {
    warnings_.clear();
    if (portName.empty())
        return Status::InvalidArgument("no dial modem port is set");
    std::string device;
    Status s = platform::ResolvePortName(portName, &device);
    if (s.ok())
        s = line_.Open(device, platform::SerialSettings(), &warnings_);
    if (s.ok())
        s = Send(kDialModemInit);
    // `s` holds the first failure, as the later steps are skipped.
    if (!s.ok())
        line_.Close();
    return s;
}

Status DialModem::Send(std::string_view command) {
    if (!line_.isOpen())
        return Status::IOError("the dial modem port is not open");
    if (command.empty())
        return Status::OK();
    return line_.Write(command, kDialModemWriteMs);
}

void DialModem::Close() {
    line_.Close();
}

} // namespace korv
