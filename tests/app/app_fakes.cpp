/*
 * Test fakes for the app: seen() records every box id and page call, script() queues the answers
 * those pages give, and reset() empties both. Each __wrap_ UI function records what it was shown,
 * then takes the next scripted answer. An empty page queue times the page out, kCancel cancels it,
 * and an empty box queue answers UI_MSG_ENTER. AppEnv::SetUp makes the data directory, sets TZ to
 * UTC, resets both stores and sets the virtual clock before each test.
 */
#include "app_fakes.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app_clock.h"

#include "ui_keypad.h"
#include "ui_msg.h"

namespace apptest {
// A function-local static, so one record lasts the whole run and is emptied only by reset().
Seen& seen() {
  static Seen s;
  return s;
}
Script& script() {
  static Script s;
  return s;
}
void reset() {
  seen() = Seen{};
  script() = Script{};
}
// Message 42's label, a space and the count, so 3 gives "<label> 3", matching the extra text the
// password page receives.
std::string attemptsLine(int left) {
  char label[UI_LABEL_SIZE] = {};
  uiMsgGetMessage(42, 0, label);
  return std::string(label) + " " + std::to_string(left);
}
std::string dataFile(const std::string& name) {
  std::ifstream f("data/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::map<std::string, std::string> dataFiles() {
  std::map<std::string, std::string> files;
  DIR* d = opendir("data");
  if (!d) return files;
  while (dirent* e = readdir(d)) {
    // Dot entries and directories are skipped; an entry whose type readdir reports as unknown is
    // still read as a file.
    if (e->d_name[0] == '.' || e->d_type == DT_DIR) continue;
    files[e->d_name] = dataFile(e->d_name);
  }
  closedir(d);
  return files;
}

void AppEnv::SetUp() {
  UiEnv::SetUp();
  ASSERT_EQ(std::system("mkdir -p data"), 0);
  tz_.emplace("TZ", "UTC");
  reset();
  setClock("20261212", "120000");
}

void AppEnv::TearDown() {
  UiEnv::TearDown();
  tz_.reset();
}
}  // namespace apptest

using apptest::script;
using apptest::seen;

extern "C" int __wrap_uiDisplayShowMessageWithID(int32_t id, uint8_t, uint32_t) {
  seen().boxes.push_back(id);
  // A boxById answer is never consumed, so it holds for every box with that id and bypasses the
  // queue.
  const auto byId = script().boxById.find(id);
  if (byId != script().boxById.end()) return byId->second;
  if (script().boxes.empty()) return UI_MSG_ENTER;
  int r = script().boxes.front();
  script().boxes.pop_front();
  return r;
}

extern "C" int __wrap_uiKeyPadGetPassword(const char*, const char*, const char* extra, uint8_t, uint8_t maxLen,
                                          char* text) {
  seen().passwords.push_back(extra ? extra : "");
  if (script().passwords.empty()) return UI_PAGE_TIMEOUT;
  std::string e = script().passwords.front();
  script().passwords.pop_front();
  if (e == apptest::kCancel) return UI_PAGE_CANCEL;
  std::snprintf(text, static_cast<size_t>(maxLen) + 1, "%s", e.c_str());
  return UI_PAGE_OK;
}

extern "C" int __wrap_uiKeyPadSelectListItem(int32_t, int32_t, const ListItem*, uint16_t, uint16_t* value) {
  seen().listPreset.push_back(*value);
  if (script().lists.empty()) return UI_PAGE_TIMEOUT;
  int v = script().lists.front();
  script().lists.pop_front();
  // A negative scripted value cancels and leaves *value at its preset.
  if (v < 0) return UI_PAGE_CANCEL;
  *value = static_cast<uint16_t>(v);
  return UI_PAGE_OK;
}

extern "C" int __wrap_uiKeyPadGetNumeric(int32_t, int32_t, uint8_t, uint8_t maxLen, uint8_t, uint8_t, uint32_t,
                                         char* text) {
  seen().numberPreset.push_back(text);
  if (script().numbers.empty()) return UI_PAGE_TIMEOUT;
  std::string e = script().numbers.front();
  script().numbers.pop_front();
  if (e == apptest::kCancel) return UI_PAGE_CANCEL;
  std::snprintf(text, static_cast<size_t>(maxLen) + 1, "%s", e.c_str());
  return UI_PAGE_OK;
}

// Date and time pages: the next scripted entry, written as the pages write
// an accepted value; a page with nothing scripted times out.
namespace {
int scriptedEntry(std::deque<std::string>& q, char* out, size_t size) {
  if (q.empty()) return UI_PAGE_TIMEOUT;
  std::string e = q.front();
  q.pop_front();
  if (e == apptest::kCancel) return UI_PAGE_CANCEL;
  // Copies min(length, size) bytes with no terminator, so a short entry leaves the rest of out as
  // it was.
  std::memcpy(out, e.data(), std::min(e.size(), size));
  return UI_PAGE_OK;
}
}  // namespace

extern "C" int __wrap_uiKeyPadGetDate(int32_t, int32_t, char* date) {
  char text[9] = {};
  // Goes through a zeroed 9-byte buffer, so date gets 8 characters and a terminator, and only when
  // the page accepts.
  const int r = scriptedEntry(script().dates, text, 8);
  if (r == UI_PAGE_OK) std::memcpy(date, text, sizeof text);
  return r;
}

extern "C" int __wrap_uiKeyPadGetTime(int32_t, int32_t, char* time6) {
  // Records the preset as exactly UI_TIME_LEN characters, then writes the entry over time6 in
  // place.
  seen().timePreset.emplace_back(time6, UI_TIME_LEN);
  return scriptedEntry(script().times, time6, UI_TIME_LEN);
}
