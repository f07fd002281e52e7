/* The C library's power calls that the device layer makes directly (sync and
 * the reboot system call). The simulator never restarts or powers off the
 * host: it records the request as an event ("reboot" or "poweroff") and
 * returns as a real call returns when it fails to act. */
#ifndef POSVANE_PLATFORM_FIRST_LIBC_POWER_H
#define POSVANE_PLATFORM_FIRST_LIBC_POWER_H

#ifdef __cplusplus
extern "C" {
#endif

#define PLAT_REBOOT_CMD_RESTART 0x01234567
#define PLAT_REBOOT_CMD_POWER_OFF 0x4321FEDC

/* Flushes the file systems (records "sync"). */
void PlatSync(void);
/* As reboot(cmd): records "reboot" or "poweroff" and returns 0; -1 with
 * EINVAL for any other command. */
int PlatReboot(int cmd);

#ifdef __cplusplus
}
#endif
#endif
