// A small register-level drive for the scan's tests: READ VERIFY with per-sector timing and
// defects, SEEK, and one-sector READ and WRITE SECTORS for the remapper. It answers as the
// master of the primary channel and knows when it will leave BSY.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/virtual_machine.h"

namespace vorn::test {

struct FakeDefect {
  uint8_t error = 0;      // error register bits; 0 = no error
  uint32_t extra_us = 0;  // slow sector
  uint32_t busy_us = 0;   // stays busy this long, then the command completes
  bool repairable = false;
};

class FakeDrive : public PortBus {
 public:
  static constexpr uint16_t kBase = 0x1F0, kControl = 0x3F6;
  static constexpr uint8_t kBsy = 0x80, kDrdy = 0x40, kDsc = 0x10, kDrq = 0x08, kErr = 0x01;

  FakeDrive(VirtualClock& clock, int32_t cylinders, int heads, int sectors, int32_t capacity)
      : clock_(clock),
        cylinders_(cylinders),
        heads_(heads),
        sectors_(sectors),
        capacity_(capacity) {}

  uint8_t In8(uint16_t port) override;
  uint16_t In16(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  void Out16(uint16_t port, uint16_t value) override;
  void WaitWhileBusy(uint16_t status_port, Clock& clock, uint32_t us) override;

  uint32_t sector_us = 1;       // media time of one sector
  bool stuck_busy = false;      // a drive that never leaves BSY
  bool read_error_data = true;  // false: a failing READ SECTORS ends with ERR and no data
  bool busy_aware = true;       // false: a bus that cannot tell, every wait is taken whole
  std::map<int32_t, FakeDefect> defects;
  std::map<int32_t, std::vector<uint16_t>> media;  // written sectors
  std::vector<uint8_t> commands;                   // every command byte, in order
  std::vector<uint8_t> control_writes;

 private:
  void Execute(uint8_t command);
  void ReadVerify();
  void Finish(uint64_t after_us, uint8_t status, uint8_t error);
  void Settle();
  int32_t AddressedLba() const;
  void SetAddress(int32_t lba);
  bool Busy();

  VirtualClock& clock_;
  int32_t cylinders_;
  int heads_, sectors_;
  int32_t capacity_;
  uint8_t count_ = 0, sector_ = 0, cyl_low_ = 0, cyl_high_ = 0, head_ = 0, error_ = 0;
  uint8_t status_ = kDrdy | kDsc;
  uint64_t busy_until_us_ = 0;
  uint8_t final_status_ = kDrdy | kDsc, final_error_ = 0;
  int32_t pending_lba_ = -1;  // address left in the registers when the command ends
  int data_words_ = 0;        // words left in the data phase
  bool writing_ = false;
  int32_t data_lba_ = 0;
  std::vector<uint16_t> write_buffer_;
};

}  // namespace vorn::test
