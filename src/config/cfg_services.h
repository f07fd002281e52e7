/* Services of the configuration store that the device layer and the
 * toolkit use: the merchant record's file and address-text padding. */
#ifndef POSVANE_CFG_SERVICES_H
#define POSVANE_CFG_SERVICES_H

#include "cfg_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CFG_IP_TEXT_SIZE 16 /* bytes of every address text, with the NUL */

/* Rewrites a dotted IPv4 text in place so that each of its four groups has
 * three digits ("10.0.0.1" -> "010.000.000.001"). `text` lies in a buffer of
 * CFG_IP_TEXT_SIZE bytes. 0 when rewritten; -1, the text left alone, when
 * it is empty or not four groups of one to three digits of 0 to 255. */
int FormatIPAddress(char* text);

/* Replaces the whole file `name` (path rule of the MID file calls) with
 * `size` bytes so that a power cut leaves either the old or the new content:
 * the bytes go to "<path>.tmp", reach the disk, then take the file's name.
 * 0 on success, -1 otherwise (the old file is then untouched). */
int cfgFile_WriteWhole(const char* name, const void* data, uint32_t size);

/* Writes the whole record to "MERCHANTCFG.DAT" and, when that succeeded,
 * takes it as the live merchant record. 1 on success, 0 otherwise. */
int cfgFile_UpdateMerchantSpec(const MerchantSpec* merchant);

#ifdef __cplusplus
}
#endif
#endif
