// The Scopes window and the headers' scopes under Qt's offscreen platform,
// with a simulated sound device: what they show follows what the tracks
// play, only while they are shown, and clicks switch tracks as the track
// headers do.

#include "desktop_fixture.h"

#include "app/options/option_keys.h"
#include "app/options/options.h"
#include "model/block.h"
#include "model/module.h"
#include "model/sample_data.h"
#include "model/song.h"
#include "platform/audio/simulated_audio.h"
#include "player/player.h"
#include "shell/command_table.h"
#include "ui/application.h"
#include "ui/command_router.h"
#include "ui/main_window.h"
#include "ui/scopes/scopes_window.h"
#include "ui/tracker/track_header.h"
#include "ui/tracker/tracker_view.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace sx;
using namespace sx::ui;

namespace {

bool flat(std::span<const float> samples) {
    return std::all_of(samples.begin(), samples.end(), [](float v) { return v == 0.0f; });
}

} // namespace

class ScopesWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(stateDir_.isValid());
        qputenv("XDG_STATE_HOME", stateDir_.path().toLocal8Bit());
        QVERIFY(test::startDesktop(app_, window_));
        window_->resize(1000, 700);
        previousAudio_ = platform::audio::setAudioSystem(&sim_);
    }

    void cleanupTestCase() {
        app_->stop();
        test::stopDesktop(app_, window_);
        platform::audio::setAudioSystem(previousAudio_);
    }

    void init() {
        app_->stop();
        auto module = std::make_unique<Module>();
        // A loud looping square on slot 1, playing on track 0 from line 0.
        auto sample = std::make_unique<SampleData>(400, false, true);
        for (std::uint32_t f = 0; f < 400; ++f)
            sample->setValue(f, 0, static_cast<std::int16_t>(f % 100 < 50 ? 20000 : -20000));
        module->setSampleData(0, std::move(sample));
        Instrument& instrument = module->instrument(0);
        instrument.setVolume(64);
        instrument.setLoopStartRaw(0);
        instrument.setLoopLengthRaw(400);
        instrument.setFlag(instflag::Loop, true);
        module->currentSong().block(0)->note(0, 0) = NoteCell{25, 1};
        app_->replaceModule(std::move(module), {});
        for (int t = 0; t < 64; ++t)
            app_->player().setTrackEnabled(t, true);
        tracker().cursorChanged();
    }

    // Shown, the window reads the tracks and the mix while the song plays;
    // closed, it holds no watch and the mixer publishes nothing.
    void theWindowShowsWhatEachTrackPlaysOnlyWhileOpen() {
        QVERIFY(window_->commands().trigger(cmd::Scopes));
        ScopesWindow* scopes = scopesWindow();
        QVERIFY(scopes != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(scopes));
        QVERIFY(scopes->following());
        QVERIFY(app_->player().scopes().wanted());
        const int tracks = app_->module().currentSong().block(0)->tracks();
        QCOMPARE(scopes->view().tracks(), tracks);

        app_->play(false, false);
        sim_.advance(200);
        QTRY_VERIFY(!flat(scopes->reader().track(0)));
        QVERIFY(flat(scopes->reader().track(1)));
        QVERIFY(!flat(scopes->reader().left()));
        QVERIFY(std::any_of(scopes->reader().bands().begin(), scopes->reader().bands().end(),
                            [](const auto& band) { return band.level > -40.0f; }));

        scopes->close();
        QVERIFY(!scopes->following());
        QVERIFY(!app_->player().scopes().wanted());
        const std::uint64_t published = app_->player().scopes().published();
        sim_.advance(200);
        QCOMPARE(app_->player().scopes().published(), published);
        app_->stop();
    }

    // A click on a track's scope switches it, Shift+click solos it and, on
    // the track playing alone, brings every track back: the headers' own
    // buttons do the same, and each shows what the other did.
    void clicksSwitchTracksAsTheHeadersDo() {
        QVERIFY(window_->commands().trigger(cmd::Scopes));
        ScopesWindow* scopes = scopesWindow();
        QVERIFY(QTest::qWaitForWindowExposed(scopes));
        ScopesView& view = scopes->view();
        const Player& player = app_->player();
        const auto click = [&](int track, Qt::KeyboardModifiers modifiers) {
            QTest::mouseClick(&view, Qt::LeftButton, modifiers, view.cellArea(track).center());
        };
        QPushButton* header2 = tracker().headerBar().header(2)->onOffButton();

        click(2, Qt::NoModifier);
        QVERIFY(!player.trackEnabled(2));
        QVERIFY(!view.track(2).on);
        QVERIFY(!header2->isChecked());
        click(2, Qt::NoModifier);
        QVERIFY(player.trackEnabled(2));
        QVERIFY(header2->isChecked());

        click(1, Qt::ShiftModifier);
        for (int t = 0; t < view.tracks(); ++t)
            QCOMPARE(player.trackEnabled(t), t == 1);
        click(1, Qt::ShiftModifier);
        for (int t = 0; t < 64; ++t)
            QVERIFY(player.trackEnabled(t));

        // The headers: Shift+click solos, and the window follows.
        QTest::mouseClick(tracker().headerBar().header(3)->onOffButton(), Qt::LeftButton,
                          Qt::ShiftModifier);
        for (int t = 0; t < view.tracks(); ++t) {
            QCOMPARE(player.trackEnabled(t), t == 3);
            QCOMPARE(view.track(t).on, t == 3);
        }
        QTest::mouseClick(header2, Qt::LeftButton);
        QVERIFY(player.trackEnabled(2));
        QVERIFY(player.trackEnabled(3));
        QVERIFY(!player.trackEnabled(0));
        scopes->close();
    }

    // Settings > Track Scopes: off at first; on, the headers grow a band of
    // scopes that follow the player while the tracker is shown.
    void trackScopesInTheHeaders() {
        QCOMPARE(options().get(optkey::DisplayTrackScopes), 0);
        QVERIFY(!tracker().headerBar().scopesShown());
        QVERIFY(!tracker().scopesFollowing());
        const int without = tracker().headerBar().heightFor();
        QVERIFY(window_->commands().trigger(cmd::TrackScopes));
        QTRY_VERIFY(tracker().headerBar().scopesShown());
        QVERIFY(tracker().headerBar().heightFor() > without);
        QTRY_VERIFY(tracker().scopesFollowing());

        app_->play(false, false);
        sim_.advance(200);
        QTRY_VERIFY(!flat(tracker().trackScopes().track(0)));
        QVERIFY(flat(tracker().trackScopes().track(1)));
        app_->stop();
        QTRY_VERIFY(flat(tracker().trackScopes().track(0)));

        QVERIFY(window_->commands().trigger(cmd::TrackScopes));
        QTRY_VERIFY(!tracker().scopesFollowing());
        QVERIFY(!app_->player().scopes().wanted());
        QCOMPARE(tracker().headerBar().heightFor(), without);
    }

private:
    TrackerView& tracker() { return window_->tracker(); }
    ScopesWindow* scopesWindow() { return window_->findChild<ScopesWindow*>(); }

    QTemporaryDir stateDir_;
    std::unique_ptr<SonorixApp> app_;
    std::unique_ptr<MainWindow> window_;
    platform::audio::SimulatedAudioSystem sim_;
    platform::audio::AudioSystem* previousAudio_ = nullptr;
};

QTEST_MAIN(ScopesWindowTest)
#include "scopes_window_test.moc"
