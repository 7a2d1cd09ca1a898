#include "win/box_room.h"

#include "win/utf16.h"

namespace zarn {

namespace {

constexpr int kWrapUnits = 176;  // dialog units across at which a message box wraps, at the narrowest
// Dialog units down besides the text: the margins above and below it, the button and its margins.
constexpr int kBesideTextUnits = 7 + 7 + 14 + 7 + 7;

}  // namespace

TBoxRoom::TBoxRoom(HMONITOR monitor) : dc_(CreateCompatibleDC(nullptr)) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!dc_ || !SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) ||
        !GetMonitorInfoW(monitor, &info)) {
        return;
    }
    font_ = TGdiObjectHandle(CreateFontIndirectW(&metrics.lfMessageFont));
    if (!font_) return;
    previousFont_ = SelectObject(dc_.Get(), font_.Get());
    // The dialog base units of the font, as dialogs work them out.
    TEXTMETRICW text{};
    SIZE letters{};
    static const wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    if (!GetTextMetricsW(dc_.Get(), &text) || !GetTextExtentPoint32W(dc_.Get(), kLetters, 52, &letters)) return;
    const int unitWidth = (letters.cx / 26 + 1) / 2, unitHeight = text.tmHeight;
    const RECT& work = info.rcWork;
    const int frameWidth = 2 * (GetSystemMetrics(SM_CXFIXEDFRAME) + GetSystemMetrics(SM_CXEDGE));
    const int frameHeight = 2 * (GetSystemMetrics(SM_CYFIXEDFRAME) + GetSystemMetrics(SM_CYEDGE)) + GetSystemMetrics(SM_CYCAPTION);
    wrapWidth_ = MulDiv(kWrapUnits, unitWidth, 4);
    // The icon and the margins beside the text take about 32 + 3 * 7 dialog units across.
    textWidth_ = work.right - work.left - frameWidth - GetSystemMetrics(SM_CXICON) - MulDiv(3 * 7, unitWidth, 4);
    textHeight_ = work.bottom - work.top - frameHeight - MulDiv(kBesideTextUnits, unitHeight, 8);
}

TBoxRoom::TBoxRoom(HMONITOR monitor, SIZE room) : TBoxRoom(monitor) {
    textWidth_ = room.cx;
    textHeight_ = room.cy;
}

TBoxRoom::~TBoxRoom() {
    if (previousFont_ != nullptr) SelectObject(dc_.Get(), previousFont_);
}

bool TBoxRoom::Holds(std::u16string_view text) const {
    const std::optional<SIZE> size = Measure(text);
    return !size || (size->cy <= textHeight_ && size->cx <= textWidth_);
}

std::optional<SIZE> TBoxRoom::Measure(std::u16string_view text) const {
    if (wrapWidth_ <= 0) return std::nullopt;
    RECT rect{0, 0, wrapWidth_, 0};
    if (DrawTextW(dc_.Get(), Wide(text.data()), static_cast<int>(text.size()), &rect,
                  DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_LEFT) == 0) {
        return std::nullopt;
    }
    return SIZE{rect.right, rect.bottom};
}

}  // namespace zarn
