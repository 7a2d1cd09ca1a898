// The application shell: a windowless desktop application around the main window, and the one
// place where failures are shown to the user.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell_text.h"
#include "stamp/startup_settings.h"
#include "win/failure.h"
#include "win/handle.h"

namespace zarn {

// The application title for a program path: the file name up to its first full stop, with every
// character after the first in lower case by the system's case mapping.
std::u16string ApplicationTitle(std::u16string_view programPath);

// Runs the work of one file of a start: what became of the file, and what the box tells of it. A
// failure without text of its own, or anything else raised (out of memory, say), is told as an
// unexpected error that names the file.
TReportEntry EntryOfWork(const std::u16string& file, const std::u16string& output, std::size_t names,
                         const std::function<void()>& work);

class TShell final : private TStartReport {
public:
    // Sets up the application: the title from the program file's name and the icon MAINICON.
    // settings: what start-up fixed, for the main window.
    TShell(HINSTANCE instance, const TStartupSettings& settings);

    // Creates the hidden application window, then the hidden main window, whose creation handler
    // runs the start-up dispatch, then runs the message loop until the end request. Every failure
    // is reported here, and the warnings of files that lost characters or a byte: those of the
    // files of the start in one box. Returns the exit code, 0.
    int Run();

private:
    void Guard(const std::u16string& file, const std::u16string& output, std::size_t names,
               const std::function<void()>& work) override;
    void Show(std::size_t leftOut) override;
    void CreateApplicationWindow();
    int RunApplication();
    void ReportFailure(const std::u16string& text);
    void ShowBox(const std::u16string& text, UINT icon);
    HWND ActiveWindow() const;
    HWND BoxOwner() const;
    void RunMessageLoop();

    HINSTANCE instance_;
    TStartupSettings settings_;
    std::u16string title_;
    HICON icon_ = nullptr;
    TWindowHandle applicationWindow_;
    std::vector<TReportEntry> report_;  // every file of the start, in the order of the arguments
};

}  // namespace zarn
