/*
 * Runs two content transfer endpoints against each other over a simulated network and checks
 * chunking, pacing, repeated requests, limits, and the refusal of messages that do not fit. Each
 * endpoint pairs a packet processor with a transfer object; messages arrive through the listener,
 * which strips the type and passes the rest on, and the transfer reports progress through two
 * callbacks that record each state. Simulated time moves only when the fixture steps both sides,
 * so waits are counted in steps and the processor runs before the transfer within each one.
 * Hand-built messages can also be given straight to a side, bypassing the network, to try wrong
 * senders, sizes and counts.
 */
#include "net/ZQContentTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "net/ZQ2PacketProcessor.h"
#include "support/ImpairedNetwork.h"
#include "support/NetTestSupport.h"

using namespace ZQ2;

namespace {

using Bytes = std::vector<uint8_t>;

// The number goes into data1 because the offered map is keyed by data1 alone; ids that differed
// only elsewhere would collide there.
ZQGuid Id(uint8_t n)
{
    ZQGuid id;
    id.data1 = 0xC0DE0000u + n;
    id.data4[7] = n;
    return id;
}

// The pattern repeats only after 256 bytes, which does not divide the 500-byte chunk, so chunks
// start at different points: chunk 0 begins with 3, chunk 1 with 3503 mod 256 = 175. A chunk
// stored in the wrong place therefore shows up in the comparison.
Bytes Content(size_t size)
{
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = uint8_t(i * 7 + 3);
    return b;
}

// One side: its manager, its transfer, and the listener that hands the
// transfer its messages as the lobby callback does.
struct Side : RecordingListener {
    // Declared before the transfer, which is given a pointer to it in SetUp, so it is destroyed
    // after the transfer.
    PacketProcessor processor;
    ZQContentTransfer transfer;
    std::map<uint32_t, Bytes> offered;  // by id.data1
    std::vector<int32_t> downloadStates, uploadStates;
    // Filled only when a download reaches state 2. Tests use "not empty" as the sign of
    // completion, so the content they offer must have at least one byte.
    Bytes finished;

    // The reader is handed on just past the 32-bit type, where the transfer continues reading.
    // Everything the processor delivers comes this way, including the "hello" from SetUp, whose
    // first four bytes are then taken as a type.
    void OnMessage(int32_t index, const uint8_t* data, int32_t length) override {
        ZQBitReader reader(data, length);
        uint32_t type = 0;
        if (reader.ReadBits(&type, 32)) transfer.OnMessage(index, type, reader);
    }
    static bool OnDownload(ContentTransferItem* item, void* user) {
        auto* self = static_cast<Side*>(user);
        self->downloadStates.push_back(item->state);
        // The buffer is made of whole 500-byte chunks, so only size bytes are content: 8201 of
        // 8500 for a 17-chunk logo. The copy is needed because the finished item leaves the
        // download list.
        if (item->state == 2) self->finished.assign(item->chunks.begin(), item->chunks.begin() + item->size);
        return true;
    }
    static bool OnUpload(ContentTransferItem* item, void* user) {
        auto* self = static_cast<Side*>(user);
        // Recorded before the lookup, so a request for content nobody offers is counted too. Tests
        // rely on this to count the requests that reached the uploader.
        self->uploadStates.push_back(item->state);
        if (item->state != 0) return true;
        auto found = self->offered.find(item->id.data1);
        if (found == self->offered.end()) return false;
        // SetSize must come before the copy, since it is what gives the chunk buffer its room.
        item->SetSize(int32_t(found->second.size()));
        std::copy(found->second.begin(), found->second.end(), item->chunks.begin());
        item->kind = 1;
        return true;
    }
};

// The clock and network are declared before the sides and so outlive them; the processors use
// links obtained from that network.
struct TransferFixture : ::testing::Test {
    ManualClock clock;
    ImpairedNetwork network{7, {}};
    Side up, down;
    int32_t upToDown = ConnectionNone, downToUp = ConnectionNone;

