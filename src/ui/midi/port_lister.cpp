#include "ui/midi/port_lister.h"

#include "midi/output/midi_output.h"
#include "model/change_notifier.h"
#include "platform/engine_threads.h"
#include "platform/midi/midi_port.h"
#include "ui/application.h"

namespace sx::ui {

PortLister::PortLister(SonorixApp& app, QObject* parent) : QObject(parent), app_(app) {
    lists_.outputs = app_.midi().deviceNames();
}

PortLister::~PortLister() {
    if (thread_.joinable()) thread_.join();
}

void PortLister::list() {
    if (listing_) return;
    if (thread_.joinable()) thread_.join(); // done: it has reported
    listing_ = true;
    MidiOutput& output = app_.midi();
    thread_ = std::thread([this, &output] {
        platform::nameThisThread("sx-midi-list");
        PortLists found;
        // A backend that fails is reported; the listing still ends, so that
        // a later one can start, and keeps the ports it had.
        const bool listed = platform::runGuarded("sx-midi-list", [&] {
            found.outputs = output.listDevices();
            for (const auto& device : platform::midi::midiSystem().inputDevices())
                found.inputs.push_back(device.name);
        });
        if (!listed) {
            QMetaObject::invokeMethod(
                this, [this] { finished(lists_); }, Qt::QueuedConnection);
            return;
        }
        // Dropped by Qt if this object is gone by then (it waits for the
        // thread before it goes, so the call still finds it or nothing).
        QMetaObject::invokeMethod(
            this, [this, found = std::move(found)]() mutable { finished(std::move(found)); },
            Qt::QueuedConnection);
    });
}

void PortLister::finished(PortLists lists) {
    listing_ = false;
    // A changed output list renumbers the ports; the instrument windows
    // show their names.
    if (app_.midi().updateDevices(lists.outputs, &app_.module()))
        notifyChange(ModelChange::Instrument);
    lists_ = std::move(lists);
    listed_ = true;
    emit finishedListing();
}

} // namespace sx::ui
