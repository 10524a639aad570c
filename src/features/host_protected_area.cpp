#include "features/host_protected_area.h"

#include "device/identify.h"

namespace vorn {

void RHPA(Vorn& v) {
  ReadNativeMax(v, true);  // the verbose form prints everything; the address itself is not kept
}

}  // namespace vorn
