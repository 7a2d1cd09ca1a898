/*
 * Builds the hidden main window from a form description stored as an RCDATA resource, then runs
 * the start itself. The constructor reads the resource and applies each property through
 * SetProperty, which checks each value's type and accepted identifiers and otherwise fails as a
 * damaged program. DoCreate then runs the OnCreate handler, FormCreate, and only afterwards does
 * CreateSystemWindow use the stored position, size, caption and colour. FormCreate stamps the
 * existing files named on the command line, sends each file's outcome to the shell's report, shows
 * the report, and ends the message loop.
 */
#include "stamp/F01.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

#include "stamp/command_line.h"
#include "stamp/path_rules.h"
#include "stamp/stamp_run.h"
#include "win/failure.h"
#include "win/messages.h"
#include "win/paths.h"
#include "win/utf16.h"
#include "win/window.h"

namespace zarn {

namespace {

// True when the path names an existing file, not a folder, as the system sees the path.
bool IsExistingFile(const std::u16string& typed) {
    const std::u16string path = LongPath(typed);
    const DWORD attributes = GetFileAttributesW(Wide(path));
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    const DWORD error = GetLastError();
    // A missing path or an invalid name means no file. For any other error, such as denied access,
    // a search for the path decides: true only where it finds an entry that is not a folder.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) return false;
    WIN32_FIND_DATAW found;
    const TFindHandle search(FindFirstFileW(Wide(path), &found));
    return search && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Each byte becomes one UTF-16 unit of the same value.
std::u16string Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// The program file itself is damaged: nothing was done to any file.
TFailure Damaged(std::u16string_view what) {
    // AsWritten makes the shell show this text as it stands, without the failure report's full
    // stop.
    return TFailure(FillMessage(LoadMessage(IDS_DAMAGED), {what}), {}, TTextEnd::AsWritten);
}

// This never returns, so callers such as IdentifierValue may end without a return.
[[noreturn]] void FailProperty(UINT id, std::string_view name) { throw Damaged(FillMessage(LoadMessage(id), {Ascii(name)})); }

template <class T>
const T& ValueOf(const TFormProperty& property) {
    // A value of another type than expected, such as a string given for Left, fails as an invalid
    // value that names the property.
    const T* value = std::get_if<T>(&property.value);
    if (value == nullptr) FailProperty(IDS_INVALID_PROPERTY_VALUE, property.name);
    return *value;
}

int IdentifierValue(const TFormProperty& property, std::initializer_list<std::pair<const char*, int>> known) {
    const std::string& name = ValueOf<TIdentifier>(property).name;
    // The search is linear, and an identifier missing from the table falls through to the throw
    // below.
    for (const auto& [identifier, value] : known) {
        if (name == identifier) return value;
    }
    FailProperty(IDS_INVALID_PROPERTY_VALUE, property.name);
}

// Maps a colour identifier to a system colour index, which CreateSystemWindow passes to
// GetSysColorBrush.
constexpr std::initializer_list<std::pair<const char*, int>> kColors = {
    {"clBtnFace", COLOR_BTNFACE}, {"clWindow", COLOR_WINDOW}, {"clWindowText", COLOR_WINDOWTEXT},
    {"clBtnText", COLOR_BTNTEXT}};
constexpr std::initializer_list<std::pair<const char*, int>> kCharsets = {
    {"DEFAULT_CHARSET", DEFAULT_CHARSET}, {"ANSI_CHARSET", ANSI_CHARSET}, {"SHIFTJIS_CHARSET", SHIFTJIS_CHARSET}};
constexpr const char* kFontStyles[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

}  // namespace

TTFZarn::TTFZarn(HINSTANCE instance, const TStartupSettings& settings, TStartReport& report)
    : instance_(instance), settings_(settings), report_(report) {
    const HRSRC resource = FindResourceW(instance, L"TTFZarn", MAKEINTRESOURCEW(10));  // RT_RCDATA
    const HGLOBAL loaded = resource != nullptr ? LoadResource(instance, resource) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    // A null from any of the three lookups is told as a missing resource.
    if (bytes == nullptr) throw Damaged(FillMessage(LoadMessage(IDS_RESOURCE_NOT_FOUND), {u"TTFZarn"}));
    const std::u16string corrupt = FillMessage(LoadMessage(IDS_RESOURCE_CORRUPT), {u"TTFZarn"});
    TFormDescription form;
    try {
        // A failure from ReadForm is thrown again as a damaged program, so any unreadable form
        // gets the same message.
        form = ReadForm(std::string_view(static_cast<const char*>(bytes), SizeofResource(instance, resource)), corrupt);
    } catch (const TFailure&) {
        throw Damaged(corrupt);
    }
    if (form.className != "TTFZarn") throw Damaged(corrupt);
    // Properties are applied in stored order, so a repeated name keeps its last value. The first
    // bad property throws out of the constructor.
    for (const TFormProperty& property : form.properties) SetProperty(property);
}

void TTFZarn::SetProperty(const TFormProperty& property) {
    const std::string& name = property.name;
    if (name == "Left") left_ = ValueOf<std::int32_t>(property);
    else if (name == "Top") top_ = ValueOf<std::int32_t>(property);
    else if (name == "Caption") caption_ = ValueOf<std::u16string>(property);
    else if (name == "ClientHeight") clientHeight_ = ValueOf<std::int32_t>(property);
    else if (name == "ClientWidth") clientWidth_ = ValueOf<std::int32_t>(property);
    else if (name == "Color") color_ = IdentifierValue(property, kColors);
    else if (name == "Font.Charset") font_.charset = IdentifierValue(property, kCharsets);
    else if (name == "Font.Color") font_.color = IdentifierValue(property, kColors);
    else if (name == "Font.Height") font_.height = ValueOf<std::int32_t>(property);
    else if (name == "Font.Name") font_.name = ValueOf<std::u16string>(property);
    else if (name == "Font.Style") {
        // Every member is checked before font_.style is assigned, so a rejected set is never
        // stored.
        for (const std::string& style : ValueOf<TSetValue>(property)) {
            if (std::none_of(std::begin(kFontStyles), std::end(kFontStyles), [&](const char* s) { return style == s; })) {
                FailProperty(IDS_INVALID_PROPERTY_VALUE, name);
            }
        }
        font_.style = ValueOf<TSetValue>(property);
    } else if (name == "OldCreateOrder") oldCreateOrder_ = ValueOf<bool>(property);
    else if (name == "OnCreate") {
        // The handlers the class publishes, by name.
        const std::string& handler = ValueOf<TIdentifier>(property).name;
        // FormCreate is the only handler name accepted.
        if (handler != "FormCreate") FailProperty(IDS_METHOD_NOT_FOUND, handler);
        onCreate_ = &TTFZarn::FormCreate;
    } else if (name == "PixelsPerInch") pixelsPerInch_ = ValueOf<std::int32_t>(property);
    else if (name == "TextHeight") textHeight_ = ValueOf<std::int32_t>(property);
    else FailProperty(IDS_UNKNOWN_PROPERTY, name);
}

void TTFZarn::DoCreate() {
    // Without an OnCreate property, this does nothing.
    if (onCreate_ != nullptr) (this->*onCreate_)();
}

void TTFZarn::CreateSystemWindow(HWND owner) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;  // the window handles no message itself
    windowClass.hInstance = instance_;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(color_);
    windowClass.lpszClassName = L"TTFZarn";
    const DWORD style = WS_OVERLAPPEDWINDOW;  // never WS_VISIBLE
    RECT frame{0, 0, clientWidth_, clientHeight_};
    // This grows the client rectangle to the full frame, whose left and top go negative. For
    // example, if it becomes {-8,-31,408,308}, the offset adds (left_+8, top_+31), which puts the
    // frame's corner at (Left, Top).
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    OffsetRect(&frame, left_ - frame.left, top_ - frame.top);
    window_ = CreateClassWindow(windowClass, 0, caption_, style, frame, owner);
}

void TTFZarn::FormCreate() {
    const std::vector<std::u16string> arguments = SplitCommandLine(U16(GetCommandLineW()));
    if (arguments.empty()) {
        // With no arguments there is only the beep, and no report.
        Beep(2000, 100);
    } else {
        std::vector<std::u16string> files;
        // Arguments that are no existing file are dropped. With 5 arguments of which 3 are files,
        // Show gets 2.
        std::copy_if(arguments.begin(), arguments.end(), std::back_inserter(files), IsExistingFile);
        TStampRun run(FolderOf(ProgramPath()), settings_, files);
        for (std::size_t file = 0; file < run.Count(); ++file) {
            // Guard runs the stamp at once and records its outcome, so a failing file does not
            // stop the files after it.
            report_.Guard(run.InputOf(file), run.OutputOf(file), run.NamesOf(file), [&] { run.Stamp(file); });
        }
        report_.Show(arguments.size() - files.size());
    }
    // This is posted in both branches, so the message loop ends once the start has been handled.
    PostQuitMessage(0);
}

}  // namespace zarn
