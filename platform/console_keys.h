// The sysop's terminal keys as the DOS keyboard gives them. The console
// reads the terminal's bytes and hands them here; tests feed bytes
// directly, without a terminal.
#pragma once
#include <string>
#include <string_view>

// How long an Esc waits for the rest of a key sequence before it counts as
// the Esc key itself.
constexpr int LoneEscapeMs = 100;

// Decodes the key at the start of bytes. Gives the number of bytes the key
// took, with the DOS key in key ("" for bytes that mean no key here, such
// as an unknown function-key sequence), or 0 when bytes are the beginning
// of a longer sequence and more may come. With noMore set nothing more
// comes: an unfinished sequence is decided then (a lone Esc is Esc).
// bytes must not be empty.
size_t DecodeTerminalKey(std::string_view bytes, bool noMore, std::string& key);
