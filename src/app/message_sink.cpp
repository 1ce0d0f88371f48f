/*
 * Keeps the installed message sink in an atomic pointer, falling back to a stderr sink built on
 * first use, and routes messages by thread. The main thread shows a message and waits; any other
 * thread posts it and gets the default answer.
 */
#include "app/message_sink.h"

#include "platform/main_thread.h"

#include <atomic>
#include <cstdio>

namespace sx {

namespace {

void printMessage(const Message& message) {
    std::fprintf(stderr, "%s: %s\n", message.title.c_str(), message.text.c_str());
}

StderrSink& defaultSink() {
    static StderrSink sink;
    return sink;
}

// Null means the default sink. Acquire loads pair with the exchange's release, so a sink installed
// on one thread is seen whole on another.
std::atomic<MessageSink*> currentSink{nullptr};

} // namespace

// YesNo and YesNoCancel answer Yes; Ok and OkCancel answer Ok.
MessageResult defaultAnswer(const Message& message) {
    return message.buttons == MessageButtons::YesNo ||
                   message.buttons == MessageButtons::YesNoCancel
               ? MessageResult::Yes
               : MessageResult::Ok;
}

MessageSink& messageSink() {
    MessageSink* sink = currentSink.load(std::memory_order_acquire);
    return sink != nullptr ? *sink : defaultSink();
}

MessageResult StderrSink::show(const Message& message) {
    printMessage(message);
    return defaultAnswer(message);
}

void StderrSink::post(const Message& message) {
    printMessage(message);
}

void StderrSink::status(std::string_view text) {
    // %.*s with the size prints the string_view, which need not end in a terminator.
    if (printStatus_) std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

MessageSink* setMessageSink(MessageSink* sink) {
    return currentSink.exchange(sink, std::memory_order_acq_rel);
}

MessageResult showMessage(const Message& message) {
    if (platform::isMainThread()) return messageSink().show(message);
    messageSink().post(message);
    return defaultAnswer(message);
}

bool askYesNo(std::string_view question) {
    return showMessage(Message{std::string(question), std::string(kMessageTitle),
                               MessageIcon::Question, MessageButtons::YesNo}) == MessageResult::Yes;
}

void showStatus(std::string_view text) {
    messageSink().status(text);
}

void reportBug(std::string_view text) {
    showMessage(Message{std::string(text), std::string(kErrorTitle), MessageIcon::Error,
                        MessageButtons::Ok});
}

} // namespace sx
