// Text-file display. The file's lines go through RenderLine (codes and
// macros interpreted) but not through PrintLine: no colour of their own and
// no time check per line, and their line ends do not count towards the
// automatic pause; the file keeps its own count for the More prompt.
#include "doorlib/output/display_file.h"

#include "doorlib/core/held_output.h"
#include "doorlib/core/start_up.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/colour_codes.h"
#include "doorlib/output/output_state.h"
#include "doorlib/output/print_line.h"
#include "doorlib/output/string_service.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/video.h"
#include "doorlib/core/remote_io.h"

namespace {
constexpr int PageLines = 24;
constexpr int NoMorePrompts = 25;  // a count the page check never meets again
constexpr int StopNow = -1;
const char* const MissingFileText = "File not found - Please report to sysop!";

// Blank, Ctrl-K and Ctrl-X stop the display, from either side.
bool IsStopKey(const std::string& key) { return key == " " || key == "\x0b" || key == "\x18"; }

// A DOS name ending in a full stop has no extension: BULLETING. is the file
// BULLETING. On Linux the full stop would be part of the name, so it is
// dropped before the file functions see the name.
std::string FileNameOf(const std::string& dosName) {
  std::string name = dosName;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

}  // namespace

void DisplayFile(std::string& name, int graphics, int paging, int pressAtEnd) {
  std::string graphicsName = name + "G.";
  if (graphics == 1 && Caller.GraphicsMode == 1 && FileExists(FileNameOf(graphicsName))) name = graphicsName;

  // TextFile reads the whole file at once and keeps no lock, so other nodes
  // of a network may read it at the same time, as a shared open would let
  // them. A name that the directory search does not rule out but that
  // cannot be opened (its folder is missing, it is a folder, it may not be
  // read) is treated as missing too, rather than ending the call.
  TextFile file;
  if (!FileExists(FileNameOf(name)) || !TextFileOpen(file, FileNameOf(name))) {
    PrintLine(MissingFileText, 1, 1, 12);
  } else {
    VideoShowCursor(true);
    int lineCounter = 0;
    std::string callerKey;
    bool stop = false;
    std::string line;
    while (!stop && TextFileReadLine(file, line)) {
      RenderLineHeld(line);
      Output.LineCount -= 1;
      NewLines(1);
      SendHeldOutputWhenDue();

      // A key that is not a stop key is read and dropped.
      float waiting = CallerKeysWaiting();
      std::string localKey = ConsoleReadKey();
      if (!localKey.empty() || waiting != 0) {
        GetCallerKey(callerKey);
        if (IsStopKey(callerKey) || IsStopKey(localKey)) stop = true;
      }

      lineCounter++;
      if (lineCounter == PageLines) {
        if (paging == 0) {
          lineCounter = NoMorePrompts;
        } else {
          RunStringCommand("MORE");
          if (StringResult == "N") {
            lineCounter = StopNow;
          } else if (StringResult == "C") {
            lineCounter = NoMorePrompts;
          } else {
            lineCounter = 0;
          }
        }
      }
      if (lineCounter == StopNow) stop = true;
    }
    TextFileClose(file);
  }

  if (pressAtEnd == 1) RunStringCommand("PRES");
}
