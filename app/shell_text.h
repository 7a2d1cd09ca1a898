// Texts of the application shell. Platform-free.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

// The program file's name without folder and from its first full stop on: "C:\x\STAMP.EXE" gives
// "STAMP", "a.b.exe" gives "a". The application title is this with every character after the
// first in lower case (done with the system's case mapping on the Win32 side).
std::u16string TitleStem(std::u16string_view programPath);

// The text a failure report shows: one full stop appended when the text is not empty and its
// last UTF-16 code unit is above U+002E.
std::u16string ReportText(std::u16string_view message);

// What a file of a start has to tell: a failure's text (the file got no date) or a warning's (it
// was written, with something the user must know), and the full paths of the file and its output.
struct TReportEntry {
    bool failure;
    std::u16string text;
    std::u16string file, output;
};

// The shell's own texts of a start's box, each with its "%s" placeholders.
struct TReportTexts {
    std::u16string summary;     // the files given, those that got their date
    std::u16string aboutFile;   // the file, over a text that names neither it nor its output
    std::u16string undated;     // the heading of the names of files without a date
    std::u16string warned;      // the heading of the names of files written with a warning
    std::u16string moreUndated;  // how many more files got no date
    std::u16string moreWarned;   // how many more were written with a warning
};

// What a box of a start may hold, for a screen 768 pixels high (about 16 pixels a line under the
// caption and above the button), and how wide its lines are before they wrap, in columns (a
// character of the East Asian wide forms takes two).
inline constexpr std::size_t kBoxLines = 34;
inline constexpr std::size_t kBoxColumns = 80;

// The lines a text takes in a box, its own line breaks and wrapping counted.
std::size_t BoxLines(std::u16string_view text);

// The text of a start's one box. A start of one file: that entry's text alone (a failure as
// ReportText shows it). A start of several (files: how many were given, each once): a line that
// sums up; then a paragraph for each entry, failures first, then warnings, each group in the order
// given, a failure as ReportText shows it, and a text that names neither the file nor its output
// under a line that names the file; as many paragraphs as fit in kBoxLines, with every file whose
// paragraph does not fit named on a line of its own (files without a date first); only names that
// still do not fit are counted.
std::u16string StartReportText(std::size_t files, const std::vector<TReportEntry>& entries, const TReportTexts& texts);

}  // namespace zarn
