#include "ui/startup.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "app/options/options_location.h"
#include "files/import/tracker_importers.h"
#include "midi/patch_names/patch_name_startup.h"
#include "samples/instrument_pool.h"
#include "shell/autosave.h"
#include "shell/kept_places.h"
#include "synth_editing/synth_file.h"
#include "tracker_editing/programmable_keys.h"
#include "ui/dialogs/dialog_registry.h"

#include <QByteArray>
#include <QPalette>

#include <algorithm>

namespace sx::ui {

namespace {
std::int32_t optionColour(const QColor& colour) {
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}
} // namespace

TrackerColours trackerColoursFor(const QPalette& palette) {
    // The selection lies between background and text: grey on a light
    // theme, as the button shadow is there, and still visible on a dark one,
    // where the shadow would be darker than the background.
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    const auto mix = [](int a, int b) { return a + (b - a) * 2 / 5; };
    TrackerColours colours;
    colours.background = base;
    colours.note = text;
    colours.selection = QColor(mix(base.red(), text.red()), mix(base.green(), text.green()),
                               mix(base.blue(), text.blue()));
    // The other fields in hues of their own, each as far from the ground as
    // the text is: deep on a light ground, pale on a dark one. The
    // instrument takes the theme's own accent (blue where it has none).
    const bool dark = base.lightness() < text.lightness();
    const int lightness = dark ? 185 : 85;
    const int saturation = dark ? 150 : 200;
    const QColor accent = palette.color(QPalette::Highlight);
    const int hue = accent.hslSaturation() > 40 && accent.hslHue() >= 0 ? accent.hslHue() : 210;
    const auto hued = [&](int degrees, int shift = 0) {
        return QColor::fromHsl(degrees % 360, saturation, std::clamp(lightness + shift, 0, 255));
    };
    // From a blue accent: blue, green, orange and amber.
    colours.instrument = hued(hue);
    colours.command = hued(hue + 280, dark ? 0 : -15);
    colours.level1 = hued(hue + 175);
    colours.level2 = hued(hue + 210, dark ? 10 : -5);
    return colours;
}

void setColoursFromPalette(const QPalette& palette) {
    const TrackerColours c = trackerColoursFor(palette);
    Options& table = options();
    table.setSystemColours(optionColour(c.background), optionColour(c.note),
                           optionColour(c.selection));
    table.set(optkey::DisplayColorInstrNum, optionColour(c.instrument));
    table.set(optkey::DisplayColorCommand, optionColour(c.command));
    table.set(optkey::DisplayColorLevel1, optionColour(c.level1));
    table.set(optkey::DisplayColorLevel2, optionColour(c.level2));
}

std::filesystem::path keptPlacesFile() {
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    const QByteArray home = qgetenv("HOME");
    const std::filesystem::path folder = autosaveDirectory(
        state.isEmpty() ? nullptr : state.constData(), home.isEmpty() ? nullptr : home.constData());
    return folder.empty() ? folder : folder / "window-places";
}

namespace {
bool placesKept = false; // main thread only
} // namespace

void restoreKeptPlaces() {
    KeptPlaces(keptPlacesFile()).restore(options(), locateOptionsFile());
    placesKept = true;
}

void saveKeptPlaces() {
    if (placesKept) KeptPlaces(keptPlacesFile()).save(options());
}

void prepareOptions(const QPalette& palette) {
    registerTrackerImporters();
    // ".sxsyn" files load wherever samples do, the pool's entries too.
    instrumentPool().setSynthSoundFileReader(&loadSynthSoundFile);
    Options& table = options();
    table.setRefresher(&dialogRegistry());
    setColoursFromPalette(palette);
    // The grid's fields apart by a few pixels: the first run's value (the
    // rows' own defaults are 0), which the options file's rows replace.
    table.set(optkey::DisplayGapInstrNumCommand, kFirstRunGaps[0]);
    table.set(optkey::DisplayGapCommandLevel, kFirstRunGaps[1]);
    table.set(optkey::DisplayGapLevelBytes, kFirstRunGaps[2]);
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
