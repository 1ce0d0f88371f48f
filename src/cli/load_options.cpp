#include "cli/load_options.h"

#include "samples/instrument_pool.h"

namespace sx::cli {

LoadOptions cliLoadOptions() {
    static PoolInstrumentLookup lookup = [] {
        readStartupInstrumentList(instrumentPool());
        return PoolInstrumentLookup(instrumentPool());
    }();
    return LoadOptions{&lookup};
}

} // namespace sx::cli
