// Keyboard: key queue, key codes, key tone and backlight.
#include "keyboard.h"

#include "MIDfile.h"
#include "mid_support.h"
#include "osal.h"
#include "xui.h"

extern "C" {

// Pairs a platform key code with a legacy code. For example platform code 28 maps to KEYENTER.
const unsigned char KEYRetTable[KEY_TABLE_SIZE][2] = {
    {2, '1'},   {3, '2'},   {4, '3'},          {5, '4'},        {6, '5'},
    {7, '6'},   {8, '7'},   {9, '8'},          {10, '9'},       {11, '0'},
    {102, KEYHOME},         {139, KEYMENU},    {69, KEYFN},     {103, KEYUP},
    {108, KEYDOWN},         {223, KEYCANCEL},  {14, KEYCLEAR},  {28, KEYENTER},
    {59, KEYF1},            {60, KEYF2},
};

unsigned char KeyMapPlatform(int platform_code) {
  // Codes above one byte match no pair (the table holds bytes).
  if (platform_code < 0 || platform_code > 255) return KEY_NONE;
  unsigned char result = KEY_NONE;
  // Scans the whole table, so if a code were listed twice the later pair would win. An unlisted
  // code stays KEY_NONE.
  for (const auto& pair : KEYRetTable)
    if (pair[0] == platform_code) result = pair[1];
  return result;
}

// The sense is inverted: 0 means a key is waiting, and 255 means none is.
unsigned char kbhit(void) { return XuiHasKey() == 1 ? 0 : 255; }

void kbflush(void) { XuiClearKey(); }

unsigned char getkey(void) {
  int key = XuiGetKey();
  if (key < 0) {
    MIDLOG(MID_ERR, "XuiGetKey return %d", key);
    return KEY_ERROR;
  }
  // A key missing from the table comes back as KEY_NONE (0), not as an error.
  return KeyMapPlatform(key);
}

int kbmute(unsigned char flag) {
  // The path holds '/', so it is used as given. Flag 2 is passed to open as its flags.
  int fd = MIDopen("/sys/devices/platform/keypad/buzzer_keypad_enable", 2);
  if (fd < 0) return fd;
  MIDwrite(fd, flag ? "1" : "0", 1);
  return MIDclose(fd);
}

void kblight(unsigned char mode) { OsKbBacklight(mode); }

}  // extern "C"
