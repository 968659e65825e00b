// One headless peer program (tests/peer) beside an online road: its
// commands go to its standard input, its events come back a line at a time
// from its standard output, and every wait has a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class PeerProcess {
public:
    using Clock = std::chrono::steady_clock;
    // Generous: a peer starts a whole game, under a busy machine's load.
    static constexpr std::chrono::seconds kWait{60};

    PeerProcess(const std::string& home, const std::vector<std::string>& flags, const std::string& homeDir = "");
    ~PeerProcess() { Stop(); }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool Running() const { return pid > 0; }

    void Send(const std::string& command);

    // The first line not yet taken that starts with prefix, read without
    // waiting; empty when none came yet. Lines before it are dropped.
    std::string Take(const std::string& prefix);

    // Take, waiting up to the deadline.
    std::string WaitFor(const std::string& prefix, std::chrono::seconds wait = kWait);

    // Quits the way a player would, then, past a deadline, by signal.
    // True when it ended by itself with status 0.
    bool Stop(std::chrono::seconds wait = std::chrono::seconds(20));

    // Ends it at once by SIGKILL, as a crash or a pulled cable would: it
    // says goodbye to nobody.
    void Kill();

    // Everything it said, for a failure's message.
    const std::string& Said() const { return said; }

private:
    void Drain();

    pid_t pid = -1;
    int input = -1, output = -1;
    std::string pending, said;
    std::vector<std::string> lines;
};

// The words of a line: "room GUID PORT" and the like.
std::vector<std::string> Words(const std::string& line);
