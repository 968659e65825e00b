// Ports and a broadcast address of one test's own, for the programs it runs
// (the game in its process and the peers beside it): a room hosted on the
// default ports, or another test's, never answers them.
#pragma once
#include <cstdint>
#include <string>

class TestPorts {
public:
    // Laid out as the defaults are: the lobby port first, the client ports
    // a hundred past it, and room for the port search's hundred candidates
    // and a client's twenty moves past those.
    static constexpr int32_t kBlock = 256;
    static constexpr int32_t kClientOffset = 100;

    // A block of ports no other test holds (a lock per block, shared by
    // every test on the machine) and that nothing had bound when picked:
    // its lobby port and its client ports. The block is held until the
    // object goes. KOLVANE_BROADCAST_ADDRESS names the block's own address
    // meanwhile, and is put back afterwards.
    TestPorts();
    ~TestPorts();
    TestPorts(const TestPorts&) = delete;
    TestPorts& operator=(const TestPorts&) = delete;

    bool Held() const { return lock >= 0; }
    uint16_t Lobby() const { return first; }
    uint16_t Client() const { return uint16_t(first + kClientOffset); }
    // A port of the block that none of the test's programs listens on.
    uint16_t Unused() const { return uint16_t(first + kClientOffset / 2); }
    const std::string& Broadcast() const { return broadcast; }

    // Stores "Lobby Port" (the block's, unless another is given) and
    // "Client Port" in the settings of a program whose configuration folder
    // is home/config (a peer's --home, or a test's home folders), keeping
    // what the file held.
    bool WriteSettings(const std::string& home, uint16_t lobbyPort = 0) const;

private:
    int lock = -1;
    uint16_t first = 0;
    std::string broadcast;
    bool hadBroadcast = false;
    std::string previousBroadcast;
};