    void SetUp() override {
        for (Side* side : {&up, &down}) {
            ASSERT_TRUE(StartOnLoopback(side->processor, 4));
            side->processor.SetLink(network.Attach(LoopbackAddress(side->processor.GetBoundPort())));
            side->transfer.SetManager(&side->processor);
            side->transfer.SetDownloadCallback(&Side::OnDownload, side);
            side->transfer.SetUploadCallback(&Side::OnUpload, side);
        }
        up.processor.acceptsConnections = true;
        downToUp = down.processor.Connect(LoopbackAddress(up.processor.GetBoundPort()));
        // At most 200 steps of 20 ms, four simulated seconds. Up learns its index for the peer
        // from its connected list, and setting upToDown also keeps the greeting from being sent
        // twice.
        for (int i = 0; i < 200 && !down.processor.IsConnected(downToUp); ++i) {
            if (upToDown == ConnectionNone && !up.connected.empty()) {
                upToDown = up.connected[0];
                up.processor.Send(upToDown, ChannelReliable, "hello", 5, 0);
            }
            Step(20);
        }
        ASSERT_TRUE(down.processor.IsConnected(downToUp));
    }
    // Both sides are updated at the same instant and the clock moves afterwards. The processor
    // goes first so that messages it delivers are already with the transfer when that side's
    // transfer is updated.
    void Step(uint32_t ms) {
        for (Side* side : {&up, &down}) {
            side->processor.Update(side);
            side->transfer.Update(float(ms));
        }
        clock.Advance(ms);
    }
    // A chunk message as an uploader writes it.
    static Bytes Chunk(const ZQGuid& id, uint32_t size, uint32_t index, uint32_t length, uint32_t bytesPresent) {
        // The header takes 32 bytes: type 4, id 16, kind 2, size 4, index 4, length 2. The claimed
        // length and the bytes present are separate, so a message can promise 500 bytes and carry
        // 499. The payload stays zero and may be at most 600 bytes.
        Bytes m(32 + 600, 0);
        ZQBitWriter w(m.data(), int32_t(m.size()));
        w.WriteBits(ZQContentTransfer::kChunkMessage, 32);
        w.WriteGuid(id);
        w.WriteBits(1, 16);
        w.WriteBits(size, 32);
        w.WriteBits(index, 32);
        w.WriteBits(length, 16);
        w.Skip(int32_t(bytesPresent) * 8);
        m.resize(size_t(w.GetBytesUsed()));
        return m;
    }
    // Skips the network, so the sender index can be one that has no connection.
    void Deliver(Side& side, int32_t from, const Bytes& message) {
        side.OnMessage(from, message.data(), int32_t(message.size()));
    }
};

TEST_F(TransferFixture, ALogoGoesIn17ChunksAtTheRequestedPace)
{
    // 8201 bytes are 16 full chunks and one of 201. At 2000 bytes a second a 500-byte chunk is due
    // every 250 ms.
    up.offered[Id(1).data1] = Content(8201);
    ContentTransferItem* item = down.transfer.RequestContent(Id(1), downToUp);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->rate, 2000u);
    const uint32_t start = clock.Now();
    uint32_t doneAt = 0;
    for (int i = 0; i < 400 && !doneAt; ++i) {
        Step(50);
        if (!down.finished.empty()) doneAt = clock.Now() - start;
    }
    EXPECT_EQ(down.finished, Content(8201));
    // 17 chunks 250 ms apart, the first 250 ms after the request arrived.
    EXPECT_GE(doneAt, 17u * 250u);
    EXPECT_LE(doneAt, 17u * 250u + 300u);
    // Nineteen calls for seventeen chunks: two in state 0, sixteen in state 1 and a single closing
    // 2.
    std::vector<int32_t> expected = {0, 0};
    expected.insert(expected.end(), 16, 1);
    expected.push_back(2);
    EXPECT_EQ(down.downloadStates, expected);
    EXPECT_TRUE(down.transfer.Downloads().empty());

