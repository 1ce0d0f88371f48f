/*
 * Hosts one running LV2 instance. The constructor builds the features, options and log the plugin
 * may ask for, instantiates it under the world lock and connects every port to a buffer owned
 * here. It then loads the default state, the saved state and the song's controls, and activates
 * the plugin. Control values pass through atomic wanted fields: setControl and applyControls store
 * them, and run copies them into the connected port values before each block. MIDI and transport
 * events are appended to the atom input sequences between runs and cleared after each run;
 * saveState and restore exchange the plugin's state as text.
 */
#include "plugins/plugin_instance.h"

#include "plugins/plugin_worker.h"
#include "plugins/plugin_world.h"

#include "app/errors.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

namespace sx::plugins {

namespace {

// Event buffers are held as 64-bit words so that atom sequences are 8-byte aligned; kWords words
// make kEventBytes bytes.
constexpr std::size_t kWords = PluginInstance::kEventBytes / sizeof(std::uint64_t);

// Errors and warnings of plugins go to stderr; notes and traces nowhere.
int logVprintf(LV2_Log_Handle handle, LV2_URID type, const char* format, std::va_list args) {
    // The handle is the plugin's URI text, set in the constructor, so each message is prefixed
    // with it.
    const HostUrids& urids = PluginWorld::instance().urids();
    // Messages of any other type are dropped and reported as 0 characters written.
    if (type != urids.logError && type != urids.logWarning) return 0;
    std::fprintf(stderr, "plugin %s: ", static_cast<const char*>(handle));
    return std::vfprintf(stderr, format, args);
}

int logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int written = logVprintf(handle, type, format, args);
    va_end(args);
    return written;
}

struct PortWrite {
    PluginInstance* instance;
    bool* any;
};

// Callback for lilv_state_restore, called once for each port value in a state. Float, double and
// int atoms of the matching size become a float; any other type or size leaves the port alone. It
// goes through setControl, so the value is bounded and unknown symbols are ignored.
void setPortValue(const char* symbol, void* data, const void* value, std::uint32_t size,
                  std::uint32_t type) {
    auto* write = static_cast<PortWrite*>(data);
    const HostUrids& u = PluginWorld::instance().urids();
    float v = 0;
    if (type == u.atomFloat && size == sizeof(float))
        std::memcpy(&v, value, sizeof v);
    else if (type == u.atomDouble && size == sizeof(double)) {
        double d = 0;
        std::memcpy(&d, value, sizeof d);
        v = static_cast<float>(d);
    } else if (type == u.atomInt && size == sizeof(std::int32_t)) {
        std::int32_t i = 0;
        std::memcpy(&i, value, sizeof i);
        v = static_cast<float>(i);
    } else {
        return;
    }
    write->instance->setControl(symbol, v);
}

} // namespace

