#pragma once
// How the loader finds instruments whose sound is not stored in a module:
// by name, in the user's instrument pool. The pool implements this; the
// loader only asks.

#include <string_view>

namespace sx {

class Module;

class InstrumentPoolLookup {
public:
    virtual ~InstrumentPoolLookup() = default;
    // Loads the pool entry named `name` into the slot, keeping the slot's
    // own settings (loop, volume, tuning) and asking nothing. Returns false
    // when no entry has that name or its file cannot be loaded.
    virtual bool loadByName(Module& module, int slot, std::string_view name) = 0;
};

} // namespace sx
