#include "message_sink.h"

#include "platform/main_thread.h"

#include <atomic>
#include <cstdio>

namespace sx {

namespace {

// Prints every message on stderr; questions are answered "Yes".
class StderrSink final : public MessageSink {
public:
    MessageResult show(const Message& message) override {
        print(message);
        return message.buttons == MessageButtons::YesNo ||
                       message.buttons == MessageButtons::YesNoCancel
                   ? MessageResult::Yes
                   : MessageResult::Ok;
    }
    void post(const Message& message) override { print(message); }
    void status(std::string_view text) override {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    }

private:
    static void print(const Message& message) {
        std::fprintf(stderr, "%s: %s\n", message.title.c_str(), message.text.c_str());
    }
};

StderrSink& defaultSink() {
    static StderrSink sink;
    return sink;
}

std::atomic<MessageSink*> currentSink{nullptr};

} // namespace

MessageSink& messageSink() {
    MessageSink* sink = currentSink.load(std::memory_order_acquire);
    return sink != nullptr ? *sink : defaultSink();
}

MessageSink* setMessageSink(MessageSink* sink) {
    return currentSink.exchange(sink, std::memory_order_acq_rel);
}

MessageResult showMessage(const Message& message) {
    if (platform::isMainThread()) return messageSink().show(message);
    messageSink().post(message);
    return message.buttons == MessageButtons::YesNo ||
                   message.buttons == MessageButtons::YesNoCancel
               ? MessageResult::Yes
               : MessageResult::Ok;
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
