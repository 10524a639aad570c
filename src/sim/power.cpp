// SPDX-License-Identifier: GPL-2.0-or-later
// Housekeeping commands: translation, recalibration, seek, standby, set features, and the
// end of a soft reset.
#include "sim/commands.h"

namespace vorn::sim {
namespace {

constexpr uint64_t kSpinDownUs = 300'000;

}  // namespace

void CmdInitializeParameters(SimDrive& d) {
  const uint16_t sectors = d.regs.count;
  const auto heads = static_cast<uint16_t>((d.regs.dev_head & 0x0F) + 1);
  const Geometry g = TranslationFor(
      heads, sectors,
      d.default_chs.cylinders * uint64_t{d.default_chs.heads} * d.default_chs.sectors);
  // A translation that reaches no cylinder cannot be used: CHS access fails until a
  // valid one is set.
  d.chs_valid = sectors != 0 && g.cylinders != 0;
  if (d.chs_valid) d.current_chs = g;
  d.Finish(kCommandUs, d.chs_valid ? 0 : ata::kErrorAbrt);
}

void CmdRecalibrate(SimDrive& d) {
  const uint64_t spin = SpinUpUs(d);
  const uint64_t seek = SeekUs(d, d.head_cylinder, 0) + d.desc.seek_track_us;
  d.head_cylinder = 0;
  d.seq_lba = SimDrive::kNoSequence;
  if (!d.desc.track0_found) {
    // The drive sweeps the whole stroke looking for cylinder 0, then gives up.
    d.Finish(spin + kCommandUs + 2 * uint64_t{d.desc.seek_full_us},
             ata::kErrorTk0nf | ata::kErrorAbrt);
    return;
  }
  d.Finish(spin + kCommandUs + seek);
}

void CmdSeek(SimDrive& d) {
  uint64_t lba = 0;
  if (!DecodeAddress(d, lba) || lba >= AddressLimit(d))
    return d.Finish(kCommandUs, ata::kErrorIdnf);
  const uint64_t spin = SpinUpUs(d);
  const uint64_t cylinder = PhysicalCylinder(d, lba);
  const uint64_t seek = SeekUs(d, d.head_cylinder, cylinder) + JitterUs(d);
  d.head_cylinder = cylinder;
  d.seq_lba = SimDrive::kNoSequence;
  // The command is taken at once; DSC rises when the heads arrive.
  d.dsc_at_us = d.event_us + spin + kCommandUs + seek;
  // Where the sector's ID cannot be read, the drive looks for it for a couple of turns and
  // gives up with IDNF, naming the sector.
  if (SectorError(d, lba) & ata::kErrorIdnf) {
    ReportAddress(d, lba);
    return d.Finish(spin + kCommandUs + seek + ErrorRetryUs(d, false), ata::kErrorIdnf);
  }
  d.Finish(spin + kCommandUs);
}

void CmdStandby(SimDrive& d) {
  const bool was_spinning = d.spinning;
  d.spinning = false;
  d.seq_lba = SimDrive::kNoSequence;
  d.Finish(was_spinning ? kSpinDownUs : kCommandUs);
}

void CmdSetFeatures(SimDrive& d) {
  const bool aam = *d.desc.features & kFeatAam;
  const uint8_t level = d.regs.count;
  if (aam && d.regs.features == ata::kFeatureEnableAam && level >= 0x80 && level <= 0xFE) {
    d.nv.aam_level = level;
  } else if (aam && d.regs.features == ata::kFeatureDisableAam) {
    d.nv.aam_level = 0;
  } else {
    return d.Finish(kCommandUs, ata::kErrorAbrt);
  }
  d.SaveState();
  d.Finish(kCommandUs);
}

void ResetDone(SimDrive& d) {
  // The diagnostic signature; the volatile settings return to their defaults.
  d.regs.count = 0x01;
  d.regs.sector = 0x01;
  d.regs.cyl_lo = d.regs.cyl_hi = 0;
  d.regs.dev_head = 0;
  d.regs.error = 0x01;
  d.err = false;
  d.EndDataPhase();
  d.drdy = true;
  d.current_chs = d.default_chs;
  d.chs_valid = true;
  d.after_native_max = 0;
}

}  // namespace vorn::sim
