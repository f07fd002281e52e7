// The one live copy of the configuration records.
#include "cfg_records.h"

GlobalVars sGVar;
