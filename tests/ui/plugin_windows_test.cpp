// The plugin windows driven as a user would under Qt's offscreen platform,
// on the test plugins (tests/support/lv2) and, where they are installed,
// Debian's lv2-examples: every change one undo step that reaches the song,
// and the windows following undo.

#include "test_plugins.h"

#include "desktop_fixture.h"
#include "edit/module_editor.h"
#include "edit/plugin_edits.h"
#include "model/module.h"
#include "plugin_editing/plugin_steps.h"
#include "plugins/plugin_catalog.h"
#include "recording_sink.h"
#include "sample_editing/sample_commands.h"
#include "sample_fixtures.h"
#include "shell/command_table.h"
#include "ui/command_router.h"
#include "ui/plugins/catalog_loader.h"
#include "ui/plugins/parameters_dialog.h"
#include "ui/plugins/plugin_windows.h"
#include "ui/sample_editor/background_work.h"
#include "ui/sample_editor/sample_dialogs.h"
#include "ui/sample_editor/sample_editor_install.h"
#include "ui/sample_editor/sample_editor_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace sx;
using namespace sx::ui;

namespace {

// Looks up a descendant of `window` by object name and type, searching the whole widget tree. A
// missing control aborts the run with qFatal, so callers never get null back.
template <typename T> T* child(QWidget* window, const QString& name) {
    T* found = window->findChild<T*>(name);
    if (found == nullptr) qFatal("no control %s", qPrintable(name));
    return found;
}

// `setCurrentIndex` alone does not emit `activated`, which Qt reserves for user picks. Emitting it
// by hand makes the windows react as they would to a real choice.
void choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
}

// Only the URI is set and every other field keeps its default. That is enough to insert plugins
// that are not installed, such as the "urn:gone:" ones.
PluginSettings settingsOf(const char* uri) {
    PluginSettings settings;
    settings.uri = uri;
    return settings;
}

} // namespace

