// Programs that link the network module's code (the tests, the benchmarks) hand its transport to the
// loader, so that their requests go out without the module's file.
#include "services/network_module.h"

TAVELO_MODULE_EXPORT NetworkTransport* tavelo_network_transport();

namespace {

const bool networkProvidedAtStart = [] {
    OnDemandModule::provide(networkModule, networkTransportFactorySymbol,
                            reinterpret_cast<OnDemandModule::Function>(&tavelo_network_transport));
    return true;
}();

} // namespace
