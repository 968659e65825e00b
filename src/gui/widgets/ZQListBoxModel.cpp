/*
 * Turns a list's font and arrow sizes into scroll track measures, and keeps the lines, the
 * selection and the first visible line in step. The key methods change only the selection and may
 * leave it out of range; ClampSelection then brings it back and FollowSelection scrolls the view
 * to it, in that order. The track works the other way round: TrackPosition yields a first line,
 * and ScrollTo moves the view to one and drags the selection along.
 */
#include "gui/widgets/ZQListBoxModel.h"

#include <algorithm>

ZQListGeometry ZQListGeometry::Compute(int32_t glyphHeight, int32_t charPitch, int32_t minLineHeight,
                                       int32_t listWidth, int32_t listHeight, int32_t arrowWidth,
                                       int32_t arrowHeight, int32_t itemCount)
{
    ZQListGeometry g;
    g.lineHeight = glyphHeight + 3 < minLineHeight ? minLineHeight : glyphHeight + 3;
    g.width = listWidth * charPitch;
    g.height = listHeight * g.lineHeight;
    g.arrowWidth = arrowWidth;
    g.arrowHeight = arrowHeight;
    // Counts the possible values of firstVisible: 10 items in a view of 4 give 7, so it runs from
    // 0 to 6.
    g.positions = std::max(1, itemCount - listHeight + 1);
    // Arrows taller than the track leave it no length, rather than a
    // length wrapped round to four billion.
    g.step = float(std::max(0, g.height + 6 - 2 * arrowHeight)) / float(g.positions);
    return g;
}

ZQRect ZQListGeometry::DrawnThumb(int32_t x, int32_t y, int32_t firstVisible) const
{
    const int32_t top = y + arrowHeight - 5 + int32_t(float(firstVisible) * step);
    const int32_t bottom = top + (step >= 3 ? int32_t(step) : 3);
    return {x + width + 6, x + width + 6 + arrowWidth, top, bottom};
}

ZQRect ZQListGeometry::ThinkThumb(int32_t x, int32_t y, int32_t firstVisible) const
{
    const int32_t top = y + arrowHeight - 7 + int32_t(float(firstVisible) * step);
    return {x + width + 7, x + width + arrowWidth + 4, top, top + int32_t(std::max(step, 7.0f))};
}

bool ZQListGeometry::TrackPosition(int32_t x, int32_t y, const ZQPoint& mouse, int32_t* first) const
{
    if (!(step > 0))
        return false;
    if (!(x + width + 7 < mouse.x && mouse.x < x + width + arrowWidth + 4))
        return false;
    if (!(y + arrowHeight - 5 < mouse.y && mouse.y < y + height - arrowHeight - 5))
        return false;
    // The topmost accepted pixel gives -1 here, hence the floor at 0; with a step of 6, 20 pixels
    // along the track give position 3.
    const float along = float(std::max(0, mouse.y - y - arrowHeight + 3));
    *first = std::clamp(int32_t(along / step), 0, positions - 1);
    return true;
}

void ZQListBoxModel::Add(const std::vector<std::string>& lines, ZQColour colour)
{
    for (const std::string& line : lines)
        items.push_back({line, 0, colour});
    selected = Count() - 1;
    // The unsigned compare makes other negative limits too large to reach. With maxItems 5 and 7
    // lines, two go from the front and the selection moves from 6 to 4.
    if (maxItems != -1 && uint32_t(Count()) > uint32_t(maxItems)) {
        items.erase(items.begin(), items.begin() + (Count() - maxItems));
        selected = std::min(std::max(selected, 0), Count() - 1);
    }
}

void ZQListBoxModel::Clear()
{
    items.clear();
    firstVisible = 0;
    selected = -1;
}

void ZQListBoxModel::SetSelection(int32_t value)
{
    if (value == -1 || items.empty()) {
        selected = -1;
        return;
    }
    // A negative value other than -1 wraps to a huge unsigned one and so selects the last line.
    selected = int32_t(std::min(uint32_t(value), uint32_t(Count() - 1)));
}

bool ZQListBoxModel::SelectText(const std::string& text)
{
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].text == text) {
            selected = int32_t(i);
            return true;
        }
    }
    return false;
}

