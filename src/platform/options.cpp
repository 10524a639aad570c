// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/options.h"

#include <getopt.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

namespace vorn {
namespace {

// Turns the command line into an Options value and prints the help, both from the one table kRows.
// ParseOptions builds getopt_long's long and short lists from the rows, finds the row of what
// comes back through RowOfValue and runs its apply, which stores the value or writes the reason
// for refusing it. The first refusal ends the parse; the rules between options are checked once
// the whole line is read. getopt_long keeps its place in process-wide variables, so two parses
// must not run at the same time.
constexpr int64_t kMaxSector = (int64_t{1} << 48) - 1;  // the most 48-bit addressing reaches

// Splits "[N:]DEV": "3:/dev/sdb" gives number 3 and path "/dev/sdb", while "/dev/sdb" alone keeps
// the default number 1. "11:x", "a:x" and "3:" are refused. `out` may be half filled on refusal,
// so the caller must drop it.
bool ParseSgio(std::string_view arg, SgioDevice& out) {
  out = {};
  const auto colon = arg.find(':');
  // Only a colon after one or two characters ends a number. One further along, as in
  // "/dev/disk/by-id/x:y", belongs to the path, and so does a leading one.
  if (colon != std::string_view::npos && colon > 0 && colon <= 2) {
    int n = 0;
    for (char c : arg.substr(0, colon)) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 10) return false;
    out.number = n;
    arg.remove_prefix(colon + 1);
  }
  out.path = std::string(arg);
  return !out.path.empty();
}

// Reaches the flags that sit directly in Options. A pointer to member cannot name a field inside
// o.headless, so the rows for those set them themselves.
bool SetFlag(bool Options::*field, Options& o) {
  o.*field = true;
  return true;
}

// A decimal number from `low` to `high`, nothing else around it.
bool ParseNumber(std::string_view text, int64_t low, int64_t high, int64_t& out) {
  int64_t n = 0;
  // Eighteen digits stay below 10^18, which int64_t holds, so the sum below cannot overflow.
  // Leading zeros count towards the limit; a sign or a space fails the digit check.
  if (text.empty() || text.size() > 18) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  // Written even when the range check then fails: use `out` only after a true return.
  out = n;
  return n >= low && n <= high;
}

// Giving the same mode twice is accepted; "--scan --id" is refused at the second option, and the
// first mode stays set.
bool SetMode(Options& o, HeadlessMode mode, std::string& error) {
  HeadlessRequest& h = o.headless;
  if (h.mode != HeadlessMode::None && h.mode != mode) {
    error = "--scan, --id and --smart are runs of their own: give only one of them";
    return false;
  }
  h.mode = mode;
  return true;
}

// The field is filled only on success and is an optional, so "--start 0" still counts as given
// when CheckHeadless looks for scan settings.
bool SetSector(std::optional<int64_t>& field, const char* flag, const char* v, std::string& error) {
  int64_t n = 0;
  if (!ParseNumber(v, 0, kMaxSector, n)) {
    error = std::string(flag) + " takes a sector number from 0 to " + std::to_string(kMaxSector) +
            ", not " + v;
    return false;
  }
  field = n;
  return true;
}

// The name must match whole and in lower case: "red" is taken, "Red" and "re" are not. getopt_long
// shortens option names, not their values.
bool SetFailOn(Options& o, const char* v, std::string& error) {
  static constexpr std::pair<std::string_view, FailOn> kNames[] = {{"slow", FailOn::Slow},
                                                                   {"brown", FailOn::Brown},
                                                                   {"red", FailOn::Red},
                                                                   {"error", FailOn::Error}};
  for (const auto& [name, value] : kNames)
    if (name == v) {
      o.headless.fail_on = value;
      return true;
    }
  error = "--fail-on takes slow, brown, red or error, not " + std::string(v);
  return false;
}

// A row's place matters twice: it gives a long-only option its number in RowValue and its place
// within its group in the help. `value` decides whether getopt_long demands an argument, so apply
// gets a non-null `v` exactly in the rows that name one. A repeated option overwrites what it
// stored before, except --sgio, which adds to a list.
constexpr OptionRow kRows[] = {
    {"bench", 0, "FILE", OptionGroup::kBuses, "the simulated bench described in FILE (TOML)",
     [](Options& o, const char* v, std::string&) {
       o.bench = v;
       return true;
     }},
    {"ports", 0, nullptr, OptionGroup::kBuses, "raw port I/O on the five IDE channels (root)",
     [](Options& o, const char*, std::string&) { return SetFlag(&Options::ports, o); }},
    {"sgio", 0, "[N:]DEV", OptionGroup::kBuses,
     "SG_IO disk DEV as device N (default 1); repeatable",
     [](Options& o, const char* v, std::string& error) {
       SgioDevice d;
       if (!ParseSgio(v, d)) {
         error = "--sgio takes [N:]DEV with N from 1 to 10, not " + std::string(v);
         return false;
       }
       o.sgio.push_back(d);
       return true;
     }},
    {"trace", 0, "FILE", OptionGroup::kFiles, "write one line per port access to FILE",
     [](Options& o, const char* v, std::string&) {
       o.trace = v;
       return true;
     }},
    {"scan", 0, nullptr, OptionGroup::kHeadless,
     "scan the surface without the screen; write its report",
     [](Options& o, const char*, std::string& e) { return SetMode(o, HeadlessMode::Scan, e); }},
    {"id", 0, nullptr, OptionGroup::kHeadless, "print what the drive says of itself (IDENTIFY)",
     [](Options& o, const char*, std::string& e) { return SetMode(o, HeadlessMode::Identify, e); }},
    {"smart", 0, nullptr, OptionGroup::kHeadless,
     "print SMART data and health; 1 when a threshold fails",
     [](Options& o, const char*, std::string& e) { return SetMode(o, HeadlessMode::Smart, e); }},
    {"json", 0, nullptr, OptionGroup::kHeadless, "print JSON on stdout instead of text",
     [](Options& o, const char*, std::string&) {
       o.headless.json = true;
       return true;
     }},
    {"device", 0, "N", OptionGroup::kHeadless, "the device 1-10 (default 1, or that of --sgio)",
     [](Options& o, const char* v, std::string& error) {
       int64_t n = 0;
       if (!ParseNumber(v, 1, 10, n)) {
         error = "--device takes a device number from 1 to 10, not " + std::string(v);
         return false;
       }
       // The range check above keeps n within 1 to 10, so the narrowing loses nothing.
       o.headless.device = static_cast<uint16_t>(n);
       return true;
     }},
    {"start", 0, "LBA", OptionGroup::kHeadless, "the scan's first sector (default 0)",
     [](Options& o, const char* v, std::string& e) {
       return SetSector(o.headless.start_lba, "--start", v, e);
     }},
    {"end", 0, "LBA", OptionGroup::kHeadless, "the scan's last sector (default the drive's last)",
     [](Options& o, const char* v, std::string& e) {
       return SetSector(o.headless.end_lba, "--end", v, e);
     }},
    {"timeout", 0, "SEC", OptionGroup::kHeadless, "a block's time-out, 1-200 (default 10)",
     [](Options& o, const char* v, std::string& error) {
       int64_t n = 0;
       if (!ParseNumber(v, 1, 200, n)) {
         error = "--timeout takes seconds from 1 to 200, not " + std::string(v);
         return false;
       }
       o.headless.timeout_seconds = static_cast<int32_t>(n);
       return true;
     }},
    {"remap", 0, nullptr, OptionGroup::kHeadless, "rewrite failing sectors to remap them (writes!)",
     [](Options& o, const char*, std::string&) {
       o.headless.remap = true;
       return true;
     }},
    {"read", 0, nullptr, OptionGroup::kHeadless, "read every block (READ SECTORS), not verify",
     [](Options& o, const char*, std::string&) {
       o.headless.read = true;
       return true;
     }},
    {"fail-on", 0, "CLASS", OptionGroup::kHeadless,
     "exit 1 from CLASS on: slow, brown (default), red, error",
     [](Options& o, const char* v, std::string& e) { return SetFailOn(o, v, e); }},
    {"report", 0, "DIR", OptionGroup::kHeadless, "the scan report's folder (./vorn-reports)",
     [](Options& o, const char* v, std::string&) {
       o.headless.report_dir = v;
       return true;
     }},
    {"metrics", 0, "FILE", OptionGroup::kHeadless,
     "write the results for node_exporter's textfile folder",
     [](Options& o, const char* v, std::string&) {
       o.headless.metrics_file = v;
       return true;
     }},
    {"drivedb", 0, "FILE", OptionGroup::kFiles,
     "the drive database SMART ATTR names attributes from",
     [](Options& o, const char* v, std::string&) {
       o.drivedb = v;
       return true;
     }},
    {"ascii", 0, nullptr, OptionGroup::kScreen, "frames in the line-drawing set, the rest in ASCII",
     [](Options& o, const char*, std::string&) { return SetFlag(&Options::ascii, o); }},
    {"print-bench", 0, nullptr, OptionGroup::kInformation,
     "print the built-in default bench as TOML and exit",
     [](Options& o, const char*, std::string&) { return SetFlag(&Options::print_bench, o); }},
    {"help", 'h', nullptr, OptionGroup::kInformation, "show this help and exit",
     [](Options& o, const char*, std::string&) { return SetFlag(&Options::help, o); }},
    {"version", 'V', nullptr, OptionGroup::kInformation, "show the version and exit",
     [](Options& o, const char*, std::string&) { return SetFlag(&Options::version, o); }},
};

struct GroupTitle {
  OptionGroup group;
  const char* title;
};
// UsageText follows the order of this array. A group missing here would still parse, but its
// options would not appear in the help.
constexpr GroupTitle kGroupTitles[] = {
    {OptionGroup::kBuses, "Buses (one at most; without any, the simulated bench):"},
    {OptionGroup::kFiles, "Files:"},
    {OptionGroup::kScreen, "Screen:"},
    {OptionGroup::kHeadless, "Headless runs (no screen):"},
    {OptionGroup::kInformation, "Information:"},
};

// getopt_long's value for a row: its short letter when it has one, so that both forms come
// back alike, else a number past every character.
constexpr int kLongOnly = 256;
// "bench", row 0, gives 256 and "ports", row 1, gives 257, while "help" gives 'h'. The values must
// differ between rows, or RowOfValue would return the first that matches.
int RowValue(std::size_t i) {
  return kRows[i].short_name != 0 ? kRows[i].short_name : kLongOnly + static_cast<int>(i);
}
// The inverse of RowValue. Null is a normal answer for what getopt_long leaves in optopt: 0, or a
// letter no row has.
const OptionRow* RowOfValue(int value) {
  for (std::size_t i = 0; i < std::size(kRows); ++i)
    if (RowValue(i) == value) return &kRows[i];
  return nullptr;
}

// The part of "--name=value" that names the option.
std::string_view LongName(std::string_view arg) {
  // The argument must start with "--"; Refusal comes here only for a long option that getopt_long
  // could not resolve.
  arg.remove_prefix(2);
  // Without a '=' find returns npos, and substr then takes the whole rest.
  return arg.substr(0, arg.find('='));
}

// An abbreviation getopt_long could not take: unknown, or the start of several options.
std::string UnknownLong(std::string_view arg) {
  const std::string_view name = LongName(arg);
  std::string matches;
  int count = 0;
  // Repeats getopt_long's prefix match to list the candidates: "--re" finds remap, read and
  // report.
  for (const OptionRow& row : kRows) {
    if (std::string_view(row.name).starts_with(name)) {
      matches += " '--" + std::string(row.name) + "'";
      ++count;
    }
  }
  if (count > 1)
    return "option '--" + std::string(name) + "' is ambiguous; possibilities:" + matches;
  return "unrecognized option '" + std::string(arg) + "'";
}

// The message getopt_long would print for what it returned as '?' or ':'.
std::string Refusal(int code, std::string_view arg, int unknown) {
  // For a long option optopt holds the row's value, so the full name can be shown even when the
  // user typed a shortened one.
  const OptionRow* row = RowOfValue(unknown);
  const bool long_form = arg.starts_with("--");
  if (code == ':') {
    if (long_form) return "option '--" + std::string(row->name) + "' requires an argument";
    return std::string("option requires an argument -- '") + static_cast<char>(unknown) + "'";
  }
  // getopt_long leaves optopt at 0 when a long name matched no option or several.
  if (unknown == 0) return UnknownLong(arg);
  // A known row under '?' means a value given to an option that takes none, as in "--json=1".
  if (row) return "option '--" + std::string(row->name) + "' doesn't allow an argument";
  return std::string("invalid option -- '") + static_cast<char>(unknown) + "'";
}

// The settings of a headless run need that run; those of a scan need a scan.
std::string CheckHeadless(const HeadlessRequest& h) {
  // The time-out and the fail-on class are not optionals, so they count as given only when they
  // differ from a default request. Spelling out the default therefore passes unnoticed without a
  // scan.
  const HeadlessRequest plain;
  const bool scan_settings = h.start_lba || h.end_lba || h.remap || h.read || h.report_dir ||
                             h.timeout_seconds != plain.timeout_seconds ||
                             h.fail_on != plain.fail_on;
  if (h.mode == HeadlessMode::None) {
    // JSON, device and metrics suit all three modes; the scan settings are refused here too, since
    // there is no run at all.
    if (h.json || h.device || h.metrics_file || scan_settings)
      return "--json, --device, --metrics and the scan's settings need --scan, --id or --smart";
  } else if (h.mode != HeadlessMode::Scan && scan_settings) {
    return "--start, --end, --timeout, --remap, --read, --fail-on and --report need --scan";
  }
  return {};
}

}  // namespace

