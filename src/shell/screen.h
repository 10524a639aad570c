// The fixed screen areas: start-up screen, command area, clock, direct cell writes.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorn {

struct Vorn;

// The command area: columns 1-59, rows 3-24.
inline constexpr int kCommandLeft = 1, kCommandTop = 3, kCommandRight = 59, kCommandBottom = 24;

void DrawStartupScreen(Vorn& v);
// The whole screen as the text window, light grey on black, cleared; the cursor at its top-left.
void ClearWholeScreen(Vorn& v);
void DrawClock(Vorn& v);
// Text window back to the command area, cursor to SavedCursor.
void RestoreCommandArea(Vorn& v);
void SaveCursor(Vorn& v);  // the current window's cursor into SavedCursor
// Straight into screen cells (screen coordinates), no markup, no cursor movement.
void PutTextAttr(Vorn& v, int column, int row, uint8_t attr, std::string_view text);
void PutTextColors(Vorn& v, int column, int row, int foreground, int background,
                   std::string_view text);

}  // namespace vorn
