// The power-cut library's loss models: a program makes a few file changes
// and the power goes at its last one; what the folder holds afterwards is
// compared, file by file, with what each model lets the disk keep.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "temp_root.h"

namespace {

// The library ends the actor with this exit code when the power cut happens, and the second pass
// of each case expects it.
constexpr int kCutExit = 86;

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, so a
// missing trace file gives zero counted changes.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The folder's files as "name=bytes", sub-folders as "name/", sorted and
// joined by spaces.
void listTree(const std::string& dir, const std::string& prefix, std::vector<std::string>& out) {
  // A folder that cannot be opened adds nothing. The names are gathered and the stream closed
  // before recursing, so only one directory stream is open at a time.
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  for (dirent* e; (e = readdir(d)) != nullptr;)
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  closedir(d);
  for (const std::string& n : names) {
    struct stat st {};
    const std::string path = dir + "/" + n;
    // An entry that cannot be stat'ed, for example because it vanished, is left out rather than
    // failing the listing.
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      out.push_back(prefix + n + "/");
      listTree(path, prefix + n + "/", out);
    } else {
      out.push_back(prefix + n + "=" + slurp(path));
    }
  }
}

std::string tree(const std::string& dir) {
  std::vector<std::string> all;
  listTree(dir, "", all);
  // Sorting the flat list keeps each sub-folder next to its files, e.g. "late=abc sub/ sub/x=1".
  // An empty folder yields "".
  std::sort(all.begin(), all.end());
  std::string joined;
  for (const std::string& s : all) joined += (joined.empty() ? "" : " ") + s;
  return joined;
}

// exit stays -1 when fork or waitpid fails or the actor is killed by a signal instead of exiting.
struct ActorRun {
  int exit = -1;
  std::string trace;
};

