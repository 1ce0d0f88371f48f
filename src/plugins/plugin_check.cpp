/*
 * Adds a warning for each plugin URI the module uses: a fixed text when the catalog lacks it, or
 * the plugin's own refusal when it is listed but unusable. Usable plugins add nothing.
 */
#include "plugins/plugin_check.h"

#include "plugins/plugin_catalog.h"

#include "app/warning_list.h"
#include "model/plugin_settings.h"

namespace sx::plugins {

void warnMissingPlugins(const Module& module, WarningList& warnings) {
    for (const std::string& uri : pluginUrisUsed(module)) {
        const PluginInfo* plugin = catalog().find(uri);
        if (plugin == nullptr)
            warnings.add("The plugin " + uri +
                         " is not installed.\nWhat it plays is silent and its effects are "
                         "skipped; the song keeps its settings.");
        else if (!plugin->usable())
            warnings.add(plugin->refusal());
    }
}

} // namespace sx::plugins
