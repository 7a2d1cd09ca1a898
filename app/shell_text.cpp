#include "app/shell_text.h"

#include <algorithm>
#include <string>

#include "win/message_text.h"

namespace zarn {

namespace {

std::u16string Decimal(std::size_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// Two columns for a unit of the East Asian wide forms (CJK, kana, Hangul, fullwidth forms but the
// halfwidth katakana), one for any other; a surrogate pair counts its two units.
std::size_t Columns(char16_t unit) {
    const bool wide = (unit >= 0x1100 && unit <= 0x115F) || (unit >= 0x2E80 && unit <= 0xA4CF) ||
                      (unit >= 0xAC00 && unit <= 0xD7A3) || (unit >= 0xF900 && unit <= 0xFAFF) ||
                      (unit >= 0xFE30 && unit <= 0xFE4F) || (unit >= 0xFF00 && unit <= 0xFF60) ||
                      (unit >= 0xFFE0 && unit <= 0xFFE6);
    return wide ? 2 : 1;
}

// A file's paragraph: the text as the box shows it, under a line naming the file where it names
// neither the file nor its output.
std::u16string Paragraph(const TReportEntry& entry, const TReportTexts& texts) {
    const std::u16string text = entry.failure ? ReportText(entry.text) : entry.text;
    const auto names = [&](const std::u16string& path) { return !path.empty() && text.find(path) != std::u16string::npos; };
    if (names(entry.file) || names(entry.output)) return text;
    std::u16string about = FillMessage(texts.aboutFile, {entry.file});
    if (!text.empty()) about.append(u"\n").append(text);
    return about;
}

std::u16string NameLine(const TReportEntry& entry) { return std::u16string(u"\"").append(entry.file).append(u"\""); }

}  // namespace

std::u16string TitleStem(std::u16string_view programPath) {
    const std::size_t slash = programPath.rfind(u'\\');
    std::u16string_view name = slash == std::u16string_view::npos ? programPath : programPath.substr(slash + 1);
    return std::u16string(name.substr(0, name.find(u'.')));
}

std::u16string ReportText(std::u16string_view message) {
    std::u16string text(message);
    if (!text.empty() && text.back() > u'.') text += u'.';
    return text;
}

std::size_t BoxLines(std::u16string_view text) {
    std::size_t lines = 0;
    for (std::size_t begin = 0;;) {
        const std::size_t end = std::min(text.find(u'\n', begin), text.size());
        std::size_t columns = 0;
        for (std::size_t i = begin; i < end; ++i) columns += Columns(text[i]);
        lines += std::max<std::size_t>(1, (columns + kBoxColumns - 1) / kBoxColumns);
        if (end == text.size()) return lines;
        begin = end + 1;
    }
}

std::u16string StartReportText(std::size_t files, const std::vector<TReportEntry>& entries, const TReportTexts& texts) {
    if (files == 1 && entries.size() == 1) return entries[0].failure ? ReportText(entries[0].text) : entries[0].text;
    std::vector<const TReportEntry*> order;
    for (const bool failures : {true, false}) {
        for (const TReportEntry& entry : entries) {
            if (entry.failure == failures) order.push_back(&entry);
        }
    }
    const std::size_t undated = static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(), [](const TReportEntry& entry) { return entry.failure; }));
    const std::u16string summary = FillMessage(texts.summary, {Decimal(files), Decimal(files - undated)});

    std::vector<std::u16string> paragraphs;
    std::vector<std::size_t> paragraphLines, nameLines;
    for (const TReportEntry* entry : order) {
        paragraphs.push_back(Paragraph(*entry, texts));
        paragraphLines.push_back(BoxLines(paragraphs.back()) + 1);  // and the blank line above it
        nameLines.push_back(BoxLines(NameLine(*entry)));
    }
    const auto changes = [&](std::size_t i) { return order[i]->failure != order[i - 1]->failure; };
    // The lines of the names of the entries after entry i, which is named: a group under its heading,
    // after a blank line.
    const auto namesAfter = [&](std::size_t i) {
        std::size_t lines = 0;
        for (std::size_t k = i + 1; k < order.size(); ++k) lines += nameLines[k] + (changes(k) ? 2 : 0);
        return lines;
    };
    // The same from entry `from` on, which opens the names.
    const auto namesFrom = [&](std::size_t from) { return from < order.size() ? 2 + nameLines[from] + namesAfter(from) : 0; };
    // The most paragraphs that fit beside the names of the rest.
    std::size_t shown = 0, used = BoxLines(summary);
    while (shown < order.size() && used + paragraphLines[shown] + namesFrom(shown + 1) <= kBoxLines) {
        used += paragraphLines[shown++];
    }

    std::u16string text = summary;
    const auto add = [&](std::u16string_view separator, std::u16string_view line) {
        text += separator;
        text += line;
    };
    for (std::size_t i = 0; i < shown; ++i) add(u"\n\n", paragraphs[i]);
    // Past them, names one a line, as many as fit with the lines that count the rest.
    std::size_t moreUndated = 0, moreWarned = 0;
    for (std::size_t i = shown; i < order.size(); ++i) {
        const bool heading = i == shown || changes(i);
        const std::size_t lines = nameLines[i] + (heading ? 2 : 0);
        // Room for the lines that count the rest, unless all the rest fits.
        const std::size_t counts = used + lines + namesAfter(i) <= kBoxLines ? 0 : 2;
        if (moreUndated + moreWarned != 0 || used + lines + counts > kBoxLines) {
            ++(order[i]->failure ? moreUndated : moreWarned);
            continue;
        }
        if (heading) add(u"\n\n", order[i]->failure ? texts.undated : texts.warned);
        add(u"\n", NameLine(*order[i]));
        used += lines;
    }
    if (moreUndated != 0) add(u"\n", FillMessage(texts.moreUndated, {Decimal(moreUndated)}));
    if (moreWarned != 0) add(u"\n", FillMessage(texts.moreWarned, {Decimal(moreWarned)}));
    return text;
}

}  // namespace zarn
