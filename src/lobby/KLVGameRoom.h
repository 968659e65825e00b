#pragma once
// The door through which the game below the lobby (the match, the game
// object, its scenes, players and logos) reaches the room it plays in: the
// room's service, its sends and its log. Those folders include this header
// and nothing else of the lobby but the player and game records
// (lobby/ZQLobbyPlayer.h, lobby/ZQLobbyGame.h) their classes derive from.
#include "lobby/KLVLobbyCallback.h"
#include "lobby/ZQLobby.h"
