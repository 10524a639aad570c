// SPDX-License-Identifier: GPL-2.0-or-later
// VORN: parses the platform flags, builds the machine and runs the shell.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "console/markup.h"
#include "console/text_console.h"
#include "headless/headless_run.h"
#include "platform/bus_factory.h"
#include "platform/console_speaker.h"
#include "platform/data_dirs.h"
#include "platform/options.h"
#include "platform/real_clock.h"
#include "platform/stop_signals.h"
#include "platform/terminal.h"
#include "platform/terminal_keyboard.h"
#include "platform/trace_bus.h"
#include "shell/drive_database_option.h"
#include "shell/shell.h"
#include "vorn.h"

// The terminal library keeps the small record of a newterm() that failed (an unknown TERM)
// and has no call that frees it. Under the leak checker that would turn the refusal's exit
// status 2 into 1, so that one record is not reported; every other leak still is.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the sanitizer runtime looks up
extern "C" const char* __lsan_default_suppressions() {
  return "leak:new_prescr\n";
}

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "vorn: %s\n", message.c_str());
  return 2;
}

// A trace that stops is told on the screen at once, in light red; at the prompt the line
// typed so far is dropped and a fresh prompt follows, so that the message stands apart.
void ReportTraceFailure(vorn::Vorn& v, const std::string& reason) {
  if (v.con().WhereX() != 1) vorn::LineBreak(v);
  vorn::PrintMarkup(v, R"(\12Cannot write the trace: )" + reason + ".");
  vorn::LineBreak(v);
  vorn::PrintMarkup(v, R"(\12It ends here; the trace file is incomplete.)");
  vorn::LineBreak(v);
  v.shell.command_line.clear();
  v.shell.prompt_pending = true;
}

// What the console run takes over from the start-up besides the bus and the clock.
struct ConsoleRun {
  vorn::ReservedFiles reserved;
  vorn::BusDescription bus_info;
  std::optional<std::filesystem::path> drivedb;
  bool ascii = false;
};

int RunOnTerminal(vorn::PortBus& bus, vorn::TraceBus* trace, vorn::RealClock& clock,
                  ConsoleRun run) {
  vorn::TextConsole console;
  vorn::Display display;
  int code = 0;
  {
    vorn::Terminal terminal(stdout, stdin, nullptr, true, run.ascii);
    vorn::TerminalKeyboard keys(STDIN_FILENO, terminal, console);
    vorn::ConsoleSpeaker speaker(STDIN_FILENO);
    console.SetBellHandler([&] { terminal.Beep(); });
    clock.SetWaitHook([&] { terminal.Flush(console, false); });
    vorn::Machine machine{bus, clock, keys, speaker, console};
    vorn::Vorn v(machine, std::filesystem::current_path());
    v.display = terminal.display();
    display = terminal.display();
    v.data_dirs = vorn::ProgramDataDirs();
    v.reserved = std::move(run.reserved);
    v.bus_info = run.bus_info;
    vorn::UseDriveDatabase(v, run.drivedb);
    if (trace) {
      trace->SetFailureHandler([&](const std::string& why) { ReportTraceFailure(v, why); });
      // Each command ends at the prompt, where VORN waits for the user: the trace is then
      // complete for `tail -f` and after a hang, without a write per access.
      keys.SetUserWaitHook([trace] { trace->Flush(); });
    }
    code = vorn::RunShell(v);
    keys.SetUserWaitHook(nullptr);
    if (trace) trace->SetFailureHandler(nullptr);
    clock.SetWaitHook(nullptr);
    console.SetBellHandler(nullptr);
  }
  // The terminal is back to normal: leave the banner in it.
  std::fputs(vorn::ScreenAsAnsiText(console, display).c_str(), stdout);
  return code;
}

// The trace closed whole, the drives' state saved and their locks given back; a run that
// SIGTERM or SIGHUP ended then ends by that signal, so that the caller sees it.
int EndRun(std::unique_ptr<vorn::PortBus> bus, vorn::TraceBus* trace, int code) {
  if (trace) {
    trace->Close();
    if (!trace->failure().empty()) std::fprintf(stderr, "vorn: %s\n", trace->failure().c_str());
  }
  bus.reset();
  if (const int sig = vorn::PendingTermination()) {
    std::signal(sig, SIG_DFL);
    std::raise(sig);
  }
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
    std::fputs(vorn::VersionText().c_str(), stdout);
    return 0;
  }
  if (options.print_bench) {
    std::fputs(vorn::DefaultBenchText().c_str(), stdout);
    return 0;
  }
  try {
    std::string error;
    vorn::RealClock clock;
    // --drivedb names a database that must be readable; Debian's is taken as it comes.
    std::optional<std::filesystem::path> drivedb;
    if (options.drivedb) {
      drivedb = *options.drivedb;
      if (const std::string problem = vorn::DriveDatabaseProblem(*drivedb); !problem.empty())
        return Fail(problem);
    }
    const bool headless = options.headless.mode != vorn::HeadlessMode::None;
    // Caught before the bus opens, so that a stop during a slow start-up still ends cleanly.
    const volatile std::sig_atomic_t* stop = headless ? &vorn::CatchStopSignals() : nullptr;
    vorn::ReservedFiles reserved;
    auto bus = vorn::MakeBus(options, clock, error, &reserved);
    if (!bus) return Fail(error);
    if (!headless && !vorn::CheckTerminal(STDIN_FILENO, STDOUT_FILENO, error)) return Fail(error);
    auto* trace = dynamic_cast<vorn::TraceBus*>(bus.get());
    const int code = headless ? vorn::RunHeadless({.bus = *bus,
                                                   .clock = clock,
                                                   .bus_info = vorn::DescribeBus(options),
                                                   .reserved = std::move(reserved),
                                                   .dir = std::filesystem::current_path(),
                                                   .stop = *stop,
                                                   .err_is_terminal = isatty(STDERR_FILENO) == 1},
                                                  options.headless)
                              : RunOnTerminal(*bus, trace, clock,
                                              {.reserved = std::move(reserved),
                                               .bus_info = vorn::DescribeBus(options),
                                               .drivedb = drivedb,
                                               .ascii = options.ascii});
    return EndRun(std::move(bus), trace, code);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
