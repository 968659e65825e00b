/*
 * Runs a small HTTP server on loopback in its own thread, keeping rooms and news in memory. Serve
 * takes one connection at a time, Answer reads the request and sends the reply, and Reply matches
 * method and path, then changes or lists the data. The test's thread and the server's share the
 * rooms, the news and the recorded forms, so these are touched only under the lock. Start must
 * succeed before a client can connect, and the destructor ends the thread before it closes the
 * listener.
 */
#include "support/MasterServerFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

namespace {

constexpr const char* kRegisterScript = "/cgi-bin/klvupdateserver.pl";
constexpr const char* kRoomListScript = "/cgi-bin/klvserverlist.pl";
constexpr const char* kNewsListScript = "/cgi-bin/getklvnews.pl";
constexpr const char* kNewsPostScript = "/cgi-bin/klvpostnews.pl";
// Nothing the game sends comes near it; a request above it is cut.
constexpr size_t kMaxRequestBytes = 1u << 16;

// Waits in slices of 20 ms so that a set stopping flag is noticed soon. False means time ran out
// or the server is stopping. A closed peer also counts as readable, and the recv that follows then
// reports it.
bool WaitReadable(int handle, int ms, const std::atomic<bool>& stopping)
{
    for (int waited = 0; waited < ms && !stopping; waited += 20) {
        pollfd wait{handle, POLLIN, 0};
        if (::poll(&wait, 1, 20) > 0)
            return true;
    }
    return false;
}

size_t ContentLength(const std::string& header)
{
    // The lowered copy lets the header match in any case. The 15 skips "content-length:" itself,
    // and strtoul passes over the space after it. Without the header the body counts as empty.
    std::string lower = header;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const size_t at = lower.find("content-length:");
    return at == std::string::npos ? 0 : std::strtoul(lower.c_str() + at + 15, nullptr, 10);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "%41" becomes "A" (4 * 16 + 1 = 65) and a plus sign becomes a space. A percent sign without two
// hex digits after it is kept as it stands, so "5%" stays "5%".
std::string Decode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            out += char(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

long Number(const MasterServerFixture::Form& form, const char* name)
{
    // A missing field or one without leading digits gives 0.
    return std::strtol(MasterServerFixture::Field(form, name).c_str(), nullptr, 10);
}

// A text led by its length in three digits.
std::string Counted(const std::string& text)
{
    char digits[8];
    // "Moon" becomes "004Moon". The length counts bytes, and longer text is cut at 999 so that the
    // count keeps to three digits.
    std::snprintf(digits, sizeof digits, "%03zu", std::min<size_t>(text.size(), 999));
    return digits + text.substr(0, 999);
}

std::string Padded(std::string text, size_t width)
{
    // This also cuts text longer than the width, so the columns after it keep their places.
    text.resize(width, ' ');
    return text;
}

std::string Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    return stamp;
}

std::string HttpReply(const std::string& status, const std::string& body)
{
    return "HTTP/1.0 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

}  // namespace

// A missing field and an empty one look the same to the caller.
std::string MasterServerFixture::Field(const Form& form, const std::string& name)
{
    const auto found = form.find(name);
    return found == form.end() ? std::string() : found->second;
}

MasterServerFixture::~MasterServerFixture()
{
    // The flag must be set before the join, as it is what ends the thread's waits. The listener is
    // closed after the join, so the thread does not poll a closed handle.
    stopping = true;
    if (thread.joinable())
        thread.join();
    if (listener >= 0)
        ::close(listener);
}

bool MasterServerFixture::Start()
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return false;
    std::mt19937 random{std::random_device{}()};
    // Ports from 40000 to 47999 are tried at random, up to 50 times, since another program may
    // hold one. The port is stored before the thread starts. If all tries fail, the destructor
    // closes the socket.
    for (int attempt = 0; attempt < 50; ++attempt) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const uint16_t tried = uint16_t(40000 + random() % 8000);
        address.sin_port = htons(tried);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listener, 8) == 0) {
            port = tried;
            thread = std::thread([this] { Serve(); });
            return true;
        }
    }
    return false;
}

