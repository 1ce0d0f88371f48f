// "Sample Editor Settings": how the waveform is drawn and zoomed.
#include "ui/sample_editor/sample_dialog_parts.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace sx::ui {

namespace {

// ---- Settings
// ---------------------------------------------------------------------------------------

class DisplaySettingsDialog final : public SampleEditorDialog {
public:
    // The controls are tied to option keys, and addFoot gets no command buttons, so this dialog
    // has nothing to apply: the settings take effect as they change.
    explicit DisplaySettingsDialog(SampleEditorWindow& owner)
        : SampleEditorDialog(QStringLiteral("Sample Editor Settings"), SampleDialogKind::Settings,
                             owner) {
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        form->addRow(
            QStringLiteral("Display Type:"),
            radioRow(optkey::SampleEditorDisplayType,
                     {QStringLiteral("Lines"), QStringLiteral("Dots"), QStringLiteral("Filled")}));
        form->addRow(QStringLiteral("Pixel Density:"),
                     sliderRow(optkey::SampleEditorPixelDensity, QStringLiteral(" px")));
        // Minimum Zoom is counted in frames. It is a plain spin box, unlike the pixel density,
        // which uses the slider row.
        auto* zoom = spinFor(this, QStringLiteral(" frames"));
        bindSpin(zoom, optkey::SampleEditorMinimumZoom);
        form->addRow(QStringLiteral("Minimum Zoom:"), zoom);
        // The checkbox writes only its option; the zoom commands read that option to keep the
        // selection centred.
        auto* centre = new QCheckBox(QStringLiteral("Center Zoom Slide on Range"), this);
        bindCheck(centre, optkey::SampleEditorCenterZoomSlideOnRange);
        form->addRow(centre);
        layout->addLayout(form);
        layout->addWidget(note(QStringLiteral("Pixel Density: how wide each drawn column of the "
                                              "waveform is. Minimum Zoom: the fewest frames the "
                                              "display shows. Center Zoom Slide on Range: the zoom "
                                              "commands keep the selection in the middle."),
                               this));
        addFoot(layout, {});
    }
};

} // namespace

// The factory keeps the dialog class private to this file, so callers see only the
// SampleEditorDialog base.
SampleEditorDialog* makeDisplaySettingsDialog(SampleEditorWindow& window) {
    return new DisplaySettingsDialog(window);
}

} // namespace sx::ui
