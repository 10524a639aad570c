#include "platform/trace_bus.h"

#include "device/ata.h"
#include "device/channels.h"

namespace vorn {
namespace {

int ChannelOf(uint16_t port, int offset) {
  for (size_t i = 0; i < kChannels.size(); ++i)
    if (port == kChannels[i].base + offset) return static_cast<int>(i);
  return -1;
}

}  // namespace

TraceBus::TraceBus(std::unique_ptr<PortBus> inner, Clock& clock, const std::string& file)
    : inner_(std::move(inner)), clock_(clock), start_us_(clock.NowUs()) {
  out_ = std::fopen(file.c_str(), "w");
}

TraceBus::~TraceBus() {
  if (out_) std::fclose(out_);
}

void TraceBus::Line(const char* kind, uint16_t port, unsigned value, int digits) {
  if (!out_) return;
  std::fprintf(out_, "%llu %s %04X %0*X\n",
               static_cast<unsigned long long>(clock_.NowUs() - start_us_), kind, port, digits,
               value);
}

// A security command's 256 data words are the password block; they are masked until the
// block is complete or another command starts.
void TraceBus::Watch(uint16_t port, uint8_t value) {
  const int c = ChannelOf(port, 7);
  if (c >= 0) secret_words_[static_cast<size_t>(c)] = ata::CarriesPassword(value) ? 256 : 0;
}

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
  if (Masked(port)) {
    if (out_)
      std::fprintf(out_, "%llu out8 %04X **\n",
                   static_cast<unsigned long long>(clock_.NowUs() - start_us_), port);
    return;
  }
  Watch(port, value);
  Line("out8", port, value, 2);
}

void TraceBus::Out16(uint16_t port, uint16_t value) {
  inner_->Out16(port, value);
  if (Masked(port)) {
    if (out_)
      std::fprintf(out_, "%llu out16 %04X ****\n",
                   static_cast<unsigned long long>(clock_.NowUs() - start_us_), port);
    return;
  }
  Line("out16", port, value, 4);
}

}  // namespace vorn
