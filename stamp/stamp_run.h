// The stamping run on Windows: the files of a start stamped into the output folder.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stamp/startup_settings.h"
#include "textfile/cached_code_page.h"
#include "textfile/text_file.h"
#include "textfile/win32_code_page.h"
#include "win/file_access.h"

namespace zarn {

// The local date and time now: GetLocalTime, or what a test puts in its place.
using TLocalClock = void(WINAPI*)(LPSYSTEMTIME now);

// The date stamp for today with the separator of settings, carried through their ANSI code page
// as 8-bit text and back, so that a separator the code page cannot hold is replaced the way the
// code page replaces it. Fails with the invalid date message for a year outside 1 to 9999, and
// with the invalid code page message when a conversion fails.
std::u16string TodaysStamp(const TStartupSettings& settings, TLocalClock clock = GetLocalTime);

// A file as the system told of it at one moment.
struct TStartFile {
    std::u16string path;              // its full path
    std::optional<TFileFacts> facts;  // nothing where it could not be opened for questions
};

// The file at path (as typed) now.
TStartFile StartFileAt(const std::u16string& path);

// StartFileAt, or what a test puts in its place.
using TAskFile = TStartFile (*)(const std::u16string& path);

// True when a and b are proven one name of one folder: their final paths (links followed, in the
// folder's own form of the name) are one, or, where the system tells no final path of either,
// their full paths are. Hard links are names of their own.
bool AreOneName(const TStartFile& a, const TStartFile& b);

// True unless a and b are proven two names. Final paths tell it where the system gives both:
// different paths are different names whatever the ids say, also of one file (hard links), and
// paths that differ only in case are one name unless the folder holds two files at them now (a:
// the file at its name now; the file at b's name asked now through ask; unique ids that differ).
// Where a final path is not told, a link or another form of the name may lead from one to the
// other: only paths that differ other than in case, of files proven two, are two names.
bool MayBeOneName(const TStartFile& a, const TStartFile& b, TAskFile ask = StartFileAt);

// What a start takes of each file it asked the system about (its inputs, each destination, each
// output put in place): the file as asked, or what a test puts in its place (a drive that tells
// less, say).
using TToldOf = TStartFile (*)(TStartFile asked);
inline TStartFile AsAsked(TStartFile asked) { return asked; }

// The stamping of one start: each file named into outputFolder under the same name, with the
// date separator and ANSI code page of settings and one date, taken at the first file stamped.
// Each name given gets its output or a failure: a name given again (through a link to its folder,
// in another case or form) whose output is the same is stamped once; an output never takes the
// name of another file of the start (a hard link of it has a name of its own), whether that file
// was stamped, failed or is still to come, and whatever another program saved there meanwhile;
// and a name that this start wrote already is not written again.
class TStampRun {
public:
    // inputs: the paths of the start's files, as typed, in the order given.
    TStampRun(std::u16string outputFolder, const TStartupSettings& settings, const std::vector<std::u16string>& inputs,
              TLocalClock clock = GetLocalTime, TToldOf told = AsAsked);
    TStampRun(const TStampRun&) = delete;
    TStampRun& operator=(const TStampRun&) = delete;

    // The files of the start, each once, in the order given: the full paths of the input and of
    // its output, and how many of the names given are this file.
    std::size_t Count() const { return files_.size(); }
    const std::u16string& InputOf(std::size_t file) const { return files_[file].named; }
    std::u16string OutputOf(std::size_t file) const;
    std::size_t NamesOf(std::size_t file) const { return files_[file].names; }

    // Stamps a file of the start. Failures throw TFailure. Where the text lost characters that the
    // ANSI code page replaced, or a last odd byte of UTF-16: a copy is written, then TWarning says
    // so; the input itself is not replaced, and TFailure says so.
    void Stamp(std::size_t file);

private:
    struct TFile {
        std::u16string typed;  // the argument
        TStartFile input;      // as it was before the start wrote anything
        std::u16string named;   // the full path as the user named it (a device name as given)
        std::size_t names = 1;  // the names given that are this file, with the same output
    };
    struct TWritten {
        TStartFile output;    // as it was when written
        std::u16string from;  // the full path of the input it was written from
    };
    // The ANSI code page and UTF-8, each with a set of caches for each thread that converts, for
    // every file. UTF-8's failure names the file now read.
    struct TCodePageCaches {
        TCodePageCaches();
        TWin32CodePage ansiPlatform, utf8Platform;
        TCachedCodePage ansi, aheadAnsi, utf8, aheadUtf8;
    };

    void Commit(TOutputFile& output, TInputFile& input, const std::u16string& outputPath, const std::u16string& from);

    const std::u16string outputFolder_;
    const TStartupSettings settings_;
    const TLocalClock clock_;
    const TToldOf told_;
    std::vector<TFile> files_;
    std::optional<std::u16string> stamp_;  // the date stamp of the start, once taken
    TFileStart start_;                     // what the files share: threads, the program's file, folders swept
    std::unique_ptr<TCodePageCaches> caches_;  // set up whole at the first file, or not at all
    std::vector<TWritten> outputs_;        // the outputs written so far
};

}  // namespace zarn
