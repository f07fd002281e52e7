// A print-out being built: up to 250 zeroed receipt lines filled from the
// first, in the line forms every print-out and statement shares (C++ only).
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "dmg_basic.h"
#include "ui_msg.h"
#include "ui_recp.h"

namespace app {

constexpr uint8_t kAlignLeft = 1, kAlignCentre = 2, kAlignRight = 3, kFont = 20;
constexpr char kRule[] = "---------------------------";
constexpr char kLogoFile[] = "data\\shp.bmp";

class RecpBuilder {
 public:
  RecpBuilder() : lines_(new std::array<RecpLine, UI_RECP_MAX_LINES>()) { std::memset(lines_.get(), 0, sizeof *lines_); }

  // A centred literal line.
  void centred(const char* text) {
    if (RecpLine* l = next()) uiRecpSetRecLine(0, text, kAlignCentre, kFont, 0, l);
  }
  void rule() { centred(kRule); }
  // The current date and time.
  void now() {
    char date[9] = {}, time[7] = {};
    dmgBasic_GetStrDate(date);
    dmgBasic_GetStrTime(time);
    if (RecpLine* l = next()) uiRecpSetDateTimeLine(date, time, l);
  }
  void dateTime(const char* date, const char* time) {
    if (RecpLine* l = next()) uiRecpSetDateTimeLine(date, time, l);
  }
  // A label and its value, both literal.
  void pair(const char* label, const char* value, uint8_t align = kAlignRight) {
    if (RecpLine* l = next()) uiRecpSetRecLine2(label, value, align, kFont, 0, l);
  }
  // A catalogue label and its value.
  void labelled(uint32_t id, const char* value, uint8_t align = kAlignRight) {
    if (RecpLine* l = next()) uiRecpSetRecLine(id, value, align, kFont, 0, l);
  }
  // A line that takes up its place and prints nothing.
  void blank() { next(); }
  // Terminal serial number and application version under label 569.
  void serialVersion() {
    char serial[DMG_SERIAL_SIZE] = {}, version[8] = {};
    dmgBasic_GetTerminalSerialNumber(serial);
    dmgBasic_GetAppVersion(version);
    char text[DMG_SERIAL_SIZE + 16];
    std::snprintf(text, sizeof text, "%s/%s", serial, version);
    labelled(UI_LABEL_SERIAL_VERSION, text);
  }

  uint16_t count() const { return count_; }
  const RecpLine* data() const { return lines_->data(); }

 private:
  RecpLine* next() { return count_ < lines_->size() ? &(*lines_)[count_++] : nullptr; }
  std::unique_ptr<std::array<RecpLine, UI_RECP_MAX_LINES>> lines_;
  uint16_t count_ = 0;
};

}  // namespace app
