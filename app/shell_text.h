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
    std::u16string detail = {};   // what the reason says of this file alone, told with its name
};

// The shell's own texts of a start's box and list, each with its "%s" placeholders.
struct TReportTexts {
    std::u16string summary;    // the files given, those that got their date
    std::u16string leftOut;    // how many names given were no file
    std::u16string undated;    // the heading of the files without a date, how many
    std::u16string warned;     // the heading of the files dated with a warning, how many
    std::u16string group;      // the files of one reason, how many
    std::u16string folder;     // a folder, and how many of a group's files lie in it
    std::u16string moreNames;  // how many more files of a folder, not named in the box
    std::u16string folders;    // how many folders a group's files lie in, where the box cannot name them
    std::u16string given;      // how many times one file was given
};

// Whether a text fits in the box on the screen.
using TBoxFits = std::function<bool(std::u16string_view text)>;

// The line of a start's box that tells where the list of every file is (or that it could not be
// written), given when the list has been written: the shell writes the list, once, only where the
// box cannot name every file.
using TWriteList = std::function<std::u16string()>;

// The text of a start's one box; entries: every file of the start, in the order given. A start of
// one file: that file's text alone. A start of several: a line that sums up (and the names that
// were no file, where there were any); then the files without a date, then those dated with a
// warning, each under its heading, grouped by their reason, the groups in the order of their
// first file and a blank line between them: how many files a group holds and its reason, then
// each folder of its files on a line of its own with how many lie there, and under it their
// names, each on a line of its own (a file given more than once says how often). Where that does
// not fit, every group keeps its count, reason and folders, the names fill the room that is left
// (in the order above, the rest of a folder whose names begin counted), and the box ends with the line that
// writeList gives; where not even the folders fit, the groups name theirs while they fit, in
// order, and each later group of more than one folder tells how many it spans.
std::u16string StartReportText(const std::vector<TReportEntry>& entries, std::size_t leftOut, const TReportTexts& texts,
                               const TBoxFits& fits, const TWriteList& writeList);

// The list of every file of a start that got no date or a warning, as Notepad shows it (lines end
// in CR LF): the box's lines that sum up, then under each heading each group's reason and the full
// path of each of its files (of its output for a warned file), with what the reason says of it.
std::u16string StartListText(const std::vector<TReportEntry>& entries, std::size_t leftOut, const TReportTexts& texts);

}  // namespace zarn
