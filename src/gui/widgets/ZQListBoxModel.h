#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/ZQColour.h"
#include "engine/render/ZQRect.h"

// One line of a list. The data is pointer-sized: scenes attach their own
// records as well as plain numbers.
struct ListItem {
    std::string text;
    intptr_t userData = 0;
    ZQColour colour{};
};

// Where the parts of a list box lie, from its line font and its arrows.
struct ZQListGeometry {
    int32_t lineHeight = 0;  // L: the line pitch
    int32_t width = 0;       // w
    int32_t height = 0;      // h
    int32_t arrowWidth = 0;  // aw
    int32_t arrowHeight = 0; // ah
    int32_t positions = 1;   // n: scroll positions
    float step = 0;          // s: track pixels per scroll position, never negative

    // glyphHeight and charPitch come from the line font; minLineHeight,
    // listWidth and listHeight from the type.
    static ZQListGeometry Compute(int32_t glyphHeight, int32_t charPitch, int32_t minLineHeight, int32_t listWidth,
                                  int32_t listHeight, int32_t arrowWidth, int32_t arrowHeight, int32_t itemCount);
    // The thumb as drawn and clicked.
    ZQRect DrawnThumb(int32_t x, int32_t y, int32_t firstVisible) const;
    // The thumb area cleared every frame.
    ZQRect ThinkThumb(int32_t x, int32_t y, int32_t firstVisible) const;
    // The first visible line for a press on the track at mouse; false when
    // the mouse is not strictly inside the track or the track has no length.
    bool TrackPosition(int32_t x, int32_t y, const ZQPoint& mouse, int32_t* firstVisible) const;
};

// The lines of a list box with its selection and view, free of any element.
class ZQListBoxModel {
public:
    // Appends each line, selects the last one and drops the oldest beyond
    // maxItems.
    void Add(const std::vector<std::string>& lines, ZQColour colour);
    void Clear();
    // -1 or an empty list give -1, else min(value, count - 1) compared unsigned.
    void SetSelection(int32_t value);
    bool SelectText(const std::string& text);
    bool SelectData(intptr_t data);
    // Line and page keys; the arrows act as the line keys.
    void LineUp();
    void LineDown();
    void PageUp();
    void PageDown();
    // Selects the line at offset lines below the first visible one.
    void ClickLine(uint32_t offset);
    // Every frame: the selection within the items, then (unless the track
    // is held) the view follows the selection.
    void ClampSelection();
    void FollowSelection();
    // A press on the track: the view moves and pulls the selection into it.
    void ScrollTo(int32_t first, int32_t positions);

    ListItem* Selected();
    const ListItem* Selected() const;
    const std::vector<ListItem>& Items() const { return items; }
    int32_t Count() const { return int32_t(items.size()); }

    int32_t listHeight = 0;
    int32_t firstVisible = 0;
    int32_t selected = 0;
    int32_t maxItems = -1;
    bool scrollOnly = false;

private:
    std::vector<ListItem> items;
};

// Longest text file a list box reads; the rest of a longer one is left out.
inline constexpr size_t kListTextFileCap = 1u << 20;

// Breaks the bytes of a text file into list lines of at most listWidth
// bytes: a carriage return ends a line, line feeds are dropped, a full line
// breaks at its last blank, and text after the last carriage return is left
// out.
std::vector<std::string> SplitListText(std::string_view bytes, int32_t listWidth);
