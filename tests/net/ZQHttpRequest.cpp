/*
 * Runs HTTP requests against small servers on the loopback address, and feeds the reply parser
 * with bytes directly. A request test that goes over the network gives a server its reply, copies
 * the server's port into the request, starts it and then polls, because the transfer runs on a
 * worker while the test thread goes on. The wait comes before the comparison of the reply and of
 * the bytes the server recorded, which are not settled earlier. The parser tests at the end need
 * no network: they append bytes, check where header and body divide, and then have the header
 * parsed.
 */
#include "net/ZQHttpRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "support/TestHttpServer.h"

namespace {

// Polls as the frame does, for at most ten seconds.
bool WaitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One more look after the last sleep, so a condition that came true during it still counts.
    return done();
}

// Cancelling counts as settled too, so a caller that needs a definite end has to test the state
// again, as the tests below do for idle and failed.
bool Settled(const ZQHttpRequest& r)
{
    const int32_t s = r.GetState();
    return s == ZQHttpRequest::StateIdle || s == ZQHttpRequest::StateFailed || s == ZQHttpRequest::StateCancelling;
}


TEST(HttpRequest, GetSendsTheRequestHeadersAndReadsTheReply)
{
    TestHttpServer server({"HTTP/1.0 200 OK\r\nContent-Length: 5\r\nX-Other: y\r\n\r\nhello"});
    ASSERT_NE(server.Port(), 0);
    ZQHttpRequest request;
    request.port = server.Port();
    // The URL carries neither scheme nor port: the port is the field set above, and the path
    // starts at the first slash.
    request.Get("127.0.0.1/cgi-bin/x.pl?a=1");
    ASSERT_TRUE(WaitFor([&] { return request.IsFinished(); }));
    EXPECT_EQ(request.GetReplyText(), "hello");
    EXPECT_EQ(request.GetStatusCode(), 200);
    EXPECT_EQ(request.GetContentLength(), 5);
    EXPECT_EQ(request.GetConnectedAddress(), "127.0.0.1");
    request.Reset();
    EXPECT_EQ(request.GetConnectedAddress(), "") << "a reset forgets the last peer";

    const std::string sent = server.Requests().at(0);
    // Searching backwards from position 0 can match only at the front, so this is a starts-with
    // test.
    EXPECT_EQ(sent.rfind("GET /cgi-bin/x.pl?a=1 HTTP/1.0\r\n", 0), 0u) << sent;
    // The Host entry has no closing line break, so it matches whether or not a port follows the
    // address.
    for (const char* header : {"\r\nContent-type: text\r\n", "\r\nPragma: no-cache\r\n", "\r\nCache-Control: no-cache\r\n",
                               "\r\nHost: 127.0.0.1"})
        EXPECT_NE(sent.find(header), std::string::npos) << header;
    EXPECT_EQ(sent.find("Accept:"), std::string::npos);
    EXPECT_EQ(sent.substr(sent.size() - 4), "\r\n\r\n") << "nothing after the blank line";
    // The first blank line is also the last four bytes, so none comes earlier that would end the
    // header too soon.
    EXPECT_EQ(sent.find("\r\n\r\n"), sent.size() - 4);
}

TEST(HttpRequest, UrlWithoutAPathAsksForTheRoot)
{
    std::string host, path;
    ZQHttpRequest::SplitUrl("example", &host, &path);
    EXPECT_EQ(host, "example");
    EXPECT_EQ(path, "/");
    ZQHttpRequest::SplitUrl("example/a/b", &host, &path);
    EXPECT_EQ(host, "example");
    EXPECT_EQ(path, "/a/b");

    // This reply gives no length, so the request has to finish without one.
    TestHttpServer server({"HTTP/1.0 200 OK\r\n\r\nroot"});
    ZQHttpRequest request;
    request.port = server.Port();
    request.Get("127.0.0.1");
    ASSERT_TRUE(WaitFor([&] { return request.IsFinished(); }));
    EXPECT_EQ(server.Requests().at(0).rfind("GET / HTTP/1.0\r\n", 0), 0u);
    EXPECT_EQ(request.GetReplyText(), "root");
}

