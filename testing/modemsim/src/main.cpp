// kovmodemsim: a simulated fax modem on a pseudo-terminal.
//   kovmodemsim --link PATH [--control PATH] [--speed N] [--personality NAME] [--model N] [--clock FILE] [--log]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "modemsim/simulator.h"

namespace {
// A signal handler receives no context pointer, so the running simulator is reached through this
// global; null means there is nothing to stop.
modemsim::Simulator* g_sim = nullptr;
void on_signal(int) {
  if (g_sim) g_sim->request_stop();
}
void usage() {
  std::fprintf(stderr,
               "usage: kovmodemsim --link PATH [--control PATH] [--speed N] "
               "[--personality fax|class1|class2|family2|family3|family4|family5|family6|family7|family8|family9|family10|family11] [--model N] [--clock FILE] [--log]\n");
}
}  // namespace

// Returns 2 for a bad command line, 1 if the simulator cannot open, and otherwise what run()
// returns.
int main(int argc, char** argv) {
  modemsim::SimOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument and advances i, so the loop does not read the value as an option. An
    // option that comes last without its value exits with 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      usage();
      return 0;
    }
    if (a == "--link") o.link = value();
    else if (a == "--control") o.control = value();
    else if (a == "--speed") {
      // The line's time factor: a number from 0.1 to 64.
      std::string v = value();
      char* end = nullptr;
      o.speed = std::strtod(v.c_str(), &end);
      // "2x" fails because end stops at the x. The negated range test also turns away NaN, which
      // compares false with both bounds.
      if (v.empty() || *end != 0 || !(o.speed >= 0.1 && o.speed <= 64)) {
        std::fprintf(stderr, "kovmodemsim: --speed wants a number from 0.1 to 64, not \"%s\"\n", v.c_str());
        return 2;
      }
    }
    else if (a == "--personality") o.personality = value();
    else if (a == "--model") o.model = std::atoi(value().c_str());
    else if (a == "--log") o.log = true;
    else if (a == "--clock") o.clock = value();
    else {
      usage();
      return 2;
    }
  }
  if (o.link.empty()) {
    usage();
    return 2;
  }
  bool known = false;
  modemsim::personality_by_name(o.personality, &known);
  modemsim::VoiceFamily family;
  // The name may be a plain personality or a voice family; the family lookup, which also takes the
  // model, runs only when the first one fails.
  if (!known && !modemsim::voice_family_by_name(o.personality, o.model, &family)) {
    std::fprintf(stderr, "kovmodemsim: unknown personality %s\n", o.personality.c_str());
    return 2;
  }
  modemsim::Simulator sim(o);
  std::string err;
  if (!sim.open(&err)) {
    std::fprintf(stderr, "kovmodemsim: %s\n", err.c_str());
    return 1;
  }
  // Set before the handlers are installed, so the first signal they catch already finds the
  // simulator.
  g_sim = &sim;
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  // A write to a closed pipe or socket then returns an error instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::printf("%s\n", sim.slave_name().c_str());
  // Without the flush, a parent reading through a pipe could wait for the terminal's name while
  // run() is already going.
  std::fflush(stdout);
  int rc = sim.run();
  // Cleared before sim is destroyed on return, so a late signal does not reach a dead object.
  g_sim = nullptr;
  return rc;
}
