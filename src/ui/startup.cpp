#include "ui/startup.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "app/options/options_location.h"
#include "files/import/tracker_importers.h"
#include "samples/instrument_pool.h"
#include "ui/dialogs/dialog_registry.h"

#include <QPalette>

namespace sx::ui {

namespace {
std::int32_t optionColour(const QColor& colour) {
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}
} // namespace

void setColoursFromPalette(const QPalette& palette) {
    options().setSystemColours(optionColour(palette.color(QPalette::Base)),
                               optionColour(palette.color(QPalette::Text)),
                               optionColour(palette.color(QPalette::Dark)));
}

void prepareOptions(const QPalette& palette) {
    registerTrackerImporters();
    Options& table = options();
    table.setRefresher(&dialogRegistry());
    setColoursFromPalette(palette);
    table.applyAll();
    readStartupOptions(table, locateOptionsFile());
    // With the desktop's colours followed, a theme chosen since the file was
    // saved wins over the colours in it.
    if (table.get(optkey::DisplayFollowSystemColours) != 0) setColoursFromPalette(palette);
    table.applyAll();
    readStartupInstrumentList(instrumentPool());
}

} // namespace sx::ui