TEST(HttpRequest, PostSendsTheBodyWithItsLength)
{
    TestHttpServer server({"HTTP/1.0 200 OK\r\n\r\nposted"});
    ZQHttpRequest request;
    request.port = server.Port();
    const std::string body = "name=a&room=b&x=1";  // 17 bytes
    request.Post("127.0.0.1/news.pl", body);
    ASSERT_TRUE(WaitFor([&] { return request.IsFinished(); }));
    const std::string sent = server.Requests().at(0);
    EXPECT_EQ(sent.rfind("POST /news.pl HTTP/1.0\r\n", 0), 0u);
    EXPECT_NE(sent.find("\r\nContent-type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    EXPECT_NE(sent.find("\r\nContent-length: 17\r\n"), std::string::npos);
    // The search is case-sensitive: it passes over the "Content-length" found above and would
    // catch a second header spelt with a capital L.
    EXPECT_EQ(sent.find("Content-Length"), std::string::npos) << "one length header";
    // 21 is the 4 bytes of the blank line plus the 17 of the body.
    EXPECT_EQ(sent.substr(sent.size() - 21), "\r\n\r\n" + body);
    EXPECT_EQ(request.GetReplyText(), "posted");
}

TEST(HttpRequest, HeaderSplitAcrossManyReads)
{
    TestHttpServer server({"HTTP/1.0 404 Not Found\r\nServer: t\r\n\r\nmissing page", 3, 2});
    ZQHttpRequest request;
    request.port = server.Port();
    request.Get("127.0.0.1/none");
    // A 404 finishes like any other reply; IsFinished does not judge the status.
    ASSERT_TRUE(WaitFor([&] { return request.IsFinished(); }));
    EXPECT_EQ(request.GetStatusCode(), 404);
    // Without the header field the length reads as 0 although 12 body bytes arrived: it is what
    // the server announced, not a count of what came.
    EXPECT_EQ(request.GetContentLength(), 0);
    EXPECT_EQ(request.GetReplyText(), "missing page");
}

TEST(HttpRequest, SilentCloseIsDoneButNeverFinished)
{
    TestHttpServer server({""});
    ZQHttpRequest request;
    request.port = server.Port();
    request.Get("127.0.0.1/quiet");
    // Waiting for the server's record as well rules out a settled state seen before the request
    // went out.
    ASSERT_TRUE(WaitFor([&] { return Settled(request) && !server.Requests().empty(); }));
    // A close without a single byte ends in idle and not in failed, so the state alone does not
    // show that a reply came; IsFinished does.
    ASSERT_TRUE(WaitFor([&] { return request.GetState() == ZQHttpRequest::StateIdle; }));
    EXPECT_FALSE(request.IsFinished());
}

TEST(HttpRequest, CancelEndsAHangingTransferAndANewRequestReplacesIt)
{
    TestHttpServer hanging({"", 0, 0, true});
    ZQHttpRequest request;
    request.port = hanging.Port();
    request.Get("127.0.0.1/slow");
    // Once the server holds the request, the cancel meets a transfer waiting for its reply and not
    // one still connecting.
    ASSERT_TRUE(WaitFor([&] { return !hanging.Requests().empty(); }));
    request.Cancel(1);
    // The state has changed by the time Cancel returns, while the connection may close later and
    // is therefore polled for.
    EXPECT_EQ(request.GetState(), ZQHttpRequest::StateCancelling);
    ASSERT_TRUE(WaitFor([&] { return hanging.ClientClosed(); })) << "the worker let go of the connection";
    EXPECT_FALSE(request.IsFinished()) << "nothing was received";

    TestHttpServer quick({"HTTP/1.0 200 OK\r\n\r\nsecond"});
    request.port = quick.Port();
    // The same object starts again without a Reset, so nothing of the cancelled transfer may show
    // in the second reply.
    request.Get("127.0.0.1/next");
    ASSERT_TRUE(WaitFor([&] { return request.IsFinished(); }));
    EXPECT_EQ(request.GetReplyText(), "second");
}

TEST(HttpRequest, AGetWhileRunningCancelsTheFirst)
{
    TestHttpServer hanging({"", 0, 0, true});
    ZQHttpRequest request;
    request.port = hanging.Port();
    request.Get("127.0.0.1/slow");
    ASSERT_TRUE(WaitFor([&] { return !hanging.Requests().empty(); }));
    TestHttpServer quick({"HTTP/1.0 200 OK\r\n\r\nreplaced"});
    request.port = quick.Port();
    // No Cancel comes first: this Get has to drop the hanging transfer itself, and the first
    // server seeing its client close proves it.
    request.Get("127.0.0.1/next");
    EXPECT_TRUE(hanging.ClientClosed() || WaitFor([&] { return hanging.ClientClosed(); }));
    ASSERT_TRUE(WaitFor([&] { return request.IsFinished(); }));
    EXPECT_EQ(request.GetReplyText(), "replaced");
}

TEST(HttpRequest, AReplyOverTheLimitFails)
{
    TestHttpServer server({"HTTP/1.0 200 OK\r\n\r\n" + std::string(200 * 1024, 'b')});
    ZQHttpRequest request;
    request.port = server.Port();
    request.Get("127.0.0.1/big");
    // Idle is kept out of this wait, which leaves failed or cancelling; the next check then
    // accepts failed alone.
    ASSERT_TRUE(WaitFor([&] { return Settled(request) && request.GetState() != ZQHttpRequest::StateIdle; }));
    EXPECT_EQ(request.GetState(), ZQHttpRequest::StateFailed);
    EXPECT_FALSE(request.IsFinished());
}

TEST(HttpRequest, NobodyListeningFails)
{
    uint16_t port;
    {
        // The server lives just long enough to yield a port number. It is gone at the end of the
        // block, so the connection finds no listener.
        TestHttpServer gone({""});
        port = gone.Port();
    }
    ZQHttpRequest request;
    request.port = port;
    request.Get("127.0.0.1/x");
    ASSERT_TRUE(WaitFor([&] { return request.GetState() == ZQHttpRequest::StateFailed; }));
}

TEST(HttpRequest, DestroyingARunningRequestJoinsItsWorker)
{
    TestHttpServer hanging({"", 0, 0, true});
    {
        // The inner block ends the request while its transfer hangs; the server outlives it to
        // report that the client closed.
        ZQHttpRequest request;
        request.port = hanging.Port();
        request.Get("127.0.0.1/slow");
        ASSERT_TRUE(WaitFor([&] { return !hanging.Requests().empty(); }));
    }
    EXPECT_TRUE(WaitFor([&] { return hanging.ClientClosed(); }));
}

TEST(HttpReply, HeaderParsing)
{
    struct Case { std::string header; int32_t status, length; };
    // The status stands in characters 10 to 12, so "HTTP/1.1 404" is just long enough and
    // "HTTP/1.0 20" gives 0, as do letters in its place. The field name matches in either case,
    // with or without a blank after the colon. A length too large for 32 bits becomes INT32_MAX.
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Length: 12\r\n\r\n", 200, 12},
        {"HTTP/1.1 404\r\n\r\n", 404, 0},
        {"HTTP/1.0 20\r\n\r\n", 0, 0},  // shorter than 12 characters
        {"http/1.0 301 Moved\r\ncontent-length:7\r\n\r\n", 301, 7},
        {"HTTP/1.0 200 OK\r\nX: 1\r\nContent-Length: 3\r\n\r\n", 200, 0},  // parsing ends at the short line
        {"HTTP/1.0 abc OK\r\nContent-Length: 99999999999\r\n\r\n", 0, INT32_MAX},
        {"\r\n\r\n", 0, 0},
    };
    for (const Case& c : cases) {
        ZQHttpReply reply;
        const std::string all = c.header + "body";
        ASSERT_TRUE(reply.Append(reinterpret_cast<const uint8_t*>(all.data()), int32_t(all.size())));
        ASSERT_TRUE(reply.IsHeaderComplete()) << c.header;
        EXPECT_EQ(reply.GetHeaderText(), c.header);
        EXPECT_EQ(reply.GetText(), "body");
        EXPECT_EQ(reply.GetBodyBytes(), 4);
        // Header and body are divided while appending; status and length are checked after this
        // call.
        reply.ParseHeader();
        EXPECT_EQ(reply.GetStatusCode(), c.status) << c.header;
        EXPECT_EQ(reply.GetContentLength(), c.length) << c.header;
    }
    EXPECT_EQ(ZQHttpReply::ReadLine("ab\ncd", 3), "ab\ncd") << "no line feed after the position: the whole text";
    // Position 3 is the "c"; the line runs to the line feed at index 5 and leaves it out.
    EXPECT_EQ(ZQHttpReply::ReadLine("ab\ncd\n", 3), "cd");
}

TEST(HttpReply, BlankLineStraddlingAppendsAndTheLimit)
{
    ZQHttpReply reply;
    const std::string text = "HTTP/1.0 200 OK\r\n\r\nxyz";
    // One byte per call spreads the blank line over four appends, so it has to be found across
    // calls.
    for (char c : text) ASSERT_TRUE(reply.Append(reinterpret_cast<const uint8_t*>(&c), 1));
    EXPECT_EQ(reply.GetText(), "xyz");
    EXPECT_EQ(reply.GetBodyBytes(), 3);

    ZQHttpReply big;
    // Exactly kLimit bytes fit and one more is refused. The block holds no blank line, so the
    // limit applies before a header is complete.
    const std::string block(ZQHttpReply::kLimit, 'a');
    EXPECT_TRUE(big.Append(reinterpret_cast<const uint8_t*>(block.data()), ZQHttpReply::kLimit));
    EXPECT_FALSE(big.Append(reinterpret_cast<const uint8_t*>("b"), 1));
}

}  // namespace
