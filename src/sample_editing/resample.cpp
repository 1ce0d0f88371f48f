/*
 * Resamples a sample at a fixed ratio of b / a source frames per destination frame, one channel at
 * a time, and builds Change Pitch and Create Chord on that. resamplePass reads each channel into a
 * vector and hands it to averageChannel when b >= a or to interpolateChannel when b < a, then
 * writes it back. Both walk the source in 16.16 fixed point. Progress is counted in destination
 * frames of the whole job, so createChord, which makes one pass for the root and one per further
 * note, gives each pass its offset and the job's total.
 */
#include "sample_editing/resample.h"

#include "audio/pitch_table.h"
#include "model/sample_data.h"
#include "sample_editing/sample_limits.h"
#include "sample_editing/sample_range.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace sx {

namespace {

// Progress is reported after every this many destination frames.
constexpr std::size_t kProgressFrames = 65536;

// Reports frames done of the whole job; false when aborted.
struct JobProgress {
    const Progress& progress;
    std::uint64_t before; // frames done by earlier passes
    std::uint64_t total;
    bool at(std::size_t k) const {
        // Reports only at k = 0, 65536, 131072 and so on. With before 0 and total 200000, k =
        // 131072 reports 65 percent. A total of 0 never reports, which also avoids dividing by
        // zero.
        if (k % kProgressFrames != 0 || total == 0) return true;
        const std::uint64_t done = before + k;
        return reportProgress(progress, {static_cast<int>(done * 100 / total), done});
    }
};

// Step >= 1: each destination frame is the weighted average of the source
// frames it covers, in 1/256ths.
bool averageChannel(const std::vector<std::int16_t>& src, std::vector<std::int16_t>& dst,
                    std::uint32_t whole, std::uint32_t frac, std::int64_t divisor,
                    ResampleMode mode, const JobProgress& job) {
    // Source frames per destination frame in 1/256ths, which is the sum of the weights taken
    // below. For example, a = 2 and b = 3 give whole 1, frac 32768 and weight 384.
    const std::int64_t weight = static_cast<std::int64_t>(whole) * 256 + frac / 256;
    const std::size_t length = src.size();
    std::size_t p = 0;
    std::uint32_t f = 0;
    for (std::size_t k = 0; k < dst.size() && p < length; ++k) {
        if (!job.at(k)) return false;
        // f is how far into the current source frame the previous destination frame reached, in
        // 1/65536ths, so only the rest of that frame counts here. Continuing a = 2, b = 3: frame 0
        // takes src[0]·256 + src[1]·128, and frame 1 takes src[1]·128 + src[2]·256.
        std::int64_t acc = static_cast<std::int64_t>(src[p]) * ((65536 - f) / 256);
        ++p;
        for (std::uint32_t i = 1; i < whole && p < length; ++i, ++p)
            acc += static_cast<std::int64_t>(src[p]) * 256;
        f += frac;
        if (p < length) {
            if (f >= 65536) {
                f -= 65536;
                acc += static_cast<std::int64_t>(src[p]) * 256;
                ++p;
            }
            // This partial frame does not advance p, because the next destination frame starts
            // inside it.
            if (p < length) acc += static_cast<std::int64_t>(src[p]) * (f / 256);
        }
        // The loop stops once the source runs out, so later destination frames keep the values
        // read from the destination. A frame cut short by the source's end is still divided by the
        // full weight.
        const std::int64_t out = acc / (divisor * weight);
        dst[k] = clampValue(mode == ResampleMode::Add ? dst[k] + out : out);
    }
    return true;
}

// Step < 1: quadratic interpolation between neighbouring source frames.
bool interpolateChannel(const std::vector<std::int16_t>& src, std::vector<std::int16_t>& dst,
                        std::uint32_t frac, std::int64_t divisor, ResampleMode mode,
                        const JobProgress& job) {
    if (src.empty()) return true;
    // s0, s1 and s2 are three neighbouring source frames; before the start, s0 is taken as 0.
    double s0 = 0;
    double s1 = src[0];
    std::size_t p = 1;
    std::uint32_t f = 0;
    // The loop ends when s2 would pass the last source frame, so that frame only ever appears as
    // s2.
    for (std::size_t k = 0; k < dst.size() && p < src.size(); ++k) {
        if (!job.at(k)) return false;
        const double s2 = src[p];
        const double t = f / 65536.0;
        // This is the parabola through s0, s1 and s2 at t = -1, 0 and 1: t = 0 gives s1 and t = 1
        // gives s2. With a = 2 and b = 1, frac is 32768 and each source frame yields two frames,
        // at t = 0 and t = 0.5.
        double y = s1 + t * (s2 - s0) / 2 + t * t * (s0 - 2 * s1 + s2) / 2;
        y /= static_cast<double>(divisor);
        if (mode == ResampleMode::Add) y += dst[k];
        // y is limited to ±1e9 so that the conversion to int64 stays in range.
        dst[k] = clampValue(static_cast<std::int64_t>(std::clamp(y, -1e9, 1e9)));
        f += frac;
        if (f >= 65536) {
            s0 = s1;
            s1 = s2;
            f -= 65536;
            ++p;
        }
    }
    return true;
}

// Resamples with the progress of a job of several passes.
bool resamplePass(const SampleData& source, SampleData& destination, std::uint32_t a,
                  std::uint32_t b, std::uint32_t divisor, ResampleMode mode,
                  const Progress& progress, std::uint64_t before, std::uint64_t total) {
    // Zero rates or an empty sample do nothing and count as finished.
    if (a == 0 || b == 0 || source.length() == 0 || destination.length() == 0) return true;
    const auto whole = b / a;
    // frac is the fractional part of b / a in 1/65536ths. whole = 0 means fewer than one source
    // frame per destination frame, so interpolation is used.
    const auto frac = static_cast<std::uint32_t>((static_cast<std::uint64_t>(b % a) * 65536) / a);
    const std::int64_t d = std::max<std::uint32_t>(divisor, 1);
    const int channels = source.stereo() && destination.stereo() ? 2 : 1;
    for (int channel = 0; channel < channels; ++channel) {
        const std::vector<std::int16_t> src = readChannel(source, channel, 0, source.length());
        std::vector<std::int16_t> dst = readChannel(destination, channel, 0, destination.length());
        // The second channel's progress starts after the first channel's destination frames, which
        // matches passFrames.
        const JobProgress job{
            progress, before + static_cast<std::uint64_t>(channel) * destination.length(), total};
        const bool finished = whole >= 1 ? averageChannel(src, dst, whole, frac, d, mode, job)
                                         : interpolateChannel(src, dst, frac, d, mode, job);
        // On abort, this channel's work is dropped along with dst, but a channel already written
        // stays written.
        if (!finished) return false;
        writeChannel(destination, channel, 0, dst);
    }
    return true;
}

// Frames one pass writes (every channel it writes).
std::uint64_t passFrames(const SampleData& source, const SampleData& destination) {
    return static_cast<std::uint64_t>(destination.length()) *
           (source.stereo() && destination.stereo() ? 2 : 1);
}

} // namespace

