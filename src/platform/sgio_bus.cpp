// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sgio_bus.h"

#include <string.h>

#include <algorithm>
#include <cstdlib>

#include "device/channels.h"

namespace vorn {
namespace {

constexpr size_t kSectorBytes = 512;
constexpr size_t kBufferBytes = 256 * kSectorBytes;

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

// Commands that change nothing on the drive, safe to send again in the other CDB form.
bool Repeatable(const TaskRegisters& tf) {
  switch (tf.command) {
    case ata::kRecalibrate:
    case ata::kReadVerifySectors:
    case ata::kReadVerifySectorsNoRetry:
    case ata::kSeek:
    case ata::kCheckPowerMode:
    case ata::kReadNativeMaxAddress:
      return true;
    case ata::kSmart:
      return tf.features == ata::kSmartReturnStatus;
    default:
      return false;
  }
}

// Commands the drive may see twice without harm: a signal whose handler restarts system
// calls, or a stop, makes the kernel send an interrupted SG_IO again.
bool ResendHarmless(const TaskRegisters& tf, CommandShape shape) {
  if (Repeatable(tf) || shape.protocol == AtaProtocol::PioIn) return true;
  switch (tf.command) {
    case ata::kReadVerifySectorsExt:
    case ata::kWriteSectors:
    case ata::kWriteSectorsNoRetry:
    case ata::kWriteSectorsExt:
    case ata::kWriteVerify:
      return true;  // the same data to the same sectors
    default:
      return false;
  }
}

// Non-data commands ask for their registers (READ NATIVE MAX, a failed verify's address).
// Data commands do not: some AHCI hosts misbehave when asked, and errors carry them anyway.
bool AsksForRegisters(CommandShape shape) {
  return shape.protocol == AtaProtocol::NonData;
}

}  // namespace

struct SgioBus::Unit {
  Unit(std::unique_ptr<SgioTransport> t, uint8_t bit, const bool& srst)
      : transport(std::move(t)),
        dev_bit(bit),
        channel_srst(srst),
        buffer(static_cast<uint8_t*>(std::aligned_alloc(4096, kBufferBytes))) {
    ShowSignature();
  }

  // A password block is forgotten as soon as it has gone out or been abandoned.
  void ForgetPassword() {
    if (ata::CarriesPassword(job_tf.command)) explicit_bzero(buffer.get(), kSectorBytes);
  }

  // What a drive shows after power-on or a soft reset.
  void ShowSignature() {
    phase = Phase::Idle;
    status = ata::kStatusDrdy | ata::kStatusDsc;
    error = 0x01;
    regs.count = regs.sector = 0x01;
    regs.cyl_low = regs.cyl_high = 0x00;
    regs.device = dev_bit;
  }

