// Whether this process may do raw I/O (ports, ATA pass-through on a disk node).
#pragma once

namespace vorn {

bool HasRawIoCapability();

}  // namespace vorn
