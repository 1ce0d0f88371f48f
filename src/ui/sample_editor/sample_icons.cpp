/*
 * Lists the sample editor toolbar's commands in order and maps some of them to one-colour SVG
 * resources. Each icon is built from a resource path and tinted with the palette's button inks.
 */
#include "ui/sample_editor/sample_icons.h"

#include "ui/svg_icon.h"

#include <QString>

namespace sx::ui {

namespace {

// Close never appears as a toolbar button, so the toolbar list uses it to mark a separator.
constexpr SampleCommand kGap = SampleCommand::Close;

constexpr SampleCommand kToolbar[] = {
    SampleCommand::PlaySelection,
    SampleCommand::LoopPlay,
    SampleCommand::Stop,
    kGap,
    SampleCommand::ZoomIn,
    SampleCommand::ZoomOut,
    SampleCommand::ShowSelection,
    SampleCommand::ShowAll,
    kGap,
    SampleCommand::Undo,
    SampleCommand::Redo,
    kGap,
    SampleCommand::Freehand,
};

struct SampleSymbol {
    SampleCommand id;
    const char* file; // in :/icons, without ".svg"
};

// One-colour symbols like the main toolbar's, Stop the very same.
constexpr SampleSymbol kSymbols[] = {
    {SampleCommand::PlaySelection, "play-selection"},
    {SampleCommand::LoopPlay, "loop-play"},
    {SampleCommand::Stop, "stop"},
    {SampleCommand::ZoomIn, "zoom-in"},
    {SampleCommand::ZoomOut, "zoom-out"},
    {SampleCommand::ShowSelection, "show-selection"},
    {SampleCommand::ShowAll, "show-all"},
    {SampleCommand::Undo, "undo"},
    {SampleCommand::Redo, "redo"},
    {SampleCommand::Freehand, "freehand"},
};

} // namespace

std::span<const SampleCommand> sampleToolbar() {
    return kToolbar;
}

// The symbol table is searched linearly; a command without a symbol, such as the gap marker, gets
// a null icon.
QIcon sampleCommandIcon(SampleCommand id, const QPalette& palette) {
    for (const SampleSymbol& symbol : kSymbols) {
        if (symbol.id == id)
            return tintedSvgIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(symbol.file)),
                                 buttonInks(palette));
    }
    return {};
}

} // namespace sx::ui
