// SPDX-License-Identifier: GPL-2.0-or-later
// The built-in bench: a few drives that show what VORN does. Kept as TOML text so that
// --print-bench prints exactly what the program runs on.
#include "sim/bench.h"

#include "device/identify_decode.h"
#include "sim/drive_lock.h"
#include "sim/drive_state.h"
#include "sim/identify_words.h"

namespace vorn {
namespace {

constexpr std::string_view kDefaultBench =
    R"(# VORN's built-in simulated bench. Save it as vorn-bench.toml and edit it to build
# your own; relative paths are taken from the folder of the bench file.
# A drive may also take rx_data = "FILE": it then holds DRQ from power-on and offers FILE's
# bytes (an even number of them, low byte first in each word) through its data register
# until they have been read, for RX. A defect with repairable = false fails every write too.
# A capacity may reach 2^48 - 1 sectors: above 268435455 the drive takes the 48-bit commands,
# which features = [..., "lba48"] gives a smaller drive too.

# Device 1, primary master: a 40 GB 28-bit LBA drive with defects of every kind.
[[drive]]
device = 1
model = "VORN SIM-40"
serial = "VS40-000001"
firmware = "1.0"
cylinders = 16383
heads = 16
sectors = 63
capacity = 78165360
media = "vorn-sim/drive1.img"
rpm = 7200
mb_per_s = [85, 45]
features = ["smart", "security", "hpa", "aam"]
# A real drive's SMART sectors (512 bytes, or 32 lines of 16 hex bytes), answered byte for
# byte until a self-test or SMART OFF/ON changes them; without them the drive keeps its own
# table, counting power-on hours, power cycles and spin-ups in its state file.
# smart_data = "real-drive.smart.hex"
# smart_thresholds = "real-drive.thresholds.hex"

[[drive.defect]]
lba = 20000
count = 1
error = ["unc"]

[[drive.defect]]
lba = 1234567
count = 1
error = ["unc"]
repairable = true

[[drive.defect]]
lba = 2000000
count = 16
delay_ms = 40

[[drive.defect]]
lba = 3000000
busy_ms = 8000

[[drive.defect]]
lba = 5555555
count = 4
error = ["unc", "bbk"]
repairable = false

[[drive.defect]]
lba = 9000000
count = 1
error = ["idnf"]

[[drive.defect]]
lba = 12000000
count = 2
error = ["amnf"]

[[drive.defect]]
lba = 15000000
count = 255
delay_ms = 3

[[drive.defect]]
lba = 21000000
count = 1
error = ["abrt"]

[[drive.defect]]
lba = 30000000
count = 1
error = ["t0nf", "amnf"]

[[drive.defect]]
lba = 40000000
count = 8
error = ["unc"]
flaky = 2

[[drive.defect]]
lba = 50000000
count = 64
delay_ms = 12

[[drive.defect]]
lba = 65000000
count = 3
error = ["unc"]

[[drive.defect]]
lba = 78165000
count = 1
error = ["unc"]
repairable = false

# Device 3, secondary master: a small old drive that knows only CHS (no LBA).
[[drive]]
device = 3
model = "VORN SIM-200C"
serial = "VS2C-000003"
firmware = "0.9"
cylinders = 989
heads = 12
sectors = 35
capacity = 0
media = "vorn-sim/drive3.img"
rpm = 3600
mb_per_s = [4, 2.5]
features = []
spinup_ms = 6000

[[drive.defect]]
lba = 100000
count = 35
error = ["unc"]

# Device 5, master of channel 2: a 10 GB drive with a hard host protected area and a user
# password (vorn), so it is locked at every power-on.
[[drive]]
device = 5
model = "VORN SIM-10H"
serial = "VS10-000005"
firmware = "2.1"
cylinders = 16383
heads = 16
sectors = 63
capacity = 19541088
media = "vorn-sim/drive5.img"
rpm = 5400
mb_per_s = [42, 24]
features = ["smart", "security", "hpa", "aam"]
hpa = 15000000
password = "vorn"
aam_level = 128

# Devices 2, 4 and 6 are absent slaves; channels 3 and 4 are empty and float.
[[channel]]
index = 3
floating = 0xFF

[[channel]]
index = 4
floating = 0xFF
)";

}  // namespace

std::string PrintDefaultBench() {
  return std::string(kDefaultBench);
}

namespace sim {

bool LoadDefaultBench(BenchDescription& out, std::string& error) {
  return ParseBench(kDefaultBench, "built-in bench", "", out, error);
}

namespace {

// The drive as shipped: what its identify words record, then the bench's state keys. A
// drive whose words say security is enabled, and whose password the bench does not give,
// has one no one knows: it locks at power-on as such a drive does.
DriveState ShippedState(const DriveDescription& desc) {
  DriveState state = StateInIdentify(ShippedIdentify(desc));
  state.salt = NewSalt();
  state.max_sectors = desc.hpa;
  if (desc.aam_level) state.aam_level = *desc.aam_level;
  if (!desc.password.empty()) {
    state.security_enabled = true;
    state.user_password = DigestPassword(PasswordField(desc.password), state.salt);
  } else if (state.security_enabled) {
    state.user_password = UnknownPasswordDigest();
  }
  return state;
}

// The model the drive shows: the bench's, else the dump's words 27-46, else the default.
std::string ModelOf(const DriveDescription& desc) {
  if (desc.model) return *desc.model;
  if (desc.identify_words.size() == 256) {
    std::string text = IdentifyText(std::span(desc.identify_words).subspan(27, 20));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  return "VORN SIM DRIVE";
}

}  // namespace

std::vector<std::filesystem::path> FilesOf(const BenchDescription& bench) {
  std::vector<std::filesystem::path> files;
  for (const DriveDescription& d : bench.drives) {
    for (const std::filesystem::path& read :
         {d.identify, d.rx_data, d.smart_data, d.smart_thresholds})
      if (!read.empty()) files.push_back(read);
    files.push_back(d.media);
    files.push_back(StateFileOf(d.media));
    files.push_back(LockFileOf(d.media));
  }
  return files;
}

std::unique_ptr<SimBus> BuildSimBus(const BenchDescription& bench, Clock& clock,
                                    std::string& error) {
  auto bus = std::make_unique<SimBus>(clock);
  for (int c = 0; c < 5; ++c) bus->SetFloating(c, bench.floating[static_cast<size_t>(c)]);
  // Every drive is locked before any state is read: what is read is then what this run owns.
  DriveLocks locks;
  for (const DriveDescription& desc : bench.drives)
    if (!locks.Take(desc.media, desc.device, ModelOf(desc), error)) return nullptr;
  for (const DriveDescription& desc : bench.drives) {
    // The drive as shipped, then what it has kept since.
    DriveState state = ShippedState(desc);
    if (!LoadDriveState(StateFileOf(desc.media), state, error)) return nullptr;
    bus->Attach(std::make_unique<SimDrive>(desc, std::move(state), clock));
  }
  bus->KeepLocks(std::move(locks));
  return bus;
}

}  // namespace sim
}  // namespace vorn