bool ZQListBoxModel::SelectData(intptr_t data)
{
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].userData == data) {
            selected = int32_t(i);
            return true;
        }
    }
    return false;
}

void ZQListBoxModel::LineUp()
{
    if (scrollOnly) {
        // One line above the view makes FollowSelection scroll up by one; at the top this gives
        // -1, which ClampSelection turns into 0.
        selected = firstVisible - 1;
        return;
    }
    selected = selected - 1 == -1 ? 0 : std::min(selected - 1, Count() - 1);
}

void ZQListBoxModel::LineDown()
{
    if (scrollOnly) {
        // The line just below the view: with firstVisible 2 and listHeight 4 it is 6, and
        // FollowSelection then sets firstVisible to 3.
        selected = firstVisible + listHeight;
        return;
    }
    selected = std::min(selected + 1, Count() - 1);
    if (selected == -1)
        selected = 0;
}

void ZQListBoxModel::PageUp()
{
    if (scrollOnly) {
        selected = firstVisible - 1;
        return;
    }
    selected = selected <= listHeight ? 0 : selected - listHeight;
}

void ZQListBoxModel::PageDown()
{
    if (scrollOnly) {
        selected = firstVisible + listHeight;
        return;
    }
    selected = std::min(selected + listHeight, Count() - 1);
}

void ZQListBoxModel::ClickLine(uint32_t offset)
{
    const int64_t line = int64_t(firstVisible) + int64_t(offset);
    selected = line == -1 ? 0 : int32_t(std::min<int64_t>(line, Count() - 1));
}

void ZQListBoxModel::ClampSelection()
{
    // std::clamp needs a low bound that is not above its high one, so the empty list is handled
    // first.
    selected = items.empty() ? -1 : std::clamp(selected, 0, Count() - 1);
}

void ZQListBoxModel::FollowSelection()
{
    if (selected < firstVisible)
        firstVisible = selected;
    else if (selected >= firstVisible + listHeight)
        firstVisible = selected - listHeight + 1;
    firstVisible = std::max(firstVisible, 0);
}

void ZQListBoxModel::ScrollTo(int32_t first, int32_t positions)
{
    firstVisible = std::clamp(first, 0, std::max(positions - 1, 0));
    // Pulling the selection inside the view keeps the next FollowSelection from undoing the
    // scroll.
    if (selected < firstVisible)
        selected = firstVisible;
    else if (selected >= firstVisible + listHeight)
        selected = firstVisible + listHeight - 1;
}

// The pointer leads into the item vector, so a later Add or Clear can leave it dangling.
ListItem* ZQListBoxModel::Selected()
{
    return selected >= 0 && selected < Count() ? &items[size_t(selected)] : nullptr;
}

const ListItem* ZQListBoxModel::Selected() const
{
    return selected >= 0 && selected < Count() ? &items[size_t(selected)] : nullptr;
}

std::vector<std::string> SplitListText(std::string_view bytes, int32_t listWidth)
{
    const size_t limit = size_t(std::max(listWidth, 1));
    std::vector<std::string> lines;
    std::string line;
    size_t blank = std::string::npos;
    for (char b : bytes.substr(0, kListTextFileCap)) {
        if (b == '\r') {
            lines.push_back(line);
            line.clear();
            blank = std::string::npos;
            continue;
        }
        if (b == '\n')
            continue;
        if (b == ' ')
            blank = line.size();
        if (line.size() < limit) {
            line.push_back(b);
            continue;
        }
        // A blank would have been noted just above, so b is not a blank here and the line is cut
        // at the limit.
        if (blank == std::string::npos) {
            lines.push_back(line);
            line.assign(1, b);
            continue;
        }
        // Break at the last blank; what followed it starts the next line.
        lines.push_back(line.substr(0, blank));
        // With listWidth 8, "hello world" fills up as "hello wo"; the r then emits "hello" and the
        // next line starts as "wor".
        line = blank < line.size() ? line.substr(blank + 1) : std::string();
        if (b != ' ')
            line.push_back(b);
        blank = std::string::npos;
    }
    return lines;
}