    ASSERT_EQ(up.transfer.Uploads().size(), 1u) << "the upload lingers";
    EXPECT_EQ(up.transfer.Uploads()[0]->chunkCount, 17);
    EXPECT_EQ(up.transfer.Uploads()[0]->ChunkLength(16), 201);
    for (int i = 0; i < 60 && !up.transfer.Uploads().empty(); ++i) Step(50);
    EXPECT_TRUE(up.transfer.Uploads().empty());
    EXPECT_EQ(up.uploadStates, (std::vector<int32_t>{0, 2}));
}

TEST_F(TransferFixture, AMultipleOf500EndsWithAnEmptyChunk)
{
    // The chunk count is size / 500 + 1, so 1000 bytes make three chunks, the last of length zero.
    // The download is complete only with that one too.
    up.offered[Id(2).data1] = Content(1000);
    down.transfer.RequestContent(Id(2), downToUp);
    for (int i = 0; i < 100 && down.finished.empty(); ++i) Step(50);
    EXPECT_EQ(down.finished, Content(1000));
    EXPECT_EQ(down.downloadStates.size(), 1u + 3u + 1u);
}

TEST_F(TransferFixture, UnknownContentIsDroppedAndTheDownloadWaits)
{
    ContentTransferItem* item = down.transfer.RequestContent(Id(3), downToUp);
    // Twenty steps are one second, short enough that the request has not yet been repeated; hence
    // exactly one lookup below.
    for (int i = 0; i < 20; ++i) Step(50);
    EXPECT_EQ(up.uploadStates, std::vector<int32_t>{0});
    EXPECT_TRUE(up.transfer.Uploads().empty());
    EXPECT_EQ(item->state, 0);
    EXPECT_EQ(down.transfer.RequestContent(Id(3), 3), item) << "an id being downloaded is the same download";
    EXPECT_EQ(item->peer, downToUp) << "and stays with the peer first asked";
    EXPECT_EQ(down.transfer.RequestContent(Id(4), 3), nullptr) << "a new download needs a connected peer";
}

// A download is asked for again on its own timer, through the queue's
// bound, however often the id is named; one that gets no answer gives its
// place up; and only the peer first asked may fill it.
TEST_F(TransferFixture, ADownloadAsksAgainOnATimerTimesOutAndTakesChunksOnlyFromItsPeer)
{
    ContentTransferItem* item = down.transfer.RequestContent(Id(5), downToUp);
    ASSERT_NE(item, nullptr);
    Step(20);
    // Requests seen so far are subtracted later, so only those sent by the timer are counted.
    const uint32_t asked = uint32_t(up.uploadStates.size());
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(down.transfer.RequestContent(Id(5), downToUp), item);
    EXPECT_LE(down.processor.GetQueuedBytes(downToUp), ZQContentTransfer::kMaxQueuedBytesPerPeer)
        << "naming the id again queues nothing";
    // Nobody offers Id(5): each request is refused by the uploader, so the
    // requests it saw are the timer's.
    for (int i = 0; i < 200; ++i) Step(50);  // 10 s
    const size_t seen = up.uploadStates.size() - asked;
    EXPECT_GE(seen, 1u);
    // The extra one allows for the window starting just before the timer fires.
    EXPECT_LE(seen, size_t(10000 / ZQContentTransfer::kResendMs) + 1);

    // A chunk from another connection does not fill it.
    Deliver(down, downToUp + 1, Chunk(Id(5), 10, 0, 10, 10));
    // That chunk was otherwise complete and valid, ten bytes in one chunk, so only the sender's
    // index kept it out.
    EXPECT_EQ(item->state, 0);

    // The item pointer must not be used once this loop has seen the download dropped.
    for (int i = 0; i < 500 && !down.transfer.Downloads().empty(); ++i) Step(50);
    EXPECT_TRUE(down.transfer.Downloads().empty()) << "given up after its time-out";
    EXPECT_EQ(down.transfer.TimedOut(), 1u);
    // Its place is free again, and a new request goes to whoever is asked.
    up.offered[Id(5).data1] = Content(900);
    ASSERT_NE(down.transfer.RequestContent(Id(5), downToUp), nullptr);
    for (int i = 0; i < 200 && down.finished.empty(); ++i) Step(50);
    EXPECT_EQ(down.finished, Content(900));
}

