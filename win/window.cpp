/*
 * Registers a window class and creates a window of it, throwing a TFailure with the system's text
 * when either step fails.
 */
#include "win/window.h"

#include "win/failure.h"
#include "win/messages.h"
#include "win/utf16.h"

namespace zarn {

namespace {

// The failure carries an empty reason, and its text ends as the string table writes it.
[[noreturn]] void FailWindow(DWORD error) {
    // Error 0 has a text that reads "succeeded": only a real error is told.
    const std::u16string system = Aside(error != 0 ? SystemMessage(error) : std::u16string());
    throw TFailure(FillMessage(LoadMessage(IDS_WINDOW_FAILED), {system}), {}, TTextEnd::AsWritten);
}

}  // namespace

TWindowHandle CreateClassWindow(const WNDCLASSEXW& windowClass, DWORD exStyle, const std::u16string& text, DWORD style,
                                RECT frame, HWND owner) {
    // A class already registered, for instance by an earlier call with the same class, is used
    // again and does not fail.
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        FailWindow(GetLastError());
    }
    TWindowHandle window(CreateWindowExW(exStyle, windowClass.lpszClassName, Wide(text), style, frame.left, frame.top,
                                         frame.right - frame.left, frame.bottom - frame.top, owner, nullptr,
                                         windowClass.hInstance, nullptr));
    // The returned handle owns the window and destroys it when the handle goes.
    if (!window) FailWindow(GetLastError());
    return window;
}

}  // namespace zarn