bool resample(const SampleData& source, SampleData& destination, std::uint32_t a, std::uint32_t b,
              std::uint32_t divisor, ResampleMode mode, const Progress& progress) {
    return resamplePass(source, destination, a, b, divisor, mode, progress, 0,
                        passFrames(source, destination));
}

std::uint64_t changePitchFrames(std::uint32_t length, std::uint32_t a, std::uint32_t b) {
    // For example, 1000 frames going from 8363 Hz to 16726 Hz give 500; a b of 0 gives 0.
    return b == 0 ? 0 : static_cast<std::uint64_t>(length) * a / b;
}

std::unique_ptr<SampleData> changePitch(const SampleData& data, std::uint32_t a, std::uint32_t b,
                                        const Progress& progress) {
    if (data.length() == 0 || a == 0 || b == 0) return nullptr;
    const std::uint64_t length = changePitchFrames(data.length(), a, b);
    auto result = makeSampleLike(data, length);
    if (!resample(data, *result, a, b, 1, ResampleMode::Write, progress)) return nullptr;
    return result;
}

namespace {

struct ChordCopy {
    std::uint32_t rate;
    std::uint64_t length;
};

// The further notes' copies: their rates and lengths.
std::vector<ChordCopy> chordCopies(std::uint32_t length, const ChordRequest& request) {
    std::vector<ChordCopy> copies;
    // An empty sample or a root outside 1..kLastChordNote gives no copies, so chordFrames is 0 and
    // createChord returns null.
    if (length == 0 || request.root < 1 || request.root > kLastChordNote) return copies;
    const PitchTable& pitches = PitchTable::instance();
    const std::uint32_t rootRate = pitches.rate(request.root - 1, 0);
    for (int note : request.notes) {
        // Notes out of range, such as 0, are skipped without ending the list.
        if (note < 1 || note > kLastChordNote) continue;
        const std::uint32_t rate = pitches.rate(note - 1, 0);
        // A higher note has a higher rate and a shorter copy: a rate twice the root's halves the
        // length.
        copies.push_back({rate, static_cast<std::uint64_t>(length) * rootRate / rate});
    }
    return copies;
}

std::uint64_t chordLength(const std::vector<ChordCopy>& copies, const ChordRequest& request) {
    if (copies.empty()) return 0;
    auto byLength = [](const ChordCopy& x, const ChordCopy& y) { return x.length < y.length; };
    // Only the further notes' copies count here; the root's own length plays no part.
    return request.eraseTrailingNotes
               ? std::min_element(copies.begin(), copies.end(), byLength)->length
               : std::max_element(copies.begin(), copies.end(), byLength)->length;
}

} // namespace

std::uint64_t chordFrames(std::uint32_t length, const ChordRequest& request) {
    return chordLength(chordCopies(length, request), request);
}

std::unique_ptr<SampleData> createChord(const SampleData& data, const ChordRequest& request,
                                        const Progress& progress) {
    const std::vector<ChordCopy> copies = chordCopies(data.length(), request);
    if (copies.empty()) return nullptr;
    const std::uint32_t rootRate = PitchTable::instance().rate(request.root - 1, 0);
    const std::uint64_t length = chordLength(copies, request);
    // The divisor counts only the further notes, not the root, and it applies to every pass,
    // including the root's.
    const auto divisor = request.fullVolume ? 1u : static_cast<std::uint32_t>(copies.size());
    auto result = makeSampleLike(data, length);
    const std::uint64_t pass = passFrames(data, *result);
    const std::uint64_t total = pass * (copies.size() + 1);
    // The ratio 1000/1000 gives whole 1 and frac 0, so this pass writes the root as a plain copy
    // divided by the divisor. When the chord is longer than the sample, the pass stops at the
    // sample's end.
    if (!resamplePass(data, *result, 1000, 1000, divisor, ResampleMode::Write, progress, 0, total))
        return nullptr;
    // Each further note is added at rootRate / its own rate, and its progress starts after the
    // passes before it.
    for (std::size_t i = 0; i < copies.size(); ++i)
        if (!resamplePass(data, *result, rootRate, copies[i].rate, divisor, ResampleMode::Add,
                          progress, pass * (i + 1), total))
            return nullptr;
    return result;
}

} // namespace sx
