/*
 * Turns "host" or "host:port" into an IPv4 socket address through the system resolver, which may
 * block on a name lookup. The result is written only once a usable address is found, so a failure
 * leaves the caller's structure as it was.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "net/ZQ2PacketProcessor.h"

namespace ZQ2 {

namespace {

// A decimal port of 1 to 65535 and nothing else.
bool ParsePort(const std::string& text, uint16_t* port) {
    // Five digits at most keep the conversion from overflowing; 65536 still gets through here and
    // is refused by the range check.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value == 0 || value > 65535) return false;
    *port = uint16_t(value);
    return true;
}

}  // namespace

bool ResolveAddress(const char* host, sockaddr_in* out) {
    if (!host || !out) return false;
    std::string name = host;
    uint16_t port = 0;
    // Split at the first colon, so "a:b:1" fails on the port text "b:1", and "a:" on an empty one.
    const size_t colon = name.find(':');
    const bool hasPort = colon != std::string::npos;
    if (hasPort) {
        if (!ParsePort(name.substr(colon + 1), &port)) return false;
        name.resize(colon);
    }
    if (name.empty()) return false;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    bool resolved = false;
    for (const addrinfo* entry = found; entry && !resolved; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in)) continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        // The broadcast address is what a failed parse gives on other systems;
        // it never counts as a host.
        if (address->sin_addr.s_addr == INADDR_NONE) continue;
        out->sin_addr = address->sin_addr;
        resolved = true;
    }
    freeaddrinfo(found);
    if (!resolved) return false;
    out->sin_family = AF_INET;
    // Without a port in the text, the caller's sin_port stays, so a default can be set beforehand.
    if (hasPort) out->sin_port = htons(port);
    return true;
}

}  // namespace ZQ2