TEST_F(TransferFixture, ChunksThatDoNotFitTheDownloadAreRefused)
{
    ContentTransferItem* item = down.transfer.RequestContent(Id(5), downToUp);
    const size_t callsBefore = down.downloadStates.size();
    struct Case { const char* what; int32_t from; uint32_t size, index, length, present; };
    // A size of 1200 means three chunks, 0 to 2, the last holding 200 bytes. So length 201 at
    // index 2 is one too many and index 3 is one past the end; likewise 8202 is one byte over the
    // largest logo.
    const Case refused[] = {
        {"another peer", downToUp + 1, 1200, 0, 500, 500},
        {"too large for a logo", downToUp, 8202, 0, 500, 500},
        {"no size", downToUp, 0, 0, 5, 5},
        {"length beyond the chunk", downToUp, 1200, 2, 201, 201},
        {"length over 500", downToUp, 9000, 0, 600, 600},
        {"index beyond the count", downToUp, 1200, 3, 0, 0},
        {"bytes missing", downToUp, 1200, 0, 500, 499},
    };
    for (const Case& c : refused) Deliver(down, c.from, Chunk(Id(5), c.size, c.index, c.length, c.present));
    EXPECT_EQ(down.downloadStates.size(), callsBefore);
    EXPECT_EQ(item->FirstMissingChunk(), 0);

    // Chunks may come in any order: the last one arrives first here and fixes the size for the
    // rest.
    Deliver(down, downToUp, Chunk(Id(5), 1200, 2, 200, 200));
    EXPECT_EQ(item->size, 1200);
    EXPECT_EQ(item->state, 1);
    // 1300 bytes also make three chunks and 500 is a proper length for the first, so the differing
    // size is the only ground for refusal.
    Deliver(down, downToUp, Chunk(Id(5), 1300, 0, 500, 500));
    EXPECT_EQ(item->FirstMissingChunk(), 0) << "a size that disagrees with the first chunk's";
    Deliver(down, downToUp, Chunk(Id(5), 1200, 0, 500, 500));
    Deliver(down, downToUp, Chunk(Id(5), 1200, 1, 500, 500));
    EXPECT_TRUE(down.transfer.Downloads().empty());
    EXPECT_EQ(down.downloadStates.back(), 2);
}

TEST_F(TransferFixture, RequestsTakeRateZeroAsTheDefaultAndReadOnlyTheRangesThere)
{
    up.offered[Id(6).data1] = Content(1600);
    auto request = [&](uint32_t rate, uint32_t claimed, std::vector<std::pair<uint32_t, uint32_t>> ranges) {
        // The fixed fields take 28 bytes and each range 8. The claimed count is written
        // independently of the ranges that really follow.
        Bytes m(64 + 8 * ranges.size(), 0);
        ZQBitWriter w(m.data(), int32_t(m.size()));
        w.WriteBits(ZQContentTransfer::kRequestMessage, 32);
        w.WriteGuid(Id(6));
        w.WriteBits(rate, 32);
        w.WriteBits(claimed, 32);
        for (auto [a, b] : ranges) {
            w.WriteBits(a, 32);
            w.WriteBits(b, 32);
        }
        m.resize(size_t(w.GetBytesUsed()));
        Deliver(up, upToDown, m);
    };
    request(0, 0, {});
    ASSERT_EQ(up.transfer.Uploads().size(), 1u);
    // This raw pointer stays good because the test runs no step, so the upload cannot finish and
    // leave the list.
    ContentTransferItem* upload = up.transfer.Uploads()[0].get();
    EXPECT_EQ(upload->rate, 2000u);
    // 1600 bytes make chunks 0 to 3. With all of them marked as sent, whatever is missing
    // afterwards was re-armed by the repeat.
    for (int i = 0; i < 5; ++i) upload->SetChunk(i, true);
    // A repeat re-arms the ranges given, clipped to the chunks there are;
    // the claimed count of a million holds only two.
    request(5, 1000000, {{1, 1}, {3, 0xFFFFFFFF}});
    EXPECT_EQ(up.transfer.Uploads().size(), 1u);
    EXPECT_EQ(upload->rate, 2000u) << "a repeat keeps the rate";
    EXPECT_EQ(upload->FirstMissingChunk(), 1);
    // Ranges include both ends, so {1, 1} re-arms chunk 1 alone. Chunk 2 was in neither range and
    // stays marked, which makes 3 the next one missing.
    upload->SetChunk(1, true);
    EXPECT_EQ(upload->FirstMissingChunk(), 3);
}

