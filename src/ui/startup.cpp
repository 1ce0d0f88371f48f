#include "ui/startup.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "app/options/options_location.h"
#include "files/import/tracker_importers.h"
#include "midi/patch_names/patch_name_startup.h"
#include "samples/instrument_pool.h"
#include "synth_editing/synth_file.h"
#include "tracker_editing/programmable_keys.h"
#include "ui/dialogs/dialog_registry.h"

#include <QPalette>

namespace sx::ui {

namespace {
std::int32_t optionColour(const QColor& colour) {
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}
} // namespace

void setColoursFromPalette(const QPalette& palette) {
    // The selection lies between background and text: grey on a light
    // theme, as the button shadow is there, and still visible on a dark one,
    // where the shadow would be darker than the background.
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    const auto mix = [](int a, int b) { return a + (b - a) * 2 / 5; };
    const QColor selection(mix(base.red(), text.red()), mix(base.green(), text.green()),
                           mix(base.blue(), text.blue()));
    options().setSystemColours(optionColour(base), optionColour(text), optionColour(selection));
}

void prepareOptions(const QPalette& palette) {
    registerTrackerImporters();
    // ".sxsyn" files load wherever samples do, the pool's entries too.
    instrumentPool().setSynthSoundFileReader(&loadSynthSoundFile);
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
    loadProgrammableKeysAtStartUp();
    loadStartupPatchNames(patchNameSet());
}

} // namespace sx::ui
