#include "app/shell_text.h"

#include <algorithm>
#include <limits>
#include <string>

#include "win/message_text.h"

namespace zarn {

namespace {

std::u16string_view FolderOf(std::u16string_view path) {
    const std::size_t slash = path.rfind(u'\\');
    return slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash);
}

std::u16string_view NameOf(std::u16string_view path) { return path.substr(path.rfind(u'\\') + 1); }

// A folder as the box names it: a drive's root with its separator, so that it reads as a place.
std::u16string FolderShown(std::u16string_view folder) {
    std::u16string shown(folder);
    if (shown.size() == 2 && shown[1] == u':') shown += u'\\';
    return shown;
}

// The files of a start with one reason, in the order given.
struct TGroup {
    std::u16string_view reason;
    std::vector<const TReportEntry*> files;
};

// How much of the groups the box names.
struct TLayout {
    std::size_t named = std::numeric_limits<std::size_t>::max();  // files named at most, in order
    // Groups, in order, whose folders stand each on a line of its own; each later group of more
    // than one folder tells only how many.
    std::size_t folderGroups = std::numeric_limits<std::size_t>::max();
    std::u16string_view list;  // the line that tells of the list; empty: none
};

class TStartBox {
public:
    TStartBox(const std::vector<TReportEntry>& entries, std::size_t leftOut, const TReportTexts& texts)
        : leftOut_(leftOut), texts_(texts) {
        for (const TReportEntry& entry : entries) {
            files_ += entry.names;
            if (entry.outcome == TReportEntry::Dated) continue;
            if (entry.outcome == TReportEntry::Undated) undatedNames_ += entry.names;
            else warnedNames_ += entry.names;
            std::vector<TGroup>& groups = entry.outcome == TReportEntry::Undated ? undated_ : warned_;
            const std::u16string_view reason = entry.reason.empty() ? entry.text : entry.reason;
            auto group = std::find_if(groups.begin(), groups.end(), [&](const TGroup& g) { return g.reason == reason; });
            if (group == groups.end()) group = groups.insert(groups.end(), TGroup{reason, {}});
            group->files.push_back(&entry);
        }
    }

    // The files that the box may name: every one without a date or with a warning.
    std::size_t Files() const {
        std::size_t files = 0;
        for (const auto* groups : {&undated_, &warned_}) {
            for (const TGroup& group : *groups) files += group.files.size();
        }
        return files;
    }

    std::size_t Groups() const { return undated_.size() + warned_.size(); }

    std::u16string Text(const TLayout& layout) const {
        std::u16string text = Sum();
        std::size_t named = 0, groupsBefore = 0;
        Section(text, undated_, texts_.undated, undatedNames_, false, layout, named, groupsBefore);
        Section(text, warned_, texts_.warned, warnedNames_, true, layout, named, groupsBefore);
        if (!layout.list.empty()) text.append(u"\n\n").append(layout.list);
        return text;
    }

    std::u16string List() const {
        std::u16string text = Sum() + u"\n";
        for (const bool warned : {false, true}) {
            const std::vector<TGroup>& groups = warned ? warned_ : undated_;
            if (groups.empty()) continue;
            text.append(u"\n").append(FillMessage(warned ? texts_.warned : texts_.undated,
                                                    {Decimal(warned ? warnedNames_ : undatedNames_)}));
            for (const TGroup& group : groups) {
                text.append(u"\n\n\u25A0 ").append(group.reason);
                for (const TReportEntry* entry : group.files) text.append(u"\n").append(Named(*entry, warned, true));
            }
            text.append(u"\n");
        }
        std::u16string lines;  // as Notepad reads them
        for (const char16_t unit : text) {
            if (unit == u'\n') lines += u'\r';
            lines += unit;
        }
        return lines;
    }

private:
    std::u16string Sum() const {
        std::u16string text = FillMessage(texts_.summary, {Decimal(files_), Decimal(files_ - undatedNames_)});
        if (leftOut_ != 0) text.append(u"\n").append(FillMessage(texts_.leftOut, {Decimal(leftOut_)}));
        return text;
    }

    // The file as the box or the list names it: its name (its full path), how often it was given
    // where more than once, and what the reason says of it alone.
    std::u16string Named(const TReportEntry& entry, bool byOutput, bool fullPath) const {
        const std::u16string_view path = byOutput ? entry.output : entry.file;
        std::u16string text(fullPath ? path : NameOf(path));
        if (entry.names > 1) text.append(u" ").append(FillMessage(texts_.given, {Decimal(entry.names)}));
        if (!entry.detail.empty()) text.append(u" (").append(entry.detail).append(u")");
        return text;
    }

