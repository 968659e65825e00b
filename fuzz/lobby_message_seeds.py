#!/usr/bin/env python3
"""Writes the lobby-message fuzzer's seeds: one message per code of the
lobby protocol, each sent the way its code travels (into the host from a
member, into a member from its server link, or out of band), with fields
that name the room's players, its public chat room and its id; then one
per family of the player records, games, news, spectating, ranking,
logins (that succeed and that fail at each check), logout and edits, naming the world's match (game 1, Ann hosting Bob, Dee
watching) and its news."""
import os
import struct

corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "lobby_message")
os.makedirs(corpus, exist_ok=True)

FIRST = 0x15
ROOM = struct.pack(">IHH", 0x01020304, 0x0506, 0x0708) + bytes(range(9, 17))
def u32(v): return struct.pack(">I", v)
def text(t): return t + b"\0"

HOST, MEMBER, HOST_OOB, MEMBER_OOB = 0, 1, 4, 5
HOST_NO_LOGIN = 2
DISK_FAILS = 8
# The version a login must carry: the room file's plus the player record's.
LOGIN_VERSION = 15 + 6

def login(name, password, new_player, version=LOGIN_VERSION, room=ROOM):
    """A login request's fields: the new-player flag is one bit, so the
    room id after it starts mid-byte."""
    head = u32(0) + text(name) + text(b"") + u32(version) + text(password)
    bits = "1" if new_player else "0"
    if version > 10:
        bits += "".join("{:08b}".format(b) for b in room)
    bits += "0" * (-len(bits) % 8)
    return head + bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))

# code: (way, fields)
seeds = {
    0x15: (HOST, u32(1) + b"\x07"), 0x16: (MEMBER, u32(2) + b"\x07"),
    0x19: (HOST_OOB, u32(0x4B4C5606)), 0x1A: (MEMBER_OOB, ROOM + text(b"Room") + text(b"") + text(b"") + u32(3) + u32(2) + u32(0x4B4C5606)),
    0x1B: (HOST_OOB, bytes(16) + b"\x5e\x88"), 0x1C: (MEMBER_OOB, bytes(16) + b"\x5e\x88"),
    0x21: (MEMBER, u32(5)), 0x22: (MEMBER, u32(5) + text(b"Room") + text(b"Here") + text(b"Notes")), 0x23: (HOST, u32(0)),
    0x25: (HOST_NO_LOGIN, login(b"CID", b"pw", False)),
    0x26: (MEMBER, u32(1) + u32(1) + text(b"ANN")),
    0x32: (HOST, u32(1) + text(b"ANN") + b"\x80"),
    0x35: (HOST_OOB, ROOM + u32(1)), 0x36: (MEMBER_OOB, ROOM + u32(2)),
    0x40: (HOST, u32(2) + u32(1) + text(b"ANN") + b"\x02" + text(b"hi")),
    0x41: (HOST, u32(1) + u32(1) + u32(2) + text(b"Ann's")),
    0x42: (HOST, u32(1) + u32(2) + u32(1)), 0x43: (HOST, u32(2) + u32(2) + u32(1) + u32(1)),
    0x45: (HOST, u32(1) + u32(1)), 0x46: (HOST, u32(1) + u32(1) + text(b"hello room")),
    0x47: (HOST, u32(2) + u32(1) + u32(1)), 0x48: (MEMBER, u32(1) + u32(1) + text(b"Public") + u32(0)),
    0x4A: (MEMBER, u32(1) + u32(2) + u32(1) + u32(2)), 0x4C: (HOST, u32(1) + u32(1) + u32(0xFFFFFFFF)),
}
CODES = [0x15, 0x16, 0x19, 0x1A, 0x1B, 0x1C, 0x21, 0x22, 0x23, 0x25, 0x26, 0x27, 0x28, 0x29, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x64, 0x65, 0x66, 0x67, 0x70, 0x71, 0x72, 0x74]
for code in CODES:
    way, fields = seeds.get(code, (HOST, u32(1) + u32(2) + u32(1) + text(b"x")))
    with open(os.path.join(corpus, "code_%02x" % code), "wb") as f:
        f.write(bytes([way, code - FIRST]) + fields)

