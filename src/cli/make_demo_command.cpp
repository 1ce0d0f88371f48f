// sonorix-cli make-demo OUT (not listed): builds the demo song and saves it,
// which is how examples/demo.srx is made.

#include "cli/commands.h"
#include "demo/demo_song.h"

#include "app/message_sink.h"
#include "files/module_saver.h"
#include "model/module.h"

#include <iostream>
#include <string>

namespace sx::cli {

int runMakeDemo(Arguments args) {
    if (args.size() != 1) {
        std::cerr << "usage: sonorix-cli make-demo OUT.srx\n";
        return 2;
    }
    StderrSink sink(false); // no "Saving module..." line
    ScopedMessageSink scope(sink);
    const auto module = buildDemoModule();
    SaveOptions options;
    options.skipOverwriteCheck = true;
    saveModuleFile(*module, args[0], options);
    return 0;
}

} // namespace sx::cli