PluginInstance::PluginInstance(const PluginInfo& info, const PluginSettings& settings,
                               const InstanceSetup& setup)
    : info_(info), setup_(setup) {
    // Refused plugins throw before anything is built.
    if (!info.usable()) throw SX_Error_Misc(info.refusal());
    PluginWorld& w = PluginWorld::instance();
    urids_ = &w.urids();
    const HostUrids& u = *urids_;
    // The options hand the plugin the addresses of these members, so they must stay where they are
    // for as long as the instance exists.
    maxBlock_ = static_cast<std::int32_t>(setup.maxFrames);
    rate_ = static_cast<float>(setup.rate);
    // The final entry with a zero key and null value ends the list.
    options_ = {
        {LV2_OPTIONS_INSTANCE, 0, u.maxBlockLength, sizeof(std::int32_t), u.atomInt, &maxBlock_},
        {LV2_OPTIONS_INSTANCE, 0, u.minBlockLength, sizeof(std::int32_t), u.atomInt, &minBlock_},
        {LV2_OPTIONS_INSTANCE, 0, u.sampleRate, sizeof(float), u.atomFloat, &rate_},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    // LV2 takes the handle as a non-const pointer; the log only reads it.
    log_.handle = const_cast<char*>(info_.uri.c_str());
    log_.printf = &logPrintf;
    log_.vprintf = &logVprintf;
    // Entries with null data declare capabilities that carry no data.
    featureStore_ = {
        {LV2_URID__map, w.mapFeature()},         {LV2_URID__unmap, w.unmapFeature()},
        {LV2_OPTIONS__options, options_.data()}, {LV2_BUF_SIZE__boundedBlockLength, nullptr},
        {LV2_STATE__loadDefaultState, nullptr},  {LV2_LOG__log, &log_},
    };
    if (info.hasWorker) {
        worker_ = std::make_unique<WorkerQueue>();
        // The worker entry is added before any feature pointers are taken; growing featureStore_
        // after the loop below would leave features_ dangling.
        featureStore_.push_back({LV2_WORKER__schedule, worker_->schedule()});
    }
    for (const LV2_Feature& feature : featureStore_)
        features_.push_back(&feature);
    // The null entry ends the feature list lilv passes to the plugin.
    features_.push_back(nullptr);

    // 64 words (512 bytes) of scratch space for forging position objects.
    forgeBuffer_.assign(64, 0);
    lv2_atom_forge_init(&forge_, w.mapFeature());

    // One Port per control input, in port order, the same set that PluginInfo::controls() returns.
    controlCount_ = info.controls().size();
    controls_ = std::make_unique<Port[]>(controlCount_);
    std::size_t c = 0;
    for (const PortInfo& port : info.ports)
        if (port.controlInput()) {
            controls_[c].index = port.index;
            // The catalog's start value is the base until the plugin's default state replaces it
            // below.
            controls_[c].base = port.startValue();
            controls_[c].wanted.store(controls_[c].base, std::memory_order_relaxed);
            ++c;
        }

    {
        const auto lock = w.lock();
        // A plugin that is in the catalog but no longer in the world is reported as not installed.
        plugin_ = w.plugin(info.uri);
        if (plugin_ == nullptr)
            throw SX_Error_Misc("The plugin " + info.uri + " is not installed.");
        instance_ = lilv_plugin_instantiate(plugin_, setup.rate, features_.data());
        if (instance_ == nullptr)
            throw SX_Error_Misc("The plugin \"" + info.name + "\" could not be started.");
    }
    // The worker is bound to the live handle and to the plugin's worker interface, so it can only
    // be set up after instantiation.
    if (worker_)
        worker_->bind(lilv_instance_get_handle(instance_),
                      static_cast<const LV2_Worker_Interface*>(
                          lilv_instance_get_extension_data(instance_, LV2_WORKER__interface)));
    // Ports are connected before any state is restored or any block is run.
    connectPorts();

    // The plugin's own default state (its port values become the base),
    // then what the song saved, then the song's control values.
    {
        const auto lock = w.lock();
        // Restoring the default state sends its port values through setPortValue into wanted;
        // copying them into base makes them what applyControls falls back to.
        if (LilvState* defaults = lilv_state_new_from_world(w.world(), w.mapFeature(),
                                                            lilv_plugin_get_uri(plugin_))) {
            bool any = false;
            PortWrite write{this, &any};
            lilv_state_restore(defaults, instance_, &setPortValue, &write, 0, features_.data());
            lilv_state_free(defaults);
            for (std::size_t i = 0; i < controlCount_; ++i)
                controls_[i].base = controls_[i].wanted.load(std::memory_order_relaxed);
        }
    }
    // Saved state is restored without its port values, so control values come only from the
    // settings.
    if (!settings.state.empty()) restore(settings.state, false);
    // Every control gets either the song's bounded value or its base.
    applyControls(settings);
    // The plugin sees the final control values from its first block on.
    for (std::size_t i = 0; i < controlCount_; ++i)
        portValues_[controls_[i].index] = controls_[i].wanted.load(std::memory_order_relaxed);
    lilv_instance_activate(instance_);
}

PluginInstance::~PluginInstance() {
    if (instance_ != nullptr) {
        // Deactivation pairs with the activation at the end of the constructor.
        lilv_instance_deactivate(instance_);
        // The worker stops serving the instance before it goes.
        worker_.reset();
        lilv_instance_free(instance_);
    }
}

void PluginInstance::connectPorts() {
    // The catalog lists ports by index from 0, so each port.index is a valid position in
    // portValues_.
    portValues_.assign(info_.ports.size(), 0.0f);
    for (const PortInfo& port : info_.ports) {
        void* buffer = nullptr;
        switch (port.type) {
        case PortType::Control:
            portValues_[port.index] = port.startValue();
            buffer = &portValues_[port.index];
            break;
        case PortType::Audio:
        case PortType::Cv:
        // CV and other ports also get a block-sized buffer, so no port is left unconnected; only
        // audio ports are listed in in_ and out_.
        case PortType::Other: {
            audio_.emplace_back(setup_.maxFrames, 0.0f);
            float* data = audio_.back().data();
            if (port.type == PortType::Audio) (port.input ? in_ : out_).push_back(data);
            buffer = data;
            break;
        }
        case PortType::Atom: {
            atoms_.emplace_back(kWords, 0);
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(atoms_.back().data());
            if (port.input) {
                // The first MIDI atom input is the one addMidi writes to; any others are left
                // empty.
                if (port.midi && midiPort_ < 0) midiPort_ = static_cast<int>(atomInputs_.size());
                atomInputs_.push_back(sequence);
                if (port.timePosition) positionInputs_.push_back(sequence);
            } else {
                atomOutputs_.push_back(sequence);
            }
            buffer = sequence;
            break;
        }
        }
        lilv_instance_connect_port(instance_, port.index, buffer);
    }
    // Every input sequence starts out empty.
    clearEventInputs();
}

void PluginInstance::restore(const std::string& state, bool withPortValues) {
    PluginWorld& w = PluginWorld::instance();
    const auto lock = w.lock();
    LilvState* saved = lilv_state_new_from_string(w.world(), w.mapFeature(), state.c_str());
    // A state the library cannot read leaves the plugin as it is: the song
    // keeps the text and saves it unchanged.
    if (saved == nullptr) return;
    bool any = false;
    PortWrite write{this, &any};
    // withPortValues decides whether the state's port values reach the controls; the constructor
    // passes false.
    lilv_state_restore(saved, instance_, withPortValues ? &setPortValue : nullptr, &write, 0,
                       features_.data());
    lilv_state_free(saved);
}

PluginInstance::Port* PluginInstance::controlPort(std::string_view symbol) {
    // A linear search through the control inputs by symbol.
    for (std::size_t i = 0; i < controlCount_; ++i)
        if (info_.ports[controls_[i].index].symbol == symbol) return &controls_[i];
    return nullptr;
}

const PluginInstance::Port* PluginInstance::controlPort(std::string_view symbol) const {
    // The const overload reuses the search and changes nothing.
    return const_cast<PluginInstance*>(this)->controlPort(symbol);
}

void PluginInstance::applyControls(const PluginSettings& settings) {
    for (std::size_t i = 0; i < controlCount_; ++i) {
        const PortInfo& port = info_.ports[controls_[i].index];
        const std::optional<float> value = settings.control(port.symbol);
        // Every control is reset, so a value dropped from the settings falls back to the base
        // rather than keeping its last setting.
        controls_[i].wanted.store(value ? port.bounded(*value) : controls_[i].base,
                                  std::memory_order_relaxed);
    }
}

bool PluginInstance::setControl(std::string_view symbol, float value) {
    Port* port = controlPort(symbol);
    if (port == nullptr) return false;
    // Values are bounded as in the catalog; an unknown symbol returns false and changes nothing.
    port->wanted.store(info_.ports[port->index].bounded(value), std::memory_order_relaxed);
    return true;
}

float PluginInstance::control(std::string_view symbol) const {
    const Port* port = controlPort(symbol);
    // An unknown symbol reads as NaN.
    return port != nullptr ? port->wanted.load(std::memory_order_relaxed) : PortInfo::kNone;
}

void PluginInstance::clearEventInputs() {
    const HostUrids& u = *urids_;
    for (LV2_Atom_Sequence* sequence : atomInputs_) {
        sequence->atom.type = u.atomSequence;
        // An empty sequence: a header whose size covers only the body header. Unit 0 means event
        // times are counted in frames.
        sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
        sequence->body.unit = 0;
        sequence->body.pad = 0;
    }
}

bool PluginInstance::addMidi(std::uint32_t frame, std::span<const std::uint8_t> message) {
    // Only 1- to 3-byte messages are sent, and only when the plugin has a MIDI input; otherwise
    // the call returns false.
    if (midiPort_ < 0 || message.empty() || message.size() > 3) return false;
    struct {
        LV2_Atom_Event event;
        std::uint8_t bytes[8];
    } midi{};
    midi.event.time.frames = frame;
    midi.event.body.type = urids_->midiEvent;
    midi.event.body.size = static_cast<std::uint32_t>(message.size());
    std::memcpy(midi.bytes, message.data(), message.size());
    // The event is appended after any already added this block; the call returns false when the
    // sequence's capacity is used up.
    return lv2_atom_sequence_append_event(atomInputs_[static_cast<std::size_t>(midiPort_)],
                                          kEventBytes - sizeof(LV2_Atom), &midi.event) != nullptr;
}

void PluginInstance::setTransport(const Transport& transport) {
    if (positionInputs_.empty()) return;
    transport_ = transport;
    // The absolute frame where the position holds: with 4800 frames run and a fill offset of 100,
    // that is frame 4900. The first call always marks the transport pending.
    transportAt_ = framesRun_ + transport.fillOffset;
    // The position moves on by itself while the music rolls: only a change
    // of tempo, metre or rolling is news.
    if (!sentOnce_ || transport.beatsPerMinute != sent_.beatsPerMinute ||
        transport.beatsPerBar != sent_.beatsPerBar || transport.rolling != sent_.rolling)
        transportPending_ = true;
}

namespace {

// `position` `frames` frames later: a rolling transport moves on at its
// tempo.
Transport movedOn(Transport position, std::int64_t frames, float rate) {
    // A stopped transport, or one with no metre, stays where it is.
    if (!position.rolling || rate <= 0 || position.beatsPerBar <= 0) return position;
    position.frame += frames;
    // Counts total beats and splits them again. Bar 2 at 4 beats per bar and bar beat 1 is 9
    // beats; 24000 frames at 120 bpm and 48000 Hz add 1 beat, giving 10 beats, that is bar 2, bar
    // beat 2.
    const double beats = position.bar * position.beatsPerBar + position.barBeat +
                         static_cast<double>(frames) * position.beatsPerMinute / (60.0 * rate);
    position.bar = std::floor(beats / position.beatsPerBar);
    position.barBeat = beats - position.bar * position.beatsPerBar;
    return position;
}

} // namespace

void PluginInstance::writePosition(std::uint32_t at, const Transport& position) {
    const HostUrids& u = *urids_;
    // Each call forges from the start of forgeBuffer_, overwriting the previous object.
    lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<std::uint8_t*>(forgeBuffer_.data()),
                              forgeBuffer_.size() * sizeof(std::uint64_t));
    LV2_Atom_Forge_Frame frame;
    // A reference into a forge's own buffer is the address itself.
    LV2_Atom* object =
        lv2_atom_forge_deref(&forge_, lv2_atom_forge_object(&forge_, &frame, 0, u.timePosition));
    lv2_atom_forge_key(&forge_, u.timeFrame);
    lv2_atom_forge_long(&forge_, position.frame);
    lv2_atom_forge_key(&forge_, u.timeSpeed);
    lv2_atom_forge_float(&forge_, position.rolling ? 1.0f : 0.0f);
    lv2_atom_forge_key(&forge_, u.timeBeatsPerMinute);
    lv2_atom_forge_float(&forge_, static_cast<float>(position.beatsPerMinute));
    lv2_atom_forge_key(&forge_, u.timeBeatsPerBar);
    lv2_atom_forge_float(&forge_, static_cast<float>(position.beatsPerBar));
    lv2_atom_forge_key(&forge_, u.timeBeatUnit);
    // The beat unit is always sent as 4.
    lv2_atom_forge_int(&forge_, 4);
    lv2_atom_forge_key(&forge_, u.timeBar);
    lv2_atom_forge_long(&forge_, static_cast<std::int64_t>(position.bar));
    lv2_atom_forge_key(&forge_, u.timeBarBeat);
    lv2_atom_forge_float(&forge_, static_cast<float>(position.barBeat));
    lv2_atom_forge_pop(&forge_, &frame);
    for (LV2_Atom_Sequence* sequence : positionInputs_) {
        // The event's body is the object just made.
        alignas(8) std::uint8_t event[sizeof(LV2_Atom_Event) + 256] = {};
        const std::uint32_t size = object->size;
        // An object that does not fit this 256-byte event is not sent to any port.
        if (sizeof(LV2_Atom_Event) + size > sizeof event) break;
        auto* e = reinterpret_cast<LV2_Atom_Event*>(event);
        e->time.frames = at;
        e->body.type = object->type;
        e->body.size = size;
        // Copies the object's body to just after the event header.
        std::memcpy(e + 1, object + 1, size);
        lv2_atom_sequence_append_event(sequence, kEventBytes - sizeof(LV2_Atom), e);
    }
    // Records the tempo, metre and rolling state that setTransport compares against.
    sent_ = transport_;
    sentOnce_ = true;
}

