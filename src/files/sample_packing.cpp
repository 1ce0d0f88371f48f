/*
 * Adapts a ModuleFile to the byte sink and source interfaces of the ADPCM codec, so a channel's
 * packed stream is written or read directly at the file's current position with nothing buffered
 * in between.
 */
#include "files/sample_packing.h"

#include "codecs/adpcm_channel.h"
#include "files/module_file.h"

namespace sx {

namespace {

class FileSink final : public AdpcmByteSink {
public:
    explicit FileSink(ModuleFile& file) : file_(file) {}
    void write(std::span<const std::uint8_t> bytes) override { file_.write(bytes); }

private:
    ModuleFile& file_;
};

class FileSource final : public AdpcmByteSource {
public:
    explicit FileSource(ModuleFile& file) : file_(file) {}
    void read(std::span<std::uint8_t> bytes) override { file_.readExact(bytes); }

private:
    ModuleFile& file_;
};

} // namespace

// The byte count returned is whatever compressChannel reports for the stream it wrote.
std::uint32_t writePackedChannel(ModuleFile& file, const SampleData& data, int channel,
                                 AdpcmCodec codec) {
    FileSink sink(file);
    return compressChannel(sink, data, channel, codec);
}

void readPackedChannel(ModuleFile& file, SampleData& data, int channel, AdpcmCodec codec,
                       std::uint32_t bytes) {
    FileSource source(file);
    decompressChannel(source, data, channel, codec, bytes);
}

} // namespace sx
