// Control socket of the simulator: "$POSVANE_SIM_ROOT/sim/ctl.sock", a
// Unix stream socket taking one command a line. Each reply is zero or more
// lines of text followed by "ok" or "error <reason>". Stand-ins register
// their commands (swipe, card, pin, power, ...) with add_command.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace sim::ctl {
// A command's handler gets the rest of the line after the command word.
// It returns its reply lines (may be empty); a reply that begins with
// "error" is passed on as the error.
using Handler = std::function<std::string(std::string_view args)>;
void add_command(std::string_view name, std::string_view help, Handler handler);

// Runs one command line as the socket would, returning the whole reply.
std::string execute(std::string_view line);

bool start();                      // binds and listens; false on failure
std::string socket_path();         // host path of the socket
// Accepts waiting clients and answers every complete line they sent, waiting
// up to `timeout_ms` of real time for something to happen. Returns the
// number of commands answered, -1 when not started.
int serve_once(int timeout_ms);
void request_stop();               // makes run() return
bool stop_requested();
void run();                        // serve_once until request_stop
// Closes every socket and removes the file; call it once run() has returned
// (or from the thread that calls serve_once).
void stop();

// A program that serves the socket while it runs (posvane in the simulator)
// asks for it once, before the screen opens; the screen's open then starts
// the socket and a thread that serves it until the program ends. That thread
// is stopped, and the socket closed, as the thread that opened the screen
// returns from main or calls exit: before any static object is destroyed.
void enable_background();
void start_background_if_enabled();
}  // namespace sim::ctl
