// SPDX-License-Identifier: GPL-2.0-or-later
// The fixed screen areas: start-up screen, command area, clock, direct cell writes.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorn {

struct Console;

// The command area: columns 1-59, rows 3-24.
inline constexpr int kCommandLeft = 1, kCommandTop = 3, kCommandRight = 59, kCommandBottom = 24;

// The whole screen as the text window, light grey on black, cleared; the cursor at its top-left.
void ClearWholeScreen(Console& c);
void DrawClock(Console& c);
// Reads the time of day and redraws the clock when its second has changed (or it was never
// drawn).
void TickClock(Console& c);
// Cursor to column 1 of its row and clear to the end of the row.
void ClearCurrentLine(Console& c);
// Text window back to the command area, cursor to SavedCursor.
void RestoreCommandArea(Console& c);
void SaveCursor(Console& c);  // the current window's cursor into SavedCursor
// Straight into screen cells (screen coordinates), no markup, no cursor movement.
void PutTextAttr(Console& c, int column, int row, uint8_t attr, std::string_view text);
void PutTextColors(Console& c, int column, int row, int foreground, int background,
                   std::string_view text);
// A read-out field: `text` right-aligned in the `width` cells from `column`. A longer text
// keeps the field's right end and takes as many cells before it as it needs.
void PutFieldAttr(Console& c, int column, int row, uint8_t attr, std::string_view text, int width);

}  // namespace vorn
