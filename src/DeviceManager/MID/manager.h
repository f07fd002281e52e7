/* Applications of the terminal: the application list from the platform's
 * information folder "/data/appinfo/" (one folder per application, each
 * with an ini file "appinfo"), their information, and running one of them
 * with the devices and the screen handed over. */
#ifndef POSVANE_MID_MANAGER_H
#define POSVANE_MID_MANAGER_H

#ifdef __cplusplus
extern "C" {
#endif

#define MID_APP_MAX 24  /* applications listed; indexes 0 to 23 */

typedef struct {
  char AppName[32];
  char AppId[16];
  char Version[16];
  char Vender[32];
  char BinName[88];
  unsigned char AppIndex;
} AppInfo;

/* Folder names of "/data/appinfo/" in the order the directory lists them,
 * "POSVANE" exchanged into position 0; the count (at most MID_APP_MAX). */
int MidAppList(char (*names)[256], int max);
/* 0, or -1 when the file does not load or a key is missing (the fields
 * read before it are filled). Texts longer than a field are cut. */
int MIDReadAppInfo(unsigned char index, AppInfo* info);
/* -2 for an index above 23, -1 when its information cannot be read, else
 * the platform's result of running it. */
int RunApp(unsigned char index);
int DoEvent(unsigned char index, void* unused);

#ifdef __cplusplus
}
#endif
#endif
