#pragma once
// What the mixer calls back while it fills: the player's tick, each time one
// tick's worth of frames has been produced, and the loss of the output's
// buffer. Both run on the filling thread with the audio lock held.

namespace sx {

class MixerClient {
public:
    // Reads and sets voices for the next tick (the player's sequencer).
    virtual void onTick() = 0;
    // The output lost its buffer: the client stops playing.
    virtual void onOutputGone() = 0;

protected:
    ~MixerClient() = default;
};

} // namespace sx
