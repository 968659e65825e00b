/*
 * Sends blobs to peers chunk by chunk and rebuilds the ones asked for. A download starts with a
 * request message, which on the other side starts an upload, waits for a place or marks chunks to
 * be sent again. Update drives everything timed: it drops disconnected peers, ages downloads,
 * sends at most one chunk per upload and then fills free places from the waiting list. OnChunk
 * stores arriving pieces until no bit is missing. Both directions share one item type, and the
 * callbacks follow an item through its state.
 */
#include "net/ZQContentTransfer.h"

#include <algorithm>
#include <cstdio>

#include "net/ZQ2NetworkClock.h"
#include "net/ZQ2PacketProcessor.h"
#include "engine/core/ZQTrace.h"

namespace {

// Type, id, kind, size, index and length as SendChunk writes them: 256 bits, so a full chunk
// message is 32 + 500 = 532 bytes.
constexpr int32_t kChunkHeaderBits = 32 + 128 + 16 + 32 + 32 + 16;
constexpr int32_t kMessageBytes = kChunkHeaderBits / 8 + ContentTransferItem::kChunkBytes;

}  // namespace

// ------------------------------------------------------------ items

void ContentTransferItem::SetSize(int32_t bytes) {
    chunks.clear();
    bitmap.clear();
    chunkCount = 0;
    size = 0;
    if (bytes <= 0) return;
    // 8201 bytes make 8201 / 500 + 1 = 17 chunks, the last carrying 201 bytes, with a bitmap of
    // (17 + 7) / 8 = 3 bytes. Storage is rounded up to whole chunks, so even an empty last chunk
    // has a valid address.
    chunkCount = bytes / kChunkBytes + 1;
    chunks.assign(size_t(chunkCount) * kChunkBytes, 0);
    bitmap.assign(size_t(chunkCount + 7) / 8, 0);
    size = bytes;
}

int32_t ContentTransferItem::FirstMissingChunk() const {
    for (int32_t i = 0; i < chunkCount; ++i)
        if (!(bitmap[size_t(i / 8)] & (1 << (i % 8)))) return i;
    return -1;
}

uint8_t* ContentTransferItem::ChunkAt(int32_t index) {
    if (index < 0 || index >= chunkCount) return nullptr;
    return chunks.data() + size_t(index) * kChunkBytes;
}

int32_t ContentTransferItem::ChunkLength(int32_t index) const {
    if (index < 0 || index >= chunkCount) return 0;
    // The index check keeps the difference from going negative: for 1000 bytes the last index is
    // 2, which leaves 0.
    return std::min(size - index * kChunkBytes, kChunkBytes);
}

void ContentTransferItem::SetChunk(int32_t index, bool set) {
    if (index < 0 || index >= chunkCount) return;
    uint8_t& byte = bitmap[size_t(index / 8)];
    byte = set ? uint8_t(byte | (1 << (index % 8))) : uint8_t(byte & ~(1 << (index % 8)));
}

void ContentTransferItem::SetRanges(const std::vector<std::pair<uint32_t, uint32_t>>& ranges, bool set) {
    // Ranges come from a message, so last can be 0xFFFFFFFF; the chunk count ends the loop before
    // i could wrap. A range with first above last does nothing.
    for (const auto& [first, last] : ranges)
        for (uint32_t i = first; i <= last && i < uint32_t(chunkCount); ++i) SetChunk(int32_t(i), set);
}

// ------------------------------------------------------------ transfer

ContentTransferItem* ZQContentTransfer::RequestContent(const ZQGuid& id, int32_t peer) {
    for (auto& item : downloads)
        if (item->id == id) return item.get();
    if (!manager || !manager->IsConnected(peer)) return nullptr;
    if (downloads.size() >= kMaxDownloads || DownloadsOf(peer) >= kMaxDownloadsPerPeer) {
        TraceLimited(refusalTraces, "Content download from peer %d not started: too many running\n", peer);
        return nullptr;
    }
    auto item = std::make_unique<ContentTransferItem>();
    item->id = id;
    item->peer = peer;
    item->rate = kDefaultRate;
    ContentTransferItem* made = item.get();
    downloads.push_back(std::move(item));
    // The callback sees the item in state 0, already listed, and must leave it there, since the
    // pointer is used again below.
    download.Call(made);
    SendRequest(*made);
    return made;
}

void ZQContentTransfer::OnMessage(int32_t peer, uint32_t type, ZQBitReader& reader) {
    if (type == kChunkMessage) OnChunk(peer, reader);
    if (type == kRequestMessage) OnRequest(peer, reader);
}