    // A heading and its groups: each group's count and reason, its folders each with its count,
    // and the names under them while the layout names files (counted in named, as the groups are
    // in groupsBefore).
    void Section(std::u16string& text, const std::vector<TGroup>& groups, std::u16string_view heading, std::size_t names,
                 bool byOutput, const TLayout& layout, std::size_t& named, std::size_t& groupsBefore) const {
        if (groups.empty()) return;
        text.append(u"\n\n").append(FillMessage(heading, {Decimal(names)}));
        for (const TGroup& group : groups) {
            std::size_t count = 0;
            for (const TReportEntry* entry : group.files) count += entry->names;
            text.append(u"\n\n\u30FB").append(FillMessage(texts_.group, {Decimal(count)})).append(Indented(group.reason, 1));
            const auto pathOf = [&](const TReportEntry* entry) -> std::u16string_view { return byOutput ? entry->output : entry->file; };
            std::vector<std::u16string_view> folders;
            for (const TReportEntry* entry : group.files) {
                if (std::find(folders.begin(), folders.end(), FolderOf(pathOf(entry))) == folders.end()) {
                    folders.push_back(FolderOf(pathOf(entry)));
                }
            }
            // One folder takes the line that would tell how many.
            if (groupsBefore++ >= layout.folderGroups && folders.size() > 1) {
                text.append(u"\n\u3000").append(FillMessage(texts_.folders, {Decimal(folders.size())}));
                continue;
            }
            for (const std::u16string_view folder : folders) {
                std::vector<const TReportEntry*> here;
                for (const TReportEntry* entry : group.files) {
                    if (FolderOf(pathOf(entry)) == folder) here.push_back(entry);
                }
                text.append(u"\n\u3000").append(FillMessage(texts_.folder, {FolderShown(folder), Decimal(here.size())}));
                std::size_t left = here.size();
                for (const TReportEntry* entry : here) {
                    if (named >= layout.named) break;
                    ++named;
                    --left;
                    text.append(u"\n\u3000\u3000").append(Named(*entry, byOutput, false));
                }
                // The rest counted; a folder none of whose names is shown is counted by its own line.
                if (left != 0 && left != here.size()) {
                    text.append(u"\n\u3000\u3000").append(FillMessage(texts_.moreNames, {Decimal(left)}));
                }
            }
        }
    }

    // The reason's lines, each on a line of its own, set in by depth.
    static std::u16string Indented(std::u16string_view reason, std::size_t depth) {
        std::u16string text;
        for (std::size_t begin = 0; begin <= reason.size();) {
            const std::size_t end = std::min(reason.find(u'\n', begin), reason.size());
            text.append(u"\n").append(depth, u'\u3000').append(reason.substr(begin, end - begin));
            begin = end + 1;
        }
        return text;
    }

    std::size_t files_ = 0, undatedNames_ = 0, warnedNames_ = 0, leftOut_;
    const TReportTexts& texts_;
    std::vector<TGroup> undated_, warned_;
};

}  // namespace

std::u16string TitleStem(std::u16string_view programPath) {
    const std::size_t slash = programPath.rfind(u'\\');
    std::u16string_view name = slash == std::u16string_view::npos ? programPath : programPath.substr(slash + 1);
    return std::u16string(name.substr(0, name.find(u'.')));
}

std::u16string StartReportText(const std::vector<TReportEntry>& entries, std::size_t leftOut, const TReportTexts& texts,
                               const TBoxFits& fits, const TWriteList& writeList) {
    if (entries.size() == 1 && entries[0].names == 1) return entries[0].text;
    const TStartBox box(entries, leftOut, texts);
    TLayout layout;
    if (std::u16string whole = box.Text(layout); fits(whole)) return whole;
    const std::u16string list = writeList();
    layout.list = list;
    layout.named = 0;
    // The most of what counts (files named, or groups whose folders are named) that fits.
    const auto most = [&](std::size_t& counted, std::size_t high) {
        std::size_t low = 0;
        while (low < high) {
            const std::size_t middle = low + (high - low + 1) / 2;
            counted = middle;
            if (fits(box.Text(layout))) low = middle;
            else high = middle - 1;
        }
        counted = low;
    };
    if (fits(box.Text(layout))) most(layout.named, box.Files());
    else most(layout.folderGroups, box.Groups());
    return box.Text(layout);
}

std::u16string StartListText(const std::vector<TReportEntry>& entries, std::size_t leftOut, const TReportTexts& texts) {
    return TStartBox(entries, leftOut, texts).List();
}

}  // namespace zarn
