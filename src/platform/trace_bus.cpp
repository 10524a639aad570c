// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/trace_bus.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "device/ata.h"
#include "device/channels.h"
#include "device/own_file.h"

namespace vorn {
namespace {

// Passes port accesses through to an inner bus and writes a text line for each. An access reaches
// the inner bus first, so the trace never delays or changes what the device sees. Writes then go
// through the mask check, which shares a countdown per channel with the command watch. The file
// opens on the first line written, and a failure message, once set, ends tracing while accesses
// still go through.
int ChannelOf(uint16_t port, int offset) {
  for (size_t i = 0; i < kChannels.size(); ++i)
    if (port == kChannels[i].base + offset) return static_cast<int>(i);
  return -1;
}

}  // namespace

TraceBus::TraceBus(std::unique_ptr<PortBus> inner, Clock& clock, std::string file)
    : inner_(std::move(inner)), clock_(clock), start_us_(clock.NowUs()), file_(std::move(file)) {}

TraceBus::~TraceBus() {
  Close();
}

bool TraceBus::CanWrite(const std::string& file, std::string& error) {
  std::filesystem::path folder = std::filesystem::path(file).parent_path();
  // A bare name such as trace.txt has no parent path, so the current folder is the one tested.
  if (folder.empty()) folder = ".";
  const bool exists = ::access(file.c_str(), F_OK) == 0;
  // An existing file needs only its own write permission; a new one needs a folder that can be
  // written and entered.
  if (exists ? ::access(file.c_str(), W_OK) == 0 : ::access(folder.c_str(), W_OK | X_OK) == 0)
    return true;
  error = file + ": cannot create the trace file (" +
          FileErrorText({errno, std::generic_category()}) + ")";
  return false;
}

bool TraceBus::Open() {
  if (out_) return true;
  // Mode "w" empties the file, so reopening after a failure would erase the lines already written.
  if (!failure_.empty()) return false;
  out_ = std::fopen(file_.c_str(), "w");
  if (!out_) Fail(errno);
  return out_ != nullptr;
}

// The caller passes errno by value, so closing the file here cannot replace the reason. The
// handler runs last, when Open already refuses: a port access made from it adds no line and cannot
// fail again.
void TraceBus::Fail(int error) {
  if (out_) std::fclose(out_);
  out_ = nullptr;
  const std::string reason = FileErrorText({error, std::generic_category()});
  failure_ = "--trace " + file_ + ": cannot write the trace (" + reason + "); it ends here.";
  if (on_failure_) on_failure_(reason);
}

void TraceBus::Flush() {
  if (out_ && std::fflush(out_) != 0) Fail(errno);
}

void TraceBus::Close() {
  if (!out_) return;
  std::FILE* out = out_;
  // Cleared before fclose, because the stream is gone even when fclose fails and Fail must not
  // close it twice.
  out_ = nullptr;
  if (std::fclose(out) != 0 && failure_.empty()) {
    const int error = errno;
    on_failure_ = nullptr;  // the screen may be gone by now: the exit reports it
    Fail(error);
  }
}

void TraceBus::Line(const char* kind, uint16_t port, unsigned value, int digits) {
  if (!Open()) return;
  // A read of 50h from port 1F7h, 1500 us after the start, gives "1500 in8 01F7 50".
  if (std::fprintf(out_, "%llu %s %04X %0*X\n",
                   static_cast<unsigned long long>(clock_.NowUs() - start_us_), kind, port, digits,
                   value) < 0)
    Fail(errno);
}

void TraceBus::MaskedLine(const char* kind, uint16_t port, const char* stars) {
  if (!Open()) return;
  if (std::fprintf(out_, "%llu %s %04X %s\n",
                   static_cast<unsigned long long>(clock_.NowUs() - start_us_), kind, port,
                   stars) < 0)
    Fail(errno);
}

// A security command's 256 data words are the password block; they are masked until the
// block is complete or another command starts.
void TraceBus::Watch(uint16_t port, uint8_t value) {
  const int c = ChannelOf(port, 7);
  // The command register is at base + 7. Each command written there sets the count afresh, so an
  // unfinished block does not mask the next command's data.
  if (c >= 0) secret_words_[static_cast<size_t>(c)] = ata::CarriesPassword(value) ? 256 : 0;
}

// Every call that returns true uses up one of the 256 words, so call it exactly once per write.
bool TraceBus::Masked(uint16_t port) {
  const int c = ChannelOf(port, 0);
  if (c < 0 || secret_words_[static_cast<size_t>(c)] == 0) return false;
  --secret_words_[static_cast<size_t>(c)];
  return true;
}

uint8_t TraceBus::In8(uint16_t port) {
  const uint8_t v = inner_->In8(port);
  Line("in8", port, v, 2);
  return v;
}

uint16_t TraceBus::In16(uint16_t port) {
  const uint16_t v = inner_->In16(port);
  Line("in16", port, v, 4);
  return v;
}

void TraceBus::Out8(uint16_t port, uint8_t value) {
  inner_->Out8(port, value);
  if (Masked(port)) return MaskedLine("out8", port, "**");
  Watch(port, value);
  Line("out8", port, value, 2);
}

void TraceBus::Out16(uint16_t port, uint16_t value) {
  inner_->Out16(port, value);
  if (Masked(port)) return MaskedLine("out16", port, "****");
  Line("out16", port, value, 4);
}

}  // namespace vorn
