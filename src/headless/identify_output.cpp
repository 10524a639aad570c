// SPDX-License-Identifier: GPL-2.0-or-later
#include "headless/identify_output.h"

#include "device/identify_decode.h"
#include "report/json_out.h"

namespace vorn {
namespace {

// Renders the raw identify words either as a JSON document or as lines of text. Both forms decode
// the words with DecodeIdentify and use the same capacity and size helpers, so their figures
// agree. Neither talks to the drive: the native maximum has to be in the report already. The JSON
// helpers append to one JsonOut in call order, so each must close the objects it opens. JSON keeps
// its keys for features the drive lacks, where the text drops the detail lines.
constexpr int64_t kSectorBytes = 512;

// A negative mode means there is none to report. It becomes null, since 0 is a real mode number.
void Mode(JsonOut& j, std::string_view key, int mode) {
  if (mode < 0)
    j.Null(key);
  else
    j.Int(key, mode);
}

// Host protected area: in force when the native maximum lies beyond the capacity.
bool HpaActive(const IdentifyReport& r, const IdentifyFields& f) {
  // The native maximum is an address and the capacity a count, hence the + 1. With a capacity of
  // 1000, a maximum of 999 gives no protected area and 1999 gives an active one. The >= 0 test is
  // needed because an unknown -1 would become 0, differ from the capacity and look active.
  return f.hpa && r.native_max >= 0 && r.native_max + 1 != LbaCapacity(f);
}

std::string YesNo(bool on) {
  return on ? "yes" : "no";
}

void Size(JsonOut& j, const IdentifyFields& f) {
  const int64_t capacity = LbaCapacity(f);
  const int32_t cylinders = DriveCylinders(f);
  // This count, not f.cylinders, goes into "cylinders" and the size below; the geometry object
  // keeps the decoded words as they are.
  j.Object("geometry")
      .Int("cylinders", f.cylinders)
      .Int("heads", f.heads)
      .Int("sectors", f.sectors)
      .End();
  j.Int("cylinders", cylinders)
      .Int("lba28_capacity", f.lba_capacity)
      .Int("lba48_capacity", f.lba48_capacity)
      .Int("capacity_sectors", capacity)
      .Int("capacity_bytes", capacity * kSectorBytes)
      .Int("size_mb", DriveSizeMb(capacity, cylinders, f.heads, f.sectors));
}

// The feature sets and their state: DMA modes, SMART, security, acoustics, HPA.
void Features(JsonOut& j, const IdentifyReport& r, const IdentifyFields& f) {
  j.Object("features")
      .Bool("lba", f.lba)
      .Bool("lba48", f.lba48)
      .Bool("dma", f.dma)
      .Bool("download_microcode", f.microcode)
      .Bool("hpa", f.hpa)
      .Bool("smart", f.smart)
      .Bool("security", f.security)
      .Bool("aam", f.aam)
      .End();
  j.Object("dma");
  // Without a valid word 88 the decoded UDMA mode means nothing, so -1 is passed and the key
  // becomes null.
  Mode(j, "udma_highest", f.word88_valid ? f.udma_highest : -1);
  Mode(j, "mwdma_highest", f.mwdma_highest);
  j.End();
  j.Object("smart")
      .Bool("supported", f.smart)
      .Bool("enabled", f.smart_enabled)
      .Bool("self_test", f.smart_self_test)
      .Bool("self_test_enabled", f.self_test_enabled)
      .Bool("error_log", f.smart_error_log)
      .Bool("error_log_enabled", f.error_log_enabled)
      .End();
  // The level is written even without security support, and reads "high" whenever the maximum flag
  // is clear, so a reader has to look at "supported" first.
  j.Object("security")
      .Bool("supported", f.security)
      .Bool("enabled", f.security_enabled)
      .String("level", f.security_maximum ? "maximum" : "high")
      .End();
  j.Object("aam")
      .Bool("supported", f.aam)
      .Int("current", f.aam_current)
      .Int("recommended", f.aam_recommended)
      .End();
  // The object stays open across the branch below, which adds native_max to it, and is closed
  // after "active".
  j.Object("hpa").Bool("supported", f.hpa);
  if (r.native_max < 0)
    j.Null("native_max");
  else
    j.Int("native_max", r.native_max);
  j.Bool("active", HpaActive(r, f)).End();
}

}  // namespace

std::string IdentifyJson(const IdentifyReport& r) {
  const IdentifyFields f = DecodeIdentify(r.words);
  JsonOut j;
  j.Object()
      .String("format", "vorn-identify")
      .Int("version", kIdentifyFormatVersion)
      .String("device", r.labels.device)
      .Int("device_number", r.device_number)
      .String("model", r.labels.model)
      .String("serial", r.labels.serial)
      .String("firmware", r.labels.firmware);
  Size(j, f);
  Features(j, r, f);
  j.Array("words");
  // Array elements have no key, hence the empty one. The order is kept, so an element's index is
  // its identify word number.
  for (uint16_t w : r.words) j.Int({}, w);
  // The first End closes the array, the second the root object opened at the top.
  j.End().End();
  return j.Text();
}

std::string IdentifySummary(const IdentifyReport& r) {
  const IdentifyFields f = DecodeIdentify(r.words);
  const int64_t capacity = LbaCapacity(f);
  const int32_t cylinders = DriveCylinders(f);
  std::string t;
  // Appends to `t` through the reference, so the order of the calls is the order of the lines.
  const auto line = [&](std::string_view name, const std::string& value) {
    t.append(name).append(": ").append(value).append("\n");
  };
  line("Device", r.labels.device);
  line("Model", r.labels.model);
  line("Serial", r.labels.serial);
  line("Firmware", r.labels.firmware);
  line("Geometry", std::to_string(f.cylinders) + "/" + std::to_string(f.heads) + "/" +
                       std::to_string(f.sectors));
  line("Sectors",
       std::to_string(capacity) + " (" + std::to_string(capacity * kSectorBytes) + " bytes)");
  line("Size", std::to_string(DriveSizeMb(capacity, cylinders, f.heads, f.sectors)) + " MB");
  std::string features;
  // The first entry spells out std::pair to give the list its element type; the braced ones after
  // it convert to that type. The order here is the order of the printed names.
  for (const auto& [on, name] : {std::pair{f.lba, "LBA"},
                                 {f.lba48, "48bit"},
                                 {f.dma, "DMA"},
                                 {f.microcode, "DMCode"},
                                 {f.hpa, "HPA"},
                                 {f.smart, "SMART"},
                                 {f.security, "Security"},
                                 {f.aam, "AAM"}})
    if (on) features += (features.empty() ? "" : " ") + std::string(name);
  line("Features", features.empty() ? "-" : features);
  if (f.dma) {
    std::string modes;
    // Both kinds can be present: UDMA mode 5 with multiword mode 2 gives "UDMA5, MWDMA2", and a
    // drive with DMA but neither mode gives "-".
    if (f.word88_valid && f.udma_highest >= 0) modes = "UDMA" + std::to_string(f.udma_highest);
    if (f.mwdma_highest >= 0)
      modes += (modes.empty() ? "" : ", ") + std::string("MWDMA") + std::to_string(f.mwdma_highest);
    line("DMA", modes.empty() ? "-" : modes);
  }
  // The self-test and error log parts appear only if the drive has them; "no" therefore means
  // present but off.
  if (f.smart)
    line("SMART", std::string(f.smart_enabled ? "enabled" : "present, but disabled") +
                      (f.smart_self_test ? ", self-test " + YesNo(f.self_test_enabled) : "") +
                      (f.smart_error_log ? ", error log " + YesNo(f.error_log_enabled) : ""));
  if (f.security)
    line("Security", std::string(f.security_maximum ? "maximum" : "high") + ", " +
                         (f.security_enabled ? "ON" : "off"));
  if (f.aam)
    line("AAM", "current " + std::to_string(f.aam_current) + ", recommended " +
                    std::to_string(f.aam_recommended));
  // An unknown maximum is reported as such, so that it is not mistaken for "none set".
  if (f.hpa)
    line("HPA", r.native_max < 0 ? "native maximum unknown"
                                 : "native maximum " + std::to_string(r.native_max) +
                                       (HpaActive(r, f) ? ", in force" : ", none set"));
  return t;
}

}  // namespace vorn
