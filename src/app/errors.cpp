/*
 * Gives each failure class its message text and its way of being shown, and sends failures that
 * escape the engine's threads into the same reporting. report() hands the text to showMessage, so
 * a report made off the main thread is posted rather than waited on. A file-scope initializer
 * registers the thread failure handler once.
 */
#include "app/errors.h"

#include "platform/engine_threads.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

namespace sx {

namespace {
constexpr std::string_view kUnspecified = "An unspecified error occurred.";
constexpr std::string_view kUnspecifiedMultimedia = "An unspecified multimedia error occurred.";

// The system's text is capped at 256 characters after the fixed heading; an empty text falls back
// to the generic multimedia sentence.
std::string multimediaText(const std::string& systemText) {
    std::string text = "Multimedia system error:\n";
    if (systemText.empty()) {
        text += kUnspecifiedMultimedia;
    } else {
        text += systemText.substr(0, 256);
    }
    return text;
}

struct CodeText {
    std::uint32_t code;
    std::string_view text;
};
} // namespace

std::string SX_Error::text() const {
    return std::string(kUnspecified);
}

MessageResult SX_Error::report() const {
    return showMessage(
        Message{text(), std::string(kErrorTitle), MessageIcon::Error, MessageButtons::Ok});
}

MessageResult SX_Error_Notice::report() const {
    showStatus(text_);
    return MessageResult::Ok;
}

std::string SX_Error_Nomem::text() const {
    return "Out of memory!";
}

// errno is read here, so the object must be built right after the failing call, before anything
// else can change errno.
SX_Error_Sys::SX_Error_Sys() : code_(errno) {}

std::string SX_Error_Sys::text() const {
    // Code 0 gives the unspecified sentence. The buffer starts zeroed and strerror_r is given one
    // byte less than its size, so the text always ends in a terminator.
    if (code_ == 0) return std::string(kUnspecified);
    char buffer[301] = {};
    // The GNU strerror_r may return a static string instead of filling buffer.
    const char* message = nullptr;
#if defined(_GNU_SOURCE) && !defined(__APPLE__)
    message = strerror_r(code_, buffer, sizeof buffer - 1);
#else
    message = strerror_r(code_, buffer, sizeof buffer - 1) == 0 ? buffer : nullptr;
#endif
    if (message == nullptr || *message == '\0') return std::string(kUnspecified);
    std::string text(message);
    if (text.size() > 300) text.resize(300);
    return text;
}

std::string_view SX_Error_SoundDevice::codeText(std::int32_t code) {
    // The codes fall into three ranges; each range is searched on its own, as
    // the audio layer's table has always been read.
    static constexpr CodeText low[] = {{0x8007000E, "Out of memory"},
                                       {0x80004001, "Unsupported function called"}};
    static constexpr CodeText high[] = {{0x8878001E, "The requested control is not available"},
                                        {0x88780032, "Invalid call"},
                                        {0x88780046, "Priority level too low"},
                                        {0x88780064, "The specified wave format is not supported"},
                                        {0x88780078, "No sound driver is available for use"},
                                        {0x88780082, "Object already initialized"},
                                        {0x88780096, "The buffer memory has been lost"}};
    static constexpr CodeText middle[] = {{0x8878000A, "Resource already in use"},
                                          {0x80070057, "Invalid parameter"}};

    auto find = [code](auto const& table) -> std::string_view {
        for (const auto& entry : table)
            if (static_cast<std::int32_t>(entry.code) == code) return entry.text;
        return {};
    };
    std::string_view found;
    // The comparisons are signed, so every listed code is negative and ordered as its hex value.
    // 0x80004001 goes to low, 0x88780032 to high, and 0x80070057 to middle. A zero or positive
    // code lands in high, matches nothing and gives Undetermined.
    if (code < static_cast<std::int32_t>(0x8007000F)) {
        found = find(low);
    } else if (code >= static_cast<std::int32_t>(0x8878000B)) {
        found = find(high);
    } else {
        found = find(middle);
    }
    return found.empty() ? std::string_view("Undetermined") : found;
}

std::string SX_Error_SoundDevice::text() const {
    return "Sound device error: " + std::string(codeText(code_));
}

// Only the first "%s" is replaced; a later one stays literal. "Can't open %s" with "a.xm" gives
// "Can't open a.xm"; without an argument or a "%s" the format comes back unchanged.
std::string SX_Error_File::text() const {
    if (!hasArgument_) return format_;
    std::string text;
    const auto at = format_.find("%s");
    if (at == std::string::npos) return format_;
    text.reserve(format_.size() + argument_.size());
    text.append(format_, 0, at);
    text += argument_;
    text.append(format_, at + 2, std::string::npos);
    return text;
}

std::string SX_Error_MIDIOut::text() const {
    return multimediaText(systemText_);
}

std::string SX_Error_WaveIn::text() const {
    return multimediaText(systemText_);
}

} // namespace sx

namespace sx {

namespace {

// The catch boundary of the engine's threads reports what it caught as the
// main thread would have: an SX_Error with its own text, anything else as a
// program error naming the thread. Off the main thread the message is posted.
void reportFailureOfThread(const char* thread, std::exception_ptr failure) {
    // SX_Error does not derive from std::exception, so it is caught on its own. bad_alloc must
    // come before std::exception, which it derives from.
    try {
        std::rethrow_exception(failure);
    } catch (const SX_Error& error) {
        error.report();
    } catch (const std::bad_alloc&) {
        SX_Error_Nomem().report();
    } catch (const std::exception& error) {
        reportBug(std::string("BUG: thread ") + thread + ": " + error.what());
    } catch (...) {
        reportBug(std::string("BUG: thread ") + thread + ": unknown failure");
    }
}

// Runs during static initialization of this unit; the flag itself is never read.
[[maybe_unused]] const bool threadFailuresReported = [] {
    platform::setThreadFailureHandler(&reportFailureOfThread);
    return true;
}();

} // namespace

} // namespace sx
