/*
 * Screens the configured mail server's name by its characters alone, with no lookup and no parsing
 * of the address, so that no slash, at sign or space gets into the server's URL.
 */
#include "admin/mail/SmtpSettings.h"

namespace korv::mail {

bool IsValidServerName(const std::string& server) {
    if (server.empty() || server.size() > 253)
        return false;
    if (server.front() == '[') {
        // Two characters is the least between brackets, as in "[::]"; a zone such as "%eth0" is
        // refused below.
        if (server.size() < 4 || server.back() != ']')
            return false;
        for (size_t i = 1; i + 1 < server.size(); ++i) {
            const char c = server[i];
            const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            if (!hex && c != ':' && c != '.')
                return false;
        }
        return true;
    }
    if (server.front() == '.' || server.front() == '-')
        return false;
    for (char c : server) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace korv::mail