void ZQContentTransfer::OnChunk(int32_t peer, ZQBitReader& reader) {
    ZQGuid id;
    uint32_t kind = 0, size = 0, index = 0, length = 0;
    if (!reader.ReadGuid(&id) || !reader.ReadBits(&kind, 16) || !reader.ReadBits(&size, 32) ||
        !reader.ReadBits(&index, 32) || !reader.ReadBits(&length, 16))
        return;
    if (size == 0 && length == 0) return;
    auto found = std::find_if(downloads.begin(), downloads.end(), [&](const auto& item) { return item->id == id; });
    // Only the peer the download asked may fill it.
    if (found == downloads.end() || (*found)->peer != peer) return;
    ContentTransferItem* item = found->get();
    if (size == 0 || size > uint32_t(kMaxContentBytes)) return;
    // The first accepted chunk sizes an item that has no chunks yet, after the limit check above;
    // later chunks must name the same size.
    if (item->chunkCount == 0) item->SetSize(int32_t(size));
    if (uint32_t(item->size) != size || index >= uint32_t(item->chunkCount)) return;
    // An exact match also keeps the length within the 500-byte local buffer. Reading there first
    // means a message cut short changes neither the stored chunk nor its bit.
    if (length != uint32_t(item->ChunkLength(int32_t(index)))) return;
    uint8_t bytes[ContentTransferItem::kChunkBytes];
    if (!reader.ReadBytes(bytes, sizeof bytes, int32_t(length) * 8)) return;

    item->time = 0.0f;
    item->kind = uint16_t(kind);
    // This call comes before the bytes are stored and its result is not used; only the call in
    // state 2 decides whether the item goes.
    download.Call(item);
    item->state = 1;
    std::copy(bytes, bytes + length, item->ChunkAt(int32_t(index)));
    item->SetChunk(int32_t(index), true);
    if (item->FirstMissingChunk() >= 0) return;
    item->state = 2;
    // The whole blob is in place. True frees the item; after false it stays listed and goes on
    // ageing towards the time-out.
    if (download.Call(item)) Remove(downloads, item);
}

void ZQContentTransfer::OnRequest(int32_t peer, ZQBitReader& reader) {
    ZQGuid id;
    uint32_t rate = 0, count = 0;
    if (!reader.ReadGuid(&id) || !reader.ReadBits(&rate, 32) || !reader.ReadBits(&count, 32)) return;
    // No more ranges than the message holds are read.
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t first = 0, last = 0;
        if (!reader.ReadBits(&first, 32) || !reader.ReadBits(&last, 32)) break;
        ranges.emplace_back(first, last);
    }
    for (auto& item : uploads) {
        if (item->id != id || item->peer != peer) continue;
        // Cleared bits make Update send those chunks again. SendRequest writes no ranges, so its
        // repeats leave a running upload as it is.
        item->SetRanges(ranges, false);
        return;
    }
    auto same = [&](const Request& held) { return held.id == id && held.peer == peer; };
    if (std::any_of(waiting.begin(), waiting.end(), same)) return;
    // A rate of 0 would never send a chunk.
    const Request request{id, peer, rate ? rate : kDefaultRate};
    // With four uploads running for a peer, its next 32 ids wait and one more is refused. The
    // ranges apply only to a running upload and are dropped here.
    if (UploadsOf(peer) < kMaxUploadsPerPeer) {
        StartUpload(request);
    } else if (WaitingOf(peer) < kMaxWaitingPerPeer) {
        waiting.push_back(request);
    } else {
        TraceLimitedAt(refusalTraces, ZQ2::NetworkClock(), "Content request refused: peer %d already has %d waiting.\n", int(peer), int(kMaxWaitingPerPeer));
    }
}

int32_t ZQContentTransfer::UploadsOf(int32_t peer) const {
    return int32_t(std::count_if(uploads.begin(), uploads.end(), [&](const auto& item) { return item->peer == peer; }));
}

int32_t ZQContentTransfer::WaitingOf(int32_t peer) const {
    return int32_t(std::count_if(waiting.begin(), waiting.end(), [&](const Request& held) { return held.peer == peer; }));
}

int32_t ZQContentTransfer::DownloadsOf(int32_t peer) const {
    return int32_t(std::count_if(downloads.begin(), downloads.end(), [&](const auto& item) { return item->peer == peer; }));
}

void ZQContentTransfer::StartUpload(const Request& request) {
    auto item = std::make_unique<ContentTransferItem>();
    item->id = request.id;
    item->peer = request.peer;
    item->rate = request.rate;
    // The callback runs before the item is listed; if it returns false, the item is freed and
    // takes no upload place.
    if (upload.Call(item.get())) uploads.push_back(std::move(item));
}

void ZQContentTransfer::StartWaiting() {
    for (auto it = waiting.begin(); it != waiting.end();) {
        if (UploadsOf(it->peer) >= kMaxUploadsPerPeer) {
            ++it;
            continue;
        }
        // Copied because the erase destroys the entry. If the callback declines it, the place
        // stays free for that peer's next request in this same pass.
        const Request request = *it;
        it = waiting.erase(it);
        StartUpload(request);
    }
}

