#pragma once
// The master server, a web script outside the game, played on 127.0.0.1 at
// a port of its own: hosts of public rooms register them with the update
// script's form, and the list script answers with the rooms registered and
// still active, each at the address its registration came from.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class MasterServerFixture {
public:
    // One registration as received: the form's fields, decoded, and where
    // it came from.
    struct Registration {
        std::map<std::string, std::string> fields;
        std::string address;
        // The field's value, empty when the form had none.
        std::string Field(const std::string& name) const;
    };

    MasterServerFixture();
    ~MasterServerFixture();
    MasterServerFixture(const MasterServerFixture&) = delete;
    MasterServerFixture& operator=(const MasterServerFixture&) = delete;

    // 0 when no port could be had.
    uint16_t Port() const { return port; }
    // Every registration so far, in the order they came.
    std::vector<Registration> Registrations() const;
    // The list script's reply body as it stands now.
    std::string RoomList() const;

private:
    void Serve();
    void Answer(int connection, const std::string& from);

    int listener = -1;
    uint16_t port = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex lock;
    std::vector<Registration> registrations;
    std::thread thread;
};
