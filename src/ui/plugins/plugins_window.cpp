// "Plugins": the installed plugins, found by a search field, and two
// chains side by side: the chosen effect group's and the master chain.
// Plugins are added, removed, moved (buttons or drag), bypassed (each
// entry's check box) and opened in Plugin Parameters; every change is one
// undo step through the edit layer.

#include "edit/module_editor.h"
#include "model/module.h"
#include "plugin_editing/chain_rows.h"
#include "plugin_editing/plugin_search.h"
#include "plugins/plugin_catalog.h"
#include "plugins/plugin_presets.h"
#include "ui/application.h"
#include "ui/plugins/catalog_loader.h"
#include "ui/plugins/plugin_controls.h"
#include "ui/plugins/plugin_windows.h"
#include "ui/song/model_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace sx::ui {

namespace {

using Kind = PluginPlace::Kind;

// Shorthand for fromModelText, used for every model string shown in these windows.
QString text(std::string_view text) {
    return fromModelText(text);
}

// A chain's list; empty, it says what that means and how to fill it.
class ChainList final : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    // The base list paints first; only when it has no rows is a greyed, word-wrapped hint drawn on
    // top, inset by one average character width on each side.
    void paintEvent(QPaintEvent* event) override {
        QListWidget::paintEvent(event);
        if (count() > 0) return;
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        const int margin = fontMetrics().averageCharWidth();
        painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                         Qt::AlignCenter | Qt::TextWordWrap,
                         QStringLiteral("No plugins: the sound passes unchanged.\nChoose an "
                                        "effect on the left and add it here."));
    }
};

// One chain: its entries (check box: the plugin plays; unchecked: it is
// bypassed), moved by drag or buttons.
class ChainPanel final : public QGroupBox {
public:
    // The callbacks through which a panel reaches its owner. module and place are called on each
    // use, so the panel always acts on the current song and, for the group panel, on the group
    // chosen at that moment. perform takes ownership of one edit. chosen may be empty.
    struct Actions {
        std::function<const Module&()> module;
        std::function<PluginPlace()> place;
        std::function<void(std::unique_ptr<EditOperation>)> perform;
        std::function<void(std::size_t)> parameters;
        std::function<void()> chosen; // the user clicked into this chain
    };

