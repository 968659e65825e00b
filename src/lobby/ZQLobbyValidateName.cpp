// The rules for new player names.
#include <cctype>

#include "lobby/KLVLobbyCallback.h"
#include "lobby/ZQLobby.h"

bool ZQLobbyCallback::ValidateName(std::string& name, std::string* message, bool)
{
    auto fail = [&](const char* why) {
        if (message)
            *message = why;
        return false;
    };
    if (name.empty())
        return fail("Name cannot be blank.");
    // Spaces at either end are ignored for the checks only; name itself keeps them. A name of
    // nothing but spaces leaves trimmed empty, and " A " trims to one byte, so both fail the
    // length rule.
    const size_t first = name.find_first_not_of(' ');
    const size_t last = name.find_last_not_of(' ');
    const std::string trimmed = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    if (trimmed.size() < 2)
        return fail("Name must be at least 2 characters long.");
    bool alpha = false;
    for (const unsigned char c : trimmed)
        alpha = alpha || (c < 128 && std::isalpha(c));
    if (!alpha)
        return fail("Name must contain at least one alpha character.");
    return true;
}

bool KLVLobbyCallback::ValidateName(std::string& name, std::string* message, bool allowGuest)
{
    // Upper case comes first so that the search for GUEST also catches "Guest". The caller's
    // string changes even when the name is then refused.
    ToUpperInPlace(name);
    if (!ZQLobbyCallback::ValidateName(name, message, allowGuest))
        return false;
    if (allowGuest)
        return true;
    // Counts the untrimmed name, so spaces at the ends use up part of the 14.
    if (name.size() > 14) {
        if (message)
            *message = "Name cannot be more than 14 characters long.";
        return false;
    }
    if (name.find("GUEST") != std::string::npos) {
        if (message)
            *message = "The name guest is reserved.";
        return false;
    }
    return true;
}
