// A Vorn on a virtual machine, for scenario tests.
//
//   ShellHarness h;                  // floating bus; or ShellHarness h(&my_bus);
//   h.Start();                       // start-up screen, prompt pending
//   h.Type("scan\r");                // UTF-8 text, converted to CP866 key codes
//   h.Extended(kF3);                 // 0 then the scan code
//   h.Run();                         // turns until idle at an empty prompt (or EXIT)
//   EXPECT_EQ(h.Row(3), "VORN>SCAN");
//   EXPECT_EQ(h.Attr(1, 3), 0x09);
//
// Time is virtual (h.clock) and passes only in waits; Run() rests before each turn as the
// shell does, up to 1 ms and never past the next key, so keys due later arrive. A blocking read
// with no key left fails the test and throws out of the system code. The Vorn's dir is a fresh
// temporary folder, removed with the harness.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "console/text_console.h"
#include "platform/virtual_machine.h"
#include "vorn.h"

namespace vorn::test {

// Second codes of the extended keys.
inline constexpr uint8_t kAltX = 0x2D, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kShiftF3 = 0x56,
                         kShiftF4 = 0x57, kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D;
inline constexpr uint8_t kEnter = 13, kEsc = 27, kBackspace = 8, kCtrlBackspace = 127;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct BlockingReadWithNoKeys {};  // thrown when the script runs out in a blocking read

class ShellHarness {
 public:
  explicit ShellHarness(PortBus* bus = nullptr, TimeOfDay start = {9, 0, 0, 0});

  VirtualClock clock;
  ScriptedKeyboard keys{clock};
  RecordingSpeaker speaker{clock};
  FloatingBus floating;
  TextConsole console;
  Machine machine;
  TempDir dir;
  Vorn v;
  std::optional<int> exit_code;  // set once the loop ended through EXIT

  // Keys, due now (or at `due_us` of virtual time).
  void Type(std::string_view utf8, uint64_t due_us = 0);
  void Key(uint8_t code, uint64_t due_us = 0) { keys.Push(code, due_us); }
  void Extended(uint8_t scan_code, uint64_t due_us = 0) { keys.PushExtended(scan_code, due_us); }

  // The device a vorn.cfg written before Start() names, so that start-up selects it without
  // the PORT list; nullopt leaves the folder as it is (a first run shows the list).
  std::optional<int> startup_device = 1;

  void Start();  // StartShell
  // Runs turns until the script is used up and the prompt is drawn (the line may hold typed
  // text), or EXIT
  // ran (then the exit sequence runs too and exit_code is set). Fails after max_turns.
  void Run(uint64_t max_turns = 1'000'000);
  // Types text, then Enter, and runs.
  void Command(std::string_view utf8);

  // Screen inspection in screen coordinates; text is CP866 turned into UTF-8.
  std::string Row(int row) const;  // the whole row, trailing blanks removed
  std::string Text(int column, int row, int length) const;
  uint8_t Attr(int column, int row) const { return console.GetCell(column, row).attr; }
  // The cursor in screen coordinates.
  int CursorX() const { return console.CursorScreenX(); }
  int CursorY() const { return console.CursorScreenY(); }
};

}  // namespace vorn::test
