// The local windows on arbitrary bytes, on the door's 80 x 25 screen:
// window 1 on rows 1 to 23, window 2 on rows 24 and 25, both ANSI.
//
// Input: byte 0 the settings (bit 0 word wrap in window 1, bit 1 in window
// 2, bit 2 window 1 plain, bits 3 to 7 the tab width), then pieces: a
// byte whose bit 7 picks the window and whose low six bits give the
// length less one, then that many bytes of text. Pieces cut sequences at
// any point, as two prints may.
//
// After every print: no cell outside the printed window changed (on any
// page) and the window's cursor lies inside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/video.h"
#include "support/screen/windows.h"

namespace {
struct Rectangle {
  int top, left, bottom, right;  // 1-based, inclusive
};
const Rectangle windows[3] = {{}, {1, 1, 23, 80}, {24, 1, 25, 80}};

bool Inside(const Rectangle& r, int page, int offset) {
  if (page != 0) return false;
  int row = offset / 2 / VideoColumns + 1, column = offset / 2 % VideoColumns + 1;
  return row >= r.top && row <= r.bottom && column >= r.left && column <= r.right;
}

uint8_t before[VideoBytes];
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  VideoReset();
  WinResetAll();
  int16_t error = 0;
  for (int w = 1; w <= 2; w++) {
    WinDefine(w, 0, windows[w].top, windows[w].left, windows[w].bottom, windows[w].right, error);
    WinOpen(w, error);
    WinClear(w, error);
  }
  uint8_t settings = data[0];
  WinSetWordWrap(1, settings & 1, error);
  WinSetWordWrap(2, settings & 2, error);
  if (settings & 4) WinPlain(1, error);
  WinSetTabWidth(1, settings >> 3, error);
  WinSetTabWidth(2, settings >> 3, error);

  size_t at = 1;
  while (at < size) {
    int window = data[at] & 0x80 ? 2 : 1;
    size_t length = (data[at] & 0x3F) + 1u;
    at++;
    if (length > size - at) length = size - at;
    std::string text(reinterpret_cast<const char*>(data + at), length);
    at += length;

    memcpy(before, VideoMemory(), VideoBytes);
    WinPrint(window, text, error);
    if (error != 0) abort();
    const uint8_t* after = VideoMemory();
    for (int offset = 0; offset < VideoBytes; offset++) {
      int page = offset / VideoPageBytes;
      int inPage = offset % VideoPageBytes;
      if (before[offset] != after[offset] && !Inside(windows[window], page, inPage)) abort();
    }
    int row = 0, column = 0;
    WinGetCursor(window, row, column, error);
    const Rectangle& r = windows[window];
    if (row < r.top || row > r.bottom || column < r.left || column > r.right) abort();
  }
  return 0;
}
