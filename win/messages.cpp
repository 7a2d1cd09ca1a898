#include "win/messages.h"

#include <algorithm>
#include <string>

#include "win/paths.h"
#include "win/utf16.h"

namespace zarn {

namespace {

// Error codes by what they mean to the user. A full disk; a share gone while in use (the network
// name deleted, an unexpected network error, the network path not found); a file only in the
// cloud that its provider could not bring (not running, not in sync, offline, failed to sign in,
// the network unavailable, pinned, ended, timed out: 362, 380, 388, 389, 391, 395, 404, 426).
constexpr DWORD kDiskFull[] = {ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL};
constexpr DWORD kNetworkGone[] = {ERROR_NETNAME_DELETED, ERROR_UNEXP_NET_ERR, ERROR_BAD_NETPATH};
constexpr DWORD kCloudFile[] = {362, 380, 388, 389, 391, 395, 404, 426};

template <std::size_t N>
bool IsOneOf(DWORD error, const DWORD (&codes)[N]) {
    return std::find(std::begin(codes), std::end(codes), error) != std::end(codes);
}

// The system's text for an error as an aside, or its code where the system has no text for it.
std::u16string ErrorAside(DWORD error) {
    const std::u16string system = SystemMessage(error);
    if (!system.empty()) return Aside(system);
    const std::string code = std::to_string(error);
    return u" (\u30A8\u30E9\u30FC \u30B3\u30FC\u30C9 " + std::u16string(code.begin(), code.end()) + u")";  // エラー コード
}

// The platform's text as a start of one file shows it, with the reason on a line beneath.
TFailure WithReasonBeneath(const std::u16string& text, const std::u16string& reason) {
    return TFailure(ReportText(text) + u"\n" + reason, reason, TTextEnd::AsWritten);
}

// zarn.exe's folder as a reason names it: the folder of the output, a drive's root with its
// separator.
std::u16string FolderOf(const std::u16string& path) {
    const std::u16string full = FullPath(path);
    const std::size_t split = full.find_last_of(u"\\");
    const std::u16string folder = full.substr(0, split == std::u16string::npos ? 0 : split);
    return folder.size() == 2 && folder[1] == u':' ? folder + u"\\" : folder;
}

}  // namespace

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
    // A name that Windows keeps for a device (AUX, CON, COM1, ...: the system makes its full path
    // the device's), which no program holds: it wants another name.
    const bool device = error == ERROR_BAD_DEVICE || FullPath(path).starts_with(u"\\\\.\\");
    return TFailure(FillMessage(LoadMessage(IDS_OPEN_FAILED), {NamedPath(path), system}),
                    FillMessage(LoadMessage(device ? IDS_OPEN_DEVICE_REASON : IDS_OPEN_REASON), {Aside(system)}));
}

TFailure CreateFailure(const std::u16string& path, DWORD error, TCreateMet met) {
    const std::u16string text = FillMessage(LoadMessage(IDS_CREATE_FAILED), {FullPath(path), SystemMessage(error)});
    const UINT reason = met == TCreateMet::GuardedFolder ? IDS_CREATE_GUARDED_REASON
                        : met == TCreateMet::Refused     ? IDS_CREATE_REFUSED_REASON
                        : met == TCreateMet::Held        ? IDS_CREATE_HELD_REASON
                                                         : IDS_CREATE_REASON;
    const std::u16string told = FillMessage(LoadMessage(reason), {FolderOf(path), ErrorAside(error)});
    return met == TCreateMet::Error ? TFailure(text, told) : WithReasonBeneath(text, told);
}

TFailure ReadFailure(DWORD error) {
    const UINT reason = IsOneOf(error, kCloudFile) ? IDS_READ_CLOUD_REASON : IsOneOf(error, kNetworkGone) ? IDS_READ_NETWORK_REASON
                                                                                                          : IDS_READ_REASON;
    return WithReasonBeneath(LoadMessage(IDS_READ_FAILED), FillMessage(LoadMessage(reason), {ErrorAside(error)}));
}

TFailure WriteFailure(DWORD error) {
    const UINT reason = IsOneOf(error, kDiskFull) ? IDS_WRITE_REASON : IsOneOf(error, kNetworkGone) ? IDS_WRITE_NETWORK_REASON
                                                                                                   : IDS_WRITE_OTHER_REASON;
    return WithReasonBeneath(LoadMessage(IDS_WRITE_FAILED), FillMessage(LoadMessage(reason), {ErrorAside(error)}));
}

TFailure CodePageFailure() { return TFailure(LoadMessage(IDS_CODE_PAGE_INVALID), LoadMessage(IDS_CODE_PAGE_REASON)); }

TFailure DateFailure() { return TFailure(LoadMessage(IDS_DATE_INVALID), LoadMessage(IDS_DATE_REASON)); }

TFailure NotDated(const std::u16string& file, const std::u16string& reason, const std::u16string& kind,
                  const std::u16string& detail) {
    return TFailure(FillMessage(LoadMessage(IDS_NOT_DATED), {file, reason}), kind.empty() ? reason : kind, TTextEnd::AsWritten,
                    detail);
}

}  // namespace zarn
