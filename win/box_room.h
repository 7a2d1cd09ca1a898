// The room for the text of a message box on a monitor, measured as the system lays the text out.
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

#include "win/handle.h"

namespace zarn {

// A message box wraps its text at a width of its own and grows with it: on Windows since Vista
// about 278 dialog units of the message font, under Wine 176 (the text of its box template). The
// text is measured at the narrower, in the message font (SPI_GETNONCLIENTMETRICS), and the box,
// with its caption, frame, margins and button, must fit the monitor's work area.
class TBoxRoom {
public:
    explicit TBoxRoom(HMONITOR monitor);
    // The same, with the room for the text given in pixels (across, down) instead of the
    // monitor's: for a test.
    TBoxRoom(HMONITOR monitor, SIZE room);
    TBoxRoom(const TBoxRoom&) = delete;
    TBoxRoom& operator=(const TBoxRoom&) = delete;
    ~TBoxRoom();

    // Whether the text, wrapped and broken as a message box does it, fits; true where nothing
    // could be measured (the box then lays it out as it can).
    bool Holds(std::u16string_view text) const;
    // The size of the text so wrapped, in pixels; nothing where it could not be measured.
    std::optional<SIZE> Measure(std::u16string_view text) const;

private:
    TDcHandle dc_;
    TGdiObjectHandle font_;
    HGDIOBJ previousFont_ = nullptr;
    int wrapWidth_ = 0, textHeight_ = 0, textWidth_ = 0;  // pixels: where the text wraps, the room it may take
};

}  // namespace zarn
