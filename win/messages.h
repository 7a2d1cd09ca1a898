// The program's messages: the texts of its string table, filled in, and the system's texts for
// error codes. Text is UTF-16.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "win/failure.h"
#include "win/message_ids.h"
#include "win/message_text.h"

namespace zarn {

// A message of the program's string table (an IDS_ identifier), verbatim.
std::u16string LoadMessage(UINT id);

// The system's text for an error code, with spaces, control characters and full stops removed
// from its end; empty when there is none or it does not fit 256 units.
std::u16string SystemMessage(DWORD error);

// The failures told in the platform's own words, each with the reason that the box of a start of
// several tells in the program's words. path: the file as the user named it; error: the system's
// error code of the call that failed.
TFailure OpenFailure(const std::u16string& path, DWORD error);
TFailure CreateFailure(const std::u16string& path, DWORD error);
TFailure ReadFailure();
TFailure WriteFailure();
TFailure CodePageFailure();
TFailure DateFailure();

// A failure in the program's own words: "the file got no date", then the reason (a message's text,
// ending in "\u3002"), which the box of a start of several tells once for the files it holds.
TFailure NotDated(const std::u16string& file, const std::u16string& reason);

// A text as an aside, " (text)", without a last "\u3002" of its own; nothing for no text.
std::u16string Aside(std::u16string_view text);

}  // namespace zarn
