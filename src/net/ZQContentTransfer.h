#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQGuid.h"
#include "engine/core/ZQTrace.h"

namespace ZQ2 {
class PacketProcessor;
}

// One upload or download of a blob named by a 16-byte id, in 500-byte chunks.
struct ContentTransferItem {
    static constexpr int32_t kChunkBytes = 500;

    ZQGuid id;
    uint16_t kind = 0;  // chosen by the upload callback, carried by every chunk
    int32_t peer = 0;   // connection index of the other side
    int32_t state = 0;  // 0 started, 1 in progress, 2 done
    int32_t size = 0;
    std::vector<uint8_t> chunks;  // chunk count × 500 bytes
    uint32_t rate = 2000;         // bytes per second
    std::vector<uint8_t> bitmap;  // downloads: chunks received; uploads: chunks sent
    int32_t chunkCount = 0;       // size / 500 + 1: a multiple of 500 ends in an empty chunk
    float time = 0.0f;            // ms since the last chunk went out (downloads: came in)
    float sinceAsked = 0.0f;      // downloads: ms since the request last went out

    // Drops the old content; a size above 0 makes room for size / 500 + 1
    // chunks with every bit clear.
    void SetSize(int32_t bytes);
    // The lowest chunk whose bit is clear; -1 when all are set.
    int32_t FirstMissingChunk() const;
    uint8_t* ChunkAt(int32_t index);
    // The bytes chunk index carries: what the size leaves, at most 500.
    int32_t ChunkLength(int32_t index) const;
    void SetChunk(int32_t index, bool set);
    // Inclusive index ranges, clipped to the chunks there are.
    void SetRanges(const std::vector<std::pair<uint32_t, uint32_t>>& ranges, bool set);
};

// Moves blobs (custom logos) between peers over the reliable channel of
// their connection, the uploader paced at the rate the downloader asked.
// Two callbacks supply an upload's content and take a finished download.
class ZQContentTransfer {
public:
    static constexpr uint32_t kChunkMessage = 0x3C6F0001;
    static constexpr uint32_t kRequestMessage = 0x3C6F0002;
    // The largest blob taken: a logo.
    static constexpr int32_t kMaxContentBytes = 8201;
    static constexpr uint32_t kDefaultRate = 2000;
    static constexpr float kLingerMs = 2000.0f;
    // Uploads served to one peer at a time; further requests wait, each id
    // once, up to a limit, and past it are refused. A peer asking for many
    // ids so costs neither the content of all of them nor a chunk of each
    // at every update.
    static constexpr int32_t kMaxUploadsPerPeer = 4;
    static constexpr int32_t kMaxWaitingPerPeer = 32;
    // Downloads asked of one peer at a time, and of all peers together: a
    // member naming a new logo in every edit costs the host a bounded few.
    static constexpr int32_t kMaxDownloadsPerPeer = 4;
    static constexpr size_t kMaxDownloads = 32;
    // No chunk goes to a peer while its connection holds this many bytes
    // unsent or unacknowledged (eight chunk messages), so a slow link gets a
    // short backlog rather than one that grows with every update.
    static constexpr int32_t kMaxQueuedBytesPerPeer = 8 * (32 + 500);
    // A download asks again on this timer while no chunk comes (and only
    // while its peer's queue is short), and is given up after the time-out,
    // so that silent peers cannot hold the download places.
    static constexpr float kResendMs = 5000.0f;
    static constexpr float kDownloadTimeoutMs = 30000.0f;

    using Callback = bool (*)(ContentTransferItem* item, void* user);

    ZQContentTransfer() = default;
    ZQContentTransfer(const ZQContentTransfer&) = delete;
    ZQContentTransfer& operator=(const ZQContentTransfer&) = delete;

    void SetManager(ZQ2::PacketProcessor* processor) { manager = processor; }
    void SetDownloadCallback(Callback callback, void* user) { download = {callback, user}; }
    void SetUploadCallback(Callback callback, void* user) { upload = {callback, user}; }

    // Asks the peer for the content. An id already being downloaded stays
    // with the peer first asked, which alone may fill it, and is asked for
    // again on the download's own timer. Null when the peer is not
    // connected, or when it (or everyone) has the most downloads running.
    ContentTransferItem* RequestContent(const ZQGuid& id, int32_t peer);
    // A message of the peer with its type already read; other types are ignored.
    void OnMessage(int32_t peer, uint32_t type, ZQBitReader& reader);
    // Paces the uploads, asks again for downloads that wait, gives up those
    // past their time-out and drops the items of peers no longer connected.
    void Update(float elapsedMs);
    // Drops every item and waiting request of that peer, without callbacks.
    void DropPeer(int32_t peer);

    const std::vector<std::unique_ptr<ContentTransferItem>>& Uploads() const { return uploads; }
    const std::vector<std::unique_ptr<ContentTransferItem>>& Downloads() const { return downloads; }
    // Requests waiting for one of their peer's upload places.
    size_t WaitingRequests() const { return waiting.size(); }
    // Downloads given up without an answer.
    uint64_t TimedOut() const { return timedOut; }

private:
    struct Request {
        ZQGuid id;
        int32_t peer = 0;
        uint32_t rate = 0;
    };
    struct Hook {
        Callback callback = nullptr;
        void* user = nullptr;
        bool Call(ContentTransferItem* item) const { return callback && callback(item, user); }
    };
    void OnChunk(int32_t peer, ZQBitReader& reader);
    void OnRequest(int32_t peer, ZQBitReader& reader);
    int32_t UploadsOf(int32_t peer) const;
    int32_t WaitingOf(int32_t peer) const;
    int32_t DownloadsOf(int32_t peer) const;
    // Serves the request at once when the upload callback supplies it.
    void StartUpload(const Request& request);
    // Moves waiting requests into the upload places that have come free.
    void StartWaiting();
    void SendRequest(const ContentTransferItem& item);
    void SendChunk(ContentTransferItem& item, int32_t index);
    // Drops the items and waiting requests of the peers named.
    void DropWhere(const std::function<bool(int32_t peer)>& drop);
    void Remove(std::vector<std::unique_ptr<ContentTransferItem>>& list, const ContentTransferItem* item);

    ZQ2::PacketProcessor* manager = nullptr;
    std::vector<std::unique_ptr<ContentTransferItem>> uploads;
    std::vector<std::unique_ptr<ContentTransferItem>> downloads;
    std::deque<Request> waiting;  // in arrival order
    Hook download, upload;
    ZQTraceLimiter refusalTraces;
    uint64_t timedOut = 0;
    void StepDownloads(float elapsedMs);
};
