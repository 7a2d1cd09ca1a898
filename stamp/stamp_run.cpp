#include "stamp/stamp_run.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "stamp/date_stamp.h"
#include "stamp/path_rules.h"
#include "textfile/text_stream.h"
#include "textfile/cached_code_page.h"
#include "textfile/text_file.h"
#include "textfile/win32_code_page.h"
#include "win/failure.h"
#include "win/file_access.h"
#include "win/messages.h"
#include "win/paths.h"
#include "win/utf16.h"

namespace zarn {

namespace {

[[noreturn]] void FailCodePage() { throw CodePageFailure(); }

// The name users know the ANSI code page by.
std::u16string CodePageName(UINT codePage) {
    switch (codePage) {
        case 932: return u"Shift-JIS";
        case 936: return u"GBK";
        case 949: return u"EUC-KR";
        case 950: return u"Big5";
        default: break;
    }
    const std::string name = (codePage >= 1250 && codePage <= 1258 ? "Windows-" : "CP") + std::to_string(codePage);
    return std::u16string(name.begin(), name.end());
}

// "U+20BB7" for a character (a surrogate pair as the code point it stands for).
std::u16string CodePointOf(std::u16string_view character) {
    char32_t code = character[0];
    if (character.size() == 2) code = 0x10000 + ((code - 0xD800) << 10) + (character[1] - 0xDC00);
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
    return std::u16string(text, text + std::strlen(text));
}

// Texts one after another, each on a line of its own.
std::u16string Lines(const std::vector<std::u16string>& texts) {
    std::u16string joined;
    for (const std::u16string& text : texts) joined += (joined.empty() ? u"" : u"\n") + text;
    return joined;
}

// Two paths as a folder that ignores case compares names.
bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return CompareStringOrdinal(Wide(a.data()), static_cast<int>(a.size()), Wide(b.data()), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// The final path of a file, where the system told it.
const std::u16string* FinalPathOf(const TStartFile& file) {
    return file.facts && !file.facts->finalPath.empty() ? &file.facts->finalPath : nullptr;
}

}  // namespace

std::u16string TodaysStamp(const TStartupSettings& settings, TLocalClock clock) {
    SYSTEMTIME now;
    clock(&now);
    const auto stamp = RenderDateStamp(now.wYear, now.wMonth, now.wDay, settings.dateSeparator);
    if (!stamp) throw DateFailure();
    // The stamp is never empty, so neither is any of its conversions: a count of 0 is a failure.
    const UINT codePage = settings.ansiCodePage;
    const int length = static_cast<int>(stamp->size());
    const int byteCount = WideCharToMultiByte(codePage, 0, Wide(stamp->data()), length, nullptr, 0, nullptr, nullptr);
    if (byteCount <= 0) FailCodePage();
    std::string bytes(static_cast<std::size_t>(byteCount), '\0');
    if (WideCharToMultiByte(codePage, 0, Wide(stamp->data()), length, bytes.data(), byteCount, nullptr, nullptr) !=
        byteCount) {
        FailCodePage();
    }
    const int unitCount = MultiByteToWideChar(codePage, 0, bytes.data(), byteCount, nullptr, 0);
    if (unitCount <= 0) FailCodePage();
    std::u16string units(static_cast<std::size_t>(unitCount), u'\0');
    if (MultiByteToWideChar(codePage, 0, bytes.data(), byteCount, Wide(units.data()), unitCount) != unitCount) {
        FailCodePage();
    }
    return units;
}

TStartFile StartFileAt(const std::u16string& path) {
    TStartFile file{FullPath(path), std::nullopt};
    if (const TFileHandle query = OpenForQuery(LongPath(path))) file.facts = FactsOf(query.Get());
    return file;
}

bool AreOneName(const TStartFile& a, const TStartFile& b) {
    const std::u16string* const finalA = FinalPathOf(a);
    const std::u16string* const finalB = FinalPathOf(b);
    return finalA && finalB ? *finalA == *finalB : a.path == b.path;
}

bool MayBeOneName(const TStartFile& a, const TStartFile& b, TAskFile ask) {
    const std::u16string* const finalA = FinalPathOf(a);
    const std::u16string* const finalB = FinalPathOf(b);
    const std::u16string longA = LongFormOf(a.path), longB = LongFormOf(b.path);
    if (finalA && finalB) {
        if (*finalA == *finalB) return true;
        if (!EqualIgnoringCase(*finalA, *finalB) && !EqualIgnoringCase(longA, longB)) return false;
        // One name in two cases: two files at the two names now (unique ids that differ) are two.
        const TStartFile now = ask(b.path);
        const std::optional<TFileIdentity>& there = a.facts->identity;
        const std::optional<TFileIdentity> here = now.facts ? now.facts->identity : std::nullopt;
        return !(there && here && there->IsUnique() && here->IsUnique() && !(*there == *here));
    }
    if (EqualIgnoringCase(longA, longB) || (finalA && EqualIgnoringCase(*finalA, longB)) ||
        (finalB && EqualIgnoringCase(longA, *finalB))) {
        return true;
    }
    return a.facts && b.facts && Sameness(*a.facts, *b.facts) != TSameness::Different;
}

TStampRun::TCodePageCaches::TCodePageCaches()
    // UTF-8's failure for bytes that do not decode is set for each file, before it is read.
    : ansiPlatform(CP_ACP, 0, CodePageFailure()), utf8Platform(CP_UTF8, MB_ERR_INVALID_CHARS, CodePageFailure()),
      ansi(ansiPlatform), aheadAnsi(ansiPlatform), utf8(utf8Platform), aheadUtf8(utf8Platform) {}

TStampRun::TStampRun(std::u16string outputFolder, const TStartupSettings& settings,
                     const std::vector<std::u16string>& inputs, TLocalClock clock, TToldOf told)
    : outputFolder_(std::move(outputFolder)), settings_(settings), clock_(clock), told_(told) {
    for (const std::u16string& typed : inputs) {
        TFile file{typed, told_(StartFileAt(typed)), NamedPath(typed)};
        // A name given again, whose output is the same, is stamped, or told of, once.
        const auto again = [&](const TFile& earlier) {
            return AreOneName(earlier.input, file.input) &&
                   EqualIgnoringCase(OutputPath(outputFolder_, earlier.typed), OutputPath(outputFolder_, typed));
        };
        if (const auto earlier = std::find_if(files_.begin(), files_.end(), again); earlier != files_.end()) ++earlier->names;
        else files_.push_back(std::move(file));
    }
}

std::u16string TStampRun::OutputOf(std::size_t file) const { return FullPath(OutputPath(outputFolder_, files_[file].typed)); }

void TStampRun::Stamp(std::size_t index) {
    const TFile& file = files_[index];
    const std::u16string outputPath = OutputPath(outputFolder_, file.typed);
    if (!stamp_) stamp_ = TodaysStamp(settings_, clock_);
    TInputFile input(file.typed);
    if (!caches_) caches_ = std::make_unique<TCodePageCaches>();
    TCodePageCaches& caches = *caches_;
    caches.utf8Platform.SetInvalid(NotDated(file.named, LoadMessage(IDS_BAD_UTF8)));
    TOutputFile output(outputPath, input.Handle(), start_);
    const TStartFile destination = told_({FullPath(outputPath), output.Destination()});
    // The name that this start wrote already (in a folder whose names ignore case, also under
    // another case) is not written again, whatever file has it now.
    for (const TWritten& written : outputs_) {
        if (MayBeOneName(destination, written.output)) {
            throw NotDated(file.named, FillMessage(LoadMessage(IDS_OUTPUT_WRITTEN_ALREADY), {written.from, destination.path}),
                           LoadMessage(IDS_WRITTEN_ALREADY_REASON), FillMessage(LoadMessage(IDS_WRITTEN_ALREADY_DETAIL), {written.from}));
        }
    }
    // The name of another file of the start is never written over: its content would be lost,
    // stamped or not, or what another program saved there meanwhile.
    for (std::size_t other = 0; other < files_.size(); ++other) {
        if (other != index && MayBeOneName(destination, files_[other].input)) {
            throw NotDated(file.named, FillMessage(LoadMessage(IDS_OUTPUT_IS_INPUT), {files_[other].named}),
                           LoadMessage(IDS_OUTPUT_IS_INPUT_REASON),
                           FillMessage(LoadMessage(IDS_OUTPUT_IS_INPUT_DETAIL), {files_[other].named}));
        }
    }
    const TTextChanges changes =
        StampText(input, {{caches.ansi, caches.utf8}, {caches.aheadAnsi, caches.aheadUtf8}}, *stamp_, output, start_.buffers,
                  start_.workers);
    const TReplacements& replaced = changes.replaced;
    if (replaced.count == 0 && !changes.lastByteLeftOut) {
        Commit(output, input, outputPath, file.named);
        return;
    }
    // The only copy of the text is never given up for one that lost characters or a byte. Each
    // reason is told once, on a line of its own, after the line that names the file; the box of a
    // start of several tells the reasons without this file's first character, which it tells with
    // the file's name.
    const std::u16string codePage = CodePageName(settings_.ansiCodePage);
    const std::u16string first = FillMessage(LoadMessage(IDS_FIRST_CHARACTER),
                                             {Decimal(replaced.line), replaced.first, CodePointOf(replaced.first)});
    std::vector<std::u16string> told, kind;
    if (output.ReplacesInput()) {
        if (replaced.count != 0) {
            told.push_back(FillMessage(LoadMessage(IDS_CHARACTERS_NOT_HELD),
                                       {Decimal(replaced.line), replaced.first, CodePointOf(replaced.first), codePage}));
            kind.push_back(FillMessage(LoadMessage(IDS_CHARACTERS_NOT_HELD_REASON), {codePage}));
        }
        if (changes.lastByteLeftOut) {
            told.push_back(LoadMessage(IDS_LAST_BYTE_NOT_HELD));
            kind.push_back(told.back());
        }
        // What the copy from another folder will lose: characters replaced, or only the last byte.
        told.push_back(LoadMessage(replaced.count != 0 ? IDS_KEPT_ADVICE : IDS_KEPT_ODD_ADVICE));
        kind.push_back(told.back());
        const std::u16string reason = Lines(told);
        throw TFailure(FillMessage(LoadMessage(IDS_KEPT_AS_IT_WAS), {FullPath(outputPath)}) + u"\n" + reason, Lines(kind),
                       TTextEnd::AsWritten, replaced.count != 0 ? first : std::u16string());
    }
    Commit(output, input, outputPath, file.named);
    if (replaced.count != 0) {
        told.push_back(FillMessage(LoadMessage(IDS_CHARACTERS_REPLACED), {codePage, Decimal(replaced.count), Decimal(replaced.line),
                                                                          replaced.first, CodePointOf(replaced.first)}));
        kind.push_back(FillMessage(LoadMessage(IDS_REPLACED_REASON), {codePage}));
    }
    if (changes.lastByteLeftOut) {
        told.push_back(LoadMessage(IDS_LAST_BYTE_LEFT_OUT));
        kind.push_back(told.back());
    }
    const std::u16string detail =
        replaced.count != 0 ? FillMessage(LoadMessage(IDS_REPLACED_DETAIL), {Decimal(replaced.count), first}) : std::u16string();
    throw TWarning(FillMessage(LoadMessage(IDS_DATED_WITH_WARNING), {FullPath(outputPath), Lines(told)}), Lines(kind),
                   TTextEnd::AsWritten, detail);
}

// Puts the output in place, and notes the file that has its name now.
void TStampRun::Commit(TOutputFile& output, TInputFile& input, const std::u16string& outputPath, const std::u16string& from) {
    output.Commit(input);
    outputs_.push_back({told_({FullPath(outputPath), output.Placed()}), from});
}

}  // namespace zarn
