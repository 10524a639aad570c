// The program's only command-line options: the platform flags.
#pragma once

#include <optional>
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
  bool help = false, version = false;
};

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line was good
};

ParsedOptions ParseOptions(int argc, const char* const* argv);
std::string UsageText();

}  // namespace vorn
