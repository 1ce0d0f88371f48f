// The dialogs that make room: "New Sample" (a silent sample in the slot)
// and "Add Workspace" (silence at either end).
#include "ui/sample_editor/sample_dialog_parts.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "model/sample_data.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace sx::ui {

namespace {

// ---- New ------------------------------------------------------------------------

class NewDialog final : public SampleEditorDialog {
public:
    // Every input is bound to an option key, so the values live in the options rather than in the
    // widgets. The Create handler reads them back from options() when it is clicked.
    explicit NewDialog(SampleEditorWindow& owner)
        : SampleEditorDialog(QStringLiteral("New Sample"), SampleDialogKind::New, owner) {
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        length_ = spinFor(this, QStringLiteral(" frames"));
        length_->setObjectName(QStringLiteral("length"));
        bindSpin(length_, optkey::SampleEditorNewLength);
        form->addRow(QStringLiteral("Length:"), length_);
        auto* stereo = new QCheckBox(QStringLiteral("Stereo"), this);
        bindCheck(stereo, optkey::SampleEditorNewStereo);
        auto* sixteen = new QCheckBox(QStringLiteral("16-bit"), this);
        bindCheck(sixteen, optkey::SampleEditorNew16Bit);
        auto* shape = new QHBoxLayout;
        shape->addWidget(stereo);
        shape->addWidget(sixteen);
        shape->addStretch();
        form->addRow(QStringLiteral("Format:"), shape);
        // This row has no label. follow() recomputes its text from the length and format options.
        size_ = new QLabel(this);
        form->addRow(QString(), size_);
        layout->addLayout(form);
        // The note starts empty. follow() fills it with one of two texts, chosen by whether the
        // slot already holds a sample.
        replaces_ = note({}, this);
        layout->addWidget(replaces_);
        // A change to any of the three options reruns follow(), so the size line tracks each edit
        // to length, channels or width.
        for (const std::uint32_t key :
             {optkey::SampleEditorNewLength, optkey::SampleEditorNewStereo,
              optkey::SampleEditorNew16Bit})
            followOption(key, [this] { follow(); });
        addFoot(layout, {commandButton(
                            QStringLiteral("Create"),
                            [this] {
                                Options& o = options();
                                // The values are read at click time and the dialog then closes,
                                // whereas Add Workspace stays open for another go.
                                samples().createSample(static_cast<std::uint32_t>(
                                                           o.get(optkey::SampleEditorNewLength)),
                                                       o.get(optkey::SampleEditorNewStereo) != 0,
                                                       o.get(optkey::SampleEditorNew16Bit) != 0);
                                close();
                            },
                            false)});
    }

protected:
    void follow() override {
        SampleEditorDialog::follow();
        const Options& o = options();
        // A negative stored length is clamped to 0 before the unsigned cast. So -5 shows as 0
        // frames instead of wrapping to a value near 4.29 billion.
        size_->setText(
            sizeText(static_cast<std::uint32_t>(std::max(o.get(optkey::SampleEditorNewLength), 0)),
                     o.get(optkey::SampleEditorNewStereo) != 0,
                     o.get(optkey::SampleEditorNew16Bit) != 0, currentRate(window())));
        // A non-null sample means the new one takes its place, so the note points to Undo. With no
        // sample, the note only says the new one is silent.
        replaces_->setText(samples().sample() != nullptr
                               ? QStringLiteral("The new, silent sample takes the place of the "
                                                "instrument's sample (Undo brings it back).")
                               : QStringLiteral("The new sample is silent: record, draw or paste "
                                                "into it."));
    }

private:
    QSpinBox* length_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* replaces_ = nullptr;
};

// ---- Add workspace ------------------------------------------------------------------------------

class AddWorkspaceDialog final : public SampleEditorDialog {
public:
    explicit AddWorkspaceDialog(SampleEditorWindow& owner)
        : SampleEditorDialog(QStringLiteral("Add Workspace"), SampleDialogKind::AddWorkspace,
                             owner) {
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        auto* frames = spinFor(this, QStringLiteral(" frames"));
        frames->setObjectName(QStringLiteral("frames"));
        // The spin box pointer is not kept: the option key holds the count, and follow() and the
        // button both read it from options().
        bindSpin(frames, optkey::SampleEditorAddWorkspaceSamples);
        form->addRow(QStringLiteral("Silence to Add:"), frames);
        length_ = new QLabel(this);
        form->addRow(QString(), length_);
        // Both buttons share the AddToEnd key. The handler below passes true to addSilence only
        // when that key reads 0.
        form->addRow(QStringLiteral("Where:"),
                     radioRow(optkey::SampleEditorAddWorkspaceAddToEnd,
                              {QStringLiteral("At the Start"), QStringLiteral("At the End")}));
        layout->addLayout(form);
        // Only the count is followed, since the size line does not depend on where the silence
        // goes.
        followOption(optkey::SampleEditorAddWorkspaceSamples, [this] { follow(); });
        // There is no close() here, so the dialog stays open and each click adds the count again.
        addFoot(layout, {commandButton(QStringLiteral("Add Silence"), [this] {
                    const Options& o = options();
                    // The row's default (0) lies below its range: that adds nothing.
                    const std::int32_t count = o.get(optkey::SampleEditorAddWorkspaceSamples);
                    // Clamping first keeps a negative count from wrapping to a huge unsigned
                    // length: -1 becomes 0 frames.
                    samples().addSilence(static_cast<std::uint64_t>(std::max(count, 0)),
                                         o.get(optkey::SampleEditorAddWorkspaceAddToEnd) == 0);
                })});
    }

protected:
    void follow() override {
        SampleEditorDialog::follow();
        // length_ is null until the constructor creates it, so any follow() call before then
        // returns here instead of dereferencing null.
        if (length_ == nullptr) return;
        const SampleData* data = samples().sample();
        const auto frames = static_cast<std::uint64_t>(
            std::max(options().get(optkey::SampleEditorAddWorkspaceSamples), 0));
        // The size is given in the current sample's format. With no sample it counts mono, 16-bit
        // frames; with one, the sample's own channel count and width.
        length_->setText(sizeText(frames, data != nullptr && data->stereo(),
                                  data == nullptr || data->sixteenBit(), currentRate(window())));
    }

private:
    QLabel* length_ = nullptr;
};

} // namespace

// Each call builds a fresh dialog bound to the given window; nothing here keeps the pointer.
SampleEditorDialog* makeNewSampleDialog(SampleEditorWindow& window) {
    return new NewDialog(window);
}

SampleEditorDialog* makeAddWorkspaceDialog(SampleEditorWindow& window) {
    return new AddWorkspaceDialog(window);
}

} // namespace sx::ui
