#pragma once
// The failure family. Every failure is thrown as one of these classes, by
// value, and caught by reference; each knows the finished text it shows.

#include "app/message_sink.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sx {

class SX_Error {
public:
    virtual ~SX_Error() = default;
    // The finished message this error shows the user.
    [[nodiscard]] virtual std::string text() const;
    // Shows the message through the message sink under "Sonorix Error Message"
    // with the stop icon and an OK button. Returns the box's answer.
    virtual MessageResult report() const;
};

// Out of memory: carries the number of bytes that were asked for.
class SX_Error_Nomem : public SX_Error {
public:
    explicit SX_Error_Nomem(std::uint32_t requested = 0) : requested_(requested) {}
    [[nodiscard]] std::string text() const override;
    [[nodiscard]] std::uint32_t requested() const { return requested_; }

private:
    std::uint32_t requested_;
};

// A system call failed: carries errno as it was when the object was built.
class SX_Error_Sys : public SX_Error {
public:
    SX_Error_Sys(); // captures errno
    explicit SX_Error_Sys(int code) : code_(code) {}
    [[nodiscard]] std::string text() const override;
    [[nodiscard]] int code() const { return code_; }

private:
    int code_;
};

// An audio device failure. The codes are the ones our audio layer maps its
// failures to; each has a fixed sentence.
class SX_Error_SoundDevice : public SX_Error {
public:
    // Codes known to the audio layer.
    static constexpr std::int32_t Allocated = static_cast<std::int32_t>(0x8878000A);
    static constexpr std::int32_t ControlUnavail = static_cast<std::int32_t>(0x8878001E);
    static constexpr std::int32_t InvalidCall = static_cast<std::int32_t>(0x88780032);
    static constexpr std::int32_t PrioLevelNeeded = static_cast<std::int32_t>(0x88780046);
    static constexpr std::int32_t BadFormat = static_cast<std::int32_t>(0x88780064);
    static constexpr std::int32_t NoDriver = static_cast<std::int32_t>(0x88780078);
    static constexpr std::int32_t AlreadyInitialized = static_cast<std::int32_t>(0x88780082);
    static constexpr std::int32_t BufferLost = static_cast<std::int32_t>(0x88780096);
    static constexpr std::int32_t InvalidParam = static_cast<std::int32_t>(0x80070057);
    static constexpr std::int32_t OutOfMemory = static_cast<std::int32_t>(0x8007000E);
    static constexpr std::int32_t Unsupported = static_cast<std::int32_t>(0x80004001);

    explicit SX_Error_SoundDevice(std::int32_t code) : code_(code) {}
    [[nodiscard]] std::string text() const override;
    [[nodiscard]] std::int32_t code() const { return code_; }
    // The sentence for a result code ("Undetermined" for unknown codes).
    static std::string_view codeText(std::int32_t code);

private:
    std::int32_t code_;
};

// A file failure: a format with at most one "%s" and an optional argument.
class SX_Error_File : public SX_Error {
public:
    explicit SX_Error_File(std::string_view format) : format_(format) {}
    SX_Error_File(std::string_view format, std::string_view argument)
        : format_(format), argument_(argument), hasArgument_(true) {}
    [[nodiscard]] std::string text() const override;
    [[nodiscard]] const std::string& format() const { return format_; }

private:
    std::string format_;
    std::string argument_;
    bool hasArgument_ = false;
};

// Any other failure with a fixed message.
class SX_Error_Misc : public SX_Error {
public:
    explicit SX_Error_Misc(std::string_view message) : message_(message) {}
    [[nodiscard]] std::string text() const override { return message_; }

private:
    std::string message_;
};

// A MIDI output failure. The MIDI layer supplies the text for its codes; an
// empty text gives the generic multimedia sentence.
class SX_Error_MIDIOut : public SX_Error {
public:
    explicit SX_Error_MIDIOut(std::uint32_t code, std::string systemText = {})
        : code_(code), systemText_(std::move(systemText)) {}
    [[nodiscard]] std::string text() const override;
    [[nodiscard]] std::uint32_t code() const { return code_; }

private:
    std::uint32_t code_;
    std::string systemText_;
};

// A wave input (recording) failure; texts as for MIDI output.
class SX_Error_WaveIn : public SX_Error {
public:
    explicit SX_Error_WaveIn(std::uint32_t code, std::string systemText = {})
        : code_(code), systemText_(std::move(systemText)) {}
    [[nodiscard]] std::string text() const override;
    [[nodiscard]] std::uint32_t code() const { return code_; }

private:
    std::uint32_t code_;
    std::string systemText_;
};

// A refusal short enough for the status line ("Can't delete the last block
// in memory."): reporting it shows the text there instead of in a box.
class SX_Error_Notice : public SX_Error {
public:
    explicit SX_Error_Notice(std::string_view text) : text_(text) {}
    [[nodiscard]] std::string text() const override { return text_; }
    MessageResult report() const override;

private:
    std::string text_;
};

// Abandons an operation silently: reporting it shows nothing.
class SX_Error_Cancel : public SX_Error {
public:
    [[nodiscard]] std::string text() const override { return {}; }
    MessageResult report() const override { return MessageResult::Cancel; }
};

// Thrown by the file layer when a read passes the end of a file. Readers
// catch it to end their loops; it is never reported.
class SX_EOF {};

// Runs `action` and reports any SX_Error that leaves it; the boundary of
// every user command. Returns false when an error was caught.
template <typename Action> bool guardedRun(Action&& action) {
    try {
        action();
        return true;
    } catch (const SX_Error& error) {
        error.report();
        return false;
    }
}

} // namespace sx
