// DOS services on Linux. There is no SHARE here: the installation test gives
// 0 and the sharing retry count has nothing to set. The directory search is
// the platform's find-first on the real file system.
#include "support/dos/dos_services.h"

#include "platform/clock.h"
#include "platform/files.h"

void DosShareInstalled(int16_t& result) { result = 0; }

void DosSetShareRetry(int16_t retries, int16_t delay) {
  (void)retries;
  (void)delay;
}

void DosFindFirst(const std::string& name, int16_t attribute, std::string& transferArea, int16_t& result) {
  // The name ends with a NUL byte as DOS wants it; the path is what comes
  // before the first NUL.
  std::string path = name.substr(0, name.find('\0'));
  (void)transferArea;  // DOS leaves the entry found there; nothing reads it
  result = int16_t(DosFindFirstFile(path, attribute & 0xFF));
}

void DosDayOfWeek(int16_t& result) {
  int year, month, day, weekday;
  ClockDate(year, month, day, weekday);
  result = int16_t(weekday + 1);  // 0 Sunday from the clock; 1 Sunday here
}
