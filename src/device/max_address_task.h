// SPDX-License-Identifier: GPL-2.0-or-later
// SET MAX ADDRESS and SET MAX ADDRESS EXT as one task file: the commands that set a new
// maximum (HPA) and that give the whole drive back (NHPA) build it here and name their own
// register orders.
#pragma once

#include <cstdint>
#include <span>

#include "device/sector_address.h"
#include "device/task_file.h"

namespace vorn {

struct MaxAddressRequest {
  AddressForm form = AddressForm::Lba28;
  uint64_t lba = 0;  // the LBA forms
  ChsAddress chs;    // the CHS form (the 28-bit command only)
  uint8_t device_bit = 0;
  bool legacy_bits = true;  // LBA device/head E0h + device bit, else 40h (CHS: always A0h)
  bool permanent = false;   // count 01h: the maximum survives a power-up; 00h: until then
};

// The orders a caller writes the 28-bit and the 48-bit command in.
struct MaxAddressOrders {
  std::span<const TaskRegister> short_form, ext_form;
};

// Features 00h, count 01h or 00h, the address in sector number and cylinders (and their
// high-order bytes in the 48-bit form), device/head with LBA 27:24 or the head in its low
// nibble (none in the 48-bit form), command F9h or 37h.
SectorTask MaxAddressTask(const MaxAddressRequest& r, const MaxAddressOrders& orders);

}  // namespace vorn
