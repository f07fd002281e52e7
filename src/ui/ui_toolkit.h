/* The user interface toolkit in one include: message catalogue and boxes,
 * key wait, keypad pages, receipt lines, text menus, the customer menu and
 * the status-bar icons. */
#ifndef POSVANE_UI_TOOLKIT_H
#define POSVANE_UI_TOOLKIT_H

#include "ui_custmenu.h"
#include "ui_icons.h"
#include "ui_keypad.h"
#include "ui_keys.h"
#include "ui_menu.h"
#include "ui_msg.h"
#include "ui_recp.h"

#endif
