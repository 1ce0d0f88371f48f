#pragma once
// The system's MIDI ports, listed off the main thread: building a client of
// the ALSA sequencer or of a JACK server may take a moment, and the windows
// must not stop while it does. The output list goes to the MIDI output
// (which re-opens its ports when the numbers changed); both lists are then
// handed to `listed` on the main thread.

#include <QObject>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace sx {
class MidiOutput;
class Module;
} // namespace sx

namespace sx::ui {

class SonorixApp;

struct PortLists {
    std::vector<std::string> outputs;
    std::vector<std::string> inputs;
};

class PortLister final : public QObject {
    Q_OBJECT
public:
    PortLister(SonorixApp& app, QObject* parent);
    // Waits for a listing still running.
    ~PortLister() override;

    // Starts a listing, unless one is running (it will report soon).
    void list();
    [[nodiscard]] bool listing() const { return listing_; }
    // Whether a listing has finished (the input list is known).
    [[nodiscard]] bool listed() const { return listed_; }
    // What the last listing found.
    [[nodiscard]] const PortLists& lists() const { return lists_; }

signals:
    void finishedListing();

private:
    void finished(PortLists lists);

    SonorixApp& app_;
    std::thread thread_;
    bool listing_ = false;
    bool listed_ = false;
    PortLists lists_;
};

} // namespace sx::ui
