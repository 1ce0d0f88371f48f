// "Effects": the current song's effect groups (echo and stereo separation
// per group, the filter the player's commands set) and which group each
// track plays through.

#include "edit/effect_group_edit.h"
#include "model/engine_hooks.h"
#include "model/module.h"
#include "ui/application.h"
#include "ui/song/model_dialog.h"
#include "ui/song/song_windows.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sx::ui {

namespace {

// Bounds of the stereo separation spin box, -4 to 4.
constexpr int kMaxSeparation = 4;
// The largest echo delay, the top of the uint16_t that setEchoRate takes.
constexpr int kMaxEchoRate = 65535;

// Row i stands for depth i + 1, which the dialog adds and subtracts: 50 % is depth 1 and 1.56 % is
// depth 6.
QStringList echoDepths() {
    // Depth d feeds back 1 / 2^d of the signal.
    return {QStringLiteral("50 %"),   QStringLiteral("25 %"),   QStringLiteral("12.5 %"),
            QStringLiteral("6.25 %"), QStringLiteral("3.13 %"), QStringLiteral("1.56 %")};
}

// Keeps its own choice of group in chosen_, apart from the module. refresh rebuilds every widget
// from the current song, and each control makes its change through perform with an edit from
// makeEffectGroupEdit, makeEffectGroupInsert or makeEffectGroupRemove.
class EffectsDialog final : public ModelDialog {
public:
    EffectsDialog(SonorixApp& app, QWidget* mainWindow)
        : ModelDialog(QStringLiteral("Effects"), app, mainWindow) {
        auto* layout = new QHBoxLayout(this);

        auto* groupColumn = new QVBoxLayout;
        groups_ = new QListWidget(this);
        groups_->setObjectName(QStringLiteral("groups"));
        groups_->setMinimumWidth(groups_->fontMetrics().averageCharWidth() * 28);
        groups_->setMinimumHeight(groups_->fontMetrics().lineSpacing() * 6);
        // filling_ ignores the rows refresh sets itself, so only a choice made in the list moves
        // chosen_; row -1 (an empty list) is ignored as well.
        connect(groups_, &QListWidget::currentRowChanged, this, [this](int row) {
            if (filling_ || row < 0) return;
            // The choice is the dialog's: it changes nothing in the module.
            chosen_ = static_cast<std::size_t>(row);
            refreshGroup();
        });
        groupColumn->addWidget(new QLabel(QStringLiteral("Effect Groups:"), this));
        groupColumn->addWidget(groups_, 1);
        auto* buttons = new QHBoxLayout;
        // Insert puts the new group at the selected row and Append after the last one; addGroup
        // keeps both after group 0.
        buttons->addWidget(button(QStringLiteral("Insert"), [this] { addGroup(false); }));
        buttons->addWidget(button(QStringLiteral("Append"), [this] { addGroup(true); }));
        remove_ = button(QStringLiteral("Remove"), [this] { removeGroup(); });
        buttons->addWidget(remove_);
        groupColumn->addLayout(buttons);

        auto* settings = new QGroupBox(QStringLiteral("Group Settings"), this);
        auto* form = new QFormLayout(settings);
        name_ =
            textField(static_cast<int>(EffectGroup::kMaxNameLength), [this](const QString& text) {
                const std::string name = text.toStdString();
                change("Rename Group", [&](EffectGroup& group) { group.setName(name); });
            });
        form->addRow(QStringLiteral("Name:"), name_);
        echoType_ = choice({QStringLiteral("No Echo"), QStringLiteral("Normal Echo"),
                            QStringLiteral("Cross Echo")},
                           [this](int type) {
                               // The combo's row is cast straight to EchoType, so its three rows
                               // have to follow the enum's order.
                               change("Echo Type", [type](EffectGroup& group) {
                                   group.setEchoType(static_cast<EchoType>(type));
                               });
                           });
        echoType_->setObjectName(QStringLiteral("echoType"));
        form->addRow(QStringLiteral("Echo:"), echoType_);
        echoDepth_ = choice(echoDepths(), [this](int index) {
            change("Echo Depth", [index](EffectGroup& group) {
                group.setEchoDepth(static_cast<std::uint16_t>(index + 1));
            });
        });
        form->addRow(QStringLiteral("Echo Level:"), echoDepth_);
        echoRate_ = spin(1, kMaxEchoRate, [this](int ms) {
            // change appends the song and group to this key, e.g. "echoRate2.3" for group 3 of
            // song 2, so edits of different groups get different keys.
            change(
                "Echo Delay",
                [ms](EffectGroup& group) { group.setEchoRate(static_cast<std::uint16_t>(ms)); },
                "echoRate");
        });
        echoRate_->setSuffix(QStringLiteral(" ms"));
        form->addRow(QStringLiteral("Echo Delay:"), echoRate_);
        separation_ = spin(-kMaxSeparation, kMaxSeparation, [this](int separation) {
            change(
                "Stereo Separation",
                [separation](EffectGroup& group) {
                    group.setStereoSeparation(static_cast<std::int8_t>(separation));
                },
                "separation");
        });
        separation_->setObjectName(QStringLiteral("separation"));
        form->addRow(QStringLiteral("Stereo Separation:"), separation_);
        filter_ = new QLabel(this);
        filter_->setObjectName(QStringLiteral("filter"));
        filter_->setToolTip(QStringLiteral("Set while playing by the filter commands"));
        form->addRow(QStringLiteral("Filter:"), filter_);

        auto* tracks = new QGroupBox(QStringLiteral("Tracks"), this);
        auto* trackLayout = new QVBoxLayout(tracks);
        // One row per track that the group set maps, with the label in column 0 and a group combo
        // in column 1.
        trackMap_ = new QTableWidget(EffectGroupSet::kTracks, 2, tracks);
        trackMap_->setObjectName(QStringLiteral("trackMap"));
        trackMap_->setHorizontalHeaderLabels({QStringLiteral("Track"), QStringLiteral("Group")});
        trackMap_->verticalHeader()->hide();
        trackMap_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        trackMap_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        trackMap_->setSelectionMode(QAbstractItemView::NoSelection);
        trackMap_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        for (int track = 0; track < EffectGroupSet::kTracks; ++track) {
            auto* item = new QTableWidgetItem;
            trackMap_->setItem(track, 0, item);
            auto* group = new QComboBox(trackMap_);
            // activated fires only for a choice made in the combo, so the index refresh sets never
            // makes an edit; the index is the group's position, in the order refresh fills the
            // names.
            connect(group, &QComboBox::activated, this, [this, track](int index) {
                act([&] {
                    perform(makeEffectGroupEdit(
                        "Track Group", module(), songIndex(), [&](EffectGroupSet& set) {
                            set.setTrackGroup(track, static_cast<std::size_t>(index));
                        }));
                });
            });
            trackMap_->setCellWidget(track, 1, group);
            trackGroups_.push_back(group);
        }
        // Minimum sizes from the font: 40 average characters wide and 12 rows high.
        trackMap_->setMinimumWidth(trackMap_->fontMetrics().averageCharWidth() * 40);
        trackMap_->setMinimumHeight(trackMap_->verticalHeader()->defaultSectionSize() * 12);
        trackLayout->addWidget(trackMap_);

        // The groups and the chosen group's settings on the left, the
        // tracks (a long list) over the whole height on the right.
        groupColumn->addWidget(settings);
        auto* right = new QVBoxLayout;
        right->addWidget(tracks, 1);
        right->addWidget(closeButton());
        layout->addLayout(groupColumn, 1);
        layout->addLayout(right, 1);
    }

