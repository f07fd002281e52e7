// State of the contactless reader wrapper (not exported: applications use
// Rf_Check_CardIsExist and Rf_PowerDown).
#pragma once

// Field state: -1 off, 0 on.
extern "C" int bRf_poweron;