    // The layout holds the list and then the button row; the owner may insert rows above them
    // through layout().
    ChainPanel(const QString& title, const QString& name, Actions actions, QWidget* parent)
        : QGroupBox(title, parent), actions_(std::move(actions)) {
        setObjectName(name);
        layout_ = new QVBoxLayout(this);
        list_ = new ChainList(this);
        list_->setObjectName(QStringLiteral("entries"));
        list_->setDragDropMode(QAbstractItemView::InternalMove);
        list_->setDefaultDropAction(Qt::MoveAction);
        // A long URI is cut at its middle; the tool tip has all of it.
        list_->setTextElideMode(Qt::ElideMiddle);
        list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list_->setMinimumHeight(list_->fontMetrics().lineSpacing() * 5);
        list_->setToolTip(QStringLiteral("Sound flows from the top entry to the bottom one. "
                                         "Unchecked entries are bypassed."));
        // After the drop has finished: the list is filled again from the song.
        connect(
            list_->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int from, int, const QModelIndex&, int before) {
                // Moves made by refresh() itself are ignored.
                if (filling_) return;
                // rowsMoved gives the row the item was put before, in the old numbering, so a move
                // downward lands one row earlier: dragging row 1 before row 4 gives before 4, and
                // the plugin goes to position 3.
                move(static_cast<std::size_t>(from),
                     static_cast<std::size_t>(before > from ? before - 1 : before));
            },
            Qt::QueuedConnection);
        connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
            // refresh() sets text, flags and check state, and each of these raises itemChanged;
            // filling_ keeps them from becoming bypass edits.
            if (filling_) return;
            const int row = list_->row(item);
            if (row < 0) return;
            // The bypass flag is the opposite of the check: unchecking the box at row 2 bypasses
            // the plugin at position 2.
            actions_.perform(makePluginBypass(module(), actions_.place(),
                                              static_cast<std::size_t>(row),
                                              item->checkState() != Qt::Checked));
        });
        // A double-click opens the parameters of the plugin on that row.
        connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
            actions_.parameters(static_cast<std::size_t>(list_->row(item)));
        });
        connect(list_, &QListWidget::currentRowChanged, this, [this] { enableButtons(); });
        // Watching the list's focus tells the owner which chain the user is working in.
        list_->installEventFilter(this);
        layout_->addWidget(list_, 1);

        auto* buttons = new QHBoxLayout;
        // step() ignores a move past either end.
        up_ = button(QStringLiteral("Up"), QStringLiteral("up"), [this] { step(-1); });
        down_ = button(QStringLiteral("Down"), QStringLiteral("down"), [this] { step(1); });
        // Nothing is removed when no row is current.
        remove_ = button(QStringLiteral("Remove"), QStringLiteral("remove"), [this] {
            const int row = list_->currentRow();
            if (row >= 0)
                actions_.perform(
                    makePluginRemove(module(), actions_.place(), static_cast<std::size_t>(row)));
        });
        parameters_ = button(QStringLiteral("Parameters..."), QStringLiteral("parameters"), [this] {
            if (list_->currentRow() >= 0)
                actions_.parameters(static_cast<std::size_t>(list_->currentRow()));
        });
        // Up, Down and Remove sit on the left; Parameters sits alone on the right, after the
        // stretch.
        for (QPushButton* b : {up_, down_, remove_})
            buttons->addWidget(b);
        buttons->addStretch(1);
        buttons->addWidget(parameters_);
        layout_->addLayout(buttons);
    }

    // Returns the concrete vertical layout, so the owner can insert its group selector at the top.
    [[nodiscard]] QVBoxLayout* layout() const { return layout_; }
    [[nodiscard]] QListWidget* list() const { return list_; }

    // Rebuilds every item from the song's chain, with names and notes looked up in the catalog.
    // The current row is kept, clamped to the new count: with row 2 current and only 2 rows left
    // after a removal, row 1 becomes current; an empty list gives -1, which is no selection.
    void refresh(const plugins::PluginCatalog* catalog) {
        const std::vector<plugin_editing::ChainRow> rows =
            plugin_editing::chainRows(pluginsAt(module(), actions_.place()), catalog);
        filling_ = true;
        const int current = list_->currentRow();
        list_->clear();
        for (const plugin_editing::ChainRow& row : rows) {
            auto* item = new QListWidgetItem(list_);
            QString label = text(row.name);
            // A row's note follows its name after a dash.
            if (!row.note.empty()) label += QStringLiteral("  \u2014  ") + text(row.note);
            item->setText(label);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                           Qt::ItemIsDragEnabled);
            // Checked means the plugin plays, unchecked means it is bypassed.
            item->setCheckState(row.bypass ? Qt::Unchecked : Qt::Checked);
            item->setToolTip(row.bypass ? QStringLiteral("Bypassed: check to use it again")
                                        : QStringLiteral("Uncheck to bypass"));
            // A row marked missing stays in the list; its tool tip carries its name and detail.
            if (row.missing) {
                // Greyed, but still there to move, remove or keep.
                item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
                item->setToolTip(text(row.name) + QLatin1Char('\n') + text(row.detail));
            }
            // A bypassed row is also drawn in italics.
            if (row.bypass) {
                QFont font = item->font();
                font.setItalic(true);
                item->setFont(font);
            }
        }
        list_->setCurrentRow(std::min(current, list_->count() - 1));
        // filling_ is cleared only after the whole list is rebuilt, and the buttons are enabled
        // for the row now current.
        filling_ = false;
        enableButtons();
    }

    // Selects the entry at its new position after a move or an add.
    void select(std::size_t row) { list_->setCurrentRow(static_cast<int>(row)); }

protected:
    // Focus in the list calls chosen (when one is set); the event is always passed on, never
    // consumed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == list_ && event->type() == QEvent::FocusIn && actions_.chosen)
            actions_.chosen();
        return QGroupBox::eventFilter(watched, event);
    }

private:
    [[nodiscard]] const Module& module() const { return actions_.module(); }

    // autoDefault is off, so Enter in the dialog does not press these buttons.
    QPushButton* button(const QString& label, const QString& name, std::function<void()> run) {
        auto* push = new QPushButton(label, this);
        push->setObjectName(name);
        push->setAutoDefault(false);
        connect(push, &QPushButton::clicked, this, std::move(run));
        return push;
    }

    // The moved entry is selected at its new position.
    void move(std::size_t from, std::size_t to) {
        actions_.perform(makePluginMove(module(), actions_.place(), from, to));
        select(to);
    }

    // From row 0, a step of -1 gives -1 and returns; with 3 rows, a step of +1 from row 2 gives 3
    // and returns.
    void step(int by) {
        const int row = list_->currentRow();
        const int to = row + by;
        if (row < 0 || to < 0 || to >= list_->count()) return;
        move(static_cast<std::size_t>(row), static_cast<std::size_t>(to));
    }

    // Up needs a row that is not the first, Down a row that is not the last; Remove and Parameters
    // need any row.
    void enableButtons() {
        const int row = list_->currentRow();
        up_->setEnabled(row > 0);
        down_->setEnabled(row >= 0 && row + 1 < list_->count());
        remove_->setEnabled(row >= 0);
        parameters_->setEnabled(row >= 0);
    }

    Actions actions_;
    QVBoxLayout* layout_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* parameters_ = nullptr;
    // True while refresh() rebuilds the list, so the list's signals cause no edits.
    bool filling_ = false;
};

