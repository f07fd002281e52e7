/* What the toolkit calls of the layers below it: the dmg* device API, the MID
 * screen, clock and wireless module, and the printer-text library. */
#ifndef POSVANE_UI_DEVICE_H
#define POSVANE_UI_DEVICE_H

#include "MIDclock.h"
#include "dmg_basic.h"
#include "dmg_display.h"
#include "dmg_keypad.h"
#include "dmg_latin.h"
#include "dmg_net.h"
#include "dmg_print.h"
#include "dmg_wifi.h"
#include "ft.h"
#include "ui.h"
#include "wireless.h"
#include "xui.h"

#endif
