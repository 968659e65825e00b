/*
 * Stands in for a chat view in tests: messages, chosen targets and questions are appended to
 * vectors in the order they arrive, and room rebuilds are only counted, so a test can compare them
 * afterwards.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "lobby/chat/KLVChatView.h"

// Keeps what the lobby service shows, until the lobby scene does it.
class RecordingChatView : public KLVChatView {
public:
    struct Line {
        uint32_t senderId;
        std::string text, name;
        int32_t kind;
    };
    void ShowChatMessage(uint32_t senderId, const std::string& text, const std::string& name, int32_t kind) override
    {
        lines.push_back({senderId, text, name, kind});
    }
    void SelectChatTarget(int32_t kind, int32_t id) override { targets.push_back({kind, id}); }
    // The last argument is dropped; only the text and dialog id can be checked.
    void AskQuestion(const std::string& text, int32_t dialogId, int32_t) override
    {
        questions.push_back({text, dialogId});
    }
    void RebuildChatRooms() override { ++rebuilds; }

    std::vector<Line> lines;
    std::vector<std::pair<int32_t, int32_t>> targets;
    std::vector<std::pair<std::string, int32_t>> questions;
    int32_t rebuilds = 0;
};
