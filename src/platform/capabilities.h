// SPDX-License-Identifier: GPL-2.0-or-later
// Whether this process may do raw I/O (ports, ATA pass-through on a disk node).
#pragma once

namespace vorn {

bool HasRawIoCapability();

}  // namespace vorn
