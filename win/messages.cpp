#include "win/messages.h"

#include "win/paths.h"
#include "win/utf16.h"

namespace zarn {

std::u16string LoadMessage(UINT id) {
    const wchar_t* text = nullptr;
    // With a zero buffer size the call hands out a pointer into the resource itself.
    const int length = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 ? std::u16string(U16(text, static_cast<std::size_t>(length))) : std::u16string();
}

std::u16string SystemMessage(DWORD error) {
    wchar_t buffer[256];
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr, error, 0,
        buffer, 256, nullptr);
    std::u16string text(U16(buffer, length));
    while (!text.empty() && (text.back() <= u' ' || text.back() == u'.')) text.pop_back();
    return text;
}

std::u16string Aside(std::u16string_view text) {
    if (!text.empty() && text.back() == u'\u3002') text.remove_suffix(1);
    return text.empty() ? std::u16string() : u" (" + std::u16string(text) + u")";
}

TFailure OpenFailure(const std::u16string& path, DWORD error) {
    const std::u16string system = SystemMessage(error);
    return TFailure(FillMessage(LoadMessage(IDS_OPEN_FAILED), {NamedPath(path), system}),
                    FillMessage(LoadMessage(IDS_OPEN_REASON), {Aside(system)}));
}

TFailure CreateFailure(const std::u16string& path, DWORD error) {
    const std::u16string system = SystemMessage(error);
    return TFailure(FillMessage(LoadMessage(IDS_CREATE_FAILED), {FullPath(path), system}),
                    FillMessage(LoadMessage(IDS_CREATE_REASON), {Aside(system)}));
}

TFailure ReadFailure() { return TFailure(LoadMessage(IDS_READ_FAILED), LoadMessage(IDS_READ_REASON)); }

TFailure WriteFailure() { return TFailure(LoadMessage(IDS_WRITE_FAILED), LoadMessage(IDS_WRITE_REASON)); }

TFailure CodePageFailure() { return TFailure(LoadMessage(IDS_CODE_PAGE_INVALID), LoadMessage(IDS_CODE_PAGE_REASON)); }

TFailure DateFailure() { return TFailure(LoadMessage(IDS_DATE_INVALID), LoadMessage(IDS_DATE_REASON)); }

TFailure NotDated(const std::u16string& file, const std::u16string& reason) {
    return TFailure(FillMessage(LoadMessage(IDS_NOT_DATED), {file, reason}), reason, TTextEnd::AsWritten);
}

}  // namespace zarn
