// Filling a message's placeholders. Platform-free; text is UTF-16.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zarn {

// A message template with its "%s" placeholders filled in order; those past the values stay.
inline std::u16string FillMessage(std::u16string_view format, std::initializer_list<std::u16string_view> values) {
    std::u16string text;
    auto value = values.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u's' && value != values.end()) {
            text += *value++;
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

// A number in decimal digits, as a message's value.
inline std::u16string Decimal(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// The text a failure report shows: one full stop appended when the text is not empty and its
// last UTF-16 code unit is above U+002E.
inline std::u16string ReportText(std::u16string_view message) {
    std::u16string text(message);
    if (!text.empty() && text.back() > u'.') text += u'.';
    return text;
}

}  // namespace zarn
