// SPDX-License-Identifier: GPL-2.0-or-later
// Inside the QEMU guest: opens a real bus as VORN does, then drives each named device at
// register level and prints one line per check ("CHECK 1 identify: PASS ..."), which the
// host harness compares with the disks it attached. Exit status: 0 all passed, 1 a check
// failed, 2 the bus could not be opened (its sentence on stderr, as VORN prints it).
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "guest_bench.h"
#include "guest_drive.h"
#include "guest_read_probe.h"
#include "guest_scan.h"
#include "guest_tools.h"
#include "platform/bus_factory.h"

namespace vorn::guest {
namespace {

// Main reads the arguments and runs one mode: the read probe, a sector tool or its floor, a scan,
// a bench, or the register checks followed by the write checks. Those checks pass each result
// through Report, which prints a line and adds to one of the two counters here; the counters give
// the closing summary and the exit status. The other modes leave the counters alone and return a
// status of their own. In CheckDevice the order matters, since the sector count and model from
// identify are what later checks compare with.
int passed = 0, failed = 0;

void Report(int n, const char* name, bool ok, const std::string& detail = "") {
  std::printf("CHECK %d %s: %s%s%s\n", n, name, ok ? "PASS" : "FAIL", detail.empty() ? "" : " ",
              detail.c_str());
  std::fflush(stdout);
  (ok ? passed : failed)++;
}

std::string Hex(uint8_t v) {
  char b[4];
  std::snprintf(b, sizeof b, "%02X", v);
  return b;
}

// Both registers are read at the moment of the call, so this must run before another command
// replaces them.
std::string Registers(Drive& d) {
  return "st=" + Hex(d.Status()) + " err=" + Hex(d.Reg(1));
}

// Commands that the drive must refuse: SG_IO asks for the data block first, ports do not.
bool Aborts(Drive& d, uint8_t command, uint32_t lba) {
  d.TaskFile(0, 1, lba, uint8_t(0x40 | d.dev), command);
  if (!d.WaitNotBusy(3000)) return false;
  // DRQ here means the drive wants its 512 bytes first; a block of zeros is handed over so that
  // the command can reach its refusal.
  if (d.Status() & 0x08) {
    std::vector<uint16_t> block(256, 0);
    d.bus.OutWords(d.base, block);
    if (!d.WaitNotBusy(3000)) return false;
  }
  // BSY and DRQ must be clear with ERR set, and the error register must show ABRT: status 51h
  // masks to 01h and passes, 58h masks to 08h and fails.
  return (d.Status() & 0x89) == 0x01 && (d.Reg(1) & 0x04);
}

void CheckDevice(PortBus& bus, Clock& clock, int n) {
  Drive d(bus, clock, n);
  bus.Out8(uint16_t(d.base + 6), uint8_t(0xA0 | d.dev));
  // A reset leaves a signature of 1 in both the count and sector registers, which has to be read
  // before any task file overwrites it.
  const bool reset = d.SoftReset();
  // Each result is taken before its registers are shown: argument order is unspecified.
  Report(n, "reset", reset && d.Reg(2) == 0x01 && d.Reg(3) == 0x01,
         "cnt=" + Hex(d.Reg(2)) + " sec=" + Hex(d.Reg(3)) + " " + Registers(d));

  Identity id;
  const bool identified = Identify(d, id);
  Report(n, "identify", identified,
         "model='" + id.model + "' serial='" + id.serial + "' firmware='" + id.firmware +
             "' sectors=" + std::to_string(id.sectors));
  if (!identified) return;

  d.TaskFile(0, 0, 0, uint8_t(0x40 | d.dev), 0xF8);
  const bool native = d.WaitNotBusy(3000) && !(d.Status() & 0x01);
  // The drive returns its highest address, not a count, in the LBA registers: a disk of 2048
  // sectors answers 2047.
  const uint32_t max = d.LbaBack();
  Report(n, "native-max", native && max + 1 == id.sectors, "max=" + std::to_string(max));

  d.TaskFile(0, 255, 0, uint8_t(0x40 | d.dev), 0x40);
  // DRDY and DSC must be set and ERR clear, so 50h passes and 51h fails.
  const bool verified = d.WaitNotBusy(3000) && (d.Status() & 0x51) == 0x50;
  Report(n, "verify", verified, Registers(d));

  d.TaskFile(0, 1, 0, uint8_t(0xE0 | d.dev), 0x20);
  std::array<uint16_t, 256> sector{};
  bool read = d.WaitNotBusy(3000) && (d.Status() & 0x09) == 0x08;
  if (read) d.bus.InWords(d.base, sector);
  std::string head(reinterpret_cast<const char*>(sector.data()), 32);
  // Cuts the text at its first zero byte; with none among the 32, the string's own terminator
  // stops strlen at 32.
  head.resize(std::strlen(head.c_str()));
  Report(n, "read", read && !(d.Status() & 0x08), "head='" + head + "'");

  // The address offered is the native maximum just read, so a drive that accepted the command
  // would keep its size.
  const bool set_max_aborts = Aborts(d, 0xF9, max);
  Report(n, "set-max-aborts", set_max_aborts, Registers(d));
  const bool security_aborts = Aborts(d, 0xF2, 0);
  Report(n, "security-aborts", security_aborts, Registers(d));

  bus.Out8(uint16_t(d.base + 6), uint8_t(0xA0 | d.dev));
  bus.Out8(uint16_t(d.base + 7), 0xE0);
  const bool standby = d.WaitNotBusy(3000);
  Identity again;
  // A clear BSY is not enough: the stopped drive must complete an IDENTIFY and give the same model
  // as before.
  const bool answers = standby && Identify(d, again) && again.model == id.model;
  Report(n, "stop-then-answers", answers, Registers(d));
}

// Writes sector 100 with a pattern naming the device and reads it back; the host finds the
// pattern in the image after power-off.
void CheckWrite(PortBus& bus, Clock& clock, int n) {
  Drive d(bus, clock, n);
  std::array<uint8_t, 512> bytes{};
  // Fills the sector with its byte offsets modulo 256; the mark and its terminator then cover the
  // start, so for device 1 the offsets resume at byte 13.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
  const std::string mark = "VORN-WRITE-" + std::to_string(n);
  std::memcpy(bytes.data(), mark.c_str(), mark.size() + 1);
  std::array<uint16_t, 256> out{}, in{};
  // The first byte of each pair is the low half of the word: 'V' and 'O' (56h, 4Fh) become 4F56h.
  for (size_t i = 0; i < out.size(); ++i) out[i] = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
  d.TaskFile(0, 1, 100, uint8_t(0xE0 | d.dev), 0x30);
  bool ok = d.WaitNotBusy(3000) && (d.Status() & 0x09) == 0x08;
  if (ok) bus.OutWords(d.base, out);
  // DRQ must have dropped after the 256 words; if it is still up, the drive wants more data than
  // the one sector.
  ok = ok && d.WaitNotBusy(3000) && (d.Status() & 0x09) == 0;
  const std::string after_write = Registers(d);
  d.TaskFile(0, 1, 100, uint8_t(0xE0 | d.dev), 0x20);
  ok = ok && d.WaitNotBusy(3000) && (d.Status() & 0x09) == 0x08;
  if (ok) bus.InWords(d.base, in);
  ok = ok && in == out;
  Report(n, "write-read-back", ok, after_write);
}

// VORN's pass over first..last on each device, one line each: "SCAN 1: 2.345678 s, ...".
int Scan(PortBus& bus, const std::vector<int>& devices, int32_t first, int32_t last, bool read,
         ScanScreen screen) {
  for (int n : devices) {
    ScanTiming t;
    if (!TimeScanPass(bus, n, first, last, read, t, screen)) return 1;
    std::printf("\nSCAN %d: %.6f s, %d blocks, %d flagged\n", n, t.seconds, t.blocks, t.flagged);
    std::fflush(stdout);
  }
  return 0;
}

// An unknown name leaves screen unchanged and returns false, which sends Main to its usage text.
bool ParseScreen(const std::string& where, ScanScreen& screen) {
  const std::pair<const char*, ScanScreen> kScreens[] = {{"console", ScanScreen::kConsole},
                                                         {"unpaced", ScanScreen::kUnpaced},
                                                         {"pty", ScanScreen::kPty},
                                                         {"paced-pty", ScanScreen::kPacedPty},
                                                         {"none", ScanScreen::kNone}};
  for (const auto& [name, value] : kScreens) {
    if (where != name) continue;
    screen = value;
    return true;
  }
  return false;
}

// A sector tool over first..last of one device, by VORN ("TOOL 1 tof: 1.234567 s, ...") or
// by the floor's bare loop ("FLOOR 1 tof: ...").
struct ToolRun {
  // Stays empty unless --tool or --floor was given; a value here makes Main run the tool and pass
  // over scan, bench and checks.
  std::optional<SectorTool> tool;
  bool floor = false;
  int32_t first = 0, last = -1;
  std::string file = "/tmp/vorn-tool.img";
  std::string screen_to;   // empty: the console
  std::string floor_path;  // the floor's SG_IO node, when not the disk VORN opens
};

int RunSectorTool(const Options& options, Clock& clock, int n, const ToolRun& run) {
  std::string path;
  for (const auto& s : options.sgio)
    if (s.number == n) path = s.path;
  double seconds = 0;
  bool ok = false;
  std::string error;
  // The SG_IO floor opens the node itself, so no bus is made for it.
  if (run.floor && !path.empty()) {
    ok = TimeFloor(n, *run.tool, run.first, run.last,
                   run.floor_path.empty() ? path : run.floor_path, run.file, seconds);
  } else if (auto bus = MakeBus(options, clock, error)) {
    // TimeFloor asks for no port access of its own; the bus made above stays open throughout its
    // port loop.
    ok = run.floor ? TimeFloor(n, *run.tool, run.first, run.last, "", run.file, seconds)
                   : TimeSectorTool(*bus, n, *run.tool, run.first, run.last, run.file,
                                    run.screen_to, seconds);
  } else {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  if (!ok) return 1;
  std::printf("\n%s %d %s: %.6f s, %d sectors\n", run.floor ? "FLOOR" : "TOOL", n,
              SectorToolName(*run.tool), seconds, run.last - run.first + 1);
  std::fflush(stdout);
  return 0;
}

bool ParseToolArgs(const std::string& a, const char* name, const char* range, ToolRun& run) {
  if (a != "--tool" && a != "--floor") return false;
  // run is written before the range is checked, so after a false return its contents must not be
  // used; Main stops with the usage text.
  run.tool = ParseSectorTool(name);
  run.floor = a == "--floor";
  return run.tool && std::sscanf(range, "%d:%d", &run.first, &run.last) == 2 && run.first >= 0 &&
         run.last >= run.first;
}

int Main(int argc, char** argv) {
  // vorn_guest_check --read-probe DISK COMMANDS [ERROR_DISK BLOCK]: no bus of VORN's.
  if (argc >= 4 && std::string(argv[1]) == "--read-probe")
    return RunReadProbe(argv[2], std::stoi(argv[3]), argc >= 6 ? argv[4] : "",
                        argc >= 6 ? uint32_t(std::stoul(argv[5])) : 0)
               ? 0
               : 1;
  ToolRun tool_run;
  Options options;
  std::vector<int> devices, writes;
  std::vector<std::string> sgio_paths;
  double bench_seconds = 0;
  // An end below the start means no scan was asked for, which is what the later test of scan_last
  // against scan_first relies on.
  int32_t scan_first = 0, scan_last = -1;
  bool scan_read = false;
  ScanScreen scan_screen = ScanScreen::kConsole;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--ports") {
      options.ports = true;
    } else if (a == "--sgio" && has_value) {
      const std::string v = argv[++i];
      const auto colon = v.find(':');
      SgioDevice s;
      // Only a colon at index 2 or lower splits off a number, which leaves room for two digits:
      // 1:/dev/sda gives 1 and /dev/sda, while a path with a later colon stays whole.
      if (colon != std::string::npos && colon <= 2) {
        s.number = std::stoi(v.substr(0, colon));
        s.path = v.substr(colon + 1);
      } else {
        s.path = v;
      }
      options.sgio.push_back(s);
    } else if (a == "--device" && has_value) {
      devices.push_back(std::stoi(argv[++i]));
    } else if (a == "--write" && has_value) {
      writes.push_back(std::stoi(argv[++i]));
    } else if (a == "--bench" && has_value) {
      bench_seconds = std::stod(argv[++i]);
    } else if ((a == "--tool" || a == "--floor") && i + 2 < argc &&
               ParseToolArgs(a, argv[i + 1], argv[i + 2], tool_run)) {
      i += 2;
    } else if (a == "--file" && has_value) {
      tool_run.file = argv[++i];
    } else if (a == "--screen-to" && has_value) {
      tool_run.screen_to = argv[++i];
    } else if (a == "--floor-on" && has_value) {
      tool_run.floor_path = argv[++i];
    } else if (a == "--read") {
      scan_read = true;
    } else if (a == "--screen" && has_value && ParseScreen(argv[i + 1], scan_screen)) {
      ++i;
    } else if (a == "--scan" && has_value &&
               std::sscanf(argv[i + 1], "%d:%d", &scan_first, &scan_last) == 2) {
      ++i;
    } else {
      std::fprintf(
          stderr,
          "usage: vorn_guest_check (--ports | --sgio N:DEV ...) [--device N ...] "
          "[--write N ...] [--bench SECONDS | --scan FIRST:LAST [--read]\n"
          "  [--screen console|unpaced|pty|paced-pty|none] |\n"
          "  (--tool | --floor) (tof | ff | erase) FIRST:LAST [--file PATH] [--screen-to PATH]\n"
          "  [--floor-on NODE]]\n"
          "       vorn_guest_check --read-probe DISK COMMANDS [ERROR_DISK BLOCK]\n");
      return 2;
    }
  }
  SteadyClock clock;
  if (tool_run.tool)
    return devices.size() == 1 ? RunSectorTool(options, clock, devices[0], tool_run) : 2;
  std::string error;
  auto bus = MakeBus(options, clock, error);
  if (!bus) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  if (scan_last >= scan_first)
    return Scan(*bus, devices, scan_first, scan_last, scan_read, scan_screen);
  for (int n : devices) {
    if (bench_seconds > 0) {
      std::string path;
      for (const auto& s : options.sgio)
        if (s.number == n) path = s.path;
      RunBench(*bus, clock, n, path, bench_seconds);
    } else {
      CheckDevice(*bus, clock, n);
    }
  }
  // A bench ends here, so --write has no effect beside --bench.
  if (bench_seconds > 0) return 0;
  for (int n : writes) CheckWrite(*bus, clock, n);
  std::printf("Guest checks: %d pass, %d fail\n", passed, failed);
  return failed ? 1 : 0;
}

}  // namespace
}  // namespace vorn::guest

int main(int argc, char** argv) {
  return vorn::guest::Main(argc, argv);
}