// The installed-plugin tree on the left feeds the two chain panels on the right. Every edit goes
// through perform inside act, and refresh() rebuilds the group list, both chains and, when needed,
// the tree from the module and the catalog.
class PluginsWindow final : public ModelDialog {
public:
    PluginsWindow(SonorixApp& app, QWidget* mainWindow,
                  std::function<void(const PluginPlace&, std::size_t)> parameters)
        : ModelDialog(QStringLiteral("Plugins"), app, mainWindow),
          parameters_(std::move(parameters)) {
        setObjectName(QStringLiteral("pluginsWindow"));
        auto* layout = new QVBoxLayout(this);
        auto* split = new QSplitter(Qt::Horizontal, this);
        split->setChildrenCollapsible(false);

        // The installed plugins.
        auto* installed = new QGroupBox(QStringLiteral("Installed Plugins"), split);
        auto* left = new QVBoxLayout(installed);
        search_ = new QLineEdit(installed);
        search_->setObjectName(QStringLiteral("search"));
        search_->setPlaceholderText(QStringLiteral("Search by name, URI or kind"));
        search_->setClearButtonEnabled(true);
        // The tree is refilled on each change of the search text.
        connect(search_, &QLineEdit::textChanged, this, [this] { fillCatalog(); });
        left->addWidget(search_);
        catalog_ = new QTreeWidget(installed);
        catalog_->setObjectName(QStringLiteral("catalog"));
        catalog_->setColumnCount(2);
        catalog_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Kind")});
        catalog_->setRootIsDecorated(false);
        catalog_->setUniformRowHeights(true);
        catalog_->header()->setStretchLastSection(false);
        catalog_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        catalog_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        catalog_->setMinimumWidth(fontMetrics().averageCharWidth() * 44);
        // Moving through the tree updates the description and both Add buttons.
        connect(catalog_, &QTreeWidget::currentItemChanged, this, [this] { describe(); });
        // A double-click adds to the chain whose list last had focus; before any focus, that is
        // the group chain.
        connect(catalog_, &QTreeWidget::itemDoubleClicked, this,
                [this] { add(activeIsMaster_ ? master() : group()); });
        left->addWidget(catalog_, 1);
        about_ = new QLabel(installed);
        about_->setObjectName(QStringLiteral("about"));
        about_->setWordWrap(true);
        about_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        about_->setMinimumHeight(fontMetrics().lineSpacing() * 3);
        about_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        left->addWidget(about_);
        auto* adds = new QHBoxLayout;
        addGroup_ = new QPushButton(QStringLiteral("Add to Group"), installed);
        addGroup_->setObjectName(QStringLiteral("addToGroup"));
        addMaster_ = new QPushButton(QStringLiteral("Add to Master"), installed);
        addMaster_->setObjectName(QStringLiteral("addToMaster"));
        for (QPushButton* b : {addGroup_, addMaster_}) {
            b->setAutoDefault(false);
            adds->addWidget(b);
        }
        adds->addStretch(1);
        connect(addGroup_, &QPushButton::clicked, this, [this] { add(group()); });
        connect(addMaster_, &QPushButton::clicked, this, [this] { add(master()); });
        left->addLayout(adds);

        // The chains.
        auto* chains = new QWidget(split);
        auto* right = new QVBoxLayout(chains);
        right->setContentsMargins(0, 0, 0, 0);
        groupPanel_ = new ChainPanel(QStringLiteral("Effect Group Chain"),
                                     QStringLiteral("groupChain"), actions(false), chains);
        groups_ = new QComboBox(groupPanel_);
        groups_->setObjectName(QStringLiteral("groups"));
        // activated fires only on a user's choice. A negative index is taken as 0, and the group
        // chain becomes the active one.
        connect(groups_, &QComboBox::activated, this, [this](int index) {
            chosenGroup_ = static_cast<std::size_t>(std::max(index, 0));
            activeIsMaster_ = false;
            refresh();
        });
        auto* groupRow = new QHBoxLayout;
        groupRow->addWidget(new QLabel(QStringLiteral("Group:"), groupPanel_));
        groupRow->addWidget(groups_, 1);
        // Index 0 puts the group selector above that panel's list.
        groupPanel_->layout()->insertLayout(0, groupRow);
        right->addWidget(groupPanel_, 1);
        masterPanel_ = new ChainPanel(QStringLiteral("Master Chain (the whole song, last)"),
                                      QStringLiteral("masterChain"), actions(true), chains);
        right->addWidget(masterPanel_, 1);
        split->addWidget(installed);
        split->addWidget(chains);
        split->setStretchFactor(0, 1);
        split->setStretchFactor(1, 1);
        layout->addWidget(split, 1);
        // Enter in the search field or a list closes nothing.
        QDialogButtonBox* foot = closeButton();
        keepOpenOnEnter(*foot);
        layout->addWidget(foot);
        const int em = fontMetrics().averageCharWidth();
        // The size scales with the font: 124 average characters wide and 34 lines tall.
        resize(em * 124, fontMetrics().lineSpacing() * 34);

        // Only a visible window is refreshed when a scan ends.
        connect(&CatalogLoader::instance(), &CatalogLoader::scanned, this, [this] {
            if (isVisible()) refresh();
        });
    }

