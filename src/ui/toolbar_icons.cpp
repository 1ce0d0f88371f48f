#include "ui/toolbar_icons.h"

#include "ui/svg_icon.h"

#include <QString>

namespace sx::ui {

namespace {

struct ToolbarSymbol {
    CommandId id;
    const char* file; // in :/icons, without ".svg"
    // The freedesktop icon naming standard's name, where one means the
    // same; nullptr where none does (ours only).
    const char* standardName;
};

// The five play buttons are one family, and three of them have no standard
// icon: a theme's play and stop among them look unlike the rest (Adwaita's
// pale glossy ones look disabled), so the whole family is ours.
constexpr ToolbarSymbol kSymbols[] = {
    {cmd::Open, "open", "document-open"},
    {cmd::Save, "save", "document-save"},
    {cmd::PlaySong, "play-song", nullptr},
    {cmd::ContinueSong, "continue-song", nullptr},
    {cmd::PlayBlock, "play-block", nullptr},
    {cmd::ContinueBlock, "continue-block", nullptr},
    {cmd::Stop, "stop", nullptr},
    {cmd::Editing, "editing", nullptr},
    {cmd::Spacing, "spacing", nullptr},
    {cmd::Chords, "chords", nullptr},
    {cmd::FollowSong, "follow-song", nullptr},
    {cmd::ToolLoadInstrument, "load-instrument", nullptr},
    {cmd::ToolInstrumentPool, "instrument-pool", nullptr},
    {cmd::ToolInstrumentProperties, "instrument-properties", nullptr},
    {cmd::ToolSampleEditor, "sample-editor", nullptr},
    {cmd::ToolSynthEditor, "synth-editor", nullptr},
    {cmd::ToolSectionSequence, "section-sequence", nullptr},
    {cmd::ToolPlayingSequence, "playing-sequence", nullptr},
    {cmd::ToolBlockList, "block-list", nullptr},
    {cmd::ToolBlockProperties, "block-properties", nullptr},
};

} // namespace

QIcon toolbarIcon(CommandId id, const QPalette& palette) {
    for (const ToolbarSymbol& symbol : kSymbols) {
        if (symbol.id != id) continue;
        QIcon ours = tintedSvgIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(symbol.file)),
                                   buttonInks(palette));
        if (symbol.standardName == nullptr) return ours;
        return QIcon::fromTheme(QLatin1String(symbol.standardName), ours);
    }
    return {};
}

QIcon programIcon() {
    return svgIcon(QStringLiteral(":/sonorix.svg"));
}

} // namespace sx::ui
