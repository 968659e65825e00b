// The two web services a game room needs from outside, as the online roads
// serve them on 127.0.0.1: the master server (rooms register with a POST
// and the room list is what the registered, active rooms say of
// themselves) and the news board (a GET lists the items after an id, a
// POST adds one). One connection at a time, on a worker thread, answered
// as an HTTP/1.0 script would.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class MasterServerFixture {
public:
    // A form as the scripts read it: each field decoded.
    using Form = std::map<std::string, std::string>;

    struct NewsItem {
        int32_t type = 0;  // 0 global, 1 room, 2 private
        int32_t senderId = 0;
        std::string senderName;
        std::string subject;
        std::string body;
    };

    MasterServerFixture() = default;
    ~MasterServerFixture();
    MasterServerFixture(const MasterServerFixture&) = delete;
    MasterServerFixture& operator=(const MasterServerFixture&) = delete;

    // Listens on a free port of 127.0.0.1; false when none could be bound.
    bool Start();
    uint16_t Port() const { return port; }

    // Every registration form received, in order (the key included).
    std::vector<Form> Registrations() const;
    // Every news form received, in order.
    std::vector<Form> NewsPosts() const;
    // An item on the board, posted now; its id.
    int32_t AddNews(const NewsItem& item);

    // The bodies the services answer with, for a test that checks its own
    // expectations of the formats.
    std::string RoomListBody() const;
    std::string NewsBody(int32_t afterId) const;

    // The fields of an urlencoded form.
    static Form ReadForm(const std::string& text);
    // A field's value, empty when the form had none.
    static std::string Field(const Form& form, const std::string& name);

private:
    struct Room {
        Form form;
        std::string address;
    };
    struct Posted {
        int32_t id;
        NewsItem item;
        std::string stamp;  // "YYYY-MM-DD HH:MM:SS"
    };

    void Serve();
    void Answer(int connection, const std::string& peerAddress);
    std::string Reply(const std::string& method, const std::string& target, const std::string& body,
                      const std::string& peerAddress);
    int32_t AddNewsLocked(const NewsItem& item);

    int listener = -1;
    uint16_t port = 0;
    std::atomic<bool> stopping{false};
    std::thread thread;
    mutable std::mutex lock;
    std::vector<Form> registrations;
    std::vector<Form> newsPosts;
    // By room id, in the order they first registered.
    std::vector<Room> rooms;
    std::vector<Posted> news;
    int32_t nextNewsId = 1;
};