    void refresh() override {
        // known_ stays null until the catalog has been scanned.
        known_ = CatalogLoader::instance().catalog();
        const EffectGroupSet& set = module().currentSong().effectGroups();
        std::vector<std::string> names;
        for (std::size_t g = 0; g < set.count(); ++g)
            names.push_back(set.get(g)->listText(g));
        // A chosen group beyond the song's groups is clamped to the last one: with group 3 chosen
        // and 2 groups, group 1 is chosen.
        chosenGroup_ = std::min(chosenGroup_, names.size() - 1);
        {
            // Signals are blocked while the combo is refilled, so refilling it does not count as a
            // choice.
            const QSignalBlocker quiet(groups_);
            groups_->clear();
            for (const std::string& name : names)
                groups_->addItem(text(name));
            groups_->setCurrentIndex(static_cast<int>(chosenGroup_));
        }
        groupPanel_->refresh(known_);
        masterPanel_->refresh(known_);
        // The tree is refilled only when it was never filled or when the catalog has gone from
        // unscanned to scanned, so a refresh after an edit keeps the search results and their
        // selection.
        if (!listed_ || listedScanned_ != (known_ != nullptr)) fillCatalog();
        describe();
    }

protected:
    // Only changes to plugins, effect groups or the song list lead to a refresh.
    [[nodiscard]] bool shows(const ChangeEvent& change) const override {
        return change.what == ModelChange::Plugins || change.what == ModelChange::EffectGroups ||
               change.what == ModelChange::SongList;
    }

private:
    // The chosen group of the current song.
    [[nodiscard]] PluginPlace group() const {
        return PluginPlace::group(module().currentSongIndex(), chosenGroup_);
    }
    [[nodiscard]] PluginPlace master() const {
        return PluginPlace::master(module().currentSongIndex());
    }

    // isMaster is fixed for each panel, so one panel always edits the master chain and the other
    // always edits the chosen group.
    ChainPanel::Actions actions(bool isMaster) {
        return {[this]() -> const Module& { return module(); },
                [this, isMaster] { return isMaster ? master() : group(); },
                [this](std::unique_ptr<EditOperation> operation) {
                    act([&] { perform(std::move(operation)); });
                },
                [this, isMaster](std::size_t position) {
                    if (parameters_) parameters_(isMaster ? master() : group(), position);
                },
                [this, isMaster] { activeIsMaster_ = isMaster; }};
    }

