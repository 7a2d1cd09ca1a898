#include "app/shell_text.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>

#include "win/message_text.h"

namespace zarn {

namespace {

std::u16string Decimal(std::size_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

std::u16string_view FolderOf(std::u16string_view path) {
    const std::size_t slash = path.rfind(u'\\');
    return slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash);
}

std::u16string_view NameOf(std::u16string_view path) { return path.substr(path.rfind(u'\\') + 1); }

// Files of a start with one reason, in the order given.
struct TGroup {
    std::u16string_view reason;
    std::vector<const TReportEntry*> files;
};

// How far the box goes to fit the screen.
struct TLayout {
    bool warnedReasons = true;    // each group of warned files with its reason
    bool warnedNamed = true;      // the warned files named, not only counted
    bool foldersDescribed = false;  // every selected file of a folder told as such
    std::size_t undatedNamed = std::numeric_limits<std::size_t>::max();  // files without a date named at most
};

class TStartBox {
public:
    TStartBox(const std::vector<TReportEntry>& entries, std::size_t leftOut, const TReportTexts& texts)
        : leftOut_(leftOut), texts_(texts) {
        for (const TReportEntry& entry : entries) {
            files_ += entry.names;
            if (entry.outcome == TReportEntry::Undated) undatedNames_ += entry.names;
            ++selected_[FolderOf(entry.file)];
            if (entry.outcome == TReportEntry::Dated) continue;
            std::vector<TGroup>& groups = entry.outcome == TReportEntry::Undated ? undated_ : warned_;
            const std::u16string_view reason = entry.reason.empty() ? entry.text : entry.reason;
            auto group = std::find_if(groups.begin(), groups.end(), [&](const TGroup& g) { return g.reason == reason; });
            if (group == groups.end()) group = groups.insert(groups.end(), TGroup{reason, {}});
            group->files.push_back(&entry);
        }
    }

    std::size_t UndatedFiles() const {
        std::size_t files = 0;
        for (const TGroup& group : undated_) files += group.files.size();
        return files;
    }

    std::u16string Text(const TLayout& layout) const {
        std::u16string text = FillMessage(texts_.summary, {Decimal(files_), Decimal(files_ - undatedNames_)});
        if (leftOut_ != 0) text.append(u"\n").append(FillMessage(texts_.leftOut, {Decimal(leftOut_)}));
        std::size_t named = 0;
        if (!undated_.empty()) {
            text.append(u"\n\n").append(FillMessage(texts_.undated, {Decimal(UndatedFiles())}));
            for (const TGroup& group : undated_) {
                const std::u16string names = Names(group.files, false, layout.foldersDescribed, layout.undatedNamed, named);
                if (!names.empty()) text.append(u"\n\u30FB").append(names).append(Indented(group.reason));
            }
            if (named < UndatedFiles()) {
                text.append(u"\n").append(FillMessage(texts_.moreUndated, {Decimal(UndatedFiles() - named)}));
            }
        }
        if (warned_.empty()) return text;
        std::vector<const TReportEntry*> all;
        for (const TGroup& group : warned_) all.insert(all.end(), group.files.begin(), group.files.end());
        if (!layout.warnedNamed) {
            return text.append(u"\n\n").append(FillMessage(texts_.moreWarned, {Decimal(all.size())}));
        }
        text.append(u"\n\n").append(FillMessage(texts_.warned, {Decimal(all.size())}));
        std::size_t shown = 0;
        const std::size_t every = std::numeric_limits<std::size_t>::max();
        if (!layout.warnedReasons) return text.append(u"\n\u30FB").append(Names(all, true, false, every, shown));
        for (const TGroup& group : warned_) {
            text.append(u"\n\u30FB").append(Names(group.files, true, false, every, shown)).append(Indented(group.reason));
        }
        return text;
    }

private:
    // The reason's lines, each on a line of its own, set in.
    static std::u16string Indented(std::u16string_view reason) {
        std::u16string text;
        for (std::size_t begin = 0; begin <= reason.size();) {
            const std::size_t end = std::min(reason.find(u'\n', begin), reason.size());
            text.append(u"\n\u3000").append(reason.substr(begin, end - begin));
            begin = end + 1;
        }
        return text;
    }

    // The files' names (of their outputs where byOutput), the folder once after the names in it,
    // folders in the order of their first file; a folder whose every selected file is here told as
    // such where foldersDescribed. Files past the limit (counted in named) are left out.
    std::u16string Names(const std::vector<const TReportEntry*>& files, bool byOutput, bool foldersDescribed,
                         std::size_t limit, std::size_t& named) const {
        const auto pathOf = [&](const TReportEntry* entry) -> std::u16string_view { return byOutput ? entry->output : entry->file; };
        std::vector<std::u16string_view> folders;
        for (const TReportEntry* entry : files) {
            if (std::find(folders.begin(), folders.end(), FolderOf(pathOf(entry))) == folders.end()) {
                folders.push_back(FolderOf(pathOf(entry)));
            }
        }
        std::u16string text;
        for (const std::u16string_view folder : folders) {
            std::vector<std::u16string_view> names;
            for (const TReportEntry* entry : files) {
                if (FolderOf(pathOf(entry)) == folder) names.push_back(NameOf(pathOf(entry)));
            }
            const auto selected = selected_.find(folder);
            const bool whole = foldersDescribed && names.size() > 1 && selected != selected_.end() && selected->second == names.size();
            std::u16string part;
            if (whole) {
                if (named >= limit) continue;
                named += names.size();
                part = FillMessage(texts_.allOfFolder, {Decimal(names.size())});
            } else {
                for (const std::u16string_view name : names) {
                    if (named >= limit) break;
                    ++named;
                    part.append(part.empty() ? u"" : u"\u3001").append(name);
                }
                if (part.empty()) continue;
            }
            text.append(text.empty() ? u"" : u"\u3001").append(part).append(u" (").append(folder).append(u")");
        }
        return text;
    }

    std::size_t files_ = 0, undatedNames_ = 0, leftOut_;
    const TReportTexts& texts_;
    std::map<std::u16string_view, std::size_t> selected_;  // files selected from each folder
    std::vector<TGroup> undated_, warned_;
};

}  // namespace

std::u16string TitleStem(std::u16string_view programPath) {
    const std::size_t slash = programPath.rfind(u'\\');
    std::u16string_view name = slash == std::u16string_view::npos ? programPath : programPath.substr(slash + 1);
    return std::u16string(name.substr(0, name.find(u'.')));
}

std::u16string StartReportText(const std::vector<TReportEntry>& entries, std::size_t leftOut, const TReportTexts& texts,
                               const TBoxFits& fits) {
    if (entries.size() == 1 && entries[0].names == 1) return entries[0].text;
    const TStartBox box(entries, leftOut, texts);
    TLayout layout;
    for (int step = 0;; ++step) {
        std::u16string text = box.Text(layout);
        if (fits(text)) return text;
        if (step == 0) layout.warnedReasons = false;
        else if (step == 1) layout.warnedNamed = false;
        else if (step == 2) layout.foldersDescribed = true;
        else break;
    }
    // The most files without a date named that fit, the rest counted.
    std::size_t low = 0, high = box.UndatedFiles();
    while (low < high) {
        const std::size_t middle = low + (high - low + 1) / 2;
        layout.undatedNamed = middle;
        if (fits(box.Text(layout))) low = middle;
        else high = middle - 1;
    }
    layout.undatedNamed = low;
    return box.Text(layout);
}

}  // namespace zarn
