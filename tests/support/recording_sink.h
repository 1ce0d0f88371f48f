#pragma once
// A message sink that records what the core would have shown, and answers
// questions with a preset answer.

#include "app/message_sink.h"

#include <mutex>
#include <string>
#include <vector>

namespace sx::test {

class RecordingSink final : public MessageSink {
public:
    MessageResult answer = MessageResult::Yes;
    std::vector<Message> shown;
    std::vector<Message> postedMessages;
    std::vector<std::string> statusTexts;

    MessageResult show(const Message& message) override {
        std::lock_guard lock(mutex_);
        shown.push_back(message);
        return message.buttons == MessageButtons::Ok ? MessageResult::Ok : answer;
    }
    void post(const Message& message) override {
        std::lock_guard lock(mutex_);
        postedMessages.push_back(message);
    }
    void status(std::string_view text) override {
        std::lock_guard lock(mutex_);
        statusTexts.emplace_back(text);
    }

private:
    std::mutex mutex_;
};

// Installs a RecordingSink for one test.
class SinkScope {
public:
    SinkScope() : scope_(sink) {}
    RecordingSink sink;

private:
    ScopedMessageSink scope_;
};

} // namespace sx::test
