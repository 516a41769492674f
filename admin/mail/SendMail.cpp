#include "admin/mail/SendMail.h"

#include "platform/Services.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>

namespace korv::mail {

namespace {

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_mime* m) const { curl_mime_free(m); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
template <class T> using CurlPtr = std::unique_ptr<T, CurlDeleter>;

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

MailResult Result(MailOutcome o, std::string message) {
    return {o, std::move(message)};
}

// Outcome texts stay plain ASCII whatever the code page: other bytes become '?', and a long text
// is cut.
std::string Printable(std::string_view s) {
    std::string out;
    for (char c : s.substr(0, 120)) {
        const auto b = static_cast<unsigned char>(c);
        out += b >= 0x20 && b < 0x7F ? c : '?';
    }
    if (s.size() > 120)
        out += "...";
    return out;
}

std::string Seconds(std::chrono::milliseconds ms) {
    char buf[32];
    if (ms.count() % 1000 == 0)
        std::snprintf(buf, sizeof buf, "%lld s", static_cast<long long>(ms.count() / 1000));
    else
        std::snprintf(buf, sizeof buf, "%.1f s", static_cast<double>(ms.count()) / 1000.0);
    return buf;
}

bool IsReadableFile(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

// The name a receiver sees for an attached file: its last path element, as a clean header value.
std::string AttachmentName(const std::string& path) {
    std::string name = CleanHeaderText(path.substr(path.find_last_of('/') + 1));
    for (char& c : name)
        if (c == '"' || c == '\\')
            c = '_';
    return name;
}

// Everything that can be refused without a server.
MailResult CheckMessage(const SmtpSettings& s, const MailMessage& m, std::vector<std::string>* recipients) {
    const std::string_view from = TrimAddress(m.from.address);
    if (from.empty())
        return Result(MailOutcome::kBadAddress, "No sender e-mail address is set.");
    if (!IsValidMailAddress(from))
        return Result(MailOutcome::kBadAddress, "The sender e-mail address \"" + Printable(from) + "\" is not valid.");
    for (const auto* list : {&m.to, &m.cc}) {
        for (const MailAddress& a : *list) {
            const std::string_view address = TrimAddress(a.address);
            if (address.empty())
                continue;
            if (!IsValidMailAddress(address))
                return Result(MailOutcome::kBadAddress,
                              "The e-mail address \"" + Printable(address) + "\" is not valid.");
            recipients->emplace_back(address);
        }
    }
    if (recipients->empty())
        return Result(MailOutcome::kBadAddress, "The e-mail has no recipient address.");
    for (const std::string& path : m.attachments)
        if (!IsReadableFile(path))
            return Result(MailOutcome::kBadAttachment, "Cannot read the attachment \"" + Printable(path) + "\".");
    if (s.server.empty())
        return Result(MailOutcome::kCannotConnect, "No e-mail server is set.");
    if (!IsValidServerName(s.server) || s.port < 1 || s.port > 65535)
        return Result(MailOutcome::kCannotConnect,
                      "The e-mail server \"" + Printable(s.server) + ":" + std::to_string(s.port) + "\" is not valid.");
    return Result(MailOutcome::kSent, {});
}

int AbortWhenCancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

// A small send buffer keeps what the client counts as progress close to what the server has taken:
// with the system's growing buffers a whole report could sit in them while a slow server has read
// little, and the wait for its answer would then look like a server gone silent.
constexpr int kSendBufferBytes = 64 * 1024;

int SetSendBuffer(void*, curl_socket_t fd, curlsocktype purpose) {
    if (purpose == CURLSOCKTYPE_IPCXN) {
        const int size = kSendBufferBytes;
        (void)setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
    return CURL_SOCKOPT_OK;
}

// libcurl's idle limits count whole seconds.
long WholeSeconds(std::chrono::milliseconds ms) {
    return std::max(1L, static_cast<long>((ms.count() + 999) / 1000));
}

MailResult Classify(CURLcode code, CURL* curl, const char* errorText, const SmtpSettings& s) {
    const std::string where = s.server + ":" + std::to_string(s.port);
    const std::string detail = Printable(errorText[0] ? errorText : curl_easy_strerror(code));
    long response = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);
    curl_off_t connectTime = 0;
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectTime);
    const std::string cannotConnect = "Cannot connect to the e-mail server " + where + ": ";
    switch (code) {
    case CURLE_OK:
        return Result(MailOutcome::kSent, "Sent through the e-mail server " + where + ".");
    case CURLE_ABORTED_BY_CALLBACK:
        return Result(MailOutcome::kNotSent, "The e-mail was cancelled before it was sent.");
    case CURLE_COULDNT_RESOLVE_HOST:
        return Result(MailOutcome::kCannotConnect, cannotConnect + "the name was not found.");
    case CURLE_COULDNT_CONNECT:
        return Result(MailOutcome::kCannotConnect,
                      cannotConnect + "the connection was refused or the server is out of reach.");
    case CURLE_OPERATION_TIMEDOUT: {
        // Which wait gave up: the connection and greeting, the exchange, or the answer to an
        // e-mail already handed over whole (which the server may then have delivered).
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        if (connectTime == 0)
            return Result(MailOutcome::kCannotConnect,
                          cannotConnect + "no answer within " + Seconds(s.connectTimeout) + " (the connect time-out).");
        // The port took the connection but the server never greeted (or finished its greeting).
        if (pretransfer == 0)
            return Result(MailOutcome::kTimedOut, "The e-mail server " + where + " did not answer within " +
                                                      Seconds(s.connectTimeout) + " (the connect time-out).");
        // After the server's go-ahead for the data (354) the only answer awaited is the one to the
        // whole e-mail: libcurl's wait for an answer, not its stalled transfer, gave up then.
        if (response == 354 && std::string_view(errorText).find("response timeout") != std::string_view::npos)
            return Result(MailOutcome::kUnconfirmed,
                          "The e-mail server " + where + " took the whole e-mail but gave no answer within " +
                              Seconds(s.idleTimeout) + " (the idle time-out): it may have been delivered.");
        return Result(MailOutcome::kTimedOut, "The e-mail server " + where + " made no progress for " +
                                                  Seconds(s.idleTimeout) +
                                                  " (the idle time-out); the e-mail was not sent whole.");
    }
    case CURLE_USE_SSL_FAILED:
        if (!s.user.empty() && !s.implicitTls)
            return Result(MailOutcome::kNoSecureLogin,
                          "The e-mail server " + where +
                              " offers no encrypted connection (STARTTLS): the login is not sent in the clear. "
                              "Use a server that offers it, or \"smtps://\" before the server's name.");
        return Result(MailOutcome::kCannotConnect, cannotConnect + "the secure connection failed (" + detail + ").");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return Result(MailOutcome::kCannotConnect, cannotConnect + "the secure connection failed (" + detail + ").");
    case CURLE_LOGIN_DENIED:
        return Result(MailOutcome::kRefused,
                      "The e-mail server " + where + " refused the login of user \"" + Printable(s.user) + "\".");
    default:
        break;
    }
    if (response >= 400)
        return Result(MailOutcome::kRefused, "The e-mail server " + where + " refused the e-mail (" + detail + ").");
    return Result(MailOutcome::kFailed, "The e-mail could not be sent through " + where + " (" + detail + ").");
}

} // namespace

const char* MailOutcomeName(MailOutcome o) {
    switch (o) {
    case MailOutcome::kSent:
        return "sent";
    case MailOutcome::kBadAddress:
        return "bad address";
    case MailOutcome::kBadAttachment:
        return "bad attachment";
    case MailOutcome::kCannotConnect:
        return "cannot connect";
    case MailOutcome::kTimedOut:
        return "timed out";
    case MailOutcome::kUnconfirmed:
        return "unconfirmed";
    case MailOutcome::kRefused:
        return "refused";
    case MailOutcome::kNoSecureLogin:
        return "no secure login";
    case MailOutcome::kFailed:
        return "failed";
    case MailOutcome::kNotSent:
        return "not sent";
    }
    return "?";
}

MailResult SendMail(const SmtpSettings& s, const MailMessage& m, const std::atomic<bool>* cancel,
                    const std::function<void()>& accepted) {
    std::vector<std::string> recipients;
    MailResult checked = CheckMessage(s, m, &recipients);
    if (!checked.ok())
        return checked;
    if (cancel && cancel->load())
        return Result(MailOutcome::kNotSent, "The e-mail was cancelled before it was sent.");

    InitCurlOnce();
    // Declared so that the handle goes first, then the parts and lists it used.
    CurlPtr<curl_slist> rcpt;
    CurlPtr<curl_slist> headers;
    CurlPtr<curl_mime> mime;
    CurlPtr<CURL> curl(curl_easy_init());
    if (!curl)
        return Result(MailOutcome::kFailed, "The e-mail could not be prepared (out of memory).");

    bool built = true;
    auto append = [&built](CurlPtr<curl_slist>& list, const std::string& item) {
        curl_slist* grown = curl_slist_append(list.get(), item.c_str());
        if (!grown) {
            built = false;
            return;
        }
        (void)list.release(); // the old head is part of the grown list, which owns it now
        list.reset(grown);
    };
    for (const std::string& r : recipients)
        append(rcpt, "<" + r + ">");
    for (const std::string& h : BuildMailHeaders(m, platform::CurrentServices().clock->NowMillis()))
        append(headers, h);

    mime.reset(curl_mime_init(curl.get()));
    const std::string body = BuildMailBody(m);
    curl_mimepart* text = mime ? curl_mime_addpart(mime.get()) : nullptr;
    built = built && text && curl_mime_data(text, body.data(), body.size()) == CURLE_OK &&
            curl_mime_type(text, "text/plain; charset=UTF-8") == CURLE_OK &&
            curl_mime_encoder(text, "quoted-printable") == CURLE_OK;
    for (const std::string& path : m.attachments) {
        curl_mimepart* part = built ? curl_mime_addpart(mime.get()) : nullptr;
        built = part && curl_mime_filedata(part, path.c_str()) == CURLE_OK &&
                curl_mime_filename(part, AttachmentName(path).c_str()) == CURLE_OK &&
                curl_mime_encoder(part, "base64") == CURLE_OK;
    }
    if (!built)
        return Result(MailOutcome::kFailed, "The e-mail could not be prepared (out of memory).");

    const std::string url = (s.implicitTls ? "smtps://" : "smtp://") + s.server + ":" + std::to_string(s.port);
    const std::string from = "<" + std::string(TrimAddress(m.from.address)) + ">";
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
    // Signals would reach other threads of the program; time-outs are kept without them.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connectTimeout.count()));
    // No limit on the whole: a long report to a slow server takes as long as it takes, and only a
    // server that stops taking bytes or stops answering is given up.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, WholeSeconds(s.idleTimeout));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, WholeSeconds(s.idleTimeout));
    curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, &SetSendBuffer);
    // STARTTLS whenever offered, and required before a login: a password never goes in the clear.
    // The certificate is checked (libcurl's default).
    const bool encrypted = s.implicitTls || !s.user.empty();
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(encrypted ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (!s.caFile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, s.caFile.c_str());
    if (!s.user.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, s.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, s.password.c_str());
        curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    if (cancel) {
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &AbortWhenCancelled);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
    }
    const CURLcode code = curl_easy_perform(c);
    // The server answered the e-mail's end with its acceptance; the connection is closed (QUIT)
    // once the handle goes.
    if (code == CURLE_OK && accepted)
        accepted();
    return Classify(code, c, errorText, s);
}

} // namespace korv::mail
