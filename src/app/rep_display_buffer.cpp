// The display-report buffer: the lines of a statement collected on a
// terminal without a printer and shown on the screen at its end.
#include <cstring>
#include <vector>

#include "dmg_basic.h"
#include "rep_reports.h"
#include "trn_screen_receipt.h"

RecpLine* g_byDispBuffer = nullptr;
uint32_t g_DispBufCounter = 0;
const uint32_t g_MaxDispBuffer = 75;

extern "C" {

int newDisplayReportBuffer(void) {
  if (!g_byDispBuffer) {
    g_byDispBuffer = static_cast<RecpLine*>(dmgBasic_AllocateMemory(g_MaxDispBuffer * sizeof(RecpLine)));
    g_DispBufCounter = 0;
  }
  return g_byDispBuffer ? 1 : 0;
}

void memsetDisplayReportBuffer(void) {
  if (g_byDispBuffer) std::memset(g_byDispBuffer, 0, g_MaxDispBuffer * sizeof(RecpLine));
  g_DispBufCounter = 0;
}

void freeDisplayReportBuffer(void) {
  if (g_byDispBuffer) dmgBasic_FreeMemory(g_byDispBuffer);
  g_byDispBuffer = nullptr;
  g_DispBufCounter = 0;
}

void setDisplayReportBuffer(uint32_t count, const RecpLine* lines) {
  if (!g_byDispBuffer || !lines) return;
  for (uint32_t i = 0; i < count && g_DispBufCounter < g_MaxDispBuffer; ++i)
    g_byDispBuffer[g_DispBufCounter++] = lines[i];
}

int displayReportReceipt(void) {
  if (!g_byDispBuffer || g_DispBufCounter == 0) return 1;
  // The view gets its own copy: the buffer is the dispatcher's to empty.
  const std::vector<RecpLine> lines(g_byDispBuffer, g_byDispBuffer + g_DispBufCounter);
  return onlineSrvDisplayReceipt(lines.data(), static_cast<uint16_t>(lines.size()));
}

}  // extern "C"
