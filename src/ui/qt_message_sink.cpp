/*
 * Adapts the program's messages to Qt on the desktop. The three helpers map the program's icon,
 * button and answer values to and from QMessageBox. show() runs a modal box on the main thread; on
 * any other thread it posts the message and returns a fixed answer at once, and in an unattended
 * run it prints the message to stderr and returns the default answer. post() queues a call to
 * show() on the main thread, tied to alive_, and status() hands a notice to the status target on
 * the main thread, queuing the call when needed.
 */
#include "ui/qt_message_sink.h"

#include "platform/main_thread.h"
#include "ui/ui_thread.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

namespace sx::ui {

namespace {

// An icon value outside the four handled cases gets no icon.
QMessageBox::Icon boxIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Information:
        return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

// A button set outside the four handled cases falls back to a single OK button.
QMessageBox::StandardButtons boxButtons(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::Ok:
        return QMessageBox::Ok;
    case MessageButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// Any other button, such as Cancel or a box closed with Escape, counts as Cancel.
MessageResult boxResult(int button) {
    switch (button) {
    case QMessageBox::Ok:
        return MessageResult::Ok;
    case QMessageBox::Yes:
        return MessageResult::Yes;
    case QMessageBox::No:
        return MessageResult::No;
    default:
        return MessageResult::Cancel;
    }
}

} // namespace

// Unattended when the flag is set or when Qt runs on the offscreen or minimal platform, where no
// box could be seen.
bool QtMessageSink::unattended() const {
    const QString platform = QGuiApplication::platformName();
    return unattended_ || platform == QLatin1String("offscreen") ||
           platform == QLatin1String("minimal");
}

// Off the main thread the box is posted and shown later, so the caller never gets the user's
// answer: an OK-only message gets Ok, and every other set of buttons gets Cancel.
MessageResult QtMessageSink::show(const Message& message) {
    if (!platform::isMainThread()) {
        post(message);
        return message.buttons == MessageButtons::Ok ? MessageResult::Ok : MessageResult::Cancel;
    }
    if (unattended()) {
        // Nobody could press a button: exec() would wait for ever.
        std::fprintf(stderr, "%s: %s\n", message.title.c_str(), message.text.c_str());
        // Reports of errors and warnings count; questions do not.
        if (message.buttons == MessageButtons::Ok &&
            (message.icon == MessageIcon::Error || message.icon == MessageIcon::Warning))
            ++unansweredProblems_;
        return defaultAnswer(message);
    }
    QMessageBox box(boxIcon(message.icon), QString::fromStdString(message.title),
                    QString::fromStdString(message.text), boxButtons(message.buttons),
                    owner_.data());
    // owner_ is a QPointer and becomes null once the owner is deleted, so the box is then modal to
    // the whole application instead of to that window.
    box.setWindowModality(owner_ ? Qt::WindowModal : Qt::ApplicationModal);
    return boxResult(box.exec());
}

void QtMessageSink::post(const Message& message) {
    // The message is captured by value, so the queued call does not depend on the caller's copy.
    postWhileAlive(alive_, [this, message] { show(message); });
}

// The text is converted to a QString before any queuing, so a queued call carries its own copy and
// not the string_view's data.
void QtMessageSink::status(std::string_view text) {
    QString notice = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (platform::isMainThread()) {
        if (statusTarget_) statusTarget_(notice);
        return;
    }
    postWhileAlive(alive_, [this, notice] {
        if (statusTarget_) statusTarget_(notice);
    });
}

} // namespace sx::ui
