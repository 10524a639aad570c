// SPDX-License-Identifier: GPL-2.0-or-later
// The program's command-line options, parsed with getopt_long from one table.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorn {

struct SgioDevice {
  int number = 1;  // device number 1-10 the disk answers as
  std::string path;
};

struct Options {
  std::optional<std::string> bench;    // --bench FILE
  bool print_bench = false;            // --print-bench
  bool ports = false;                  // --ports
  std::vector<SgioDevice> sgio;        // --sgio [N:]DEV, repeatable
  std::optional<std::string> trace;    // --trace FILE
  std::optional<std::string> drivedb;  // --drivedb FILE
  bool ascii = false;                  // --ascii: line-drawing set and ASCII
  bool help = false, version = false;
};

// The groups of --help, in the order it lists them; a group without options is left out.
enum class OptionGroup { kBuses, kFiles, kScreen, kHeadless, kInformation };

// One option: its forms, its line of --help and what it stores. Adding an option is one row
// of the table in options.cpp (and its field in Options).
struct OptionRow {
  const char* name;   // the long form, without "--"
  char short_name;    // 0: none
  const char* value;  // the argument's name in --help; nullptr: the option takes none
  OptionGroup group;
  const char* help;  // one line
  // Stores the option; false, with the reason in `error`, when the value is refused.
  bool (*apply)(Options& o, const char* value, std::string& error);
};

std::span<const OptionRow> OptionTable();

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line was good
};

ParsedOptions ParseOptions(int argc, const char* const* argv);
std::string UsageText();
std::string VersionText();

}  // namespace vorn