std::vector<MasterServerFixture::Form> MasterServerFixture::Registrations() const
{
    // The copy is made under the lock, so the test can read it while the server goes on recording.
    std::lock_guard<std::mutex> hold(lock);
    return registrations;
}

std::vector<MasterServerFixture::Form> MasterServerFixture::NewsPosts() const
{
    std::lock_guard<std::mutex> hold(lock);
    return newsPosts;
}

int32_t MasterServerFixture::AddNews(const NewsItem& item)
{
    // Reply already holds the lock when it adds news, so it calls AddNewsLocked directly;
    // std::mutex must not be locked twice by one thread.
    std::lock_guard<std::mutex> hold(lock);
    return AddNewsLocked(item);
}

int32_t MasterServerFixture::AddNewsLocked(const NewsItem& item)
{
    // The caller holds the lock. Ids rise by one with each item, which lets NewsBody pick the
    // newer ones by id alone.
    news.push_back({nextNewsId, item, Now()});
    return nextNewsId++;
}

MasterServerFixture::Form MasterServerFixture::ReadForm(const std::string& text)
{
    Form form;
    size_t at = 0;
    while (at <= text.size()) {
        // "a=1&b" gives a the value "1" and b an empty one. Empty pairs are skipped and a repeated
        // name keeps its last value. Splitting comes before decoding, so an encoded "&" or "="
        // stays inside its value.
        size_t end = text.find('&', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string pair = text.substr(at, end - at);
        const size_t equals = pair.find('=');
        if (!pair.empty())
            form[Decode(pair.substr(0, equals))] = equals == std::string::npos ? "" : Decode(pair.substr(equals + 1));
        at = end + 1;
    }
    return form;
}

std::string MasterServerFixture::RoomListBody() const
{
    std::lock_guard<std::mutex> hold(lock);
    std::string lines;
    size_t count = 0;
    for (const Room& room : rooms) {
        char tail[64];
        // The address fills 15 columns from the left, and each number is set to the right in 6, so
        // port 4000 gets two spaces before it.
        std::snprintf(tail, sizeof tail, "%-15s%6ld%6ld%6ld", room.address.c_str(), Number(room.form, "port"),
                      Number(room.form, "onlineplayers"), Number(room.form, "totalplayers"));
        lines += Padded(Field(room.form, "id"), 36) + Counted(Field(room.form, "name")) +
                 Counted(Field(room.form, "location")) + Counted(Field(room.form, "notes")) + tail + "\n";
        ++count;
    }
    // Here a comma follows the count, as in "success,2,"; the news list has none.
    return "success," + std::to_string(count) + ",\n" + lines;
}

std::string MasterServerFixture::NewsBody(int32_t afterId) const
{
    std::lock_guard<std::mutex> hold(lock);
    std::string lines;
    size_t count = 0;
    for (const Posted& posted : news) {
        // Strictly newer items only: with afterId 5 the first one sent has an id of at least 6.
        if (posted.id <= afterId)
            continue;
        const NewsItem& item = posted.item;
        lines += Padded(std::to_string(posted.id), 12) + Padded(std::to_string(item.type), 3) + posted.stamp +
                 Padded(std::to_string(item.senderId), 12) + Padded(item.senderName, 32) + Counted(item.subject) +
                 Counted(item.body) + "\n";
        ++count;
    }
    return "success," + std::to_string(count) + "\n" + lines;
}

void MasterServerFixture::Serve()
{
    while (!stopping) {
        // False means the server is stopping or nobody connected during the whole wait; either way
        // the thread ends.
        if (!WaitReadable(listener, 1000000, stopping))
            return;
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const int connection = ::accept4(listener, reinterpret_cast<sockaddr*>(&from), &length, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        char dotted[INET_ADDRSTRLEN] = "";
        ::inet_ntop(AF_INET, &from.sin_addr, dotted, sizeof dotted);
        Answer(connection, dotted);
        ::close(connection);
    }
}

void MasterServerFixture::Answer(int connection, const std::string& peerAddress)
{
    std::string request;
    // Stays at npos until the blank line that ends the header has arrived. Then it is the full
    // size of the request: a header of 120 bytes with its blank line and a Content-Length of 30
    // give 150.
    size_t wanted = std::string::npos;
    while (request.size() < std::min(wanted, kMaxRequestBytes) && WaitReadable(connection, 5000, stopping)) {
        char buffer[4096];
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        request.append(buffer, size_t(got));
        const size_t end = request.find("\r\n\r\n");
        if (end != std::string::npos && wanted == std::string::npos)
            wanted = end + 4 + ContentLength(request.substr(0, end + 4));
    }
    const size_t headerEnd = request.find("\r\n\r\n");
    // Without a whole header nothing is answered, and Serve just closes the connection.
    if (headerEnd == std::string::npos)
        return;
    // "METHOD TARGET HTTP/1.0"
    const size_t lineEnd = request.find("\r\n");
    const std::string first = request.substr(0, lineEnd);
    const size_t space = first.find(' ');
    const size_t secondSpace = first.find(' ', space == std::string::npos ? 0 : space + 1);
    if (space == std::string::npos || secondSpace == std::string::npos)
        return;
    const std::string reply = Reply(first.substr(0, space), first.substr(space + 1, secondSpace - space - 1),
                                    request.substr(headerEnd + 4), peerAddress);
    // One send may take only part of the reply, so the loop goes on from where it stopped.
    // MSG_NOSIGNAL keeps a client that has already closed from ending the test program with
    // SIGPIPE.
    for (size_t sent = 0; sent < reply.size();) {
        const ssize_t put = ::send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (put <= 0)
            return;
        sent += size_t(put);
    }
}

std::string MasterServerFixture::Reply(const std::string& method, const std::string& target, const std::string& body,
                                       const std::string& peerAddress)
{
    const size_t query = target.find('?');
    const std::string path = target.substr(0, query);
    const Form arguments = query == std::string::npos ? Form{} : ReadForm(target.substr(query + 1));
    if (method == "POST" && path == kRegisterScript) {
        const Form form = ReadForm(body);
        std::lock_guard<std::mutex> hold(lock);
        // Every post is recorded here, while the room list keeps one entry for each id, replaced
        // by its newest form.
        registrations.push_back(form);
        const std::string id = Field(form, "id");
        auto held =
            std::find_if(rooms.begin(), rooms.end(), [&](const Room& room) { return Field(room.form, "id") == id; });
        // A room that says it closes leaves the list.
        if (Field(form, "active") != "1") {
            if (held != rooms.end())
                rooms.erase(held);
        } else if (held != rooms.end()) {
            held->form = form;
            // The list shows the address the connection came from, not one named in the form.
            held->address = peerAddress;
        } else {
            rooms.push_back({form, peerAddress});
        }
        return HttpReply("200 OK", "OK");
    }
    if (method == "GET" && path == kRoomListScript)
        return HttpReply("200 OK", RoomListBody());
    // Without a lastid the number is 0.
    if (method == "GET" && path == kNewsListScript)
        return HttpReply("200 OK", NewsBody(int32_t(std::strtol(Field(arguments, "lastid").c_str(), nullptr, 10))));
    if (method == "POST" && path == kNewsPostScript) {
        const Form form = ReadForm(body);
        std::lock_guard<std::mutex> hold(lock);
        newsPosts.push_back(form);
        NewsItem item;
        item.type = 0;  // the board's own posts are global
        item.senderId = int32_t(Number(form, "fromid"));
        item.senderName = Field(form, "fromname");
        item.subject = Field(form, "subject");
        item.body = Field(form, "body");
        AddNewsLocked(item);
        return HttpReply("200 OK", "success");
    }
    // A known path asked for with the wrong method also ends here.
    return HttpReply("404 Not Found", "");
}
