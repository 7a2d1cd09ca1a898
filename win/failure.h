// What the program tells the user of a run, as exceptions carrying the message text: a failure,
// or a warning about work that was done. Raised where it arises, caught only by the application
// shell. Platform-free.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace zarn {

// How a message's text ends where it is shown: the platform's texts (a file that cannot be opened,
// created, read or written; a code page or a date that cannot be had) get the failure report's full
// stop; the program's own sentences end as they are written, in "\u3002".
enum class TTextEnd { FullStopRule, AsWritten };

// An exception carrying a message text for the user. text: what a start of this one file shows.
// reason: why, and what the user can do, naming none of the file's own paths or facts, so that the
// box of a start of several tells it once for all the files it holds (empty: the text names no
// file, and serves as the reason). detail: what the reason says of this file alone (the first
// character replaced, the other file that took its name), which the box tells with its name.
class TMessageException : public std::exception {
public:
    explicit TMessageException(std::u16string text, std::u16string reason = {}, TTextEnd end = TTextEnd::FullStopRule,
                               std::u16string detail = {})
        : text_(std::move(text)), reason_(std::move(reason)), detail_(std::move(detail)), end_(end) {}
    const std::u16string& Text() const noexcept { return text_; }
    const std::u16string& Reason() const noexcept { return reason_; }
    const std::u16string& Detail() const noexcept { return detail_; }
    TTextEnd End() const noexcept { return end_; }

private:
    std::u16string text_, reason_, detail_;
    TTextEnd end_;
};

class TFailure : public TMessageException {
public:
    using TMessageException::TMessageException;
    const char* what() const noexcept override { return "zarn failure"; }
};

// The work was done, with something the user must know of (characters that the output could not
// hold were replaced). Raised once the work is complete; the shell shows it with the warning icon.
class TWarning : public TMessageException {
public:
    using TMessageException::TMessageException;
    const char* what() const noexcept override { return "zarn warning"; }
};

// The report of one start, kept by the application shell. The dispatch runs the work for each file
// of the start through Guard, which takes what that work raises (TFailure, TWarning, anything else
// as a failure for which the shell has a text of its own) into the report, so that the next file is
// worked on all the same; then Show shows the report in one box and returns when the user has
// dismissed it (nothing when it holds nothing). file and output: the full paths of the input and of
// its output, which name the file in the box. names: how many of the names given are this file
// (a name given twice is one file, stamped once). leftOut: the names given that are no file (a
// folder, a name that is not there), which the start passed over.
class TStartReport {
public:
    virtual void Guard(const std::u16string& file, const std::u16string& output, std::size_t names,
                       const std::function<void()>& work) = 0;
    virtual void Show(std::size_t leftOut) = 0;

protected:
    ~TStartReport() = default;
};

}  // namespace zarn
