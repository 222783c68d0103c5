// The caller's line on a socket and on standard I/O: throughput of the
// door's waiting send, SendToCaller, as a ratio of a plain write() loop on
// the same kind of descriptor in the same run (goal: at least 0.9 for
// each), and a caller's key echoed back over a socket: from the byte sent
// at the caller's end to its echo arriving there, while the door waits as
// its input loop does (goal: median under 1 ms).
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "doorlib/dropfiles/caller_record.h"
#include "platform/serial_device.h"
#include "platform/wait.h"
#include "platform/process.h"
#include "support/serial/com_driver.h"
#include "doorlib/core/remote_io.h"

namespace {
constexpr size_t TextBytes = 32u << 20;
// One send of either kind takes a few hundredths of a second, and on these
// shared machines single runs of the same send spread fourfold: the
// medians need many of them to settle. With 21 the pipe's ratio moved from
// 0.64 to 2.03 between runs of the bench; with 201, each kind first in
// every other pair, it stayed between 0.99 and 1.00 in three runs.
constexpr int Runs = 201;
constexpr int EchoSamples = 500;

double Seconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void ReadAll(int fd, size_t count) {
  std::vector<char> buffer(1 << 16);
  size_t got = 0;
  while (got < count) {
    ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    got += size_t(n);
  }
}

// The door's end and the caller's end of one kind of descriptor.
struct Ends {
  int door = -1, caller = -1;
  int extra = -1;  // standard I/O: the caller's end of standard input
};

Ends SocketEnds() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    perror("socketpair");
    exit(1);
  }
  return {pair[0], pair[1], -1};
}

Ends PipeEnds() {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    perror("pipe");
    exit(1);
  }
  return {out[1], out[0], -1};
}

void CloseEnds(const Ends& ends) {
  for (int fd : {ends.door, ends.caller, ends.extra})
    if (fd >= 0) close(fd);
}

double PlainWriteLoop(const std::string& text, const Ends& ends) {
  double start = Seconds();
  std::thread reader(ReadAll, ends.caller, text.size());
  size_t done = 0;
  while (done < text.size()) {
    ssize_t put = write(ends.door, text.data() + done, std::min<size_t>(8192, text.size() - done));
    if (put > 0) done += size_t(put);
  }
  reader.join();
  return double(text.size()) / (Seconds() - start);
}

void OpenLine(const SerialDeviceKind* kind, const std::string& path) {
  SerialAttachPort(1, kind, path);
  int16_t error;
  ComOpen(1, 19200, 0, 1, 8, error);
  if (error != 0) {
    printf("ComOpen gave %d\n", error);
    exit(1);
  }
  ComSetCtsFlow(1, true, error);
  Caller.BaudRate = 38400;
  Caller.CommPort = 1;
}

double DoorSend(const std::string& text, const Ends& ends) {
  double start = Seconds();
  std::thread reader(ReadAll, ends.caller, text.size());
  SendToCaller(text);
  reader.join();
  return double(text.size()) / (Seconds() - start);
}

double SocketSend(const std::string& text) {
  Ends ends = SocketEnds();
  OpenLine(SerialSocketKind(), "fd:" + std::to_string(ends.door));
  double rate = DoorSend(text, ends);
  int16_t error;
  ComClose(1, error);  // closes the door's end
  close(ends.caller);
  return rate;
}

// Standard output a pipe to the caller; standard input a pipe kept open.
double StdioSend(const std::string& text) {
  Ends ends = PipeEnds();
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) exit(1);
  int savedIn = dup(STDIN_FILENO), savedOut = dup(STDOUT_FILENO);
  fflush(stdout);
  dup2(in[0], STDIN_FILENO);
  dup2(ends.door, STDOUT_FILENO);
  OpenLine(SerialStdioKind(), "stdio");
  double rate = DoorSend(text, ends);
  int16_t error;
  ComClose(1, error);
  dup2(savedIn, STDIN_FILENO);
  dup2(savedOut, STDOUT_FILENO);
  close(savedIn);
  close(savedOut);
  close(in[0]);
  close(in[1]);
  CloseEnds(ends);
  return rate;
}

void Throughput(const char* name, double (*door)(const std::string&), Ends (*ends)()) {
  std::string text(TextBytes, '\0');
  for (size_t i = 0; i < text.size(); i++) text[i] = static_cast<char>(' ' + i % 95);
  std::vector<double> plain, ours;
  // In turns, so that both see the same machine, and each first in every
  // other pair, so that neither always meets the machine as the other left
  // it.
  for (int run = 0; run < Runs; run++) {
    const bool doorFirst = run % 2 == 1;
    if (doorFirst) ours.push_back(door(text));
    Ends e = ends();
    plain.push_back(PlainWriteLoop(text, e));
    CloseEnds(e);
    if (!doorFirst) ours.push_back(door(text));
  }
  double p = Median(plain), d = Median(ours);
  printf("%s: plain write() loop %.1f MB/s, SendToCaller %.1f MB/s (medians of %d runs of %zu MB): ratio %.2f (goal: at least 0.90)\n",
         name, p / 1e6, d / 1e6, Runs, TextBytes >> 20, d / p);
}

void EchoOverSocket() {
  Ends ends = SocketEnds();
  OpenLine(SerialSocketKind(), "fd:" + std::to_string(ends.door));
  std::thread door([] {
    // The door's input loop: wait, take the key, echo it.
    for (int echoed = 0; echoed < EchoSamples;) {
      if (CallerKeysWaiting() == 0) {
        WaitForEvent(100);
        continue;
      }
      std::string key;
      GetCallerKey(key);
      SendToCaller(key);
      echoed++;
    }
  });
  std::vector<double> times;
  for (int i = 0; i < EchoSamples; i++) {
    char byte = static_cast<char>('a' + i % 26), back = 0;
    double start = Seconds();
    if (write(ends.caller, &byte, 1) != 1 || read(ends.caller, &back, 1) != 1) break;
    times.push_back((Seconds() - start) * 1e3);
    usleep(1000);  // the caller types, not floods
  }
  door.join();
  int16_t error;
  ComClose(1, error);
  close(ends.caller);
  std::sort(times.begin(), times.end());
  printf("key echoed over a socket: median %.3f ms, 90th percentile %.3f ms, worst %.3f ms (%zu keys; goal: median under 1 ms)\n",
         times[times.size() / 2], times[times.size() * 9 / 10], times.back(), times.size());
}
}  // namespace

int main() {
  SignalsInstall();  // as the door does first thing (door/main.cpp): its waits rely on them
  Throughput("socket", SocketSend, SocketEnds);
  Throughput("standard output", StdioSend, PipeEnds);
  EchoOverSocket();
  return 0;
}
