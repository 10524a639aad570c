#include "support/shell_harness.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <system_error>

#include "console/cp866_text.h"
#include "device/config_file.h"
#include "shell/shell.h"

namespace vorn::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vorn-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary folder";
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ShellHarness::ShellHarness(PortBus* bus, TimeOfDay start)
    : clock(start),
      machine{bus ? *bus : floating, clock, keys, speaker, console},
      v(machine, dir.path()) {
  keys.SetExhaustedHandler([] {
    ADD_FAILURE() << "a blocking key read found the script used up";
    throw BlockingReadWithNoKeys{};
  });
}

void ShellHarness::Type(std::string_view utf8, uint64_t due_us) {
  keys.PushText(Utf8ToCp866(utf8), due_us);
}

void ShellHarness::Start() {
  if (startup_device && !std::filesystem::exists(v.File("vorn.cfg")))
    StoreConfigKey(v, "#DEVICE", std::to_string(*startup_device));
  StartShell(v);
}

void ShellHarness::Run(uint64_t max_turns) {
  for (uint64_t turn = 0; turn < max_turns; ++turn) {
    if (v.shell.exit_requested) {
      exit_code = FinishShell(v);
      return;
    }
    if (keys.Empty() && !v.shell.prompt_pending) return;
    // As the shell's idle rest, which lets keys due later come up.
    if (!keys.Empty()) keys.RestUntilKey();
    ShellTurn(v);
  }
  ADD_FAILURE() << "the shell did not become idle within " << max_turns << " turns";
}

void ShellHarness::Command(std::string_view utf8) {
  Type(utf8);
  Key(kEnter);
  Run();
}

std::string ShellHarness::Text(int column, int row, int length) const {
  std::string raw;
  for (int c = column; c < column + length && c <= TextConsole::kColumns; ++c)
    raw.push_back(static_cast<char>(console.GetCell(c, row).ch));
  return Cp866ToUtf8(raw);
}

std::string ShellHarness::Row(int row) const {
  std::string text = Text(1, row, TextConsole::kColumns);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace vorn::test
