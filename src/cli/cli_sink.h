#pragma once
// The command line's message sink: messages go to stderr, status-line
// notices ("Loading module...") are dropped, questions are answered Yes/OK.

#include "app/message_sink.h"

#include <cstdio>

namespace sx::cli {

class QuietStatusSink final : public MessageSink {
public:
    MessageResult show(const Message& message) override {
        print(message);
        return message.buttons == MessageButtons::YesNo ||
                       message.buttons == MessageButtons::YesNoCancel
                   ? MessageResult::Yes
                   : MessageResult::Ok;
    }
    void post(const Message& message) override { print(message); }
    void status(std::string_view) override {}

private:
    static void print(const Message& message) {
        std::fprintf(stderr, "%s: %s\n", message.title.c_str(), message.text.c_str());
    }
};

} // namespace sx::cli
