// What the bench programs share: clocks, medians and percentiles, the
// caller's raw pseudo-terminal, and the figure line that sets a measured
// value beside its floor from the same run.
#pragma once
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

inline double BenchSeconds(clockid_t clock = CLOCK_MONOTONIC) {
  struct timespec now;
  clock_gettime(clock, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

// Processor time of this process, all its threads.
inline double BenchProcessorSeconds() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double BenchPercentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t at = size_t(share * double(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

inline double BenchMedian(const std::vector<double>& values) { return BenchPercentile(values, 0.5); }

// A pseudo-terminal in raw mode at both ends: far is the caller's end,
// near the one the door opens by its name.
struct BenchPty {
  int far = -1, near = -1;
  std::string path;
  BenchPty() {
    char name[256];
    if (openpty(&far, &near, name, nullptr, nullptr) != 0) {
      perror("openpty");
      exit(1);
    }
    path = name;
    struct termios raw;
    for (int fd : {far, near}) {
      tcgetattr(fd, &raw);
      cfmakeraw(&raw);
      tcsetattr(fd, TCSANOW, &raw);
    }
  }
  ~BenchPty() {
    close(far);
    close(near);
  }
};

// One figure: the door's value, the floor's, their ratio and the goal.
inline void BenchFigure(const char* what, const char* unit, double door, double floor, const char* goal) {
  // A floor of 0 (a wait that needs no wake-up) has no ratio.
  char ratio[16] = "     -";
  if (floor != 0) snprintf(ratio, sizeof ratio, "%6.2f", door / floor);
  printf("%-58s door %10.3f %-5s floor %10.3f %-5s ratio %s  (goal: %s)\n", what, door, unit, floor, unit, ratio,
         goal);
}
