/* What the toolkit calls of the layers below it: the dmg* device API, the MID
 * screen, clock and wireless module, and the network status queries. */
#ifndef POSVANE_UI_DEVICE_H
#define POSVANE_UI_DEVICE_H

#include <stdint.h>

#include "osal.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef OS_TIMER DmgTimer;

/* basic services */
int dmgBasic_Timeropen(DmgTimer* timer, uint32_t ms);
uint32_t dmgBasic_GetTimerCount(DmgTimer* timer);
void dmgBasic_GetStrDate(char* out);
void dmgBasic_Beep(uint16_t tone, uint16_t ms);
uint8_t dmgBasic_BatteryCheck(void);
int dmgBasic_CheckCharger(void);
void dmgBasic_GetTerminalModel(char* out);
uint8_t dmgBasic_NotSupportPrinter(void);
void dmgBasic_DelayMs(uint32_t ms);

/* display */
void dmgDisp_ClearScreen(uint16_t line);
void dmgDisp_DisplayTextAtLine(uint16_t line, uint16_t pos, const char* text, uint16_t attr, uint8_t option,
                               uint8_t size);
int dmgDisp_AllIsEnglish(const char* text);

/* keypad */
int dmgKeypad_KeyPressed(void);
uint8_t dmgKeypad_GetKey(void);
void dmgKeypad_Flush(void);

/* printing */
int dmgPrn_InitPrinter(void);
int dmgPrn_StartPrinting(void);
int dmgPrn_SetPrinterBuffer(const char* text, uint8_t align, uint8_t size, uint32_t attr);
int dmgPrn_PrintLine(const char* label, const char* value, uint8_t size, uint32_t attr);
int dmgPrn_LineFeed(uint16_t count);
int dmgPrn_PrintImage(const uint8_t* logo);
int FtPrn(void);

/* network */
int dmgNet_StartPerDialing(void);
int dmgCheckSigWifi(void);
int dmgCheckSigEthernet(void);

/* MID */
unsigned int GetTimerCount(void);
void ScrSetIcon(uint8_t icon, uint8_t level);
int WlGetSignal(uint8_t* level);

#ifdef __cplusplus
}
#endif
#endif
