#pragma once
// What a loaded module needs of the installed plugins: one warning for
// each plugin it uses that is not installed (or that we refuse), naming
// it. Such a plugin's part plays dry (an effect) or silent (an
// instrument), and the module keeps and saves what it stored.

namespace sx {
class Module;
class WarningList;
} // namespace sx

namespace sx::plugins {

void warnMissingPlugins(const Module& module, WarningList& warnings);

} // namespace sx::plugins
