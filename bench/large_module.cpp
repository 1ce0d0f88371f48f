/*
 * Builds one reproducible large module and measures it. A single song holds 500 blocks of 256
 * lines by 64 tracks with two command pages, filled from one 32-bit linear congruential generator.
 * A playing sequence lists every block once, in order. Twenty 16-bit stereo samples follow, named
 * after their slots. modelBytes adds up the size of the cells and the sample data, not the objects
 * that hold them.
 */
#include "large_module.h"

namespace sx::bench {

std::unique_ptr<Module> makeLargeModule() {
    auto module = std::make_unique<Module>(false);
    auto song = std::make_unique<Song>(Song::Empty{});
    // One generator state runs through the cells and then the sample noise, so every call builds
    // the same module. Its arithmetic wraps modulo 2^32.
    std::uint32_t k = 1;
    for (int b = 0; b < 500; ++b) {
        auto block = std::make_unique<Block>(256, 64, 2);
        for (int line = 0; line < 256; ++line) {
            for (int track = 0; track < 64; ++track) {
                k = k * 1103515245 + 12345;
                // Bits 16 and up pick about one cell in four for a note: value 1..96, second value
                // 1..20.
                if ((k >> 16) % 4 == 0)
                    block->note(line, track) = {static_cast<std::uint8_t>(1 + (k >> 8) % 96),
                                                static_cast<std::uint8_t>(1 + (k >> 4) % 20)};
                // About one cell in three gets a command; bit 24 picks page 0 or 1, and the second
                // field keeps the low byte of k >> 3.
                if ((k >> 20) % 3 == 0)
                    block->command(line, track,
                                   (k >> 24) % 2) = {static_cast<std::uint8_t>((k >> 12) % 0x40),
                                                     static_cast<std::uint8_t>(k >> 3), 0, 0};
            }
        }
        song->appendBlock(std::move(block));
    }
    std::vector<SequenceEntry> entries;
    for (std::uint32_t b = 0; b < 500; ++b)
        entries.push_back(SequenceEntry::block(b));
    song->appendPlayingSequence(std::make_unique<PlayingSequence>(std::move(entries)));
    song->setSections({0});
    module->appendSong(std::move(song));
    // 20 samples of 500 000 frames, 16-bit stereo: 40 MB.
    for (int slot = 0; slot < 20; ++slot) {
        auto data = std::make_unique<SampleData>(500000, true, true);
        for (int channel = 0; channel < 2; ++channel) {
            auto* values = reinterpret_cast<std::int16_t*>(data->channelData(channel));
            for (std::uint32_t i = 0; i < 500000; ++i) {
                k = k * 1103515245 + 12345;
                // A ramp rising 37 per frame that wraps every 20000, from -10000 up, plus 0..63 of
                // noise. Slot 0, frame 0 gives -10000 plus noise; the highest value is 10062,
                // which fits in 16 bits.
                values[i] =
                    static_cast<std::int16_t>((i * 37 + slot) % 20000 - 10000 + (k >> 22) % 64);
            }
        }
        module->setSampleData(slot, std::move(data));
        module->instrument(slot).setName("Sample " + std::to_string(slot));
    }
    return module;
}

// Each block counts lines × tracks × (one note cell + pages × command cell). Each sample counts
// length × bytes per frame and channel × channels.
std::uint64_t modelBytes(const Module& module) {
    std::uint64_t bytes = 0;
    for (const Song& song : module.songs())
        for (const Block& block : song.blocks())
            bytes += static_cast<std::uint64_t>(block.lines()) * block.tracks() *
                     (sizeof(NoteCell) +
                      sizeof(CommandCell) * static_cast<std::uint64_t>(block.pages()));
    for (int slot = 0; slot < Module::kSlots; ++slot)
        if (const SampleData* data = module.sampleData(slot))
            bytes += std::uint64_t{data->length()} * data->bytesPerFrameAndChannel() *
                     (data->stereo() ? 2 : 1);
    return bytes;
}

} // namespace sx::bench
