#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A one-connection-at-a-time HTTP server on 127.0.0.1 for the request tests:
// it reads each request (header and Content-Length body), keeps it, and
// answers with the scripted reply, sent in pieces of the given size.
class TestHttpServer {
public:
    struct Script {
        std::string reply;
        size_t pieceBytes = 0;  // 0: all at once
        int pauseMs = 0;        // between pieces
        bool hang = false;      // send nothing and keep the connection open
    };

    explicit TestHttpServer(Script script);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    uint16_t Port() const { return port; }
    // The requests received so far, in full.
    std::vector<std::string> Requests() const;
    // Whether the client has closed the connection the server was holding.
    bool ClientClosed() const { return clientClosed.load(); }

private:
    void Serve();
    void Answer(int connection);

    Script script;
    int listener = -1;
    uint16_t port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<bool> clientClosed{false};
    mutable std::mutex lock;
    std::vector<std::string> requests;
    std::thread thread;
};
