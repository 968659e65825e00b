#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "net/ZQHttpReply.h"

// One HTTP/1.0 request at a time to a web script, carried by libcurl on a
// worker thread of the object's own, so the frame never waits. The owner
// polls IsFinished once per frame.
class ZQHttpRequest {
public:
    enum State : int32_t {
        StateIdle = 0,  // idle, or done with a reply
        StateStarting = 1,
        StateConnecting = 2,
        StateSending = 3,
        StateHeader = 4,
        StateBody = 5,
        StateCancelling = 7,
        StateFailed = 8,
    };
    static constexpr long kConnectTimeoutMs = 10000;
    static constexpr long kTotalTimeoutMs = 30000;

    ZQHttpRequest();
    ~ZQHttpRequest();
    ZQHttpRequest(const ZQHttpRequest&) = delete;
    ZQHttpRequest& operator=(const ZQHttpRequest&) = delete;

    // The url is the host, a slash and the path ("http://" is assumed when
    // no scheme is given). A running request is cancelled and its worker
    // joined first.
    void Get(const std::string& url);
    void Post(const std::string& url, const std::string& body);
    void Cancel(int32_t reason);
    // Bytes arrived and the request is done (or was cancelled after they did).
    bool IsFinished() const;
    std::string GetReplyText() const;
    // 0 while the header is still arriving.
    int32_t GetStatusCode();
    int32_t GetContentLength();
    int32_t GetState() const { return state.load(); }
    // The dotted IPv4 address the last request connected to; empty before
    // one did, after Reset, and for an IPv6 peer.
    std::string GetConnectedAddress() const;
    void Reset();

    // The host before the first "/", the path from it ("/" when none).
    static void SplitUrl(const std::string& url, std::string* host, std::string* path);

    // Set by the user before each request.
    uint16_t port = 80;

private:
    struct Job {
        bool post = false;
        std::string host, path, body;
        uint16_t port = 80;
    };
    static size_t OnBytes(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, long long, long long, long long, long long);
    void Issue(Job job);
    void Work(const Job& job);
    bool IsRunning() const;
    // Moves the state on unless Cancel or Reset changed it meanwhile.
    void Advance(int32_t from, int32_t to);
    // The worker's last word, unless Cancel or Reset spoke first.
    void Finish(int32_t to);

    std::atomic<int32_t> state{StateIdle};
    std::atomic<bool> overLimit{false};
    std::atomic<int32_t> cancelReason{0};
    mutable std::mutex replyLock;
    ZQHttpReply reply;
    std::string connectedAddress;
    std::thread worker;
};