    void refresh() override {
        const EffectGroupSet& set = song().effectGroups();
        filling_ = true;
        std::vector<std::string> names;
        {
            // The names are read under the audio lock, which is released before any widget is
            // touched; listText is given each group's index.
            AudioLockGuard audio(song().engineLink());
            for (std::size_t g = 0; g < set.count(); ++g)
                names.push_back(set.get(g)->listText(g));
        }
        // Surplus rows are deleted, existing items get new text and missing ones are added, so the
        // rows are reused rather than rebuilt.
        while (groups_->count() > static_cast<int>(names.size()))
            delete groups_->takeItem(groups_->count() - 1);
        for (std::size_t g = 0; g < names.size(); ++g) {
            QListWidgetItem* item = groups_->item(static_cast<int>(g));
            if (item == nullptr) item = new QListWidgetItem(groups_);
            item->setText(fromModelText(names[g]));
        }
        // chosen_ is shown clamped to the last row, e.g. chosen 5 with three groups shows row 2.
        // filling_ keeps chosen_ unchanged, so groups added back later bring back the earlier
        // choice.
        groups_->setCurrentRow(static_cast<int>(std::min(chosen_, names.size() - 1)));
        filling_ = false;

        QStringList choices;
        for (const std::string& name : names)
            choices << fromModelText(name);
        for (int track = 0; track < EffectGroupSet::kTracks; ++track) {
            QComboBox* group = trackGroups_[static_cast<std::size_t>(track)];
            const QSignalBlocker quiet(group);
            // A combo is cleared and refilled only when its count or first name differs; otherwise
            // its texts are renamed in place. The blocker stops both from emitting signals.
            if (group->count() != choices.size() || group->itemText(0) != choices.front()) {
                group->clear();
                group->addItems(choices);
            } else {
                for (int i = 0; i < choices.size(); ++i)
                    group->setItemText(i, choices[i]);
            }
            // A track whose group is out of range shows the first entry.
            group->setCurrentIndex(set.trackGroup(track) < choices.size() ? set.trackGroup(track)
                                                                          : 0);
            // Two-digit track numbers from 01, e.g. track index 4 gives "05", followed by the name
            // when there is one.
            QString label = QStringLiteral("%1").arg(track + 1, 2, 10, QLatin1Char('0'));
            if (const std::string& name = song().trackName(track); !name.empty())
                label += QLatin1Char(' ') + fromModelText(name);
            trackMap_->item(track, 0)->setText(label);
        }
        // refreshGroup comes last so that it reads the row just set.
        refreshGroup();
    }

protected:
    // Only group, track and song-list changes call refresh.
    [[nodiscard]] bool shows(const ChangeEvent& change) const override {
        return change.what == ModelChange::EffectGroups || change.what == ModelChange::Track ||
               change.what == ModelChange::SongList;
    }

private:
    [[nodiscard]] const Song& song() const { return module().currentSong(); }
    [[nodiscard]] std::size_t songIndex() const { return module().currentSongIndex(); }
    [[nodiscard]] std::size_t selected() const {
        // With no current row this falls back to 0, so group 0 stands in.
        return static_cast<std::size_t>(std::max(groups_->currentRow(), 0));
    }