TEST_F(TransferFixture, ItemsOfADisconnectedPeerAreDropped)
{
    up.offered[Id(7).data1] = Content(3000);
    down.transfer.RequestContent(Id(7), downToUp);
    // Half a second into a transfer of seven chunks, 250 ms apart, so both sides still hold their
    // item when the link goes.
    for (int i = 0; i < 10; ++i) Step(50);
    ASSERT_EQ(up.transfer.Uploads().size(), 1u);
    ASSERT_EQ(down.transfer.Downloads().size(), 1u);
    down.processor.Disconnect(downToUp, &down, ReasonLinkClosed);
    for (int i = 0; i < 10; ++i) Step(50);
    EXPECT_TRUE(down.transfer.Downloads().empty());
    EXPECT_TRUE(up.transfer.Uploads().empty());
}

// A content request as a downloader writes it.
Bytes Request(const ZQGuid& id)
{
    Bytes m(64, 0);
    ZQBitWriter w(m.data(), int32_t(m.size()));
    w.WriteBits(ZQContentTransfer::kRequestMessage, 32);
    w.WriteGuid(id);
    w.WriteBits(2000, 32);
    w.WriteBits(0, 32);
    m.resize(size_t(w.GetBytesUsed()));
    return m;
}

ZQGuid ManyId(uint32_t n)
{
    // Id takes only eight bits and would repeat after 256 values, so the full number is put into
    // data1, the key of the offered map.
    ZQGuid id = Id(0);
    id.data1 = 0xABC00000u + n;
    return id;
}

TEST_F(TransferFixture, ManyRequestsAreServedAFewAtATimeEachIdOnce)
{
    constexpr uint32_t kRequests = 10000;
    for (uint32_t n = 0; n < kRequests; ++n) up.offered[ManyId(n).data1] = Content(600);
    // No step runs between these, so no place comes free: the first ids are served, the next ones
    // wait and the rest are dropped. ManyId(served) is thus the first in the waiting line.
    for (uint32_t n = 0; n < kRequests; ++n) Deliver(up, upToDown, Request(ManyId(n)));
    const auto served = size_t(ZQContentTransfer::kMaxUploadsPerPeer);
    const auto waiting = size_t(ZQContentTransfer::kMaxWaitingPerPeer);
    EXPECT_EQ(up.transfer.Uploads().size(), served);
    EXPECT_EQ(up.uploadStates.size(), served) << "content is looked up only for the uploads served";
    EXPECT_EQ(up.transfer.WaitingRequests(), waiting);
    // Asking again for a waiting id does not queue it twice.
    Deliver(up, upToDown, Request(ManyId(served)));
    EXPECT_EQ(up.transfer.WaitingRequests(), waiting);

    // The waiting ones follow as places come free, in the order asked.
    for (int i = 0; i < 2000 && up.transfer.WaitingRequests() + up.transfer.Uploads().size() > 0; ++i) {
        Step(50);
        EXPECT_LE(up.transfer.Uploads().size(), served);
    }
    EXPECT_TRUE(up.transfer.Uploads().empty());
    // Each id served or queued is looked up once and ends once; the dropped ones never reach the
    // callback.
    EXPECT_EQ(std::count(up.uploadStates.begin(), up.uploadStates.end(), 0), long(served + waiting));
    EXPECT_EQ(std::count(up.uploadStates.begin(), up.uploadStates.end(), 2), long(served + waiting));

    // Another peer's places are its own.
    down.processor.Disconnect(downToUp, &down, ReasonLinkClosed);
    for (int i = 0; i < 5; ++i) Step(50);
    EXPECT_EQ(up.transfer.WaitingRequests(), 0u);
}

