#include "platform/bus_factory.h"

#include "platform/raw_port_bus.h"
#include "platform/sgio_open.h"
#include "platform/virtual_machine.h"

namespace vorn {

std::unique_ptr<PortBus> MakeBus(const Options& options, std::string& error) {
  if (options.ports) return OpenRawPortBus(error);
  if (!options.sgio.empty()) return OpenSgioBus(options.sgio, error);
  // FIXME: the simulated bench (--bench, and the default) and the bus trace (--trace) get
  // their branches here with their buses.
  if (options.bench || options.trace) {
    error = "this build has no such bus yet (--bench and --trace are coming)";
    return nullptr;
  }
  // Until the simulated bench is the default, every channel is empty: a floating bus.
  return std::make_unique<FloatingBus>();
}

}  // namespace vorn