    // Remembers the selected plugin's URI, rebuilds the tree, and selects the item with that URI
    // again if it still matches.
    void fillCatalog() {
        listed_ = true;
        // Noted for refresh(), which refills only when this changes.
        listedScanned_ = known_ != nullptr;
        const QString current = catalog_->currentItem() != nullptr
                                    ? catalog_->currentItem()->data(0, Qt::UserRole).toString()
                                    : QString();
        catalog_->clear();
        if (known_ == nullptr) {
            // While no catalog exists, one line that cannot be selected stands in for the list.
            auto* waiting =
                new QTreeWidgetItem(catalog_, {QStringLiteral("Looking for plugins...")});
            waiting->setFlags(Qt::NoItemFlags);
            return;
        }
        const std::vector<const plugins::PluginInfo*> found =
            plugin_editing::findPlugins(known_->plugins(), search_->text().toStdString());
        const QColor greyed = palette().color(QPalette::Disabled, QPalette::Text);
        for (const plugins::PluginInfo* info : found) {
            // An empty note means the plugin can be placed; the second column then shows its kind,
            // and otherwise the note, greyed.
            const std::string note = plugin_editing::refusalNote(*info);
            auto* item = new QTreeWidgetItem(
                catalog_, {text(info->name), text(note.empty() ? plugins::kindName(info->kind)
                                                               : std::string_view(note))});
            // The URI in UserRole is the item's key, used by chosen() and to keep the selection.
            item->setData(0, Qt::UserRole, text(info->uri));
            item->setToolTip(0, text(info->uri));
            if (!note.empty())
                for (int column : {0, 1})
                    item->setForeground(column, greyed);
            if (item->data(0, Qt::UserRole).toString() == current) catalog_->setCurrentItem(item);
        }
        // An empty result tells no installed plugins apart from no match for the search.
        if (found.empty()) {
            auto* none = new QTreeWidgetItem(
                catalog_,
                {known_->plugins().empty() ? QStringLiteral("No LV2 plugins are installed.")
                                           : QStringLiteral("No plugin matches the search.")});
            none->setFlags(Qt::NoItemFlags);
        }
        // The item that was current may be gone, so the description and the buttons are set again.
        describe();
    }

    // Looks the plugin up by its URI in the current catalog; null before a scan or when nothing is
    // selected.
    [[nodiscard]] const plugins::PluginInfo* chosen() const {
        const QTreeWidgetItem* item = catalog_->currentItem();
        if (known_ == nullptr || item == nullptr) return nullptr;
        return known_->find(item->data(0, Qt::UserRole).toString().toStdString());
    }

    // What the chosen plugin is, and why it cannot be added when it cannot.
    void describe() {
        const plugins::PluginInfo* info = chosen();
        // Both Add buttons follow the refusal for the master place; add() checks again for the
        // place it actually inserts into.
        const std::string refusal =
            info != nullptr ? plugin_editing::placementRefusal(*info, Kind::Master) : std::string();
        addGroup_->setEnabled(info != nullptr && refusal.empty());
        addMaster_->setEnabled(info != nullptr && refusal.empty());
        if (info == nullptr) {
            // While the catalog is unscanned the text stays empty, because the tree already says
            // it is looking.
            about_->setText(known_ == nullptr
                                ? QString()
                                : QStringLiteral("Choose a plugin to add it to a chain."));
            return;
        }
        // Name and URI are HTML-escaped because the label reads the bold and line-break markup as
        // rich text.
        QString about =
            QStringLiteral("<b>%1</b> (%2)<br>%3")
                .arg(text(info->name).toHtmlEscaped(), text(plugins::kindName(info->kind)),
                     text(info->uri).toHtmlEscaped());
        if (!refusal.empty()) about += QStringLiteral("<br>") + text(refusal).toHtmlEscaped();
        about_->setText(about);
    }

    // Appends at the end of the chain, with new settings for the plugin: in a chain of 2, the
    // plugin goes to position 2 and row 2 is selected. A plugin refused at that place is not
    // added.
    void add(const PluginPlace& place) {
        const plugins::PluginInfo* info = chosen();
        if (info == nullptr || !plugin_editing::placementRefusal(*info, place.kind).empty()) return;
        const std::size_t end = pluginsAt(module(), place).size();
        act([&] { perform(makePluginInsert(module(), place, end, plugins::newSettings(*info))); });
        (place.kind == Kind::Master ? masterPanel_ : groupPanel_)->select(end);
    }

    std::function<void(const PluginPlace&, std::size_t)> parameters_;
    // The loader's catalog; null until it has been scanned.
    const plugins::PluginCatalog* known_ = nullptr;
    bool listed_ = false;        // the list was filled
    bool listedScanned_ = false; // from the scanned catalog
    QLineEdit* search_ = nullptr;
    QTreeWidget* catalog_ = nullptr;
    QLabel* about_ = nullptr;
    QPushButton* addGroup_ = nullptr;
    QPushButton* addMaster_ = nullptr;
    QComboBox* groups_ = nullptr;
    ChainPanel* groupPanel_ = nullptr;
    ChainPanel* masterPanel_ = nullptr;
    // Index into the current song's effect groups, clamped in refresh().
    std::size_t chosenGroup_ = 0;
    // Which chain had focus last; it decides where a double-click in the tree adds.
    bool activeIsMaster_ = false;
};

} // namespace

// Builds the Plugins window; callers see it only as a ModelDialog.
ModelDialog* makePluginsWindow(SonorixApp& app, QWidget* mainWindow,
                               std::function<void(const PluginPlace&, std::size_t)> parameters) {
    return new PluginsWindow(app, mainWindow, std::move(parameters));
}

} // namespace sx::ui
