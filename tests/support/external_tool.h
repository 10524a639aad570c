// SPDX-License-Identifier: GPL-2.0-or-later
// Real programs the tests run beside VORN's own code (ddrescuelog, python3-jsonschema,
// chromium): found on the PATH, or installed from Debian's packages through
// tools/ensure-packages (which only root can do); a test without them skips, saying why.
#pragma once

#include <cstdio>
#include <string>

namespace vorn::test {

// Empty when `check` (a shell command) succeeds, if need be after installing `package`;
// otherwise the one-line reason to skip.
inline std::string NeedTool(const std::string& check, const std::string& package) {
  const std::string quiet = " >/dev/null 2>&1";
  if (std::system((check + quiet).c_str()) == 0) return {};
  std::system((std::string(VORN_SOURCE_DIR) + "/tools/ensure-packages " + package + quiet).c_str());
  if (std::system((check + quiet).c_str()) == 0) return {};
  return "needs Debian's " + package + " (tools/ensure-packages " + package + ")";
}

struct CommandOutput {
  int status = -1;  // the exit status, -1 when it did not exit normally
  std::string out;  // standard output and error
};

inline CommandOutput RunCommand(const std::string& command) {
  CommandOutput result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    result.out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

}  // namespace vorn::test