# The game's own codes come after the lobby protocol's, in the fuzzer's order.
LOBBY_CODES = 0x74 - FIRST + 1
GAME_CODES = ["player_edit", "top_players_request", "top_players", "local_port", "spectate_request",
              "spectate_answer", "max_spectators", "open_port_request", "open_chat_room", "subscribe",
              "unsubscribe", "game_data"]
PEER = 3
ANN, BOB, CID, DEE, GAME = 1, 2, 3, 4, 1
def u16(v): return struct.pack(">H", v)
def u8(v): return bytes([v])

def game(name): return LOBBY_CODES + GAME_CODES.index(name)
def lobby(code): return code - FIRST

families = {
    # Player records.
    "records_details_request": (HOST, lobby(0x28), u32(BOB)),
    "records_update_list": (MEMBER, lobby(0x29), u32(2) + u32(BOB) + u32(7) + u16(1) + u32(DEE) + u32(3) + u16(1)),
    "records_update_request": (HOST, lobby(0x31), u32(BOB) + u32(0)),
    "records_delete_other": (HOST, lobby(0x34), u32(BOB)),
    "records_permissions": (HOST, lobby(0x39), u32(ANN) + u32(BOB) + b"\xc0"),
    "records_kick": (HOST, lobby(0x3C), u32(ANN) + u32(BOB)),
    "records_find": (HOST, lobby(0x3E), text(b"DEE")),
    "records_local_port": (HOST, game("local_port"), u32(ANN) + u16(24201)),
    "records_local_port_other": (HOST, game("local_port"), u32(BOB) + u16(24201)),
    # Games.
    "games_info": (HOST, lobby(0x50), u32(GAME) + u32(ANN) + bytes(40)),
    "games_cancel": (HOST, lobby(0x51), u32(ANN) + u32(GAME)),
    "games_list_request": (HOST, lobby(0x56), u32(3) + u32(GAME) + u32(2) + u32(GAME)),
    "games_join_request": (HOST, lobby(0x52), u32(CID) + u32(ANN) + u32(GAME)),
    "games_join_response": (HOST, lobby(0x53), u32(1) + u32(BOB) + u32(ANN) + u32(GAME)),
    "games_start_report": (HOST, lobby(0x64), u32(BOB) + u32(ANN) + u32(GAME)),
    "games_start": (MEMBER, lobby(0x65), u32(GAME) + bytes(40)),
    "games_end_finished": (HOST, lobby(0x66), u32(ANN) + u32(GAME) + u32(0)),
    "games_end_forfeit_other": (HOST, lobby(0x66), u32(BOB) + u32(GAME) + u32(3)),
    "games_end_cancel": (HOST, lobby(0x66), u32(ANN) + u32(GAME) + u32(4)),
    "games_end_at_member": (MEMBER, lobby(0x66), u32(BOB) + u32(GAME) + u32(2)),
    "games_confirmation": (HOST, game("game_data"), u32(GAME) + u32(ANN)),
    # Room news.
    "news_post_all": (HOST, lobby(0x72), ROOM + text(b"All") + u32(ANN) + text(b"Finals") + text(b"Tonight.")),
    "news_post_mail": (HOST, lobby(0x72), ROOM + text(b"CID") + u32(ANN) + text(b"Hi") + text(b"Later.")),
    "news_request": (HOST, lobby(0x71), ROOM + u32(ANN) + u32(0)),
    "news_request_other": (HOST, lobby(0x71), ROOM + u32(BOB) + u32(2)),
    "news_batch": (MEMBER, lobby(0x70), u32(2) + u32(3) + u32(1) + bytes(16) + u32(BOB) + text(b"BOB") + text(b"Re") + text(b"Ok")),
    # Spectating and ranking.
    "spectate_request": (HOST, game("spectate_request"), u32(GAME) + u32(ANN)),
    "spectate_request_forwarded": (MEMBER, game("spectate_request"), u32(GAME) + u32(CID)),
    "spectate_answer": (HOST, game("spectate_answer"), u32(GAME) + u32(DEE) + u8(0)),
    "spectate_max": (HOST, game("max_spectators"), u32(GAME) + u32(BOB) + u8(2)),
    "spectate_open_port": (MEMBER, game("open_port_request"), u32(0x0500007F) + u16(24210)),
    "spectate_subscribe": (HOST, game("subscribe"), u32(ANN) + u32(GAME)),
    "spectate_subscribe_peer": (PEER, game("subscribe"), u32(DEE) + u32(GAME)),
    "spectate_unsubscribe": (HOST, game("unsubscribe"), u32(DEE) + u32(GAME)),
    "spectate_chat_room": (HOST, game("open_chat_room"), u32(ANN) + text(b"Watchers") + u32(2) + u32(BOB) + u32(DEE)),
    "ranking_request": (HOST, game("top_players_request"), b""),
    "ranking_answer": (MEMBER, game("top_players"), u32(2) + u32(BOB) + u32(9) + u16(1) + u32(DEE) + u32(4) + u16(1)),
    # Logout.
    "logout_own": (HOST, lobby(0x32), u32(ANN) + text(b"ANN") + b"\x80"),
    "logout_other": (HOST, lobby(0x32), u32(BOB) + text(b"BOB") + b"\x00"),
    "logout_no_login": (HOST_NO_LOGIN, lobby(0x32), u32(CID) + text(b"CID") + b"\x80"),
    # Logins: an offline player, a new one, a taken name, a wrong
    # password, a new player whose save fails, the member again on its own
    # connection, another room, an older program without the room id, and
    # a name no room takes.
    "login_existing": (HOST_NO_LOGIN, lobby(0x25), login(b"CID", b"pw", False)),
    "login_new": (HOST_NO_LOGIN, lobby(0x25), login(b"EVE", b"pw", True)),
    "login_new_disk_fails": (HOST_NO_LOGIN | DISK_FAILS, lobby(0x25), login(b"EVE", b"pw", True)),
    "login_new_no_password": (HOST_NO_LOGIN, lobby(0x25), login(b"FAY", b"", True)),
    "login_taken": (HOST_NO_LOGIN, lobby(0x25), login(b"CID", b"pw", True)),
    "login_bad_password": (HOST_NO_LOGIN, lobby(0x25), login(b"CID", b"wrong", False)),
    "login_online_elsewhere": (HOST_NO_LOGIN, lobby(0x25), login(b"BOB", b"pw", False)),
    "login_member_again": (HOST, lobby(0x25), login(b"ANN", b"pw", False)),
    "login_member_other_name": (HOST, lobby(0x25), login(b"CID", b"pw", False)),
    "login_wrong_room": (HOST_NO_LOGIN, lobby(0x25), login(b"CID", b"pw", False, room=bytes(16))),
    "login_old_version": (HOST_NO_LOGIN, lobby(0x25), login(b"CID", b"pw", False, version=10)),
    "login_bad_name": (HOST_NO_LOGIN, lobby(0x25), login(b"a\x01b", b"pw", True)),
    # Edits.
    "edit_engine": (HOST, lobby(0x33), u32(ANN) + text(b"new pw") + text(b"notes")),
    "edit_engine_other": (HOST, lobby(0x33), u32(BOB) + text(b"new pw") + text(b"owned")),
    "edit_game": (HOST, game("player_edit"), u32(ANN) + text(b"new pw") + text(b"notes") + bytes(16) + text(b"KLVSpritePaddle") + text(b"defaultpaddle")),
    "edit_game_result": (MEMBER, lobby(0x3B), u32(ANN) + u8(0)),
}
for name, (way, pick, fields) in families.items():
    with open(os.path.join(corpus, "family_" + name), "wb") as f:
        f.write(bytes([way, pick]) + fields)
