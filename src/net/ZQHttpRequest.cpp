/*
 * Runs one HTTP request at a time on a worker thread while other threads poll its state and reply.
 * Get and Post build a job; Issue ends the previous worker, resets and starts Work, which drives
 * libcurl while OnBytes feeds the reply. The atomic state is the control channel: the worker moves
 * it forward by compare-and-swap and stops once it leaves the running range, which is how Cancel
 * works. The reply and the connected address are shared under replyLock.
 */
#include "net/ZQHttpRequest.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "engine/core/ZQLog.h"

namespace {

constexpr int kPollMs = 25;

// The request's error texts carry their own line ends and go to the log as
// they stand.
__attribute__((format(printf, 1, 2))) void LogText(const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    LogString(text);
}

// The result of the single global initialisation is kept, so later requests learn of a failure
// too.
bool StartCurl() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result == CURLE_OK;
}

}  // namespace

ZQHttpRequest::ZQHttpRequest() {
    if (!StartCurl()) LogText("Error Initializing Network - Unknown error (%u)\n", 0u);
}

ZQHttpRequest::~ZQHttpRequest() {
    // The worker uses this object, so it must end before the members go: Cancel makes its loop
    // stop and the join waits for that.
    Cancel(0);
    if (worker.joinable()) worker.join();
}

void ZQHttpRequest::SplitUrl(const std::string& url, std::string* host, std::string* path) {
    // "host/a/b" splits into "host" and "/a/b"; without a slash the path is "/".
    const size_t slash = url.find('/');
    *host = url.substr(0, slash);
    *path = slash == std::string::npos ? "/" : url.substr(slash);
}

void ZQHttpRequest::Get(const std::string& url) {
    Job job;
    SplitUrl(url, &job.host, &job.path);
    Issue(std::move(job));
}

void ZQHttpRequest::Post(const std::string& url, const std::string& body) {
    Job job;
    job.post = true;
    job.body = body;
    SplitUrl(url, &job.host, &job.path);
    Issue(std::move(job));
}

void ZQHttpRequest::Issue(Job job) {
    // The object belongs to one worker at a time.
    if (state.load() != StateIdle) Cancel(2);
    // Joining before Reset keeps the old worker from adding bytes to the new reply. The state is
    // set before the thread starts, because Work loops only in a running state.
    if (worker.joinable()) worker.join();
    Reset();
    job.port = port;
    state = StateConnecting;
    worker = std::thread([this, job = std::move(job)] { Work(job); });
}

bool ZQHttpRequest::IsRunning() const {
    const int32_t now = state.load();
    return now >= StateStarting && now <= StateBody;
}

void ZQHttpRequest::Cancel(int32_t reason) {
    cancelReason = reason;
    int32_t now = state.load();
    // A failed exchange reloads now, so a request that ends meanwhile keeps its final state. The
    // worker is not waited for.
    while (now != StateIdle && now != StateCancelling && now != StateFailed &&
           !state.compare_exchange_weak(now, StateCancelling)) {
    }
}

bool ZQHttpRequest::IsFinished() const {
    std::lock_guard<std::mutex> hold(replyLock);
    const int32_t now = state.load();
    // Idle alone is not enough: it is also the state after Reset and after a reply without a
    // single byte.
    return reply.IsDataReceived() && (now == StateIdle || now == StateCancelling);
}

std::string ZQHttpRequest::GetReplyText() const {
    std::lock_guard<std::mutex> hold(replyLock);
    return reply.GetText();
}

int32_t ZQHttpRequest::GetStatusCode() {
    if (state.load() == StateHeader) return 0;
    std::lock_guard<std::mutex> hold(replyLock);
    // Does nothing until the header is complete, so early calls return 0 and later ones still
    // parse it.
    reply.ParseHeader();
    return reply.GetStatusCode();
}

int32_t ZQHttpRequest::GetContentLength() {
    std::lock_guard<std::mutex> hold(replyLock);
    reply.ParseHeader();
    return reply.GetContentLength();
}

void ZQHttpRequest::Reset() {
    {
        std::lock_guard<std::mutex> hold(replyLock);
        reply.Reset();
        connectedAddress.clear();
    }
    overLimit = false;
    cancelReason = 0;
    state = StateIdle;
}

std::string ZQHttpRequest::GetConnectedAddress() const {
    std::lock_guard<std::mutex> hold(replyLock);
    return connectedAddress;
}

// Moves only if the state is still the expected one, so a cancel is not overwritten.
void ZQHttpRequest::Advance(int32_t from, int32_t to) { state.compare_exchange_strong(from, to); }

