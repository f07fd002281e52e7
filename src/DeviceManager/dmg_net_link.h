// What the host-link module shares with its GPRS and dial-up parts.
#pragma once
#include <stdint.h>

namespace dmg::net {

// Waits until the GPRS data link is up, restarting it with the record's APN
// and SIM PIN while it is down: 0, or the start's code.
int gprs_wait(const char* apn, const char* sim_pin);

// Dial-up transaction link: connect (waiting on a pre-dialled call when one
// is open), send one frame, receive one frame.
int dial_connect();
int dial_send(const uint8_t* data, uint32_t length);
int dial_receive(uint8_t* buf, uint32_t max, uint32_t* length);

}  // namespace dmg::net
