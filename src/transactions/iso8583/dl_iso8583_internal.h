// Shared between the codec's message and field modules; not part of the API.
#ifndef POSVANE_DL_ISO8583_INTERNAL_H
#define POSVANE_DL_ISO8583_INTERNAL_H

#include "dl_iso8583.h"

// Gives `field` a fresh zeroed value of len + 1 bytes (the old one is
// released) and returns it through *out.
DL_ERR DL_ISO8583_MSG_AllocField(DL_UINT16 field, DL_UINT16 len, DL_ISO8583_MSG* msg,
                                 DL_UINT8** out);

#endif
