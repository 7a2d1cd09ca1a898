#include "app/shell.h"

#include <algorithm>
#include <vector>

#include "app/shell_text.h"
#include "stamp/F01.h"
#include "win/box_room.h"
#include "win/failure.h"
#include "win/file_access.h"
#include "win/handle.h"
#include "win/messages.h"
#include "win/paths.h"
#include "win/utf16.h"
#include "win/window.h"

namespace zarn {

namespace {

// From the program path as a buffer of 256 units holds it: at most 255 units and the terminator.
std::u16string ProgramTitle() { return ApplicationTitle(std::u16string_view(ProgramPath()).substr(0, 255)); }

// Writes the list of a start (UTF-16 text) beside the program, as UTF-8 with its mark, under a
// name of its own: the start's time, with a number added where that name is taken, so that it
// never replaces a file. Marked for deletion until it is written whole. Returns the line of the
// box that tells where it is, or that it could not be written.
std::u16string WriteStartList(const std::u16string& text) {
    const std::u16string program = ProgramPath();
    const std::u16string folder = program.substr(0, program.find_last_of(u"\\") + 1);
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t stamp[32];
    wsprintfW(stamp, L"%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    std::u16string path;
    TFileHandle list;
    DWORD error = ERROR_SUCCESS;
    for (unsigned number = 1; number <= 100 && !list; ++number) {
        // "zarn 一覧 <time>[ (n)].txt"
        path = folder + u"zarn \u4E00\u89A7 " + std::u16string(U16(stamp)) +
               (number == 1 ? u"" : u" (" + Decimal(number) + u")") + u".txt";
        list = CreateExclusive(LongPath(path));
        error = list ? ERROR_SUCCESS : GetLastError();
        if (!list && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    if (list) {
        MarkForDeletion(list.Get(), true);
        std::string bytes = "\xEF\xBB\xBF";
        const int count = WideCharToMultiByte(CP_UTF8, 0, Wide(text.data()), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
        bytes.resize(3 + static_cast<std::size_t>(count));
        WideCharToMultiByte(CP_UTF8, 0, Wide(text.data()), static_cast<int>(text.size()), bytes.data() + 3, count, nullptr, nullptr);
        DWORD written = 0;
        if (WriteFile(list.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size() &&
            FlushFileBuffers(list.Get()) && MarkForDeletion(list.Get(), false)) {
            return FillMessage(LoadMessage(IDS_LIST_WRITTEN), {path});
        }
        error = GetLastError();
    }
    return FillMessage(LoadMessage(IDS_LIST_FAILED), {path, Aside(SystemMessage(error))});
}

POINT Centre(const RECT& rect) { return {rect.left + (rect.right - rect.left) / 2, rect.top + (rect.bottom - rect.top) / 2}; }

void MoveWithoutSizing(HWND window, POINT position) {
    SetWindowPos(window, nullptr, position.x, position.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

struct TDisabling {
    HWND active;
    std::vector<HWND> disabled;
};

BOOL CALLBACK DisableWindow(HWND window, LPARAM context) {
    auto& disabling = *reinterpret_cast<TDisabling*>(context);
    if (window != disabling.active && IsWindowVisible(window) && IsWindowEnabled(window)) {
        EnableWindow(window, FALSE);
        disabling.disabled.push_back(window);
    }
    return TRUE;
}

// A message's text as its box shows it: the platform's with the failure report's full stop, the
// program's own as written.
std::u16string Shown(const TMessageException& told) {
    return told.End() == TTextEnd::FullStopRule ? ReportText(told.Text()) : told.Text();
}

}  // namespace

std::u16string ApplicationTitle(std::u16string_view programPath) {
    std::u16string title = TitleStem(programPath);
    if (!title.empty()) {
        wchar_t* first = Wide(title.data());
        CharLowerW(CharNextW(first));  // in place, up to the terminating NUL
    }
    return title;
}

TShell::TShell(HINSTANCE instance, const TStartupSettings& settings)
    : instance_(instance), settings_(settings), title_(ProgramTitle()) {
    icon_ = LoadIconW(instance, L"MAINICON");
}

int TShell::Run() {
    try {
        CreateApplicationWindow();
    } catch (const TFailure& failure) {
        ReportFailure(Shown(failure));
        return 0;
    }
    return RunApplication();
}

// Hidden, no size, at the centre of the primary screen.
void TShell::CreateApplicationWindow() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance_;
    windowClass.hIcon = icon_;
    windowClass.lpszClassName = L"TZarnApplication";
    const POINT centre{GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2};
    applicationWindow_ = CreateClassWindow(windowClass, WS_EX_TOOLWINDOW, title_,
                                           WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS,
                                           RECT{centre.x, centre.y, centre.x, centre.y}, nullptr);
}

int TShell::RunApplication() {
    const HWND application = applicationWindow_.Get();
    try {
        // The main window, not the application window, would stand on the task bar: the
        // application window keeps its tool-window style and loses its text. Showing the main
        // window is off: nothing below shows it.
        SetWindowTextW(application, L"");

        TTFZarn form(instance_, settings_, *this);
        try {
            form.DoCreate();
        } catch (const TFailure& failure) {
            ReportFailure(Shown(failure));
            PostQuitMessage(0);
        } catch (...) {
            ReportFailure(u"");
            PostQuitMessage(0);
        }
        form.CreateSystemWindow(application);
        SetWindowLongW(application, GWL_EXSTYLE, GetWindowLongW(application, GWL_EXSTYLE) | WS_EX_NOACTIVATE);
        // Nothing is shown: the stored properties do not ask for it and showing is switched off.
        RunMessageLoop();
    } catch (const TFailure& failure) {
        ReportFailure(Shown(failure));
    } catch (...) {
        ReportFailure(u"");
    }
    return 0;
}

void TShell::RunMessageLoop() {
    for (;;) {
        MSG message;
        // Mouse messages first, then any other.
        if (PeekMessageW(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE) ||
            PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return;
            try {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            } catch (const TFailure& failure) {
                ReportFailure(Shown(failure));
            } catch (...) {
                ReportFailure(u"");
            }
        } else {
            WaitMessage();
        }
    }
}

TReportEntry EntryOfWork(const std::u16string& file, const std::u16string& output, std::size_t names,
                         const std::function<void()>& work) {
    const auto entry = [&](TReportEntry::TOutcome outcome, const TMessageException& told) {
        return TReportEntry{outcome, Shown(told), told.Reason(), file, output, names, told.Detail()};
    };
    const auto unexpected = [&] { return entry(TReportEntry::Undated, NotDated(file, LoadMessage(IDS_UNEXPECTED))); };
    try {
        work();
    } catch (const TWarning& warning) {
        return entry(TReportEntry::Warned, warning);
    } catch (const TFailure& failure) {
        return failure.Text().empty() ? unexpected() : entry(TReportEntry::Undated, failure);
    } catch (...) {
        return unexpected();
    }
    return TReportEntry{TReportEntry::Dated, {}, {}, file, output, names};
}

void TShell::Guard(const std::u16string& file, const std::u16string& output, std::size_t names,
                   const std::function<void()>& work) {
    report_.push_back(EntryOfWork(file, output, names, work));
}

// With the stop icon where a file got no date, else the warning icon; nothing where every file got
// its date without a word.
void TShell::Show(std::size_t leftOut) {
    const std::vector<TReportEntry> report = std::move(report_);
    report_.clear();
    const auto has = [&](TReportEntry::TOutcome outcome) {
        return std::any_of(report.begin(), report.end(), [&](const TReportEntry& entry) { return entry.outcome == outcome; });
    };
    if (!has(TReportEntry::Undated) && !has(TReportEntry::Warned)) return;
    const TReportTexts texts{LoadMessage(IDS_START_SUMMARY), LoadMessage(IDS_LEFT_OUT),     LoadMessage(IDS_UNDATED_FILES),
                             LoadMessage(IDS_WARNED_FILES),  LoadMessage(IDS_GROUP),        LoadMessage(IDS_FOLDER_FILES),
                             LoadMessage(IDS_MORE_NAMES),    LoadMessage(IDS_FOLDERS),      LoadMessage(IDS_GIVEN)};
    const TBoxRoom room(MonitorFromWindow(BoxOwner(), MONITOR_DEFAULTTOPRIMARY));
    const std::u16string text = StartReportText(
        report, leftOut, texts, [&](std::u16string_view shown) { return room.Holds(shown); },
        [&] { return WriteStartList(StartListText(report, leftOut, texts)); });
    ShowBox(text, has(TReportEntry::Undated) ? MB_ICONERROR : MB_ICONWARNING);
}

// The failure's text as shown, with the stop icon.
void TShell::ReportFailure(const std::u16string& text) { ShowBox(text, MB_ICONERROR); }

// The thread's active window, else the last active popup of the application window.
HWND TShell::ActiveWindow() const {
    const HWND active = GetActiveWindow();
    return active != nullptr ? active : GetLastActivePopup(applicationWindow_.Get());
}

// The active window, else the application window.
HWND TShell::BoxOwner() const {
    const HWND active = ActiveWindow();
    return active != nullptr ? active : applicationWindow_.Get();
}

// Shows one message box with the text, the title as caption, one OK button and the icon, owned by
// the active window, with the thread's other windows disabled meanwhile. Returns when the user has
// dismissed it.
void TShell::ShowBox(const std::u16string& text, UINT icon) {
    const HWND application = applicationWindow_.Get();
    const HWND active = ActiveWindow();
    const HWND owner = BoxOwner();

    // Bring the application window to the active window's monitor, so the box shows there.
    RECT remembered{};
    bool moved = false;
    const HMONITOR activeMonitor = MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST);
    if (activeMonitor != MonitorFromWindow(application, MONITOR_DEFAULTTONEAREST)) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (GetWindowRect(application, &remembered) && GetMonitorInfoW(activeMonitor, &monitor)) {
            MoveWithoutSizing(application, Centre(monitor.rcMonitor));
            moved = true;
        }
    }
    TDisabling disabling{active, {}};
    EnumThreadWindows(GetCurrentThreadId(), DisableWindow, reinterpret_cast<LPARAM>(&disabling));

    MessageBoxW(owner, Wide(text), Wide(title_), MB_OK | icon);

    if (moved) MoveWithoutSizing(application, Centre(remembered));
    for (HWND window : disabling.disabled) EnableWindow(window, TRUE);
    SetActiveWindow(active);
}

}  // namespace zarn
