#pragma once
// The desktop program's message sink: message boxes with the program's
// titles, icons and buttons, modal to the main window; posted messages
// and status notices from any thread reach the main thread as queued calls.
// A run without a user to answer (the gallery, the offscreen and minimal
// platforms of tests and scripts) never waits on a box: its text goes to
// stderr and it takes its default answer.

#include "app/message_sink.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace sx::ui {

class QtMessageSink final : public MessageSink {
public:
    // `statusTarget` shows a notice on the status bar (main thread).
    void setOwner(QWidget* owner) { owner_ = owner; }
    void setStatusTarget(std::function<void(const QString&)> target) {
        statusTarget_ = std::move(target);
    }

    // Set for the gallery; the offscreen and minimal platforms are
    // unattended anyway.
    void setUnattended(bool unattended) { unattended_ = unattended; }
    [[nodiscard]] bool unattended() const;
    // Error and warning reports answered without a user so far.
    [[nodiscard]] int unansweredProblems() const { return unansweredProblems_; }

    MessageResult show(const Message& message) override;
    void post(const Message& message) override;
    void status(std::string_view text) override;

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    QPointer<QWidget> owner_;
    std::function<void(const QString&)> statusTarget_;
    bool unattended_ = false;
    int unansweredProblems_ = 0;
};

} // namespace sx::ui
