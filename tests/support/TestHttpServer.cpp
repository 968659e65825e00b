/*
 * Runs a scripted server on its own thread, so that a test can act as the client. The constructor
 * binds a loopback port and starts Serve, which accepts one connection at a time and hands it to
 * Answer. Answer reads and stores the request, then sends the reply or holds the connection open.
 * The waits go through WaitReadable, which watches the stopping flag, and the request list is
 * shared with the test under a mutex.
 */
#include "support/TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>

namespace {

// Waits up to ms for the socket to be readable, in steps that notice stopping.
bool WaitReadable(int handle, int ms, const std::atomic<bool>& stopping) {
    // Each poll lasts at most 20 ms, which bounds how long a stop goes unnoticed. A closed peer
    // counts as readable too, and the recv that follows then returns 0.
    for (int waited = 0; waited < ms && !stopping; waited += 20) {
        pollfd wait{handle, POLLIN, 0};
        if (poll(&wait, 1, 20) > 0) return true;
    }
    return false;
}

size_t ContentLength(const std::string& header) {
    for (const char* name : {"Content-length:", "Content-Length:"}) {
        const size_t at = header.find(name);
        // 15 is the length of either spelling with its colon, and strtoul skips the space after
        // it.
        if (at != std::string::npos) return std::strtoul(header.c_str() + at + 15, nullptr, 10);
    }
    return 0;
}

}  // namespace

TestHttpServer::TestHttpServer(Script reply) : script(std::move(reply)) {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 50 && listener >= 0; ++attempt) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Draws from 32000 to 39999; a port already taken makes bind fail, and another is drawn.
        port = uint16_t(32000 + random() % 8000);
        address.sin_port = htons(port);
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener, 4) == 0) {
            thread = std::thread([this] { Serve(); });
            return;
        }
    }
    // Port 0 tells the test that no server is running; the thread was not started either, hence
    // the joinable check in the destructor.
    port = 0;
}

TestHttpServer::~TestHttpServer() {
    // The flag has to be set before the join, or Serve would go on waiting. The listener is closed
    // last, when the thread no longer uses it.
    stopping = true;
    if (thread.joinable()) thread.join();
    if (listener >= 0) close(listener);
}

std::vector<std::string> TestHttpServer::Requests() const {
    std::lock_guard<std::mutex> hold(lock);
    return requests;
}

void TestHttpServer::Serve() {
    while (!stopping) {
        if (!WaitReadable(listener, 1000000, stopping)) return;
        const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        Answer(connection);
        close(connection);
    }
}

void TestHttpServer::Answer(int connection) {
    std::string request;
    // Stays at npos, so reading goes on, until the blank line is found. A header of 80 bytes with
    // its blank line and a Content-Length of 12 then make it 92.
    size_t wanted = std::string::npos;
    while (request.size() < wanted && WaitReadable(connection, 5000, stopping)) {
        char buffer[4096];
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, size_t(got));
        const size_t end = request.find("\r\n\r\n");
        if (end != std::string::npos) wanted = end + 4 + ContentLength(request.substr(0, end + 4));
    }
    {
        // Stored before a byte of the reply is sent, so a client that has its reply finds the
        // request in the list. A request cut short is stored as far as it came.
        std::lock_guard<std::mutex> hold(lock);
        requests.push_back(request);
    }
    if (script.hang) {
        // Until the client goes away (a read of 0) or the test ends.
        while (WaitReadable(connection, 60000, stopping)) {
            char byte;
            if (recv(connection, &byte, 1, 0) <= 0) {
                clientClosed = true;
                return;
            }
        }
        return;
    }
    // A piece of 0 is left only for an empty reply, and then the loop does not run.
    const size_t piece = script.pieceBytes ? script.pieceBytes : script.reply.size();
    for (size_t at = 0; at < script.reply.size() && !stopping; at += piece) {
        // MSG_NOSIGNAL makes sending to a closed connection return an error; a SIGPIPE would end
        // the whole test program.
        if (send(connection, script.reply.data() + at, std::min(piece, script.reply.size() - at), MSG_NOSIGNAL) < 0)
            return;
        if (script.pauseMs) std::this_thread::sleep_for(std::chrono::milliseconds(script.pauseMs));
    }
}
