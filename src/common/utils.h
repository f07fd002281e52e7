/* Every helper of the utilities and Persian text library. */
#ifndef POSVANE_UTILS_H
#define POSVANE_UTILS_H

#include "banknames.h"
#include "codepage.h"
#include "cp1256.h"
#include "dates.h"
#include "dlstr.h"
#include "formatting.h"
#include "hexbcd.h"
#include "shaping.h"
#include "strhelp.h"

#endif