// One desktop serves every test slot. `init` gives each slot an empty song, and tests that compare
// absolute undo counts rely on starting from it.
class PluginWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // Both variables are set before the desktop starts, so saved state and settings go to the
        // temporary directory instead of the user's own.
        qputenv("XDG_STATE_HOME", dir_.filePath(QStringLiteral("state")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toLocal8Bit());
        QVERIFY(test::startDesktop(app_, window_));
        // The scan runs off the main thread; the windows wait for it.
        (void)CatalogLoader::instance().catalog();
        // QTRY_VERIFY keeps the event loop running until the catalog is ready, or fails after its
        // default timeout.
        QTRY_VERIFY(CatalogLoader::instance().catalog() != nullptr);
    }

    void cleanupTestCase() { test::stopDesktop(app_, window_); }

    // Every test starts on a fresh empty Module, so chains from earlier tests cannot leak in.
    void init() { app_->replaceModule(std::make_unique<Module>(), {}); }

    void addMoveBypassAndRemoveAreOneStepEachAndReachTheSong() {
        QWidget* window = openPlugins();
        QListWidget* master = entries(window, "masterChain");
        QListWidget* group = entries(window, "groupChain");
        // One Tone Shaper goes on the master chain and one on group 0's chain, each as a single
        // undo step.
        for (const char* destination : {"addToMaster", "addToGroup"}) {
            pick(window, test::kToneShaper);
            clickAndCountOneStep(child<QPushButton>(window, QString::fromLatin1(destination)));
        }
        // Added at the end of the chain.
        editor().perform(makePluginInsert(module(), masterPlace(), 0, settingsOf("urn:gone:echo")));
        pick(window, test::kToneShaper);
        clickAndCountOneStep(child<QPushButton>(window, QStringLiteral("addToMaster")));
        QCOMPARE(chain(masterPlace()).size(), std::size_t{3});
        QCOMPARE(chain(masterPlace())[2].uri, std::string(test::kToneShaper));
        // Removing through the editor, not the window, checks that the lists follow edits made
        // elsewhere: master is back to [echo, shaper].
        editor().perform(makePluginRemove(module(), masterPlace(), 2));
        QCOMPARE(chain(PluginPlace::group(0, 0)).size(), std::size_t{1});
        QCOMPARE(master->count(), 2);
        QCOMPARE(group->count(), 1);
        QCOMPARE(master->item(1)->text(), QStringLiteral("Test Tone Shaper"));

        // Down and Up move the chosen entry.
        const std::uint64_t first = chain(masterPlace())[0].instance;
        master->setCurrentRow(0);
        // Down takes row 0 to row 1, giving [shaper, echo], and the selection moves with it.
        clickAndCountOneStep(child<QPushButton>(master->parentWidget(), QStringLiteral("down")));
        QCOMPARE(chain(masterPlace())[1].instance, first);
        QCOMPARE(master->currentRow(), 1);
        // A drag: the list's own move, then one edit of the song.
        const std::size_t before = editor().history().undoSteps();
        // `moveRow` stands in for a drop, bringing echo back to row 0. QTRY_COMPARE is used
        // because the song may be updated only after the event loop runs.
        QVERIFY(master->model()->moveRow({}, 1, {}, 0));
        QTRY_COMPARE(chain(masterPlace())[0].instance, first);
        QCOMPARE(editor().history().undoSteps(), before + 1);

        // The check box bypasses.
        const std::size_t beforeBypass = editor().history().undoSteps();
        // Unchecking row 1 (the shaper) sets `bypass` in the song in one step. The box stays
        // unchecked afterwards, so the window does not reset it.
        master->item(1)->setCheckState(Qt::Unchecked);
        QVERIFY(chain(masterPlace())[1].bypass);
        QCOMPARE(editor().history().undoSteps(), beforeBypass + 1);
        QCOMPARE(master->item(1)->checkState(), Qt::Unchecked);

        master->setCurrentRow(0);
        // Removes row 0, the echo, leaving only the shaper.
        clickAndCountOneStep(child<QPushButton>(master->parentWidget(), QStringLiteral("remove")));
        QCOMPARE(chain(masterPlace()).size(), std::size_t{1});
        QCOMPARE(master->count(), 1);
        editor().undo();
        QCOMPARE(master->count(), 2); // the window follows undo
        QCOMPARE(chain(masterPlace())[0].instance, first);
        // The song stays modified after the undo because the earlier steps are still in the
        // history.
        QVERIFY(editor().modified());
    }

    void theSearchFindsByNameUriAndKindAndRefusedPluginsCannotBeAdded() {
        QWidget* window = openPlugins();
        auto* search = child<QLineEdit>(window, QStringLiteral("search"));
        auto* list = child<QTreeWidget>(window, QStringLiteral("catalog"));
        // The URI prefix matches all three test plugins. They are expected in this order by name.
        QTest::keyClicks(search, QStringLiteral("urn:sonorix:test"));
        QCOMPARE(names(list),
                 (QStringList{QStringLiteral("Test Keys"), QStringLiteral("Test Needs More"),
                              QStringLiteral("Test Tone Shaper")}));
        // Both words must match, and the kind counts as a word: "instrument" narrows the list to
        // Test Keys.
        search->setText(QStringLiteral("instrument test"));
        QCOMPARE(names(list), QStringList{QStringLiteral("Test Keys")});
        // Upper-case words still match, so the search ignores case.
        search->setText(QStringLiteral("SHAPER EFFECT"));
        QCOMPARE(names(list), QStringList{QStringLiteral("Test Tone Shaper")});
        search->setText(QStringLiteral("no such plugin anywhere"));
        // With no match the tree holds a single placeholder row rather than being empty.
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("No plugin matches the search."));

        // A refused plugin is listed with the feature it lacks, and stays out.
        search->clear();
        // The search is cleared first, since `pick` can only find rows that are listed. Column 1
        // of a refused plugin names the feature it lacks.
        pick(window, test::kNeedsMore);
        QCOMPARE(list->currentItem()->text(1), QStringLiteral("needs feature-nobody-has"));
        QVERIFY(!child<QPushButton>(window, QStringLiteral("addToMaster"))->isEnabled());
        QVERIFY(child<QLabel>(window, QStringLiteral("about"))
                    ->text()
                    .contains(QStringLiteral("urn:sonorix:test:feature-nobody-has")));
        // An instrument belongs in Instrument Properties.
        pick(window, test::kTestKeys);
        // An instrument plugin cannot go on an effect chain. The about text points to Instrument
        // Properties instead.
        QVERIFY(!child<QPushButton>(window, QStringLiteral("addToGroup"))->isEnabled());
        QVERIFY(child<QLabel>(window, QStringLiteral("about"))
                    ->text()
                    .contains(QStringLiteral("Instrument Properties")));
    }

    void aMissingPluginIsShownGreyedWithItsUri() {
        editor().perform(
            makePluginInsert(module(), masterPlace(), 0, settingsOf("urn:gone:reverb")));
        QWidget* window = openPlugins();
        QListWidget* master = entries(window, "masterChain");
        QCOMPARE(master->count(), 1);
        QVERIFY(master->item(0)->text().startsWith(QStringLiteral("urn:gone:reverb")));
        // A missing plugin is drawn in the palette's disabled text colour, and its row starts with
        // the bare URI.
        QCOMPARE(master->item(0)->foreground().color(),
                 window->palette().color(QPalette::Disabled, QPalette::Text));
        auto* parameters = openParameters(masterPlace(), 0);
        QVERIFY(child<QLabel>(parameters, QStringLiteral("notice"))
                    ->text()
                    .contains(QStringLiteral("not installed")));
    }

    void controlsReachTheSongAndFollowUndo() {
        editor().perform(
            makePluginInsert(module(), masterPlace(), 0, settingsOf(test::kToneShaper)));
        // Clearing the history after the setup insert makes the later step counts start from zero.
        editor().history().clear();
        auto* dialog = openParameters(masterPlace(), 0);
        QCOMPARE(child<QLabel>(dialog, QStringLiteral("pluginName"))->text(),
                 QStringLiteral("Test Tone Shaper"));

        // A spin box: one step; undo shows the default again.
        auto* cutoff = child<QDoubleSpinBox>(dialog, QStringLiteral("cutoff"));
        // The spin box shows the plugin default of 1000 while the song stores no value for cutoff.
        QCOMPARE(cutoff->value(), 1000.0);
        QCOMPARE(cutoff->suffix(), QStringLiteral(" Hz"));
        cutoff->setValue(500);
        QCOMPARE(control("cutoff"), 500.0f);
        QCOMPARE(editor().history().undoSteps(), std::size_t{1});
        editor().undo();
        // Undo removes the stored value entirely (nullopt) instead of writing the default back.
        QCOMPARE(control("cutoff"), std::nullopt);
        QCOMPARE(cutoff->value(), 1000.0);
        // Typed and confirmed with Enter; the window stays open.
        cutoff->selectAll();
        QTest::keyClicks(cutoff, QStringLiteral("700"));
        // Return commits the typed value without closing the dialog.
        QTest::keyClick(cutoff, Qt::Key_Return);
        QCOMPARE(control("cutoff"), 700.0f);
        QVERIFY(dialog->isVisible());
        editor().undo();

        // A drag is one step, whatever it passes; the next drag another.
        auto* slider = child<QSlider>(dialog, QStringLiteral("cutoff-slider"));
        for (int drag = 0; drag < 2; ++drag) {
            // `setSliderDown` brackets each drag. The four values in a drag make one step, and the
            // second drag ends at 400 + 500 = 900.
            slider->setSliderDown(true);
            for (int step = 100; step <= 400; step += 100)
                slider->setValue(step + drag * 500);
            slider->setSliderDown(false);
        }
        QCOMPARE(editor().history().undoSteps(), std::size_t{2});
        // Logarithmic: 900 of 1000 steps is 20 Hz × 1000^0.9.
        QVERIFY(std::abs(*control("cutoff") - 20.0f * std::pow(1000.0f, 0.9f)) < 1.0f);
        QVERIFY(std::abs(cutoff->value() - *control("cutoff")) < 0.05); // shown to 1 decimal

        // The list, the check box and the whole numbers.
        choose(child<QComboBox>(dialog, QStringLiteral("shape")), 1);
        QCOMPARE(control("shape"), 1.0f);
        child<QCheckBox>(dialog, QStringLiteral("active"))->setChecked(false);
        QCOMPARE(control("active"), 0.0f);
        auto* voices = child<QDoubleSpinBox>(dialog, QStringLiteral("voices"));
        QCOMPARE(voices->decimals(), 0);
        voices->setValue(12);
        // 12 is above the voices range and is clamped to 8 before it reaches the song.
        QCOMPARE(control("voices"), 8.0f); // kept inside its range
        // Five steps: the two slider drags, then one each for shape, active and voices.
        QCOMPARE(editor().history().undoSteps(), std::size_t{5});

        // A change made elsewhere shows.
        editor().perform(
            plugin_editing::makeControlChange(module(), masterPlace(), 0, "shape", 2, 0));
        // A value of 2 set by another route makes the dialog's list show the entry "Saw".
        QCOMPARE(child<QComboBox>(dialog, QStringLiteral("shape"))->currentText(),
                 QStringLiteral("Saw"));
    }

    void aPresetIsOneStep() {
        editor().perform(
            makePluginInsert(module(), masterPlace(), 0, settingsOf(test::kToneShaper)));
        editor().history().clear();
        auto* dialog = openParameters(masterPlace(), 0);
        auto* presets = child<QComboBox>(dialog, QStringLiteral("presets"));
        const int bright = presets->findText(QStringLiteral("Bright"));
        // Index 0 is not a preset, so a real preset must sit above it.
        QVERIFY(bright > 0);
        choose(presets, bright);
        QCOMPARE(control("cutoff"), 12000.0f);
        QCOMPARE(control("shape"), 2.0f);
        QCOMPARE(presets->currentText(), QStringLiteral("Bright"));
        QCOMPARE(child<QDoubleSpinBox>(dialog, QStringLiteral("cutoff"))->value(), 12000.0);
        // The Bright preset changes cutoff and shape together, yet it is a single undo step.
        QCOMPARE(editor().history().undoSteps(), std::size_t{1});
        editor().undo();
        // Undo brings the list back to index 0 and removes the stored cutoff.
        QCOMPARE(presets->currentIndex(), 0);
        QCOMPARE(control("cutoff"), std::nullopt);
    }

    void instrumentPropertiesMakesAPluginInstrument() {
        window_->commands().trigger(cmd::InstrumentProperties);
        // The properties dialog is a top-level window of its own, so it is searched for among the
        // open windows.
        auto* plugin = findInOpenWindows<QComboBox>(QStringLiteral("plugin"));
        QVERIFY(plugin != nullptr);
        const int keys = plugin->findData(QString::fromLatin1(test::kTestKeys));
        // Index 0 is the non-plugin choice, so the test plugin must appear after it.
        QVERIFY(keys > 0);
        choose(plugin, keys);
        const int slot = module().currentInstrument();
        QVERIFY(module().instrument(slot).isPlugin());
        // The new plugin instrument has volume 127.
        QCOMPARE(module().instrument(slot).volume(), 127u);
        QCOMPARE(editor().history().undoSteps(), std::size_t{1});
        QVERIFY(findInOpenWindows<QPushButton>(QStringLiteral("pluginParameters"))->isEnabled());
        // Going back to index 0 turns the slot back into a non-plugin instrument. Undoing that
        // puts the list back on Test Keys.
        choose(plugin, 0);
        QVERIFY(!module().instrument(slot).isPlugin());
        editor().undo();
        QCOMPARE(plugin->currentIndex(), keys);
    }

    void egAmpsGainTurnedInTheDialogReachesTheSong() {
        // These tests need Debian's eg-amp, so they are skipped when the catalog does not have it.
        if (plugins::catalog().find(test::kEgAmp) == nullptr)
            QSKIP("eg-amp is not installed (Debian package lv2-examples; scripts/install-deps.sh)");
        QWidget* window = openPlugins();
        child<QLineEdit>(window, QStringLiteral("search"))->setText(QStringLiteral("eg-amp"));
        pick(window, test::kEgAmp);
        clickAndCountOneStep(child<QPushButton>(window, QStringLiteral("addToMaster")));
        QListWidget* master = entries(window, "masterChain");
        // A double-click on the entry is what opens the parameters dialog, which is then found
        // under the main window.
        emit master->itemDoubleClicked(master->item(0));
        auto* dialog = window_->findChild<PluginParametersDialog*>();
        QVERIFY(dialog != nullptr && dialog->isVisible());
        auto* gain = child<QDoubleSpinBox>(dialog, QStringLiteral("gain"));
        QCOMPARE(gain->suffix(), QStringLiteral(" dB"));
        gain->setValue(-6);
        QCOMPARE(control("gain"), -6.0f);
    }

    void theSampleEditorsPluginRunsAnEffectOverTheSample() {
        if (plugins::catalog().find(test::kEgAmp) == nullptr)
            QSKIP("eg-amp is not installed (Debian package lv2-examples; scripts/install-deps.sh)");
        auto song = std::make_unique<Module>();
        // 3000 frames that all hold 8000.
        song->setSampleData(0, test::sampleOf(test::constant(3000, 8000)));
        app_->replaceModule(std::move(song), {});
        QVERIFY(window_->commands().trigger(cmd::SampleEditor));
        SampleEditorWindow* sampleWindow = sampleEditorWindow(*window_);
        QVERIFY(sampleWindow->run(SampleCommand::PluginEffect));
        SampleEditorDialog* dialog = sampleWindow->dialog(SampleDialogKind::Plugin);
        QVERIFY(dialog != nullptr && dialog->isVisible());
        auto* effect = child<QComboBox>(dialog, QStringLiteral("effect"));
        choose(effect, effect->findData(QString::fromLatin1(test::kEgAmp)));
        child<QDoubleSpinBox>(dialog, QStringLiteral("gain"))->setValue(-6);
        // Values set in the dialog stay in the dialog and add no undo step until the effect is
        // applied.
        QCOMPARE(editor().history().undoSteps(), std::size_t{0}); // the dialog's own values
        QPushButton* apply = nullptr;
        // The Apply button has no object name, so it is found by its text.
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Apply Effect")) apply = button;
        QVERIFY(apply != nullptr && apply->isEnabled());
        apply->click();
        // The effect runs as background work. After waiting for it, pending events are handled
        // before the sample is read.
        sampleWindow->work().waitForEnd();
        QCoreApplication::processEvents();
        // -6 dB: about half, on every frame (no selection: the whole sample).
        const test::Values after = test::valuesOf(*module().sampleData(0));
        QCOMPARE(after.size(), std::size_t{3000});
        for (const std::int16_t value : {after.front(), after[1500], after.back()})
            QVERIFY2(std::abs(value - 4009) <= 2, qPrintable(QString::number(value)));
        // Applying the effect is one undo step.
        QCOMPARE(editor().history().undoSteps(), std::size_t{1});
        dialog->close();
        sampleWindow->close();
    }

