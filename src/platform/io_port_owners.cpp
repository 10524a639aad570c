// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/io_port_owners.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vorn {
namespace {

// Works out from text in the format of /proc/ioports whether a driver holds given ports, and words
// the messages for that case and for a refused permission. ParseIoPorts turns indented lines into
// regions that carry their parent's name, FindDriverOnPorts picks the first overlapping region
// that is no mere reservation, and DescribeHolder turns it into advice. The text and the error
// number come in as arguments; no port is touched here.
std::optional<uint16_t> ParseHex(std::string_view s) {
  // Four digits at most keep the value within 16 bits, so the cast at the end loses nothing:
  // "01f0" gives 01F0h, while "10000" is refused.
  if (s.empty() || s.size() > 4) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) return std::nullopt;
    v = v * 16 + uint32_t(d);
  }
  return uint16_t(v);
}

// "0000:00:01.1": a PCI function's own reservation, not a driver.
bool IsPciAddress(std::string_view s) {
  if (s.size() != 12) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool sep = i == 4 || i == 7 || i == 10;
    if (sep ? c != (i == 10 ? '.' : ':') : !std::isxdigit(static_cast<unsigned char>(c)))
      return false;
  }
  return true;
}

bool IsReservation(std::string_view name) {
  return name.empty() || IsPciAddress(name) || name.starts_with("PCI ") || name == "reserved";
}

std::string Hex4(uint16_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v);
  return b;
}

}  // namespace

std::vector<IoPortRegion> ParseIoPorts(std::string_view text) {
  std::vector<IoPortRegion> out;
  // Indents rise strictly from bottom to top, so once entries at the same or a deeper indent are
  // popped, the top is the parent. With "PCI Bus 0000:00" at indent 0, "0000:00:01.1" at 2 and
  // "ata_piix" at 4, the driver's parent is "0000:00:01.1".
  std::vector<std::pair<size_t, std::string>> stack;  // indent, name of open regions
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    const size_t indent = line.find_first_not_of(' ');
    if (indent == std::string_view::npos) continue;
    line.remove_prefix(indent);
    const size_t dash = line.find('-'), colon = line.find(" : ");
    // A dash after the colon belongs to the name; without this test the length colon - dash - 1
    // below would wrap around.
    if (dash == std::string_view::npos || colon == std::string_view::npos || dash > colon) continue;
    const auto first = ParseHex(line.substr(0, dash));
    const auto last = ParseHex(line.substr(dash + 1, colon - dash - 1));
    if (!first || !last) continue;
    while (!stack.empty() && stack.back().first >= indent) stack.pop_back();
    IoPortRegion r{*first, *last, std::string(line.substr(colon + 3)),
                   stack.empty() ? std::string() : stack.back().second};
    stack.emplace_back(indent, r.name);
    out.push_back(std::move(r));
  }
  return out;
}

std::optional<PortHolder> FindDriverOnPorts(
    const std::vector<IoPortRegion>& regions,
    const std::vector<std::pair<uint16_t, uint16_t>>& ranges) {
  for (const auto& r : regions) {
    if (IsReservation(r.name)) continue;
    for (const auto& [first, last] : ranges) {
      // Both ends are inclusive, so one shared port is enough: 01F0-01F7 meets 01F7-01FF, but
      // 0170-0177 lies wholly below 01F0.
      if (r.last < first || r.first > last) continue;
      return PortHolder{r.first, r.last, r.name, IsPciAddress(r.parent) ? r.parent : ""};
    }
  }
  return std::nullopt;
}

std::string DescribeHolder(const PortHolder& h) {
  std::string s =
      "Ports " + Hex4(h.first) + "-" + Hex4(h.last) + " are held by the kernel driver " + h.driver;
  // A known PCI address allows unbinding just that device; otherwise the advice is to unload the
  // whole module.
  if (!h.pci_device.empty()) {
    s += " (PCI device " + h.pci_device + "); unbind it first with: echo " + h.pci_device +
         " > /sys/bus/pci/drivers/" + h.driver + "/unbind";
  } else {
    s += "; unload it first with: modprobe -r " + h.driver;
  }
  return s + " (or blacklist the module).";
}

std::string DescribePortPermissionError(int err, bool root, bool raw_io_capable) {
  if (err == ENOSYS)
    return "This kernel gives programs no port I/O (it was built without "
           "CONFIG_X86_IOPL_IOPERM), so --ports cannot work here.";
  // The EPERM cases go from narrow to broad: root lacking the capability, then any other root,
  // then everyone else. Reordered, the broader test would hide the narrower message.
  if (err == EPERM && root && !raw_io_capable)
    return "Port I/O needs the CAP_SYS_RAWIO capability, which this root process lacks (as in "
           "a container without it); run VORN on the machine itself.";
  if (err == EPERM && root)
    return "The kernel refuses port I/O even to root because it is locked down (as under "
           "Secure Boot); use --sgio instead, or boot without lockdown.";
  if (err == EPERM)
    return "--ports needs root: raw port I/O requires the CAP_SYS_RAWIO capability.";
  return std::string("Port I/O permission was refused: ") + std::strerror(err) + ".";
}

}  // namespace vorn