TEST_F(TransferFixture, ChunksQueuedForASlowPeerAreCapped)
{
    // Acknowledgements keep coming, but the link carries only 600 bytes a
    // second while four uploads would send 8000.
    for (uint8_t n = 10; n < 14; ++n) {
        up.offered[Id(n).data1] = Content(8201);
        down.transfer.RequestContent(Id(n), downToUp);
    }
    Step(50);
    up.processor.SetRate(upToDown, 600);
    int32_t most = 0;
    for (int i = 0; i < 200; ++i) {
        Step(50);
        most = std::max(most, up.processor.GetQueuedBytes(upToDown));
    }
    // Ten seconds at 600 bytes carry about 6000 of the 32804 bytes offered, so no upload can have
    // ended yet.
    EXPECT_EQ(up.transfer.Uploads().size(), 4u);
    EXPECT_GT(most, 0);
    // The slack is one chunk message, a 32-byte header and 500 bytes, for each upload, which may
    // be queued while the total is still under the cap.
    EXPECT_LE(most, ZQContentTransfer::kMaxQueuedBytesPerPeer + ZQContentTransfer::kMaxUploadsPerPeer * (32 + 500));
    // Once the link is fast again every logo arrives whole.
    up.processor.SetRate(upToDown, 100000);
    for (int i = 0; i < 400 && !down.transfer.Downloads().empty(); ++i) Step(50);
    EXPECT_TRUE(down.transfer.Downloads().empty());
    EXPECT_EQ(std::count(down.downloadStates.begin(), down.downloadStates.end(), 2), 4);
}

// Every new logo id a member names starts a download on the host: one
// peer has a few at a time, and the ids it names past them are not asked.
TEST_F(TransferFixture, DownloadsFromOnePeerAreBounded)
{
    const int32_t bound = ZQContentTransfer::kMaxDownloadsPerPeer;
    // No step runs in the loop, so no download ends and frees a place; the last three requests
    // must get null.
    for (int32_t n = 0; n < bound + 3; ++n) {
        ContentTransferItem* item = down.transfer.RequestContent(ManyId(uint32_t(n)), downToUp);
        EXPECT_EQ(item != nullptr, n < bound) << n;
    }
    EXPECT_EQ(down.transfer.Downloads().size(), size_t(bound));
    // An id already coming is the download there is, whatever the bound.
    EXPECT_NE(down.transfer.RequestContent(ManyId(0), downToUp), nullptr);
}

TEST(ContentTransferItem, SizesAndChunks)
{
    ContentTransferItem item;
    item.SetSize(8201);
    EXPECT_EQ(item.chunkCount, 17);
    EXPECT_EQ(item.chunks.size(), 17u * 500u);
    // One bit per chunk: 17 chunks need three bytes.
    EXPECT_EQ(item.bitmap.size(), 3u);
    EXPECT_EQ(item.ChunkLength(16), 201);
    EXPECT_EQ(item.ChunkAt(17), nullptr);
    // Zero is the exception to size / 500 + 1: it gives no chunks rather than one empty one, and
    // -1 says that nothing is missing.
    item.SetSize(0);
    EXPECT_EQ(item.chunkCount, 0);
    EXPECT_EQ(item.FirstMissingChunk(), -1);
}

}  // namespace
