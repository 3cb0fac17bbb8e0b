/* Preloaded into OMDESK by the signal test: as the libraries' own start-up
   code runs, the program stops itself, so the test can look at what it
   holds at that moment and send it a signal there. Programs it starts do
   not inherit the preload. */
#include <signal.h>
#include <stdlib.h>

__attribute__((constructor)) static void stop_at_load(void) {
  unsetenv("LD_PRELOAD");
  raise(SIGSTOP);
}
