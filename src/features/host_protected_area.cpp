#include "features/host_protected_area.h"

#include "console/markup.h"
#include "console/text.h"
#include "device/identify.h"
#include "vorn.h"

namespace vorn {

void RHPA(Vorn& v) {
  I(v);
  PrintMarkup(v, R"(\07Read NHPA command executing...)");
  LineBreak(v);
  const NativeMax native = ReadNativeMax(v);
  if (native.result == WaitResult::TimeOut)
    PrintMarkup(v, WaitFailureText(WaitResult::TimeOut));
  else if (native.result == WaitResult::DeviceError)
    PrintMarkup(v, R"(\07This drive not supporting HPA!)");
  else
    PrintMarkup(v, "Native Maximum LBA adress = " + IntToText(native.address));
  LineBreak(v);
  PrintMarkup(v, "Done.");
  LineBreak(v);
}

}  // namespace vorn