private:
    QWidget* openPlugins() {
        window_->commands().trigger(cmd::Plugins);
        auto* window = window_->findChild<QWidget*>(QStringLiteral("pluginsWindow"));
        if (window == nullptr || !window->isVisible()) qFatal("Plugins did not open");
        // The Plugins window can stay open between tests, so an earlier search is cleared before
        // each use.
        child<QLineEdit>(window, QStringLiteral("search"))->clear();
        return window;
    }

    PluginParametersDialog* openParameters(const PluginPlace& place, std::size_t position) {
        auto* dialog = qobject_cast<PluginParametersDialog*>(
            openPluginParameters(window_.get(), place, position));
        if (dialog == nullptr || !dialog->isVisible()) qFatal("Plugin Parameters did not open");
        return dialog;
    }

    // Only visible top-level windows are searched, and the first match is returned. Unlike
    // `child`, this returns null when nothing matches.
    template <typename T> T* findInOpenWindows(const QString& name) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible())
                if (T* found = top->findChild<T*>(name)) return found;
        return nullptr;
    }

    // Each chain is a widget named after the chain that holds an "entries" list. Its up, down and
    // remove buttons sit beside the list under the same parent.
    static QListWidget* entries(QWidget* window, const char* chain) {
        return child<QListWidget>(child<QWidget>(window, QString::fromLatin1(chain)),
                                  QStringLiteral("entries"));
    }

    // Makes the plugin of `uri` the catalog's current entry.
    static void pick(QWidget* window, const char* uri) {
        auto* list = child<QTreeWidget>(window, QStringLiteral("catalog"));
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->data(0, Qt::UserRole).toString() == QLatin1String(uri)) {
                list->setCurrentItem(list->topLevelItem(i));
                return;
            }
        qFatal("%s is not listed", uri);
    }

    static QStringList names(QTreeWidget* list) {
        QStringList shown;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            shown << list->topLevelItem(i)->text(0);
        return shown;
    }

    // The button must be enabled, and one click must add exactly one undo step.
    void clickAndCountOneStep(QPushButton* button) {
        const std::size_t before = editor().history().undoSteps();
        QVERIFY(button->isEnabled());
        button->click();
        QCOMPARE(editor().history().undoSteps(), before + 1);
    }

    ModuleEditor& editor() { return app_->editor(); }
    const Module& module() { return app_->module(); }
    PluginPlace masterPlace() { return PluginPlace::master(module().currentSongIndex()); }
    PluginChain chain(const PluginPlace& place) { return pluginsAt(module(), place); }
    // Reads a control of the first plugin on the current song's master chain. It returns nullopt
    // when the song stores no value, and `at` throws if the chain is empty.
    std::optional<float> control(const char* symbol) {
        return chain(masterPlace()).at(0).control(symbol);
    }

    QTemporaryDir dir_;
    test::RecordingSink sink_;
    // Declared after `sink_`, so the scope is built after the sink it uses and torn down before
    // it.
    ScopedMessageSink sinkScope_{sink_};
    std::unique_ptr<SonorixApp> app_;
    std::unique_ptr<MainWindow> window_;
};

// QTEST_MAIN creates the application and runs `initTestCase`, then each test slot after `init`,
// and finally `cleanupTestCase`.
QTEST_MAIN(PluginWindowsTest)
#include "plugin_windows_test.moc"
