#pragma once
// The door through which the game below the lobby (the match, the game
// object, its scenes, players and logos) reaches the room it plays in: the
// room's service, its sends and its log. Those folders include this header
// and nothing else of the lobby but the player and game records
// (lobby/room/ZQLobbyPlayer.h, lobby/room/ZQLobbyGame.h) their classes
// derive from.
#include "lobby/room/ZQLobby.h"
#include "lobby/service/KLVLobbyCallback.h"
