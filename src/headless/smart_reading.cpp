// SPDX-License-Identifier: GPL-2.0-or-later
#include "headless/smart_reading.h"

#include "device/waits.h"
#include "headless/exit_status.h"
#include "vorn.h"

namespace vorn {
namespace {

// The drive's verdict by SMART RETURN STATUS, after the wait any SMART command takes first.
SmartVerdict ReturnStatus(Vorn& v) {
  // A drive that does not become ready gives Unknown, not an error: the attributes read before
  // stay usable.
  if (WaitCommandReady(v) != WaitResult::Completed) return SmartVerdict::Unknown;
  switch (SmartReturnStatus(v).health) {
    case SmartHealth::Passed:
      return SmartVerdict::Passed;
    case SmartHealth::ThresholdExceeded:
      return SmartVerdict::ThresholdExceeded;
    case SmartHealth::Unknown:
      break;
  }
  return SmartVerdict::Unknown;
}

// An empty result means success. The abort is tested first, so that it is named even when no words
// came either.
std::string ReplyError(const char* what, const SmartSectorReply& r) {
  if (r.reply.result == SmartResult::Aborted) return std::string(what) + " was aborted";
  if (r.words == 0) return std::string(what) + " delivered no data";
  return {};
}

}  // namespace

// Each early return leaves the attributes empty and the verdict Unknown, with the reason in error.
SmartReading ReadSmart(Vorn& v) {
  SmartReading s;
  s.supported = (v.drive.identify[82] & 1) != 0;
  s.enabled = (v.drive.identify[85] & 1) != 0;
  if (!s.supported) {
    s.error = "the drive has no SMART";
    return s;
  }
  if (!s.enabled) {
    s.error = "SMART is switched off on the drive";
    return s;
  }
  if (WaitCommandReady(v) != WaitResult::Completed) {
    s.error = "the drive is not ready";
    return s;
  }
  s.data = SmartReadData(v);
  if (s.error = ReplyError("SMART READ DATA", s.data); !s.error.empty()) return s;
  // Thresholds are optional: a failed wait or read leaves have_thresholds false and sets no error.
  if (WaitCommandReady(v) == WaitResult::Completed) {
    s.thresholds = SmartReadThresholds(v);
    // Only whether the text is empty matters here, so the command needs no name.
    s.have_thresholds = ReplyError("", s.thresholds).empty();
  }
  // The null pointer keeps a thresholds sector that was not read out of the decoding.
  s.attributes =
      DecodeAttributes(s.data.sector, s.have_thresholds ? &s.thresholds.sector : nullptr);
  s.verdict = ReturnStatus(v);
  return s;
}

std::optional<uint64_t> RawCount(const SmartReading& s, uint8_t id) {
  for (const SmartAttribute& a : s.attributes)
    if (a.id == id) return a.raw;
  return std::nullopt;
}

bool AnyFailingNow(const SmartReading& s) {
  for (const SmartAttribute& a : s.attributes)
    if (StateOf(a) == AttributeState::FailingNow) return true;
  return false;
}

// The error must be tested first: a failed reading has no attributes and an Unknown verdict, which
// the second test would let through as clean.
int SmartExitStatus(const SmartReading& s) {
  if (!s.error.empty()) return kExitTrouble;
  if (s.verdict == SmartVerdict::ThresholdExceeded || AnyFailingNow(s)) return kExitProblem;
  return kExitClean;
}

}  // namespace vorn
