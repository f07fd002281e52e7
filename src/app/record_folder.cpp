// The records' folder as a run cut short left it, looked at before anything
// reads it: the temporary files of replacements that never took place go,
// and the records' journal of an earlier build stops the terminal.
#include <cstring>
#include <memory>
#include <string>

#include "MIDfile.h"
#include "MIDlog.h"
#include "app_shell.h"
#include "app_texts.h"
#include "dmg_file.h"
#include "ui_msg.h"

namespace {

// A record file is replaced through "<name>.tmp", which takes the record's
// name once it is on the disk whole; one still there was never renamed, and
// the record it was to replace is as it was.
constexpr char kTempSuffix[] = ".tmp";
// Where an earlier build kept the changes of the records not yet made to
// them; this build has no way to play them back.
constexpr char kJournal[] = "steps.jnl";

std::string recordFolder() {
  std::string path = FileGetPath("x");
  path.erase(path.rfind('/'));
  return path;
}

bool isLeftover(const char* name) {
  const size_t n = std::strlen(name), s = sizeof kTempSuffix - 1;
  return n > s && std::strcmp(name + n - s, kTempSuffix) == 0;
}

void removeLeftovers(const std::string& folder) {
  const int count = GetDirFileNum(folder.c_str());
  if (count <= 0) return;
  std::unique_ptr<char[][MID_NAME_SLOT]> names(new char[static_cast<size_t>(count)][MID_NAME_SLOT]());
  if (GetDirFileName(folder.c_str(), names.get(), count) != 0) return;
  // Logged as errors: the terminal keeps errors only, and whoever repairs it
  // needs to know that a power cut stopped a replacement.
  for (int i = 0; i < count; ++i) {
    if (!isLeftover(names[i])) continue;
    const bool removed = dmgFile_Remove(names[i]) == 0;
    LogWrite(LOG_LEVEL_ERROR, __FILE__, __LINE__, "%s/%s: left by a replacement a power cut stopped; %s",
             folder.c_str(), names[i], removed ? "removed" : "could not be removed");
  }
}

}  // namespace

namespace app {

bool prepareRecordFolder() {
  const std::string folder = recordFolder();
  const uint32_t journal = dmgFile_GetSize(kJournal);
  if (journal > 0) {
    LogWrite(LOG_LEVEL_ERROR, __FILE__, __LINE__,
             "%s/%s holds %u bytes of the records' journal of an earlier build, which this build cannot play back: "
             "the records may lack changes kept only there (a reversal, the serial number). The terminal stops; "
             "its root must be made afresh (scripts/run --fresh)",
             folder.c_str(), kJournal, journal);
    (void)showTextBox(text::kOldRecordsTitle, text::kOldRecordsLine1, text::kOldRecordsLine2, text::kOldRecordsLine3,
                      UI_WAIT_NONE, 0);
    return false;
  }
  // An empty one holds nothing to play back.
  if (fexist(kJournal) == 0) (void)dmgFile_Remove(kJournal);
  removeLeftovers(folder);
  return true;
}

}  // namespace app
