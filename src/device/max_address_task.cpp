// SPDX-License-Identifier: GPL-2.0-or-later
#include "device/max_address_task.h"

#include "device/ata.h"

namespace vorn {

SectorTask MaxAddressTask(const MaxAddressRequest& r, const MaxAddressOrders& orders) {
  const uint8_t count = r.permanent ? 0x01 : 0x00;
  SectorTask t;
  if (r.form == AddressForm::Chs) {
    t = ChsSectorTask(r.device_bit, r.chs, count, ata::kSetMaxAddress);
  } else {
    const uint8_t head =
        r.legacy_bits ? ata::LegacyLbaHead(r.device_bit) : ata::LbaHead(r.device_bit);
    t = LbaSectorTask(r.form, head, r.lba, count, ata::kSetMaxAddress);
  }
  // The count is a flag here, not a number of sectors: its high-order byte stays 0.
  t.tf.count = count;
  t.tf.count_hob = 0x00;
  t.tf.control = 0x00;
  t.order = r.form == AddressForm::Lba48 ? orders.ext_form : orders.short_form;
  return t;
}

}  // namespace vorn
