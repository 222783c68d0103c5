// Test help: a pseudo-terminal pair standing in for the caller's line. The
// driver opens the slave end by its name (COMn); the test is the caller at
// the master end, and keeps a slave descriptor of its own to look at the
// line's settings from outside.
#pragma once
#include <termios.h>

#include <functional>
#include <string>

struct PtyLine {
  int far = -1;      // the caller's end (master)
  int watch = -1;    // a slave descriptor of the test's own
  std::string path;  // the slave's name
  PtyLine();
  ~PtyLine();
  void NameAsPort(int port) const;  // COMn = path
  void Send(const std::string& bytes) const;
  // Reads until count bytes came or timeoutMs passed.
  std::string Receive(size_t count, int timeoutMs = 5000) const;
  // What arrives within timeoutMs (for checking that nothing comes).
  std::string ReceiveFor(int timeoutMs) const;
  void HangUp();  // closes the caller's end
  struct termios Settings() const;  // the slave's termios
};

// The settings in a form that compares whole: flags, rates and every
// control character.
std::string SettingsText(const struct termios& settings);

// Blocks in WaitForEvent until the condition holds or timeoutMs passes;
// gives the condition.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
