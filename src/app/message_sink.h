#pragma once
// Where the core's messages go. The core has no windows: it hands finished
// texts (message boxes, status-line notices, change notifications) to a sink.
// The user interface installs a sink with real message boxes; the command line
// tool prints them; tests record them.

#include <string>
#include <string_view>

namespace sx {

inline constexpr std::string_view kErrorTitle = "Sonorix Error Message";
inline constexpr std::string_view kWarningTitle = "Sonorix Warning Message";
inline constexpr std::string_view kMessageTitle = "Sonorix Message";

enum class MessageIcon { Error, Warning, Question, Information };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageResult { Ok, Cancel, Yes, No };

struct Message {
    std::string text;
    std::string title;
    MessageIcon icon = MessageIcon::Information;
    MessageButtons buttons = MessageButtons::Ok;
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Shows a message box and waits for its answer. Called on the main thread.
    virtual MessageResult show(const Message& message) = 0;
    // Queues a message box to be shown later on the main thread; never waits.
    // Used by threads that own no windows (the player, MIDI output).
    virtual void post(const Message& message) = 0;
    // A short notice for the main window's status line.
    virtual void status(std::string_view text) = 0;
};

// Prints every message on stderr and answers questions "Yes"/"Ok"; status
// notices are printed too unless switched off (the command line keeps them
// quiet). The default sink.
class StderrSink final : public MessageSink {
public:
    explicit StderrSink(bool printStatus = true) : printStatus_(printStatus) {}
    MessageResult show(const Message& message) override;
    void post(const Message& message) override;
    void status(std::string_view text) override;

private:
    bool printStatus_;
};

// Shows nothing and answers "Ok" (fuzzing, batch work).
class SilentSink final : public MessageSink {
public:
    MessageResult show(const Message&) override { return MessageResult::Ok; }
    void post(const Message&) override {}
    void status(std::string_view) override {}
};

// The answer a message gets when nobody can give one (a posted question, a
// run without a user): the box's default button, Yes or Ok.
[[nodiscard]] MessageResult defaultAnswer(const Message& message);

// The sink in force; never null (a sink that writes to stderr and answers
// "Yes"/"Ok" is installed until someone installs another).
MessageSink& messageSink();
// Installs a sink (nullptr puts the default back). Returns the previous one.
MessageSink* setMessageSink(MessageSink* sink);

// Shows a message from the main thread, or posts it from any other thread
// (a posted question is answered with the first button's default).
MessageResult showMessage(const Message& message);
// Asks a Yes/No question under "Sonorix Message".
bool askYesNo(std::string_view question);
// A notice for the status line.
void showStatus(std::string_view text);
// Reports a programming error ("BUG: ...") under the error title.
void reportBug(std::string_view text);

// Installs a sink for the lifetime of this object, restoring the previous
// one when it ends.
class ScopedMessageSink {
public:
    explicit ScopedMessageSink(MessageSink& sink) : previous_(setMessageSink(&sink)) {}
    ~ScopedMessageSink() { setMessageSink(previous_); }
    ScopedMessageSink(const ScopedMessageSink&) = delete;
    ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

private:
    MessageSink* previous_;
};

} // namespace sx