size_t ZQHttpRequest::OnBytes(char* data, size_t size, size_t count, void* self) {
    auto* request = static_cast<ZQHttpRequest*>(self);
    // Taking fewer bytes than offered makes libcurl abort the transfer, here after a cancel and
    // below for a reply over the limit.
    if (!request->IsRunning()) return 0;
    const size_t bytes = size * count;
    std::lock_guard<std::mutex> hold(request->replyLock);
    if (!request->reply.Append(reinterpret_cast<const uint8_t*>(data), int32_t(bytes))) {
        request->overLimit = true;
        return 0;
    }
    // Bytes can arrive before Work has noted the connection, hence both starting states. A header
    // complete in one piece moves on to the body in the same call.
    request->Advance(StateConnecting, StateHeader);
    request->Advance(StateSending, StateHeader);
    if (request->reply.IsHeaderComplete()) request->Advance(StateHeader, StateBody);
    return bytes;
}

int ZQHttpRequest::OnProgress(void* self, long long, long long, long long, long long) {
    auto* request = static_cast<ZQHttpRequest*>(self);
    // A nonzero result makes libcurl abort the transfer.
    return request->IsRunning() ? 0 : 1;
}

void ZQHttpRequest::Finish(int32_t to) {
    int32_t now = state.load();
    // Leaves whichever running state holds; a cancelled or reset request keeps its state.
    while (now >= StateStarting && now <= StateBody && !state.compare_exchange_weak(now, to)) {
    }
}

void ZQHttpRequest::Work(const Job& job) {
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (!easy || !multi) {
        LogText("Error Creating Socket - Unknown error (%u)\n", 0u);
        state = StateFailed;
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        return;
    }
    const std::string url = (job.host.find("://") == std::string::npos ? "http://" : "") + job.host + job.path;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, job.post ? "Content-type: application/x-www-form-urlencoded" : "Content-type: text");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Accept:");  // libcurl's own; not in this request
    const std::string length = "Content-length: " + std::to_string(job.body.size());
    if (job.post) headers = curl_slist_append(headers, length.c_str());

    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_PORT, long(job.port));
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    // libcurl does not copy the list, so it is freed only after the easy handle.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // The raw reply, header included, goes through OnBytes.
    curl_easy_setopt(easy, CURLOPT_HEADER, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &ZQHttpRequest::OnBytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // With progress switched off libcurl would not call OnProgress.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &ZQHttpRequest::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
    // Keeps libcurl from using signals for time-outs, which do not suit a worker thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    if (job.post) {
        // libcurl does not copy the body, so the job must outlive the transfer. The explicit size
        // lets the body hold zero bytes.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, job.body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(job.body.size()));
    }
    curl_multi_add_handle(multi, easy);

    // Polled in short steps, so Cancel and Reset take effect at once.
    CURLcode result = CURLE_OK;
    bool done = false;
    while (!done && IsRunning()) {
        int running = 0;
        curl_multi_perform(multi, &running);
        curl_off_t connected = 0;
        // A connect time above zero means the connection was made; if OnBytes has already moved
        // the state on, this changes nothing.
        if (curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected) == CURLE_OK && connected > 0)
            Advance(StateConnecting, StateSending);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            result = message->data.result;
            done = true;
        }
        // Waits for socket activity, at most 25 ms before the loop checks the state again.
        if (!done) curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }

    // Read before the cleanup below, as the handle owns these values and the address text.
    long osError = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
    // The address the attempt went to, dotted; a refused connect may leave
    // curl without one, and then the host asked for is what was tried.
    char* ipText = nullptr;
    in_addr ip{};
    std::string address = job.host;
    if (curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &ipText) == CURLE_OK && ipText &&
        inet_pton(AF_INET, ipText, &ip) == 1) {
        address = ipText;
        std::lock_guard<std::mutex> hold(replyLock);
        connectedAddress = ipText;
    }
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
    if (!done || !IsRunning()) return;  // cancelled or reset: the state stays as they left it

    // The system's error number if there is one, otherwise libcurl's result code.
    const unsigned code = osError ? unsigned(osError) : unsigned(result);
    // Tested first, since the refused write would otherwise reach the default case as a receive
    // error.
    if (overLimit) {
        LogMessage("Reply larger than %d bytes; request failed.", int(ZQHttpReply::kLimit));
        Finish(StateFailed);
        return;
    }
    switch (result) {
        case CURLE_OK:
        case CURLE_GOT_NOTHING:   // closed without a byte: done, nothing received
        case CURLE_PARTIAL_FILE:  // closed early: done with what came
            Finish(StateIdle);
            return;
        case CURLE_COULDNT_RESOLVE_HOST:
            LogText("Error finding address (%u)\n", code);
            break;
        case CURLE_COULDNT_CONNECT:
            LogText("Error connecting to server (Err: %u, IP: %s, Port: %u)\n", code, address.c_str(),
                    unsigned(job.port));
            break;
        case CURLE_SEND_ERROR:
            LogText("Error sending data (%u)\n", code);
            break;
        case CURLE_OPERATION_TIMEDOUT:
            LogMessage("Request timed out: %s", curl_easy_strerror(result));
            break;
        default:
            LogText("Error receiving data (%u)\n", code);
            break;
    }
    // The logged failures end here; a cancel made in the meantime stays.
    Finish(StateFailed);
}
