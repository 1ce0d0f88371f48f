#include "device_glue.h"

#include "player.h"

namespace sx {

// The device output joins here once it is part of this branch; until then
// starts that want the device fail with the mixer's "no driver" error.
void useDeviceOutput(Player&) {}

bool audioDevicePresent() {
    return false;
}

} // namespace sx