std::span<const OptionRow> OptionTable() {
  return kRows;
}

// On an error the options stored before it remain in the result, so look at `error` first. --help
// and --version do not stop the parse: a bad option after them is still refused.
ParsedOptions ParseOptions(int argc, const char* const* argv) {
  ParsedOptions r;
  Options& o = r.options;
  // getopt_long reorders the array (never the strings): let it reorder a copy.
  std::vector<char*> args;
  args.reserve(static_cast<std::size_t>(argc) + 1);
  for (int i = 0; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
  args.push_back(nullptr);
  std::vector<option> longs;
  longs.reserve(std::size(kRows) + 1);
  std::string shorts = ":";  // ':' first: a missing argument comes back as ':', not '?'
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const OptionRow& row = kRows[i];
    // With a null flag pointer getopt_long returns the row's value instead of storing it
    // somewhere.
    longs.push_back({row.name, row.value ? required_argument : no_argument, nullptr, RowValue(i)});
    if (row.short_name != 0) {
      shorts += row.short_name;
      // A colon after a letter marks a required argument. With the present rows the string ends up
      // as ":hV".
      if (row.value) shorts += ':';
    }
  }
  // getopt_long finds the end of the list by this all-zero entry.
  longs.push_back({nullptr, 0, nullptr, 0});

  optind = 0;  // glibc starts afresh at 0, so that the parser may run more than once
  opterr = 0;  // the messages are ours, in VORN's one-line form
  int code;
  while ((code = getopt_long(argc, args.data(), shorts.c_str(), longs.data(), nullptr)) != -1) {
    if (code == '?' || code == ':') {
      // For a long option optind has already moved past the argument at fault, which is thus at
      // optind - 1. An unknown letter is reported from optopt alone.
      r.error = Refusal(code, args[optind - 1], optopt);
      return r;
    }
    // Never null here: each value getopt_long can return besides '?' and ':' came from a row.
    const OptionRow* row = RowOfValue(code);
    if (!row->apply(o, optarg, r.error)) return r;
  }
  // getopt_long has moved the operands behind the options, so args[optind] is the first of them.
  if (optind < argc) {
    r.error = "extra operand '" + std::string(args[optind]) + "'";
    return r;
  }
  // Several --sgio count as one bus: "--sgio a --sgio b" gives 1, and adding --ports gives 2.
  const int buses = (o.bench ? 1 : 0) + (o.ports ? 1 : 0) + (o.sgio.empty() ? 0 : 1);
  if (buses > 1) r.error = "--bench, --ports and --sgio choose the bus: give only one of them";
  if (r.error.empty()) r.error = CheckHeadless(o.headless);
  return r;
}

