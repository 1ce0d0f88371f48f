#pragma once
// The desktop program's message sink: message boxes with the program's
// titles, icons and buttons, modal to the main window; posted messages
// and status notices from any thread reach the main thread as queued calls.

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

    MessageResult show(const Message& message) override;
    void post(const Message& message) override;
    void status(std::string_view text) override;

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    QPointer<QWidget> owner_;
    std::function<void(const QString&)> statusTarget_;
};

} // namespace sx::ui
