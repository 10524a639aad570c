// VORN: parses the platform flags, builds the machine and runs the shell.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "console/text_console.h"
#include "platform/bus_factory.h"
#include "platform/console_speaker.h"
#include "platform/data_dirs.h"
#include "platform/options.h"
#include "platform/real_clock.h"
#include "platform/terminal.h"
#include "platform/terminal_keyboard.h"
#include "shell/shell.h"
#include "vorn.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "vorn: %s\n", message.c_str());
  return 2;
}

int RunOnTerminal(vorn::PortBus& bus, vorn::RealClock& clock) {
  vorn::TextConsole console;
  int code = 0;
  {
    vorn::Terminal terminal(stdout, stdin, nullptr, true);
    vorn::TerminalKeyboard keys(STDIN_FILENO, terminal, console);
    vorn::ConsoleSpeaker speaker(STDIN_FILENO);
    console.SetBellHandler([&] { terminal.Beep(); });
    clock.SetWaitHook([&] { terminal.Flush(console, false); });
    vorn::Machine machine{bus, clock, keys, speaker, console};
    vorn::Vorn v(machine, std::filesystem::current_path());
    v.data_dirs = vorn::ProgramDataDirs();
    code = vorn::RunShell(v);
    clock.SetWaitHook(nullptr);
    console.SetBellHandler(nullptr);
  }
  // The terminal is back to normal: leave the banner in it.
  std::fputs(vorn::ScreenAsAnsiText(console).c_str(), stdout);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  const vorn::ParsedOptions parsed = vorn::ParseOptions(argc, argv);
  const vorn::Options& options = parsed.options;
  if (!parsed.error.empty()) return Fail(parsed.error + " (vorn --help lists the options)");
  if (options.help) {
    std::fputs(vorn::UsageText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::puts("vorn " VORN_VERSION);
    return 0;
  }
  if (options.print_bench) {
    std::fputs(vorn::DefaultBenchText().c_str(), stdout);
    return 0;
  }
  try {
    std::string error;
    vorn::RealClock clock;
    auto bus = vorn::MakeBus(options, clock, error);
    if (!bus) return Fail(error);
    if (!vorn::CheckTerminal(STDIN_FILENO, STDOUT_FILENO, error)) return Fail(error);
    return RunOnTerminal(*bus, clock);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
