// Terminals side by side, each stopped with SIGTERM over and over: idle
// after a purchase, in the waits of a purchase (a page waiting for keys, the
// PIN entry, a switch that does not answer, the receipt waiting for a key),
// after a restart from a cut-off purchase and a purchase, and idle just as
// the status bar's clock turns to the next minute (its thread then draws
// while the program ends). Every stop must end the program promptly and
// cleanly: exit status 0, nothing from a sanitizer. A program that hangs is
// killed, and the test goes on with the next stop.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "terminal_process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTerminals = 6;
// A bound on a stop, well above what a stop takes on a loaded machine under
// the sanitizers and below the waits a stop must cut short (a page's key
// time-out, the PIN entry's, the switch's reply time-out).
constexpr int kStopBoundMs = 10000;
constexpr int kHungMs = 30000;  // then the program is killed

constexpr char kTrack[] = "6037991234567893=29121011234567890123";  // "rich" of cards.txt
constexpr char kIdle[] = "POSVANE TEST SHOP";
constexpr char kServiceMenu[] = "۱.خريد";
constexpr char kPinPage[] = "رمز کارت";
constexpr char kReceiptHint[] = "دريافت رسيدازمنوي گزارشات";

// Where a stop comes.
enum class Point { kMinuteTurn, kIdle, kAmountPage, kPinEntry, kNoReply, kReceipt, kAfterCut };
struct PointName {
  Point point;
  const char* name;
};
constexpr PointName kMinutePoint = {Point::kMinuteTurn, "minute turn"};
constexpr PointName kPoints[] = {
    {Point::kIdle, "idle after a purchase"},
    {Point::kAmountPage, "amount page"},
    {Point::kPinEntry, "PIN entry"},
    {Point::kNoReply, "no reply"},
    {Point::kReceipt, "receipt"},
    {Point::kAfterCut, "after a cut and a purchase"},
};
constexpr int kPointCount = static_cast<int>(sizeof kPoints / sizeof kPoints[0]);