// The actor doing `steps` in `dir` under the library, with `env` added.
ActorRun runActor(const std::string& dir, const std::vector<std::string>& steps, const std::vector<std::string>& env) {
  // The trace sits beside the folder, not inside it, so tree(dir) never lists it.
  const std::string trace = dir + ".trace";
  std::vector<std::string> vars = {"LD_PRELOAD=" POSVANE_POWER_CUT_LIB, "POSVANE_POWER_CUT_DIR=" + dir,
                                   "POSVANE_POWER_CUT_TRACE=" + trace};
  // ASan checks that its runtime is loaded first. Preloading the power-cut library would fail that
  // check, so the check is turned off while any options the caller set are kept.
  std::string asan = "verify_asan_link_order=0";
  if (const char* old = std::getenv("ASAN_OPTIONS")) asan = std::string(old) + ":" + asan;
  vars.push_back("ASAN_OPTIONS=" + asan);
  // The caller's variables go last, so putenv lets them override the fixed ones of the same name.
  vars.insert(vars.end(), env.begin(), env.end());
  const pid_t pid = fork();
  if (pid == 0) {
    // The actor works with relative names, so it must run inside the folder. _exit keeps the child
    // from running the parent's exit handlers.
    if (chdir(dir.c_str()) != 0) _exit(127);
    // putenv keeps the pointer itself. The child's copy of vars lives until execv copies the
    // environment.
    for (const std::string& v : vars) putenv(const_cast<char*>(v.c_str()));
    std::vector<char*> argv = {const_cast<char*>(POWER_CUT_ACTOR)};
    for (const std::string& s : steps) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  ActorRun r;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.exit = WEXITSTATUS(status);
  // The trace is read only after the actor has ended and is then deleted, so the next run starts
  // without it.
  r.trace = slurp(trace);
  std::remove(trace.c_str());
  return r;
}

struct Case {
  const char* name;
  // Each expected string is a tree() listing of the folder after the cut.
  std::vector<std::string> steps;  // after the folder holds "f" = "old"
  const char* kept;                // what the host keeps: no loss model
  const char* unsynced;            // POSVANE_POWER_CUT_LOSE=unsynced
  const char* data;                // POSVANE_POWER_CUT_LOSE=data
};

// Every case ends with the cut: "late" is created, and its write, the last
// change, is done in half. Counting, and so the image of what is durable,
// starts at the first counted change (mkdir and stdio are not counted).
const Case kCases[] = {
    {"flushed data renamed in, folder not flushed",
     {"putsync:f.tmp:new", "rename:f.tmp:f"},
     "f=new late=abc", "f=old", "f=new late="},
    {"unflushed data renamed in, folder flushed",
     {"put:f.tmp:new", "rename:f.tmp:f", "fsync:."},
     "f=new late=abc", "f=", "f= late="},
    {"fully flushed replacement",
     {"put:f.tmp:new", "fsync:f.tmp", "rename:f.tmp:f", "fsync:."},
     "f=new late=abc", "f=new", "f=new late="},
    {"removal, folder not flushed",
     {"unlink:f"},
     "late=abc", "f=old", "late="},
    {"removal, folder flushed",
     {"unlink:f", "fdatasync:."},
     "late=abc", "", "late="},
    {"append flushed with fdatasync",
     {"append:f:+1", "fdatasync:f"},
     "f=old+1 late=abc", "f=old+1", "f=old+1 late="},
    {"append not flushed",
     {"append:f:+1"},
     "f=old+1 late=abc", "f=old", "f=old late="},
    {"a later append lost, the flushed one kept",
     {"append:f:+1", "fsync:f", "append:f:+2"},
     "f=old+1+2 late=abc", "f=old+1", "f=old+1 late="},
    {"stdio writes not flushed",
     {"put:g:2", "stdio:f:fresh"},
     "f=fresh g=2 late=abc", "f=old", "f=old g= late="},
    {"stdio writes flushed",
     {"put:g:2", "stdio:f:fresh", "fsync:f"},
     "f=fresh g=2 late=abc", "f=fresh", "f=fresh g= late="},
    {"new file flushed, its folder not",
     {"putsync:g:new"},
     "f=old g=new late=abc", "f=old", "f=old g=new late="},
    {"new sub-folder, the parent not flushed",
     {"put:g:2", "mkdir:sub", "putsync:sub/x:1", "fsync:sub"},
     "f=old g=2 late=abc sub/ sub/x=1", "f=old", "f=old g= late= sub/ sub/x=1"},
    {"new sub-folder flushed all the way",
     {"put:g:2", "mkdir:sub", "putsync:sub/x:1", "fsync:sub", "fsync:."},
     "f=old g=2 late=abc sub/ sub/x=1", "f=old g= sub/ sub/x=1", "f=old g= late= sub/ sub/x=1"},
    {"a spared peer's file stays as it is",
     {"put:peer.log:p", "append:f:+1"},
     "f=old+1 late=abc peer.log=p", "f=old peer.log=p", "f=old late= peer.log=p"},
    {"changes before arming count as flushed",
     {"put:f:early", "put:g:2", "arm", "append:f:+1"},
     "f=early+1 g=2 late=abc", "f=early g=2", "f=early g=2 late="},
};

// The parameter is the value of POSVANE_POWER_CUT_LOSE, and "" runs with no loss model.
class LossModel : public ::testing::TestWithParam<const char*> {
 protected:
  void TearDown() override { testsupport::remove_temp_dir(dir_); }
  std::string dir_;
};

TEST_P(LossModel, KeepsWhatTheDiskWouldHold) {
  const std::string model = GetParam();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> steps = c.steps;
    // This write is always the last change, so the cut lands in the middle of it and "late" keeps
    // only part of "abcdef".
    steps.push_back("put:late:abcdef");
    const bool arms = std::find(steps.begin(), steps.end(), "arm") != steps.end();
    // The cut is at the last change: a first run, uncut, counts them.
    long changes = 0;
    // Pass 0 sets a cut point it never reaches and counts the changes from the trace. Pass 1
    // rebuilds the folder and cuts at that count.
    for (int pass = 0; pass < 2; ++pass) {
      testsupport::remove_temp_dir(dir_);
      dir_ = testsupport::make_temp_dir("posvane-power-cut");
      ASSERT_FALSE(dir_.empty());
      // The test process writes this file without the library, so it is never counted.
      std::ofstream(dir_ + "/f") << "old";
      const std::string arm = dir_ + ".arm";
      // The arm file sits beside the folder. It is removed before and after each run, so no run
      // starts already armed.
      std::remove(arm.c_str());
      std::vector<std::string> env = {"POSVANE_POWER_CUT_LOSE=" + model, "POSVANE_POWER_CUT_SPARE=peer.log",
                                      "POSVANE_POWER_CUT_AT=" + std::to_string(pass == 0 ? 1000000 : changes)};
      if (arms) env.push_back("POSVANE_POWER_CUT_ARM=" + arm);
      const ActorRun r = runActor(dir_, steps, env);
      std::remove(arm.c_str());
      if (pass == 0) {
        ASSERT_EQ(r.exit, 0);
        // One trace line per counted change. With 4 lines, the last must read "4 write
        // <dir>/late", and pass 1 then cuts at change 4.
        changes = std::count(r.trace.begin(), r.trace.end(), '\n');
        ASSERT_GT(changes, 0);
        EXPECT_NE(r.trace.find(std::to_string(changes) + " write " + dir_ + "/late"), std::string::npos) << r.trace;
      } else {
        ASSERT_EQ(r.exit, kCutExit);
        const char* want = model.empty() ? c.kept : model == "unsynced" ? c.unsynced : c.data;
        EXPECT_EQ(tree(dir_), want);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PowerCut, LossModel, ::testing::Values("", "unsynced", "data"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           // The empty parameter cannot serve as a test name, so it is shown as
                           // "none".
                           return std::string(*i.param ? i.param : "none");
                         });

TEST(PowerCutLossModel, AnUnknownModelStopsTheProgram) {
  const std::string dir = testsupport::make_temp_dir("posvane-power-cut");
  ASSERT_FALSE(dir.empty());
  // An unknown model makes the actor exit with 2 before its first step, so the folder stays empty.
  EXPECT_EQ(runActor(dir, {"put:f:x"}, {"POSVANE_POWER_CUT_LOSE=all", "POSVANE_POWER_CUT_AT=1"}).exit, 2);
  EXPECT_EQ(tree(dir), "");
  testsupport::remove_temp_dir(dir);
}

}  // namespace
