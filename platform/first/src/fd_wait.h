// Waits for a descriptor to become readable on the sim clock.
#pragma once

namespace first {

// True when `fd` has input (or a hang-up) within `timeout_ms`. In real time
// it is one poll for the whole wait, so the thread wakes only for input or
// the time-out. In virtual time each step polls for `virtual_poll_ms` of
// real time, which gives a peer a few real milliseconds to pass bytes
// along, and then moves the sim clock by up to 10 ms.
bool wait_readable(int fd, int timeout_ms, int virtual_poll_ms);

}  // namespace first