void ZQContentTransfer::StepDownloads(float elapsedMs) {
    for (size_t i = 0; i < downloads.size();) {
        ContentTransferItem& item = *downloads[i];
        item.time += elapsedMs;
        item.sinceAsked += elapsedMs;
        if (item.time >= kDownloadTimeoutMs) {
            ++timedOut;
            TraceLimited(refusalTraces, "Content download from peer %d given up: no answer\n", item.peer);
            downloads.erase(downloads.begin() + long(i));
            continue;
        }
        // The request goes through the peer's queue bound like a chunk does.
        if (item.sinceAsked >= kResendMs && manager && manager->GetQueuedBytes(item.peer) < kMaxQueuedBytesPerPeer) {
            // Arriving chunks reset time but not sinceAsked, so a download still receiving repeats
            // its request too. While the queue is full, sinceAsked keeps growing and the request
            // goes out once there is room.
            SendRequest(item);
            item.sinceAsked = 0.0f;
        }
        ++i;
    }
}

void ZQContentTransfer::Update(float elapsedMs) {
    // Goes first, so nothing below works for a peer that is gone; without a manager every item and
    // waiting request is dropped.
    DropWhere([&](int32_t peer) { return !manager || !manager->IsConnected(peer); });
    StepDownloads(elapsedMs);
    for (size_t i = 0; i < uploads.size();) {
        ContentTransferItem* item = uploads[i].get();
        item->time += elapsedMs;
        // 500 bytes at 2000 bytes a second give 250 ms between chunks. The rate is a divisor,
        // which is why OnRequest replaces 0.
        const float interval = float(ContentTransferItem::kChunkBytes) / float(item->rate) * 1000.0f;
        if (item->time >= interval) {
            const int32_t next = item->FirstMissingChunk();
            if (next >= 0 && manager && manager->GetQueuedBytes(item->peer) >= kMaxQueuedBytesPerPeer) {
                // The chunk waits for the backlog to drain; its time is kept.
            } else if (next >= 0) {
                item->state = 1;
                SendChunk(*item, next);
                // Here a set bit means handed to the reliable channel, not received by the peer.
                item->SetChunk(next, true);
                item->time = 0.0f;
            } else if (item->time >= kLingerMs) {
                // All chunks are out and the linger time has passed since the last one; until now
                // a request could still clear bits and have chunks sent again.
                item->state = 2;
                upload.Call(item);
                TRACE_LIMITED("Finished Content Upload ID: %s\n", GuidToText(item->id).c_str());
                uploads.erase(uploads.begin() + long(i));
                continue;
            }
        }
        ++i;
    }
    // Runs after the loop, so places freed by this update are filled at once.
    StartWaiting();
}

void ZQContentTransfer::DropPeer(int32_t peer) {
    DropWhere([&](int32_t other) { return other == peer; });
}

void ZQContentTransfer::DropWhere(const std::function<bool(int32_t peer)>& drop) {
    for (auto* list : {&uploads, &downloads})
        list->erase(std::remove_if(list->begin(), list->end(), [&](const auto& item) { return drop(item->peer); }),
                    list->end());
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [&](const Request& held) { return drop(held.peer); }),
                  waiting.end());
}

void ZQContentTransfer::Remove(std::vector<std::unique_ptr<ContentTransferItem>>& list,
                               const ContentTransferItem* item) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& held) { return held.get() == item; }),
               list.end());
}

void ZQContentTransfer::SendRequest(const ContentTransferItem& item) {
    if (!manager) return;
    uint8_t message[32 + 16 + 8];
    ZQBitWriter writer(message, sizeof message);
    writer.WriteBits(kRequestMessage, 32);
    writer.WriteGuid(item.id);
    writer.WriteBits(item.rate, 32);
    writer.WriteBits(0, 32);
    manager->Send(item.peer, ZQ2::ChannelReliable, message, writer.GetBytesUsed(), 0);
}

void ZQContentTransfer::SendChunk(ContentTransferItem& item, int32_t index) {
    if (!manager) return;
    uint8_t message[kMessageBytes];
    ZQBitWriter writer(message, sizeof message);
    const int32_t length = item.ChunkLength(index);
    // The fields must keep the order OnChunk reads. An empty last chunk is sent too, as the
    // receiver needs its bit to finish.
    writer.WriteBits(kChunkMessage, 32);
    writer.WriteGuid(item.id);
    writer.WriteBits(item.kind, 16);
    writer.WriteBits(uint32_t(item.size), 32);
    writer.WriteBits(uint32_t(index), 32);
    writer.WriteBits(uint32_t(length), 16);
    writer.WriteBytes(item.ChunkAt(index), length * 8);
    manager->Send(item.peer, ZQ2::ChannelReliable, message, writer.GetBytesUsed(), 0);
}
