// Texts of the application shell. Platform-free.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "win/message_text.h"

namespace zarn {

// The program file's name without folder and from its first full stop on: "C:\x\STAMP.EXE" gives
// "STAMP", "a.b.exe" gives "a". The application title is this with every character after the
// first in lower case (done with the system's case mapping on the Win32 side).
std::u16string TitleStem(std::u16string_view programPath);

// What became of a file of a start, and what the box tells of it.
struct TReportEntry {
    enum TOutcome { Dated, Warned, Undated } outcome;
    std::u16string text;    // what a start of this file alone shows (empty for Dated)
    std::u16string reason;  // why and what to do, naming none of the file's paths; told once for the files it holds
    std::u16string file, output;  // full paths of the input and of its output
    std::size_t names = 1;        // how many of the names given are this file
};

// The shell's own texts of a start's box, each with its "%s" placeholders.
struct TReportTexts {
    std::u16string summary;      // the files given, those that got their date
    std::u16string leftOut;      // how many names given were no file
    std::u16string undated;      // the heading of the files without a date, how many
    std::u16string warned;       // the heading of the files dated with a warning, how many
    std::u16string allOfFolder;  // every file selected from one folder, how many
    std::u16string moreUndated;  // how many more files got no date, not named
    std::u16string moreWarned;   // how many more were dated with a warning, not named
};

// Whether a text fits in the box on the screen.
using TBoxFits = std::function<bool(std::u16string_view text)>;

// The text of a start's one box; entries: every file of the start, in the order given. A start of
// one file: that file's text alone. A start of several: a line that sums up (and the names that
// were no file, where there were any); then the files without a date, then those dated with a
// warning, each under its heading, grouped by their reason: each group's files named compactly
// (the name, its folder once for the files of that folder), its reason once under them, the groups
// in the order of their first file. Where that does not fit, in this order until it does: the
// warned files named without their reasons; the warned files only counted; a folder whose every
// selected file is in one group described as such; the files without a date named while they fit,
// the rest counted.
std::u16string StartReportText(const std::vector<TReportEntry>& entries, std::size_t leftOut, const TReportTexts& texts,
                               const TBoxFits& fits);

}  // namespace zarn
