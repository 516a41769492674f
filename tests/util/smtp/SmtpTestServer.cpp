/*
 * Gives mail tests a local peer: a Python SMTP server run as a child process, a port that accepts
 * connections but never answers, and a port that refuses them. The server's constructor turns the
 * options into arguments, spawns the script and waits for the port it prints. From then on the two
 * sides share the temporary directory, where Messages and Commands read what was recorded. The
 * destructor ends the child before it deletes that directory. The free functions at the end pick
 * values out of one recorded message.
 */
#include "tests/util/smtp/SmtpTestServer.h"

#include "tests/util/TempDataRoot.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

// POSIX leaves this declaration to the program. It is passed to posix_spawn so that the child gets
// this process's environment.
extern char** environ;

namespace korv::test {

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// A TCP socket bound to a free port of 127.0.0.1; its port in *port.
int BindLoopback(int* port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port is still 0 from the zeroed struct, so the kernel picks a free one, and getsockname
    // then writes the picked port into the same struct.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    // Bound but not listening: SilentServer goes on to listen, ClosedPort does not.
    return fd;
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A key and a self-signed certificate for 127.0.0.1, valid for an hour, as PEM files.
bool WriteSelfSignedCertificate(const std::string& certPath, const std::string& keyPath) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        // The field counts from zero, so 2 means version 3, the one that may carry the extensions
        // added below.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        // Issuer and subject are the same name, as a self-signed certificate needs.
        X509_set_issuer_name(cert, name);
        // Named for its address, and its own authority: a client given it as its authority trusts it.
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        for (const auto& [nid, value] :
             {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            ok = ok && ext && X509_add_ext(cert, ext, -1) == 1;
            // X509_add_ext stores a copy, so the extension is freed here whether or not it was
            // added.
            X509_EXTENSION_free(ext);
        }
        // Signed last, because the signature covers everything set above. The call returns the
        // signature's size, hence the test against 0.
        ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
    }
    FILE* c = ok ? std::fopen(certPath.c_str(), "w") : nullptr;
    FILE* k = ok ? std::fopen(keyPath.c_str(), "w") : nullptr;
    // The key is written without a cipher, so it can be loaded without a passphrase.
    ok = c && k && PEM_write_X509(c, cert) && PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
    if (c)
        std::fclose(c);
    if (k)
        std::fclose(k);
    // Both calls accept null, so a failed key or certificate creation can pass through here as
    // well.
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

// Waits for `pid` until `limit`; kills it when it is still running then.
void Reap(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG the call gives 0 only while the child runs; its pid or an error ends the loop.
    // At 20 ms a round, a limit of 5 seconds allows about 250 checks.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            // The killed child still has to be collected, or it would stay behind as a zombie.
            waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

SmtpTestServer::SmtpTestServer(const Options& options) : dir_(MakeTempDir("korvsmtp")) {
    const std::string script = KORV_SMTP_TEST_SERVER;
    const std::string log = dir_ + "/server.log";
    // An option left empty or at 0 adds no argument. A password counts only together with a user.
    std::vector<std::string> args{kPython, script, dir_};
    if (!options.user.empty())
        args.insert(args.end(), {"--user", options.user, "--password", options.password});
    if (!options.refusePrefix.empty())
        args.insert(args.end(), {"--refuse", options.refusePrefix});
    if (options.refuseLogins > 0)
        args.insert(args.end(), {"--refuse-logins", std::to_string(options.refuseLogins)});
    if (options.readBytesPerSecond > 0)
        args.insert(args.end(), {"--read-rate", std::to_string(options.readBytesPerSecond)});
    if (options.answerDelayMs > 0)
        args.insert(args.end(), {"--answer-delay-ms", std::to_string(options.answerDelayMs)});
    if (options.starttls) {
        const std::string cert = dir_ + "/cert.pem", key = dir_ + "/key.pem";
        if (!WriteSelfSignedCertificate(cert, key)) {
            // A fatal ASSERT cannot be used in a constructor, so the failure is recorded and the
            // constructor returns by itself.
            ADD_FAILURE() << "cannot make a test certificate";
            return;
        }
        args.insert(args.end(), {"--tls", cert, key});
    }

    int in[2], out[2];
    // Close-on-exec keeps the child from inheriting the original descriptors; the copies made by
    // dup2 stay open. If the child held the writing end of its own input, closing stdinFd_ would
    // never bring it the end of input.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // These pointers lead into the strings of args, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, kPython, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    // With this end left open here, the read below would never see the end of the pipe when the
    // server dies.
    close(out[1]);
    stdinFd_ = in[1];
    if (rc != 0) {
        // Tells the destructor that there is no child to wait for.
        pid_ = -1;
        close(out[0]);
        ADD_FAILURE() << kPython << " cannot be started (scripts/install-deps installs python3 and python3-aiosmtpd)";
        return;
    }
    // The first line is "PORT <n>"; a server that dies first closes the pipe. The bound only stops a
    // hang: Python takes many seconds to start on a busy machine.
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The line may come in pieces: "PORT 40" and then "123\n" must give 40123, not 40. The time
    // left is worked out anew each round, so after 30 seconds poll gets about 90000 ms.
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buf[64];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    if (line.rfind("PORT ", 0) == 0)
        port_ = std::atoi(line.c_str() + 5);
    if (port_ <= 0)
        ADD_FAILURE() << "the SMTP test server did not start (python3-aiosmtpd missing? scripts/install-deps installs "
                         "it):\n"
                      << ReadFile(log);
}

SmtpTestServer::~SmtpTestServer() {
    // Closing its input ends the server; one that hangs is killed.
    if (stdinFd_ >= 0)
        close(stdinFd_);
    // The child has ended before its directory is removed, so it cannot write there meanwhile.
    if (pid_ > 0)
        Reap(pid_, std::chrono::seconds(5));
    RemoveTree(dir_);
}

std::vector<QJsonObject> SmtpTestServer::Messages() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
        if (e.path().extension() == ".json")
            names.push_back(e.path().string());
    // Directory iteration has no set order. Names sort as text, which would put 10.json before
    // 2.json.
    std::sort(names.begin(), names.end());
    std::vector<QJsonObject> out;
    for (const std::string& n : names) {
        const std::string text = ReadFile(n);
        // Text that is not valid JSON becomes an empty object, so the number of messages still
        // matches the files.
        out.push_back(QJsonDocument::fromJson(QByteArray(text.data(), static_cast<qsizetype>(text.size()))).object());
    }
    return out;
}

std::vector<std::string> SmtpTestServer::Commands() const {
    std::vector<std::string> out;
    std::ifstream in(dir_ + "/commands");
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

SilentServer::SilentServer() {
    fd_ = BindLoopback(&port_);
    // Nothing ever accepts: the kernel completes the connection in the backlog, so a client
    // connects and then hears nothing.
    if (fd_ < 0 || listen(fd_, 16) != 0)
        ADD_FAILURE() << "cannot listen on 127.0.0.1";
}

SilentServer::~SilentServer() {
    if (fd_ >= 0)
        close(fd_);
}

bool SilentServer::WaitForConnection(int timeoutMs) const {
    // A listening socket is readable while a connection waits to be accepted.
    pollfd p{fd_, POLLIN, 0};
    int r;
    do
        r = poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    // The connection is not taken from the queue, so a later call finds it again.
    return r > 0 && (p.revents & POLLIN);
}

ClosedPort::ClosedPort() {
    // A bound socket that does not listen makes connections fail at once, and holding it keeps the
    // port from being given to another program.
    fd_ = BindLoopback(&port_);
    if (fd_ < 0)
        ADD_FAILURE() << "cannot bind 127.0.0.1";
}

ClosedPort::~ClosedPort() {
    if (fd_ >= 0)
        close(fd_);
}

// Each header is a pair of name and value, and the first match wins. A missing header and an empty
// one both give an empty string; HeaderCount tells them apart.
std::string Header(const QJsonObject& message, const std::string& name) {
    for (const auto& h : message["headers"].toArray()) {
        const QJsonArray pair = h.toArray();
        if (pair[0].toString().compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
            return pair[1].toString().toStdString();
    }
    return {};
}

int HeaderCount(const QJsonObject& message, const std::string& name) {
    int n = 0;
    for (const auto& h : message["headers"].toArray())
        if (h.toArray()[0].toString().compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
            ++n;
    return n;
}

// A missing key gives an empty list. An element that is not a string becomes an empty one and
// keeps its place: ["a", 5] gives "a" and "".
std::vector<std::string> Strings(const QJsonObject& message, const char* key) {
    std::vector<std::string> out;
    for (const auto& v : message[key].toArray())
        out.push_back(v.toString().toStdString());
    return out;
}

} // namespace korv::test
