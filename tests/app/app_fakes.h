// Scripted answers of the toolkit's boxes and pages for the application
// shell's tests: every message box, password page, list and number page is
// recorded, and answered from a script instead of the keypad.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui_env.h"

namespace apptest {

constexpr const char* kCancel = "<cancel>";

struct Seen {
  std::vector<int> boxes;                // message ids, in order
  std::vector<std::string> passwords;    // the attempts line of each password page ("" when none)
  std::vector<uint16_t> listPreset;      // the value each list page opened on
  std::vector<std::string> numberPreset; // the text each number page opened with
  std::vector<std::string> timePreset;   // the time each time page opened with
};
Seen& seen();

struct Script {
  std::deque<std::string> passwords;  // entries, or kCancel
  std::deque<int> lists;              // chosen row values, -1 cancels
  std::deque<std::string> numbers;    // entries, or kCancel
  std::deque<int> boxes;              // box results; Enter (0) when empty
  std::deque<std::string> dates;      // Jalali YYYYMMDD on date pages, or kCancel
  std::deque<std::string> times;      // HHMMSS on time pages, or kCancel
  std::map<int, int> boxById;         // results of boxes by message id, ahead of `boxes`
};
Script& script();

// Clears both.
void reset();
// The attempts line of the toolkit's label 42 with a number ("... 3").
std::string attemptsLine(int left);

// The whole content of a file of the terminal's data folder ("" when absent).
std::string dataFile(const std::string& name);
// Every file of the data folder with its content.
std::map<std::string, std::string> dataFiles();

// The toolkit's environment with the data folder, local time in UTC, the
// virtual clock at 2026-12-12 12:00:00 and a clear script.
class AppEnv : public uitest::UiEnv {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::optional<testsupport::ScopedEnv> tz_;  // TZ as it was, put back afterwards
};

}  // namespace apptest