    void refreshGroup() {
        const EffectGroupSet& set = song().effectGroups();
        // The group is copied under the lock, and a missing group leaves a default EffectGroup
        // shown.
        EffectGroup group;
        {
            // The player sweeps the filter while it plays.
            AudioLockGuard audio(song().engineLink());
            if (const EffectGroup* shown = set.get(selected())) group = *shown;
        }
        showText(name_, fromModelText(group.name));
        showChoice(echoType_, static_cast<int>(group.echoType));
        // A depth outside 1 to 6 shows the nearest end of the list.
        showChoice(echoDepth_, std::clamp<int>(group.echoDepth, 1, 6) - 1);
        showValue(echoRate_, group.echoRate);
        showValue(separation_, group.stereoSeparation);
        filter_->setText(fromModelText(group.filterText()));
        // Depth and delay apply only with an echo type, so they are disabled for No Echo.
        echoDepth_->setEnabled(group.echoType != EchoType::None);
        echoRate_->setEnabled(group.echoType != EchoType::None);
        // Group 0, the global one, cannot be removed.
        remove_->setEnabled(selected() > 0);
    }

    void change(std::string name, const std::function<void(EffectGroup&)>& change,
                std::string mergeKey = {}) {
        // The group index is taken when change is called; the edit finds it by index in the set
        // and changes nothing if it is missing.
        const std::size_t group = selected();
        // An empty key stays empty, so only edits that pass a key get the song and group suffix.
        if (!mergeKey.empty())
            mergeKey += std::to_string(songIndex()) + '.' + std::to_string(group);
        perform(makeEffectGroupEdit(
            std::move(name), module(), songIndex(),
            [&](EffectGroupSet& set) {
                if (EffectGroup* target = set.get(group)) change(*target);
            },
            std::move(mergeKey)));
    }
    void addGroup(bool append) {
        // Insert at the selected row, append at the end; both are raised to at least 1, so
        // inserting with group 0 selected puts the new group at 1.
        const std::size_t at = append ? song().effectGroups().count() : selected();
        // Nothing goes before the global group. The new group is chosen.
        perform(makeEffectGroupInsert(append ? "Append Group" : "Insert Group", module(),
                                      songIndex(), std::max<std::size_t>(at, 1), "New Group"));
        // The new group's index is read back from the set after perform, not computed here.
        chosen_ = song().effectGroups().selected();
    }
    void removeGroup() {
        // Removes the selected group; the Remove button is disabled for group 0.
        perform(makeEffectGroupRemove("Remove Group", module(), songIndex(), selected()));
    }

    QListWidget* groups_ = nullptr;
    QPushButton* remove_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* echoType_ = nullptr;
    QComboBox* echoDepth_ = nullptr;
    QSpinBox* echoRate_ = nullptr;
    QSpinBox* separation_ = nullptr;
    QLabel* filter_ = nullptr;
    QTableWidget* trackMap_ = nullptr;
    std::vector<QComboBox*> trackGroups_;
    // True only while refresh sets the list's row.
    bool filling_ = false;
    std::size_t chosen_ = 0; // the group shown
};

} // namespace

ModelDialog* makeEffectsDialog(SonorixApp& app, QWidget* mainWindow) {
    return new EffectsDialog(app, mainWindow);
}

} // namespace sx::ui