struct Stop {
  std::string where;
  bool reached = false;  // the terminal got to the point
  int code = -1;         // exit status; -1 when it had to be killed
  long ms = 0;           // from SIGTERM to its end
  std::string output;    // its standard output and error
  std::string screens;   // what led to a point not reached
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The purchase up to its amount page (one rial typed), its PIN entry, on
// with the PIN given, or whole and back to the idle page.
bool toAmountPage(e2e::Terminal& t) {
  return t.waitForLast(kIdle) && t.command("swipe |" + std::string(kTrack) + "|") == "" &&
         t.waitForScreen(kServiceMenu) && t.keyUntil("1", "ريال") && t.keyUntil("1", e2e::shownAmount("1"));
}
bool toPinEntry(e2e::Terminal& t) {
  return toAmountPage(t) && t.keyUntil("0", e2e::shownAmount("10")) && t.keyUntil("0", e2e::shownAmount("100")) &&
         t.keyUntil("0", e2e::shownAmount("1000")) && t.keyUntil("enter", kPinPage);
}
bool pinGiven(e2e::Terminal& t) { return toPinEntry(t) && t.command("pin 1234") == ""; }
bool purchased(e2e::Terminal& t) {
  return pinGiven(t) && t.waitForScreen(kReceiptHint) && t.keyUntilGone("cancel", kReceiptHint, 3000) &&
         t.waitForLast(kIdle);
}

// Waits until `done` holds, up to `s` seconds of real time; false when the
// terminal ended or the time ran out.
template <class Done>
bool waitUntil(e2e::Terminal& t, int s, Done done) {
  for (auto t0 = Clock::now(); Clock::now() - t0 < std::chrono::seconds(s) && t.running();) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool reach(e2e::Terminal& t, Point point) {
  switch (point) {
    case Point::kMinuteTurn: {
      // The status bar's clock shows the minute: once it has turned, the
      // stop goes a little before its next turn, so that the clock's thread
      // draws while the program ends.
      if (!purchased(t)) return false;
      const auto clock = [&] {
        const std::string screen = t.command("screen");
        return screen.substr(0, screen.find('\n'));
      };
      const std::string shown = clock();
      if (!waitUntil(t, 70, [&] { return clock() != shown; })) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(59700));
      return t.running();
    }
    case Point::kIdle:
      return purchased(t);
    case Point::kAmountPage:
      return toAmountPage(t);
    case Point::kPinEntry:
      // The page shows before the pad starts its entry.
      return toPinEntry(t) &&
             waitUntil(t, 30, [&] { return t.command("pinpad").find("waiting") != std::string::npos; });
    case Point::kNoReply:
      // The request is out and the terminal waits for the reply.
      if (t.switchCommand("rule purchase noreply") != "ok\n" || !pinGiven(t)) return false;
      std::this_thread::sleep_for(std::chrono::seconds(2));
      return t.running();
    case Point::kReceipt:
      return pinGiven(t) && t.waitForScreen(kReceiptHint);
    case Point::kAfterCut:
      // The power fails once the request is out; the restarted terminal
      // finds the reversal, sends it, and serves the next purchase.
      if (!pinGiven(t)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (t.pid() > 0) ::kill(t.pid(), SIGKILL);
      t.waitExit(kHungMs);
      return t.restart() && purchased(t);
  }
  return false;
}

// One terminal's rounds: to a point, SIGTERM, the end timed and read, and
// the program started again for the next round.
void stopOverAndOver(const std::vector<PointName>& points, std::vector<Stop>* stops, std::string* error) {
  e2e::Terminal t;
  if (!t.start()) {
    *error = t.error();
    return;
  }
  for (size_t round = 0; round < points.size(); ++round) {
    Stop s;
    s.where = points[round].name;
    s.reached = reach(t, points[round].point);
    if (!s.reached) s.screens = t.recentScreens();
    const auto sent = Clock::now();
    ::kill(t.pid(), SIGTERM);
    s.code = t.waitExit(kHungMs);
    s.ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count());
    s.output = slurp(t.root() + "/posvane.out");
    stops->push_back(s);
    if (s.code < 0) ::kill(t.pid(), SIGKILL);  // hung: restart() reaps it
    t.switchCommand("rule purchase approve");
    if (round + 1 < points.size() && !t.restart()) {
      *error = "no restart after stop " + std::to_string(round) + ": " + t.error();
      return;
    }
  }
}

// Runs kTerminals terminals side by side, terminal i through the points
// `pointsOf(i)`, and checks every stop.
void stopSideBySide(std::vector<PointName> (*pointsOf)(int)) {
  std::vector<std::vector<Stop>> stops(kTerminals);
  std::vector<std::string> errors(kTerminals);
  std::vector<std::thread> terminals;
  for (int i = 0; i < kTerminals; ++i) terminals.emplace_back(stopOverAndOver, pointsOf(i), &stops[i], &errors[i]);
  for (auto& th : terminals) th.join();

  for (int i = 0; i < kTerminals; ++i) {
    SCOPED_TRACE("terminal " + std::to_string(i));
    EXPECT_EQ(errors[i], "");
    for (const Stop& s : stops[i]) {
      std::printf("terminal %d stopped at %s: status %d after %ld ms\n", i, s.where.c_str(), s.code, s.ms);
      SCOPED_TRACE("stopped at: " + s.where);
      EXPECT_TRUE(s.reached) << s.screens;
      EXPECT_EQ(s.code, 0) << "after " << s.ms << " ms\n" << s.output;
      EXPECT_LE(s.ms, kStopBoundMs);
      EXPECT_EQ(s.output.find("Sanitizer"), std::string::npos) << s.output;
    }
  }
}

}  // namespace

// Every point in turn, each terminal starting at a point of its own.
TEST(Stop, SigtermEndsBusyTerminalsPromptlyAndCleanly) {
  stopSideBySide([](int first) {
    std::vector<PointName> points;
    for (int round = 0; round < kPointCount; ++round) points.push_back(kPoints[(first + round) % kPointCount]);
    return points;
  });
}

// The status bar's threads stop before the program's end frees the screen
// they draw on.
TEST(Stop, SigtermAsTheClockTurnsEndsCleanly) {
  stopSideBySide([](int) { return std::vector<PointName>{kMinutePoint}; });
}
