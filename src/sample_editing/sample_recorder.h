#pragma once
// Recording a sample from a capture device: the sample is made with the
// wanted length and shape (checked before anything is allocated), the
// device's pieces are copied in as they arrive, and progress is reported
// until every frame has come or the user aborts.

#include "sample_editing/progress.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace sx {

class SampleData;

namespace platform::audio {
class CaptureSystem;
}

struct RecordRequest {
    std::size_t device = 0; // index into the capture system's list (0: default)
    std::uint32_t rate = 22050;
    bool stereo = false;
    bool sixteenBit = true;
    std::uint64_t frames = 0;
    // Frames handed over per piece: "Sample Editor: Record Buffer Size".
    std::uint32_t bufferFrames = 8192;
    // A device that delivers nothing for this long has failed.
    std::uint32_t stallLimitMs = 5000;
};
inline constexpr std::string_view kInputStalled = "The input device stopped delivering sound.";
inline constexpr std::uint32_t kMinRecordBuffer = 512;
inline constexpr std::uint32_t kMaxRecordBuffer = 32768;

// The recorded sample. An abort ends the recording early: the frames that
// arrived stay, the rest are silent. Throws SX_Error_Nomem for a sample that
// is too large and SX_Error_WaveIn when the device fails or stalls.
[[nodiscard]] std::unique_ptr<SampleData> recordSample(platform::audio::CaptureSystem& system,
                                                       const RecordRequest& request,
                                                       const Progress& progress = {});

} // namespace sx
