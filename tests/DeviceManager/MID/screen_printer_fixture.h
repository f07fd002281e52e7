// Tests of the screen and the printer together: the screen opened (which
// loads the printer font) with a thermal printer fitted and the printer's
// simulated state reset; the status-bar threads stopped so the test alone
// draws. Both are closed again after the test.
#pragma once

#include "mid_fixture.h"
#include "osal.h"
#include "osal_prn.h"
#include "printf.h"
#include "sim/printer.h"
#include "ui.h"

class ScreenPrinterTest : public MidTest {
 protected:
  void SetUp() override {
    MidTest::SetUp();
    simctl::prn::reset();
    sim::printer::reset();
    OsRegSetValue("ro.fac.printer", "TP");
    ASSERT_EQ(MidScrInit(), 0);
    MidStatusbarStopThreads();
  }
  void TearDown() override {
    MidPrnReset();
    MidScrDestory();
    MidTest::TearDown();
  }
};
