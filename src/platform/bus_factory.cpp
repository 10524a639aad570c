#include "platform/bus_factory.h"

#include "platform/virtual_machine.h"

namespace vorn {

std::unique_ptr<PortBus> MakeBus(const Options& options, std::string& error) {
  // FIXME: the simulated bench (--bench, and the default), raw ports (--ports), SG_IO
  // (--sgio) and the bus trace (--trace) get their branches here with their buses.
  if (options.bench || options.ports || !options.sgio.empty() || options.trace) {
    error = "this build has no such bus yet (--bench, --ports, --sgio and --trace are coming)";
    return nullptr;
  }
  // Until the simulated bench is the default, every channel is empty: a floating bus.
  return std::make_unique<FloatingBus>();
}

}  // namespace vorn