void PluginInstance::run(std::uint32_t frames) {
    if (frames == 0) return;
    if (transportPending_) {
        // Where the position holds, counted from this block's first frame:
        // later in the block, it goes there; beyond it, it waits; earlier,
        // it is moved on to the block's start.
        const std::int64_t ahead = transportAt_ - framesRun_;
        // With 4800 frames run and 256 to run: a transport at frame 4900 gives ahead 100 and is
        // written at frame 100; one at 5200 waits; one at 4700 is moved on 100 frames and written
        // at frame 0.
        if (ahead < static_cast<std::int64_t>(frames)) {
            if (ahead >= 0)
                writePosition(static_cast<std::uint32_t>(ahead), transport_);
            else
                writePosition(0, movedOn(transport_, -ahead, rate_));
            transportPending_ = false;
        }
    }
    // framesRun_ advances only after the position's offset has been taken against this block's
    // first frame.
    framesRun_ += frames;
    // Controls are copied once per block, so a change takes effect at the next block boundary.
    for (std::size_t i = 0; i < controlCount_; ++i)
        portValues_[controls_[i].index] = controls_[i].wanted.load(std::memory_order_relaxed);
    const HostUrids& u = *urids_;
    for (LV2_Atom_Sequence* sequence : atomOutputs_) {
        // Each output sequence is declared as a chunk of its full capacity, which tells the plugin
        // how much room it may write into.
        sequence->atom.type = u.atomChunk;
        sequence->atom.size = kEventBytes - sizeof(LV2_Atom);
    }
    lilv_instance_run(instance_, frames);
    if (worker_) {
        // Offline, the block waits for the worker's pending work, so its responses are delivered
        // after this same block.
        if (setup_.offline) worker_->waitIdle();
        worker_->deliverResponses();
    }
    // Inputs are cleared, so each event reaches one block only.
    clearEventInputs();
}

std::string PluginInstance::saveState() {
    // A plugin without the state interface saves as "".
    if (!info_.hasState) return {};
    PluginWorld& w = PluginWorld::instance();
    const auto lock = w.lock();
    LilvState* state = lilv_state_new_from_instance(
        plugin_, instance_, w.mapFeature(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features_.data());
    if (state == nullptr) return {};
    std::string text;
    // A state with no properties is saved as empty text.
    if (lilv_state_get_num_properties(state) > 0) {
        char* written = lilv_state_to_string(w.world(), w.mapFeature(), w.unmapFeature(), state,
                                             "urn:sonorix:state", nullptr);
        if (written != nullptr) {
            text = written;
            // The text was allocated by lilv and is released with lilv_free after copying.
            lilv_free(written);
        }
    }
    lilv_state_free(state);
    return text;
}

} // namespace sx::plugins
