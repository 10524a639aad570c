#include "platform/options.h"

#include <string_view>

namespace vorn {
namespace {

bool ParseSgio(std::string_view arg, SgioDevice& out) {
  out = {};
  const auto colon = arg.find(':');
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

}  // namespace

ParsedOptions ParseOptions(int argc, const char* const* argv) {
  ParsedOptions r;
  Options& o = r.options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&](std::string_view flag) -> const char* {
      if (i + 1 >= argc) {
        r.error = std::string(flag) + " needs a value";
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "--bench") {
      if (const char* v = value(a)) o.bench = v;
    } else if (a == "--print-bench") {
      o.print_bench = true;
    } else if (a == "--ports") {
      o.ports = true;
    } else if (a == "--sgio") {
      if (const char* v = value(a)) {
        SgioDevice d;
        if (!ParseSgio(v, d))
          r.error = "--sgio takes [N:]DEV with N from 1 to 10, not " + std::string(v);
        else
          o.sgio.push_back(d);
      }
    } else if (a == "--trace") {
      if (const char* v = value(a)) o.trace = v;
    } else if (a == "--drivedb") {
      if (const char* v = value(a)) o.drivedb = v;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else {
      r.error = "unknown option " + std::string(a);
    }
    if (!r.error.empty()) return r;
  }
  const int buses = (o.bench ? 1 : 0) + (o.ports ? 1 : 0) + (o.sgio.empty() ? 0 : 1);
  if (buses > 1) r.error = "--bench, --ports and --sgio choose the bus: give only one of them";
  return r;
}

std::string UsageText() {
  return "Usage: vorn [--bench FILE | --ports | --sgio [N:]DEV ...] [--trace FILE]\n"
         "            [--drivedb FILE]\n"
         "       vorn --print-bench | --help | --version\n"
         "\n"
         "  --bench FILE      the simulated bench described in FILE (TOML); default\n"
         "                    ./vorn-bench.toml when present, else the built-in bench\n"
         "  --print-bench     print the built-in default bench as TOML and exit\n"
         "  --ports           raw port I/O on the five IDE channels (root)\n"
         "  --sgio [N:]DEV    SG_IO disk DEV as device number N (default 1); repeatable\n"
         "  --trace FILE      write every port access to FILE\n"
         "  --drivedb FILE    the drive database that names SMART attributes; default\n"
         "                    /usr/share/smartmontools/drivedb.h when present\n"
         "  --help, --version\n";
}

}  // namespace vorn