  std::unique_ptr<SgioTransport> transport;
  uint8_t dev_bit;
  const bool& channel_srst;  // soft reset held on this unit's channel
  TaskRegisters regs;        // written values; after a command, the values it returned
  uint8_t error = 0, status = 0;
  Phase phase = Phase::Idle;
  bool reset_pending = false;  // soft reset seen while the command ran
  std::unique_ptr<uint8_t, FreeDeleter> buffer;
  size_t pos = 0, end = 0;
  CdbForm form = CdbForm::Sixteen;
  // The command on its way: its registers, its shape, and the CDB form it went out in.
  TaskRegisters job_tf;
  CommandShape job_shape;
  CdbForm job_form = CdbForm::Sixteen;
  std::array<uint8_t, 16> cdb{};
};

SgioBus::SgioBus(std::vector<SgioDisk> disks, uint32_t timeout_ms) : timeout_ms_(timeout_ms) {
  for (auto& d : disks) {
    if (d.number < 1 || d.number > 10 || !d.transport) continue;
    const int unit = (d.number - 1) % 2;
    Channel& ch = channels_[(d.number - 1) / 2];
    auto& slot = ch.units[unit];
    if (slot) continue;
    slot = std::make_unique<Unit>(std::move(d.transport), unit ? 0x10 : 0x00, ch.srst);
  }
}

SgioBus::~SgioBus() {
  // A command still on its way may use its unit's CDB and buffer until its transport ends.
  for (auto& ch : channels_)
    for (auto& u : ch.units)
      if (u) u->transport.reset();
}

CdbForm SgioBus::FormOf(int number) const {
  if (number < 1 || number > 10) return CdbForm::Sixteen;
  const auto& u = channels_[(number - 1) / 2].units[(number - 1) % 2];
  return u ? u->form : CdbForm::Sixteen;
}

uint8_t SgioBus::In8(uint16_t port) {
  for (size_t i = 0; i < kChannels.size(); ++i) {
    const auto& c = kChannels[i];
    if (port >= c.base && port <= c.base + 7) return ReadRegister(channels_[i], port - c.base);
  }
  for (size_t i = 0; i < kChannels.size(); ++i)
    if (port == kChannels[i].control) return ReadRegister(channels_[i], 7);  // alternate status
  return 0xFF;
}

SgioBus::Unit* SgioBus::DataUnit(uint16_t port) {
  for (size_t i = 0; i < kChannels.size(); ++i)
    if (port == kChannels[i].base) return Selected(channels_[i]);
  return nullptr;
}

uint16_t SgioBus::In16(uint16_t port) {
  Unit* u = DataUnit(port);
  return u ? TakeDataWord(*u) : uint16_t{0xFFFF};
}

// A sector's string transfer is one copy (a word at a time cost ERASE half its processor time);
// words past the block read as a floating bus.
void SgioBus::InWords(uint16_t port, std::span<uint16_t> words) {
  Unit* u = DataUnit(port);
  const size_t n = u ? TakeDataWords(*u, words) : 0;
  std::fill(words.begin() + std::ptrdiff_t(n), words.end(), uint16_t{0xFFFF});
}

void SgioBus::Out8(uint16_t port, uint8_t value) {
  // A000h-A007h and A002h overlap: a write reaches every register at that port.
  for (size_t i = 0; i < kChannels.size(); ++i) {
    const auto& c = kChannels[i];
    if (port >= c.base && port <= c.base + 7) WriteRegister(channels_[i], port - c.base, value);
    if (port == c.control) WriteControl(channels_[i], value);
  }
}

void SgioBus::Out16(uint16_t port, uint16_t value) {
  if (Unit* u = DataUnit(port)) PutDataWord(*u, value);
}

// Words past the block are dropped.
void SgioBus::OutWords(uint16_t port, std::span<const uint16_t> words) {
  if (Unit* u = DataUnit(port)) PutDataWords(*u, words);
}

uint8_t SgioBus::ReadRegister(Channel& ch, int offset) {
  const bool populated = ch.units[0] || ch.units[1];
  if (!populated) return 0xFF;  // nothing drives the bus
  Unit* u = Selected(ch);
  const TaskRegisters& echo = u ? u->regs : ch.latch;
  if (u && u->phase == Phase::Busy) PollCommand(*u, 0);
  if (u && (u->phase == Phase::Busy || u->phase == Phase::Reset)) return ata::kStatusBsy;
  switch (offset) {
    case 0:
      return u ? uint8_t(TakeDataWord(*u)) : uint8_t{0xFF};  // a byte read takes a word
    case 1:
      return u ? u->error : uint8_t{0};
    case 2:
      return ch.hob ? echo.count_hob : echo.count;
    case 3:
      return ch.hob ? echo.sector_hob : echo.sector;
    case 4:
      return ch.hob ? echo.cyl_low_hob : echo.cyl_low;
    case 5:
      return ch.hob ? echo.cyl_high_hob : echo.cyl_high;
    case 6:
      return echo.device;
    default:
      return u ? u->status : uint8_t{0};  // an absent unit drives status 00h
  }
}

void SgioBus::WriteRegister(Channel& ch, int offset, uint8_t value) {
  ch.hob = false;  // any write to the command block clears device control's HOB bit
  if (offset == 0) {
    if (Unit* u = Selected(ch)) PutDataWord(*u, value);  // a byte write moves a word
    return;
  }
  if (offset == 7) {
    Unit* u = Selected(ch);
    if (!u || u->phase == Phase::Busy || u->phase == Phase::Reset) return;  // ignored while BSY
    u->regs.command = value;
    StartCommand(*u);
    return;
  }
  // Both units see every register write, as on a cable. The value before becomes the
  // register's high-order byte (device/head has none).
  using Field = uint8_t TaskRegisters::*;
  static constexpr Field kFields[] = {nullptr,
                                      &TaskRegisters::features,
                                      &TaskRegisters::count,
                                      &TaskRegisters::sector,
                                      &TaskRegisters::cyl_low,
                                      &TaskRegisters::cyl_high,
                                      &TaskRegisters::device};
  static constexpr Field kHigh[] = {nullptr,
                                    &TaskRegisters::features_hob,
                                    &TaskRegisters::count_hob,
                                    &TaskRegisters::sector_hob,
                                    &TaskRegisters::cyl_low_hob,
                                    &TaskRegisters::cyl_high_hob,
                                    nullptr};
  const Field field = kFields[offset], high = kHigh[offset];
  auto put = [&](TaskRegisters& r) {
    if (high) r.*high = r.*field;
    r.*field = value;
  };
  put(ch.latch);
  for (auto& u : ch.units)
    if (u && u->phase != Phase::Busy) put(u->regs);
  if (offset == 6) ch.selected = (value >> 4) & 1;
}

void SgioBus::WriteControl(Channel& ch, uint8_t value) {
  ch.hob = value & ata::kControlHob;
  const bool srst = value & ata::kControlSrst;
  if (srst == ch.srst) return;
  ch.srst = srst;
  for (auto& u : ch.units) {
    if (!u) continue;
    if (u->phase == Phase::Busy) {
      u->reset_pending = true;  // a sent command cannot be called back: the reset ends with it
    } else if (srst) {
      if (u->phase == Phase::DataOut) u->ForgetPassword();
      u->phase = Phase::Reset;
    } else {
      u->ShowSignature();
    }
  }
}

void SgioBus::StartCommand(Unit& u) {
  if (u.phase == Phase::DataOut) u.ForgetPassword();  // a block broken off half-way
  const CommandShape shape = ShapeOf(u.regs);
  u.error = 0;
  u.pos = 0;
  u.job_tf = u.regs;
  u.job_shape = shape;
  if (shape.sectors > kBufferBytes / kSectorBytes) {
    // More than the shim holds (VORN moves at most 256 sectors a command): refused unsent.
    u.phase = Phase::Idle;
    u.status = ata::kStatusDrdy | ata::kStatusErr;
    u.error = ata::kErrorAbrt;
    return;
  }
  u.end = size_t{shape.sectors} * kSectorBytes;
  if (shape.protocol == AtaProtocol::PioOut) {
    u.phase = Phase::DataOut;
    u.status = ata::kStatusDrdy | ata::kStatusDsc | ata::kStatusDrq;
    return;
  }
  u.phase = Phase::Busy;
  u.job_form = FormFor(u);
  Send(u);
}

// The block's last word sends the command.
void SgioBus::PutDataWords(Unit& u, std::span<const uint16_t> words) {
  if (u.phase != Phase::DataOut) return;
  const size_t n = std::min(words.size(), (u.end - u.pos) / 2);
  uint8_t* b = u.buffer.get() + u.pos;
  for (size_t i = 0; i < n; ++i) {
    b[2 * i] = uint8_t(words[i]);
    b[2 * i + 1] = uint8_t(words[i] >> 8);
  }
  u.pos += 2 * n;
  if (u.pos < u.end) return;
  u.phase = Phase::Busy;
  u.job_form = FormFor(u);
  Send(u);
}

void SgioBus::PutDataWord(Unit& u, uint16_t word) {
  PutDataWords(u, {&word, 1});
}

// The block's last word ends the data phase. Returns the words taken.
size_t SgioBus::TakeDataWords(Unit& u, std::span<uint16_t> words) {
  if (u.phase != Phase::DataIn) return 0;
  const size_t n = std::min(words.size(), (u.end - u.pos) / 2);
  const uint8_t* b = u.buffer.get() + u.pos;
  for (size_t i = 0; i < n; ++i) words[i] = uint16_t(b[2 * i] | b[2 * i + 1] << 8);
  u.pos += 2 * n;
  if (u.pos >= u.end) {
    u.phase = Phase::Idle;
    u.status &= uint8_t(~ata::kStatusDrq);
  }
  return n;
}

uint16_t SgioBus::TakeDataWord(Unit& u) {
  uint16_t word = 0xFFFF;
  TakeDataWords(u, {&word, 1});
  return word;
}

void SgioBus::Send(Unit& u) {
  const bool ck_cond = AsksForRegisters(u.job_shape);
  SgioRequest request;
  request.direction = u.job_shape.protocol == AtaProtocol::PioIn    ? DataDirection::In
                      : u.job_shape.protocol == AtaProtocol::PioOut ? DataDirection::Out
                                                                    : DataDirection::None;
  request.data = {u.buffer.get(), size_t{u.job_shape.sectors} * kSectorBytes};
  request.timeout_ms = timeout_ms_;
  request.resend_harmless = ResendHarmless(u.job_tf, u.job_shape);
  if (u.job_form == CdbForm::Sixteen) {
    u.cdb = BuildPassThrough16(u.job_tf, u.job_shape, ck_cond);
    request.cdb = u.cdb;
  } else {
    const auto cdb12 = BuildPassThrough12(u.job_tf, u.job_shape, ck_cond);
    std::copy(cdb12.begin(), cdb12.end(), u.cdb.begin());
    request.cdb = std::span<const uint8_t>(u.cdb).first(cdb12.size());
  }
  u.transport->Start(request);
}

// Takes the reply of the running command when it has come, waiting up to wait_us for it.
// A bridge that refuses (16) or drops its outputs gets the command again in (12), where that
// is harmless, and the unit stays busy.
SgioBus::Poll SgioBus::PollCommand(Unit& u, uint32_t wait_us) {
  const auto reply = u.transport->Poll(wait_us);
  if (!reply) return Poll::Running;
  Completion c = InterpretReply(*reply, u.job_tf);
  if (u.job_form == CdbForm::Sixteen) {
    const bool lost_registers =
        c.outcome == PassThroughOutcome::Done && AsksForRegisters(u.job_shape) && !c.have_regs;
    if (ata::IsExtCommand(u.job_tf.command)) {
      // (12) cannot carry it: a 48-bit command refused, or without its registers, fails, and
      // the 28-bit commands keep the form they work in.
      if (lost_registers) c.outcome = PassThroughOutcome::Refused;
    } else if (c.outcome == PassThroughOutcome::Refused || lost_registers) {
      u.form = CdbForm::Twelve;
      if (!lost_registers || Repeatable(u.job_tf)) {
        u.job_form = CdbForm::Twelve;
        Send(u);
        return Poll::Resent;
      }
    }
  }
  Finish(u, c);
  return Poll::Ended;
}

void SgioBus::Finish(Unit& u, const Completion& c) {
  u.ForgetPassword();
  const CommandShape shape = u.job_shape;
  if (u.reset_pending) {
    u.reset_pending = false;
    if (u.channel_srst)
      u.phase = Phase::Reset;
    else
      u.ShowSignature();
    return;
  }
  u.phase = Phase::Idle;
  if (c.outcome == PassThroughOutcome::TransportFailed) {
    u.status =
        ata::kStatusDrdy | ata::kStatusDf | ata::kStatusErr;  // the drive did not answer in time
    u.error = ata::kErrorAbrt;
    return;
  }
  if (c.outcome == PassThroughOutcome::Refused) {
    u.status = ata::kStatusDrdy | ata::kStatusErr;  // neither CDB form carries the command
    u.error = ata::kErrorAbrt;
    return;
  }
  u.status = uint8_t(c.regs.command & ~(ata::kStatusIdx | ata::kStatusBsy | ata::kStatusDrq));
  u.error = c.regs.features;
  if (c.have_regs) {
    u.regs.count = c.regs.count;
    u.regs.sector = c.regs.sector;
    u.regs.cyl_low = c.regs.cyl_low;
    u.regs.cyl_high = c.regs.cyl_high;
    u.regs.device = uint8_t((c.regs.device & ~0x10) | u.dev_bit);
    if (ata::IsExtCommand(u.job_tf.command)) {
      u.regs.count_hob = c.regs.count_hob;
      u.regs.sector_hob = c.regs.sector_hob;
      u.regs.cyl_low_hob = c.regs.cyl_low_hob;
      u.regs.cyl_high_hob = c.regs.cyl_high_hob;
    }
  }
  // FIXME: a read that fails part-way delivers none of its good sectors through SG_IO, where
  // a drive's PIO would deliver those before the bad one; the registers still name the
  // failing sector.
  if (shape.protocol == AtaProtocol::PioIn && !(u.status & ata::kStatusErr)) {
    u.phase = Phase::DataIn;
    u.pos = 0;
    u.end = size_t{shape.sectors} * kSectorBytes;
    u.status |= ata::kStatusDrq;
  }
}

// A 48-bit command always goes in (16), the only form with EXTEND: a unit that fell back to
// (12) for lost registers may still carry it whole.
CdbForm SgioBus::FormFor(const Unit& u) {
  return ata::IsExtCommand(u.job_tf.command) ? CdbForm::Sixteen : u.form;
}

SgioBus::Unit* SgioBus::SelectedAt(uint16_t status_port) {
  for (size_t i = 0; i < kChannels.size(); ++i)
    if (status_port == kChannels[i].base + 7 || status_port == kChannels[i].control)
      return Selected(channels_[i]);
  return nullptr;
}

bool SgioBus::ReadsClockAtCommandEnd(uint16_t status_port) {
  const Unit* u = SelectedAt(status_port);
  return u && u->transport->ReadsClockAtReply();
}

void SgioBus::WaitWhileBusy(uint16_t status_port, Clock& clock, uint32_t us) {
  Unit* u = SelectedAt(status_port);
  if (!u || u->phase != Phase::Busy) return clock.WaitUs(us);
  // The kernel's answer ends the wait; a command sent again in the other CDB form is still
  // the same busy period.
  while (PollCommand(*u, us) == Poll::Resent) {
  }
}

}  // namespace vorn
