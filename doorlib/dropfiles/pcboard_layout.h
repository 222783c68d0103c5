// The PCBOARD.SYS record: 128 bytes, in the PCBoard 14 or the PCBoard 12
// layout. Each layout is a table of named fields (offset, width) that
// covers the whole record; the reader and the writer both walk it.
#pragma once
#include <span>
#include <string>

constexpr size_t PcbRecordSize = 128;

struct PcbRecord {
  std::string bytes;  // always PcbRecordSize bytes
  std::string path;   // for the error reports
};

struct PcbField {
  const char* name;
  int offset;
  int width;
  // Puts the field into the caller record at start-up; null: not read.
  void (*read)(const PcbRecord& record, const PcbField& field);
  // Changes the field at exit; null: the bytes are kept as read at exit.
  void (*write)(PcbRecord& record, const PcbField& field);
};

extern const PcbField pcboard14Layout[26];
extern const PcbField pcboard12Layout[14];

// The layout of a kind word: "PCB12..." the 12 layout, else the 14 layout.
std::span<const PcbField> PcboardLayout(const std::string& kind);

// The record from a file's bytes: the first 128, and blanks in place of
// any that the file lacks.
PcbRecord PcboardRecord(const std::string& bytes, const std::string& path);
