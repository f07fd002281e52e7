/* The calls the toolkit serves to the device API below it, and the checks it
 * asks of the application above it. Both are tables of function pointers
 * registered at start-up, so every call between the layers runs downward. */
#ifndef POSVANE_UI_LAYER_HOOKS_H
#define POSVANE_UI_LAYER_HOOKS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Gives the device API the toolkit's boxes for its notices and the masked
 * text page for the Wi-Fi key. */
void uiRegisterDeviceHooks(void);

/* What the menus ask before opening the merchant and supervisor menus: 1 when
 * the entry matches. */
typedef struct {
  int (*checkTerminalPin)(void);
  int (*checkSupervisorPassword)(uint8_t kind);
} UiMenuGuards;

/* Registers the guards (kept by pointer); NULL removes them. Without guards
 * the merchant and supervisor menus stay closed. */
void uiSetMenuGuards(const UiMenuGuards* guards);

#ifdef __cplusplus
}
#endif
#endif