std::string UsageText() {
  constexpr std::size_t kHelpColumn = 24;
  std::string text =
      "Usage: vorn [OPTION]...\n"
      "A low-level diagnostic and repair console for ATA hard disks, full-screen in an\n"
      "80x25 terminal. Without a bus option it runs on the simulated drive bench:\n"
      "./vorn-bench.toml when present, else the built-in one.\n";
  for (const GroupTitle& g : kGroupTitles) {
    bool first = true;
    for (const OptionRow& row : kRows) {
      if (row.group != g.group) continue;
      // The title waits for the group's first row, so that an empty group prints nothing.
      if (first) text += std::string("\n") + g.title + "\n";
      first = false;
      // Both prefixes are eight characters wide, so the long names line up with or without a
      // letter.
      std::string forms =
          row.short_name ? std::string("  -") + row.short_name + ", --" : "      --";
      forms += row.name;
      if (row.value) forms += std::string(" ") + row.value;
      // Pads to column 24 but leaves at least two spaces: "      --bench FILE" has 18 characters
      // and gets six, while a form of 23 would push its help text to column 25.
      forms.resize(std::max(forms.size() + 2, kHelpColumn), ' ');
      text += forms + row.help + "\n";
    }
  }
  text +=
      "\n"
      "A long option takes its value after a space or '=', and may be shortened to\n"
      "any unambiguous start. Exit status: 0 after EXIT; 2 for a bad option, a bus\n"
      "that cannot be opened or an unusable terminal. A headless run exits 0 when the\n"
      "drive did well, 1 when a block failed or was too slow or SMART says a threshold\n"
      "is exceeded, 2 for a device error, 128 + the signal when stopped. More in the\n"
      "manual: man 8 vorn.\n";
  return text;
}

// VORN_VERSION must be a string literal, as it is joined to its neighbours at compile time.
std::string VersionText() {
  return "vorn " VORN_VERSION
         "\n"
         "Copyright (C) 2026 the VORN developers.\n"
         "License GPLv2+: GNU GPL version 2 or later <https://gnu.org/licenses/gpl.html>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace vorn
