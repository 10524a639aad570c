#include "platform/bus_factory.h"

#include "platform/raw_port_bus.h"
#include "platform/sgio_open.h"

namespace vorn {

std::unique_ptr<PortBus> MakeBus(const Options& options, std::string& error) {
  if (options.ports) return OpenRawPortBus(error);
  if (!options.sgio.empty()) return OpenSgioBus(options.sgio, error);
  // FIXME: the simulated bench is built on the sim branch; its bus is made here once merged.
  error = "The simulated bench is not built into this VORN yet.";
  return nullptr;
}

}  // namespace vorn
