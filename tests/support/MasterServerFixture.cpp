#include "support/MasterServerFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <strings.h>

namespace {

constexpr const char* kUpdateScript = "/cgi-bin/klvupdateserver.pl";
constexpr const char* kListScript = "/cgi-bin/klvserverlist.pl";

// Readable within ms, checked in steps that notice the fixture stopping.
bool WaitReadable(int handle, int ms, const std::atomic<bool>& stopping)
{
    for (int waited = 0; waited < ms && !stopping; waited += 20) {
        pollfd wait{handle, POLLIN, 0};
        if (poll(&wait, 1, 20) > 0)
            return true;
    }
    return false;
}

size_t ContentLength(const std::string& header)
{
    for (size_t at = header.find("\r\n"); at != std::string::npos; at = header.find("\r\n", at + 2)) {
        static const char kName[] = "content-length:";
        if (strncasecmp(header.c_str() + at + 2, kName, sizeof kName - 1) == 0)
            return std::strtoul(header.c_str() + at + 2 + sizeof kName - 1, nullptr, 10);
    }
    return 0;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string UrlDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out += char(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::map<std::string, std::string> ReadForm(const std::string& body)
{
    std::map<std::string, std::string> fields;
    size_t at = 0;
    while (at <= body.size()) {
        const size_t end = std::min(body.find('&', at), body.size());
        const std::string pair = body.substr(at, end - at);
        const size_t equals = pair.find('=');
        if (!pair.empty())
            fields[UrlDecode(pair.substr(0, equals))] =
                equals == std::string::npos ? std::string() : UrlDecode(pair.substr(equals + 1));
        at = end + 1;
    }
    return fields;
}

std::string Reply(int status, const std::string& body)
{
    return "HTTP/1.0 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A text as the list's fixed columns carry it: its length in 3 digits first.
std::string Counted(const std::string& text)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03zu", std::min<size_t>(text.size(), 999));
    return digits + text.substr(0, 999);
}

long Number(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

}  // namespace

std::string MasterServerFixture::Registration::Field(const std::string& name) const
{
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

MasterServerFixture::MasterServerFixture()
{
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 50 && listener >= 0; ++attempt) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        port = uint16_t(32000 + random() % 8000);
        address.sin_port = htons(port);
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener, 8) == 0) {
            thread = std::thread([this] { Serve(); });
            return;
        }
    }
    port = 0;
}

MasterServerFixture::~MasterServerFixture()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
    if (listener >= 0)
        close(listener);
}

std::vector<MasterServerFixture::Registration> MasterServerFixture::Registrations() const
{
    std::lock_guard<std::mutex> hold(lock);
    return registrations;
}

std::string MasterServerFixture::RoomList() const
{
    // Each room as its last registration left it, in the order rooms first came.
    std::vector<std::string> order;
    std::map<std::string, Registration> latest;
    for (const Registration& r : Registrations()) {
        const std::string id = r.Field("id");
        if (!latest.count(id))
            order.push_back(id);
        latest[id] = r;
    }
    std::string lines;
    size_t count = 0;
    for (const std::string& id : order) {
        const Registration& r = latest[id];
        if (r.Field("active") != "1")
            continue;
        char tail[64];
        std::snprintf(tail, sizeof tail, "%-15s%6ld%6ld%6ld", r.address.c_str(), Number(r.Field("port")),
                      Number(r.Field("onlineplayers")), Number(r.Field("totalplayers")));
        lines += id + Counted(r.Field("name")) + Counted(r.Field("location")) + Counted(r.Field("notes")) + tail + "\n";
        ++count;
    }
    return "success," + std::to_string(count) + ",\n" + lines;
}

void MasterServerFixture::Serve()
{
    while (!stopping) {
        if (!WaitReadable(listener, 1000000, stopping))
            return;
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int connection = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        char dotted[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, dotted, sizeof dotted);
        Answer(connection, dotted);
        close(connection);
    }
}

void MasterServerFixture::Answer(int connection, const std::string& from)
{
    std::string request;
    size_t wanted = std::string::npos;
    while (request.size() < wanted && WaitReadable(connection, 5000, stopping)) {
        char buffer[4096];
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        request.append(buffer, size_t(got));
        const size_t end = request.find("\r\n\r\n");
        if (end != std::string::npos && wanted == std::string::npos)
            wanted = end + 4 + ContentLength(request.substr(0, end + 2));
    }
    const size_t headerEnd = request.find("\r\n\r\n");
    const std::string line = request.substr(0, request.find("\r\n"));
    std::string reply;
    if (line.rfind(std::string("POST ") + kUpdateScript, 0) == 0 && headerEnd != std::string::npos) {
        Registration made{ReadForm(request.substr(headerEnd + 4)), from};
        {
            std::lock_guard<std::mutex> hold(lock);
            registrations.push_back(std::move(made));
        }
        reply = Reply(200, "OK");
    } else if (line.rfind(std::string("GET ") + kListScript, 0) == 0) {
        reply = Reply(200, RoomList());
    } else {
        reply = Reply(404, "");
    }
    for (size_t sent = 0; sent < reply.size() && !stopping;) {
        const ssize_t put = send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (put <= 0)
            return;
        sent += size_t(put);
    }
}
