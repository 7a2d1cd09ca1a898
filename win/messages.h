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
// Where the platform's text alone leaves the user at a loss (a file in the cloud, a share gone, a
// guarded folder, a file another program kept), a start of one file shows it with the reason on a
// line beneath. The reason of a read or write failure names its cause by the error code: a full
// disk, a share gone, a file only in the cloud (OneDrive's online-only files); the system's text,
// or the error code where the system has none, stands in it.
//
// What creating the output met, where the error code alone does not tell it: the error as it is;
// a folder that is there but where Windows would not let a file be made (its "not found" is the
// answer of a protection such as controlled folder access); a write refused to a file that is no
// read-only one ("access denied": such a protection, or no permission); another program that kept
// the file after every wait (a spreadsheet, a sync client, a scanner).
enum class TCreateMet { Error, GuardedFolder, Refused, Held };

TFailure OpenFailure(const std::u16string& path, DWORD error);
TFailure CreateFailure(const std::u16string& path, DWORD error, TCreateMet met = TCreateMet::Error);
TFailure ReadFailure(DWORD error);
TFailure WriteFailure(DWORD error);
TFailure CodePageFailure();
TFailure DateFailure();

// A failure in the program's own words: "the file got no date", then the reason (a message's text,
// ending in "\u3002"). The box of a start of several tells kind (the reason without this file's
// facts; the reason itself where empty) once for the files it holds, and detail with the file.
TFailure NotDated(const std::u16string& file, const std::u16string& reason, const std::u16string& kind = {},
                  const std::u16string& detail = {});

// A text as an aside, " (text)", without a last "\u3002" of its own; nothing for no text.
std::u16string Aside(std::u16string_view text);

}  // namespace zarn
