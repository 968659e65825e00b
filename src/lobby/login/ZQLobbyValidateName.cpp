/*
 * Decides whether a player name is acceptable and, on refusal, puts the reason into the message if
 * the caller passed one. The basic rules are shared: both ValidateName versions run them, and the
 * KLV one adds a length limit and a reserved word. Blanks are trimmed only for measuring, so the
 * caller still has to trim the name it stores.
 */
#include "lobby/service/KLVLobbyCallback.h"

#include "engine/core/ZQText.h"
#include "lobby/room/ZQLobby.h"

namespace {

bool Refuse(std::string* message, const char* reason)
{
    if (message)
        *message = reason;
    return false;
}

bool HasAsciiLetter(const std::string& text)
{
    for (char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            return true;
    return false;
}

}  // namespace

bool ZQLobbyCallback::ValidateNameRules(const std::string& name, std::string* message)
{
    if (name.empty())
        return Refuse(message, "Name cannot be blank.");
    const std::string trimmed = TrimBlanks(name);
    if (trimmed.size() < 2)
        return Refuse(message, "Name must be at least 2 characters long.");
    if (!HasAsciiLetter(trimmed))
        return Refuse(message, "Name must contain at least one alpha character.");
    return true;
}

bool ZQLobbyCallback::ValidateName(std::string& name, std::string* message, bool)
{
    return ValidateNameRules(name, message);
}

bool KLVLobbyCallback::ValidateGameName(std::string& name, std::string* message, bool allowGuest)
{
    // Changes the caller's string even if the name is then refused. The search for the reserved
    // word below relies on it to catch every spelling, such as Guest.
    ToUpperInPlace(name);
    if (!ValidateNameRules(name, message))
        return false;
    // Guests skip both the length limit and the reserved word.
    if (allowGuest)
        return true;
    // The stored name is the trimmed one, so that is what must fit.
    if (TrimBlanks(name).size() > kMaxNameLength)
        return Refuse(message, "Name cannot be more than 14 characters long.");
    if (name.find("GUEST") != std::string::npos)
        return Refuse(message, "The name guest is reserved.");
    return true;
}

bool KLVLobbyCallback::ValidateName(std::string& name, std::string* message, bool allowGuest)
{
    return ValidateGameName(name, message, allowGuest);
}
