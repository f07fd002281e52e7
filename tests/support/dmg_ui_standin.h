// The recording stand-in for the toolkit's device hooks (dmg_ui_standin.cpp),
// for a test program that answers the Wi-Fi key page itself.
#pragma once

#include "dmg_ui_hooks.h"

// Records the notice as simulator event "uimsg" ("<notice> mode=M ms=T"); 1.
int dmgUiStandinShow(DmgUiNotice notice, uint8_t mode, uint32_t timeoutMs);
