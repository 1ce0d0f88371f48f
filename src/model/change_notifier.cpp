#include "model/change_notifier.h"

#include "model/posted_changes.h"
#include "platform/main_thread.h"
#include "platform/realtime_scope.h"

#include <algorithm>
#include <atomic>

namespace sx {

namespace {

std::atomic<ChangeObserver*> observer{nullptr};

// The batch state belongs to the main thread alone: only main-thread
// notifications are gathered, so no lock is needed.
struct Gathered {
    int depth = 0;
    std::vector<ChangeEvent> events;
};
Gathered gathered;

void gather(const ChangeEvent& change) {
    auto& events = gathered.events;
    if (change.what == ModelChange::Cells) {
        const auto same = std::find_if(events.begin(), events.end(), [&](const ChangeEvent& e) {
            return e.what == ModelChange::Cells && e.index == change.index;
        });
        if (same != events.end()) {
            same->area = same->area.united(change.area);
            return;
        }
    } else if (std::find(events.begin(), events.end(), change) != events.end()) {
        return;
    }
    events.push_back(change);
}

void deliverGathered() {
    // Delivery may report further changes (an observer that edits); they
    // are gathered again and delivered by the loop.
    while (!gathered.events.empty()) {
        std::vector<ChangeEvent> events;
        events.swap(gathered.events);
        ChangeObserver* current = observer.load(std::memory_order_acquire);
        if (current == nullptr) continue;
        for (const ChangeEvent& event : events)
            current->changed(event);
    }
}

} // namespace

CellArea CellArea::united(const CellArea& other) const {
    if (other.empty()) return *this;
    if (empty()) return other;
    const int top = std::min(line, other.line);
    const int left = std::min(track, other.track);
    const int bottom = std::max(line + lines, other.line + other.lines);
    const int right = std::max(track + tracks, other.track + other.tracks);
    return {top, left, bottom - top, right - left};
}

ChangeObserver* setChangeObserver(ChangeObserver* next) {
    return observer.exchange(next);
}

void notifyChange(ModelChange what, int index) {
    notifyChange(ChangeEvent{what, index, {}});
}

void notifyCells(int block, CellArea area) {
    if (area.empty()) return;
    notifyChange(ChangeEvent{ModelChange::Cells, block, area});
}

void notifyChange(const ChangeEvent& change) {
    // The audio thread (and any fill, even one a test runs on the main
    // thread) only marks the change: delivering could allocate or draw.
    if (!platform::isMainThread() || platform::inRealtimeScope()) {
        postedChanges().mark(change);
        return;
    }
    if (gathered.depth > 0) {
        gather(change);
        return;
    }
    if (ChangeObserver* current = observer.load(std::memory_order_acquire))
        current->changed(change);
}

bool deliverPostedChanges() {
    bool any = false;
    postedChanges().take([&any](const ChangeEvent& change) {
        any = true;
        if (ChangeObserver* current = observer.load(std::memory_order_acquire))
            current->changed(change);
    });
    return any;
}

ChangeBatch::ChangeBatch() {
    if (!platform::isMainThread()) return;
    outermost_ = gathered.depth == 0;
    ++gathered.depth;
}

ChangeBatch::~ChangeBatch() {
    if (!platform::isMainThread()) return;
    --gathered.depth;
    if (outermost_) deliverGathered();
}

void ChangeBatch::flush() {
    if (outermost_) {
        // Deliver outside the batch, so that what observers report is
        // delivered too rather than waiting for the next edit.
        --gathered.depth;
        deliverGathered();
        ++gathered.depth;
    }
}

} // namespace sx
