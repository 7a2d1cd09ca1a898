// Reading text files in pieces and writing text in pieces.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "textfile/text_stream.h"
#include "tests/support/conversions.h"
#include "tests/support/fake_code_pages.h"
#include "tests/support/memory_io.h"
#include "tests/support/outcome.h"
#include "tests/support/printing.h"
#include "tests/support/stamping_model.h"
#include "textfile/cached_code_page.h"
#include "win/failure.h"

namespace zarn::testing {
namespace {

using namespace std::string_literals;

// Each case's text is what a file without a record-end text gives: its lines with CR LF.
TEST(StampText, DecodesByMark) {
    struct TCase {
        std::string bytes;
        std::u16string text;
        bool lastByteLeftOut = false;
    } cases[] = {
        {"a\xE9", u"a\xE9\r\n"},                               // ANSI (Latin-1)
        {"\xFF\xFE" "a\0\r\0\n\0b\0"s, u"a\r\nb\r\n"},          // UTF-16LE
        {"\xFE\xFF\0a\x30\x42"s, u"a?\r\n"},                     // UTF-16BE, in Latin-1
        {"\xFF\xFE" "a\0b"s, u"a\r\n", true},                   // odd last byte left out, and told
        {"\xFE\xFF" "\0a\0"s, u"a\r\n", true},
        {"\xFF\xFE" "A"s, u"", true},                            // the only byte after the mark
        {"a\0b"s, u"a\0b\r\n"s},                                 // an odd count of ANSI bytes is whole
        {"\xEF\xBB\xBF" "\xE3\x81\x82", u"?\r\n"},             // UTF-8
        {"\xEF\xBB\xBF", u""},                                 // mark alone
        {"\xEF\xBB\xBF" "a\xE3\x81", u"\xFFFF"},               // UTF-8 cut short: failure
        {std::string("\xEF\xBB\xBF" "a\0\xFF", 6), u"\xFFFF"}, // malformed after a zero still fails
        {std::string("a\0\xFF", 3), u"a\0\xFF\r\n"s},            // a zero byte is a character
        {"\xFF\xFE" "a\0\0\0b\0"s, u"a\0b\r\n"s},               // so is a zero unit of UTF-16
        {"\xEF\xBB\xBF" "a\0\xE3\x81\x82"s, u"a\0?\r\n"s},      // and of UTF-8
    };
    TLatin1CodePage ansi;
    TUtf8CodePage utf8(true);
    TPlainAnsiEncoder plain(ansi);  // the plain code pages alone: everything encoded by the code page
    TTextBuffers buffers;
    TSharings sharings;
    for (const TCase& c : cases) {
        for (TWorkers* workers : sharings.each) {
            for (std::size_t most : {std::size_t{1}, std::size_t{2}, std::size_t{100}}) {
                TMemorySource source(c.bytes, most, 3);
                TMemorySink sink;
                try {
                    const TTextChanges changes = StampText(source, {{plain, utf8}, {plain, utf8}}, u"", sink, buffers, *workers, 8);
                    EXPECT_EQ(c.text, Decoded(ansi, sink.Bytes())) << ::testing::PrintToString(c.bytes) << sharings.Named(workers);
                    EXPECT_EQ(c.lastByteLeftOut, changes.lastByteLeftOut) << ::testing::PrintToString(c.bytes);
                } catch (const TFailure& failure) {
                    EXPECT_EQ(u"\xFFFF", c.text) << "unexpected failure for " << ::testing::PrintToString(c.bytes);
                    EXPECT_EQ(u"bad UTF-8", failure.Text());
                }
            }
        }
    }
}

// Where pieces fail, the failure of the first of them is raised, however the two workers' pieces
// meet in time; and every call returns.
TEST(StampText, TheFirstPieceThatFailsIsTold) {
    std::string file;  // 40 lines of 10 bytes: pieces of 16 bytes, in reads that fill them
    for (int line = 0; line < 40; ++line) file += "abcdefgh\r\n";
    std::string badUtf8 = "\xEF\xBB\xBF" + file;
    badUtf8[3 + 5 * 16 + 2] = '\xFF';  // in the sixth piece
    const struct {
        const char* what;
        std::string file;
        std::size_t readFailsAfter;  // bytes
        std::size_t writeFailsAt;    // writes, counted from 0
        const char16_t* told;
    } cases[] = {
        {"a read, at the fourth piece", file, 3 * 16, SIZE_MAX, u"read failed"},
        {"a write, at the third piece", file, SIZE_MAX, 2, u"write failed"},
        {"a write before a read", file, 6 * 16, 2, u"write failed"},
        {"a read before a write", file, 2 * 16, 5, u"read failed"},
        {"a read at the first piece", file, 0, SIZE_MAX, u"read failed"},
        {"a write at the first piece", file, SIZE_MAX, 0, u"write failed"},
        {"bytes that do not decode, at the sixth piece", badUtf8, SIZE_MAX, SIZE_MAX, u"bad UTF-8"},
        {"bytes that do not decode, before a read", badUtf8, 8 * 16, SIZE_MAX, u"bad UTF-8"},
        {"a read before bytes that do not decode", badUtf8, 3 * 16, SIZE_MAX, u"read failed"},
        {"a write before bytes that do not decode", badUtf8, SIZE_MAX, 1, u"write failed"},
    };
    TLatin1CodePage ansi;
    TUtf8CodePage utf8(true);
    TPlainAnsiEncoder plain(ansi);
    TTextBuffers buffers;
    TSharings sharings;
    for (const auto& c : cases) {
        for (TWorkers* workers : sharings.each) {
            for (int round = 0; round < 20; ++round) {
                TMemorySource source(c.file, SIZE_MAX, 1, c.readFailsAfter);
                TMemorySink sink(c.writeFailsAt);
                try {
                    StampText(source, {{plain, utf8}, {plain, utf8}}, u",S", sink, buffers, *workers, 16);
                    ADD_FAILURE() << c.what << ", " << sharings.Named(workers) << ": no failure";
                } catch (const TFailure& failure) {
                    ASSERT_EQ(std::u16string(c.told), failure.Text()) << c.what << ", " << sharings.Named(workers);
                }
            }
        }
    }
}

// A failure that is none of ours (memory ran out) on either worker, in a read or a write, at the
// first piece or a later one, is raised as it is: never taken for the end of the file.
TEST(StampText, AFailureThatIsNoneOfOursIsRaisedToo) {
    std::string file;
    for (int line = 0; line < 40; ++line) file += "abcdefgh\r\n";
    const struct {
        const char* what;
        std::size_t readFailsAfter;  // bytes
        std::size_t writeFailsAt;    // writes, counted from 0
    } cases[] = {
        {"a read at the first piece", 0, SIZE_MAX},
        {"a read at the second piece (the other worker's)", 16, SIZE_MAX},
        {"a read at the fifth piece", 4 * 16, SIZE_MAX},
        {"a write at the first piece", SIZE_MAX, 0},
        {"a write at the second piece", SIZE_MAX, 1},
        {"a write at the fourth piece", SIZE_MAX, 3},
    };
    TLatin1CodePage ansi;
    TUtf8CodePage utf8(true);
    TPlainAnsiEncoder plain(ansi);
    TTextBuffers buffers;
    TSharings sharings;
    for (const auto& c : cases) {
        for (TWorkers* workers : sharings.each) {
            TMemorySource source(file, SIZE_MAX, 1, c.readFailsAfter, TFails::OutOfMemory);
            TMemorySink sink(c.writeFailsAt, TFails::OutOfMemory);
            EXPECT_THROW(StampText(source, {{plain, utf8}, {plain, utf8}}, u",S", sink, buffers, *workers, 16), std::bad_alloc)
                << c.what << ", " << sharings.Named(workers);
        }
    }
}

// Each read of a piece asks for the room left in it: the first piece, read until its mark can be
// told, asks for less at each further read, in buffers fresh or used.
TEST(StampText, AReadAsksOnlyForTheRoomLeftInItsPiece) {
    TLatin1CodePage ansi;
    TUtf8CodePage utf8(true);
    TPlainAnsiEncoder plain(ansi);
    TTextBuffers buffers;
    TNoSecondThread alone;
    for (const char* round : {"fresh buffers", "used buffers"}) {
        TMemorySource source("abcdefghij\r\nklmnopqrst\r\n", 1, 1);  // one byte a read
        TMemorySink sink;
        StampText(source, {{plain, utf8}, {plain, utf8}}, u",S", sink, buffers, alone, 16);
        ASSERT_LE(3u, source.Capacities().size()) << round;
        EXPECT_EQ((std::vector<std::size_t>{16, 15, 14}), std::vector<std::size_t>(source.Capacities().begin(), source.Capacities().begin() + 3))
            << round;
        EXPECT_EQ("abcdefghij,S\r\nklmnopqrst,S\r\n", sink.Bytes()) << round;
    }
}

// At the real sizes (files read in pieces of 1 MiB, bytes looked at in blocks of 64 KiB), a
// character across a block end or a piece end is cut out whole and comes through unchanged, and
// a run of double-byte characters with no byte below 0x40 across a piece end is carried over
// whole: the pipeline agrees with the whole-file model.
TEST(StampText, CharactersAcrossBlockAndPieceEndsAtTheRealSizes) {
    const auto across = AcrossOffset;
    constexpr std::size_t kBlock = 64 * 1024, kPiece = kPieceBytes;
    const std::string utf8Bom = "\xEF\xBB\xBF", hiragana = "\xE3\x81\x82", pair = "\x82\xA0";
    std::string longRun;  // 300 bytes of pairs: no byte below 0x40 to cut after
    while (longRun.size() < 300) longRun += pair;
    TDoubleByteCodePage doubleByte;
    TLatin1CodePage latin1;
    TUtf8CodePage utf8(true);
    // UTF-16LE after its mark: lines of ASCII, a surrogate pair (U+1F600) from the unit at, a
    // quoted line break.
    const auto utf16Across = [&](std::size_t at) {
        const std::string ascii = across("", 2 * at + 1, "");
        std::u16string text(ascii.begin(), ascii.end());
        text.resize(at);
        text += u"\xD83D\xDE00,\"x\ny\"\r\nend";
        return "\xFF\xFE" + std::string(reinterpret_cast<const char*>(text.data()), 2 * text.size());
    };
    struct TCase {
        const char* what;
        std::string file;
        TCodePage* ansi;
    } cases[] = {
        // Blocks are counted from the first byte after the mark.
        {"UTF-8 character across a block end", across(utf8Bom, 3 + kBlock, hiragana), &latin1},
        {"UTF-8 character across the piece end", across(utf8Bom, kPiece, hiragana), &latin1},
        {"UTF-8 character across the second block end", across(utf8Bom, 3 + 2 * kBlock, hiragana + hiragana), &latin1},
        {"double-byte character across a block end", across("", kBlock, pair), &doubleByte},
        {"double-byte character across the piece end", across("", kPiece, pair), &doubleByte},
        // The last 280 bytes of the piece or block have no byte below 0x40: more than is carried.
        {"300 bytes without a cut point across the piece end", across("", kPiece - 279, longRun), &doubleByte},
        {"300 bytes without a cut point across a block end", across("", kBlock - 279, longRun), &doubleByte},
        // A pair whose high surrogate is the last unit of a block of UTF-16 (32 Ki units after
        // the mark), the first, or the last of the first piece: encoded whole, not as two lone ones.
        {"UTF-16 pair across a block end", utf16Across(kBlock / 2 - 1), &utf8},
        {"UTF-16 pair across the second block end", utf16Across(kBlock - 1), &utf8},
        {"UTF-16 pair after a block end", utf16Across(kBlock / 2), &utf8},
        {"UTF-16 pair across the piece end", utf16Across(kPiece / 2 - 2), &utf8},
    };
    TThreadWorkers workers;
    for (const TCase& c : cases) {
        TCachedCodePage cachedAnsi(*c.ansi), cachedUtf8(utf8), aheadAnsi(*c.ansi), aheadUtf8(utf8);
        TTextBuffers buffers;
        const std::string expected = Outcome([&] { return ModelStamp(c.file, *c.ansi, utf8, u",S"); });
        ASSERT_EQ(std::string::npos, expected.find("failure")) << c.what;
        const std::string actual = Outcome([&] {
            TMemorySource source(c.file, SIZE_MAX, 1);  // every read fills the piece
            TMemorySink sink;
            StampText(source, {{cachedAnsi, cachedUtf8}, {aheadAnsi, aheadUtf8}}, u",S", sink, buffers, workers);
            return sink.Bytes();
        });
        EXPECT_TRUE(expected == actual) << c.what << ": " << actual.substr(0, 40);  // megabytes: the start only
    }
}

// Text with a mark in a code page that writes an ASCII unit as another byte (the backslash): blocks
// of ASCII are written as the code page writes them, as the whole-file model does, through the
// cached code page and through the plain encoder alike.
TEST(StampText, AsciiGoesOnAsItIsOnlyWhereTheCodePageWritesItSo) {
    std::string ascii;  // more than a block of 64 KiB, every line with a backslash
    while (ascii.size() < 70 * 1024) ascii += "C:\\data\\x.csv,1\r\n";
    std::u16string wide(ascii.begin(), ascii.end());
    const std::string utf16 = "\xFF\xFE" + std::string(reinterpret_cast<const char*>(wide.data()), 2 * wide.size());
    TLatin1CodePage latin1;
    TYenCodePage yen;
    TUtf8CodePage utf8(true);
    TThreadWorkers workers;
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"UTF-8", "\xEF\xBB\xBF" + ascii},
        {"UTF-8, a character that is not ASCII first", "\xEF\xBB\xBF" "caf\xC3\xA9\r\n" + ascii},
        {"UTF-16", utf16},
    };
    for (const auto& c : cases) {
        for (TCodePage* ansi : std::initializer_list<TCodePage*>{&latin1, &yen}) {
            const std::string expected = Outcome([&] { return ModelStamp(c.file, *ansi, utf8, u",S"); });
            for (const bool plain : {false, true}) {
                TCachedCodePage cachedAnsi(*ansi), cachedUtf8(utf8), aheadAnsi(*ansi), aheadUtf8(utf8);
                TPlainAnsiEncoder plainAnsi(*ansi), aheadPlainAnsi(*ansi);
                TAnsiEncoder& encoder = plain ? static_cast<TAnsiEncoder&>(plainAnsi) : cachedAnsi;
                TAnsiEncoder& aheadEncoder = plain ? static_cast<TAnsiEncoder&>(aheadPlainAnsi) : aheadAnsi;
                TTextBuffers buffers;
                const std::string actual = Outcome([&] {
                    TMemorySource source(c.file, SIZE_MAX, 1);
                    TMemorySink sink;
                    StampText(source, {{encoder, cachedUtf8}, {aheadEncoder, aheadUtf8}}, u",S", sink, buffers, workers);
                    return sink.Bytes();
                });
                EXPECT_TRUE(expected == actual) << c.what << (ansi == &yen ? ", backslash as another byte" : "")
                                                << (plain ? ", the plain encoder" : "");
            }
        }
    }
}

// The two workers decode their pieces at once, both on the slow path (every block holds a character
// the code page replaces), each in buffers and code pages of its own, so the output is the
// whole-file model's every time.
TEST(StampText, PiecesDecodedAtOnceOnTwoThreadsKeepApart) {
    std::string file = "\xEF\xBB\xBF";
    for (std::size_t line = 0; file.size() < 5 * kPieceBytes; ++line) {
        file += std::to_string(line) + ",\"caf\xC3\xA9\",";
        file += line % 512 == 0 ? "\xE3\x81\x82\r\n" : "\xCE\xB1\xCE\xB2\r\n";  // U+3042 and Greek: Latin-1 lacks both
    }
    TLatin1CodePage latin1;
    TUtf8CodePage utf8(true);
    const std::string expected = Outcome([&] { return ModelStamp(file, latin1, utf8, u",S"); });
    TThreadWorkers workers;
    for (int round = 0; round < 64; ++round) {
        TCachedCodePage cachedAnsi(latin1), cachedUtf8(utf8), aheadAnsi(latin1), aheadUtf8(utf8);
        TTextBuffers buffers;
        const std::string actual = Outcome([&] {
            TMemorySource source(file, SIZE_MAX, 1);
            TMemorySink sink;
            StampText(source, {{cachedAnsi, cachedUtf8}, {aheadAnsi, aheadUtf8}}, u",S", sink, buffers, workers);
            return sink.Bytes();
        });
        ASSERT_TRUE(expected == actual) << "round " << round;
    }
}

// The warning names the line and the character of the first replaced character wherever it lies:
// past blocks of UTF-8 that the code page holds and of ASCII, and past the first piece.
TEST(StampText, NamesTheLineOfTheFirstReplacedCharacterWhereverItLies) {
    constexpr std::size_t kBlock = 64 * 1024;
    const std::string utf8Bom = "\xEF\xBB\xBF", heldLine = "caf\xC3\xA9,1\r\n", asciiLine = "cafe,2\r\n",
                      replacedLine = "x,\xE3\x81\x82\xE3\x81\x84\r\n";  // two characters Latin-1 lacks
    // A run of lines of at least bytes, and how many lines it has.
    const auto run = [](const std::string& line, std::size_t bytes) {
        std::string text;
        while (text.size() < bytes) text += line;
        return std::make_pair(text, text.size() / line.size());
    };
    // Lines of exactly bytes, the last one filled out to them, and how many lines.
    const auto exactly = [](const std::string& line, std::size_t bytes) {
        std::string text;
        std::size_t lines = 0;
        for (; text.size() + 2 * line.size() <= bytes; ++lines) text += line;
        text += std::string(bytes - text.size() - 2, 'x') + "\r\n";
        return std::make_pair(text, lines + 1);
    };
    const auto [held, heldLines] = run(heldLine, kBlock + 100);     // the first block, not ASCII
    const auto [ascii, asciiLines] = run(asciiLine, kBlock + 100);  // then a block of ASCII
    const auto [far, farLines] = run(heldLine, kPieceBytes + 100);  // past the first piece
    // Runs of exactly a block each (after the mark), so that one piece has three chunks: the held
    // block's bytes, the ASCII block as it is, then the third block's bytes.
    const auto [heldBlock, heldBlockLines] = exactly(heldLine, kBlock);
    const auto [asciiBlock, asciiBlockLines] = exactly(asciiLine, kBlock);
    const auto [replacedBlock, replacedBlockLines] = exactly(heldLine + replacedLine, kBlock);  // "lines": pairs, then one
    TLatin1CodePage latin1;
    TUtf8CodePage utf8(true);
    // The same text as UTF-16LE after its mark (blocks of 32 Ki units).
    const auto utf16 = [&](const std::string& text) {
        const std::u16string units = Decoded(utf8, text);
        return "\xFF\xFE" + std::string(reinterpret_cast<const char*>(units.data()), 2 * units.size());
    };
    const struct {
        const char* what;
        std::string file;
        std::uint64_t line, count;
    } cases[] = {
        {"in the first block", utf8Bom + heldLine + replacedLine, 2, 2},
        {"in the second block of UTF-16", utf16(held + replacedLine + replacedLine), heldLines + 1, 4},
        {"in the first block of UTF-16, and more past it", utf16(heldLine + replacedLine + held + replacedLine), 2, 4},
        {"after a block not ASCII and a block of ASCII", utf8Bom + held + ascii + replacedLine + replacedLine,
         heldLines + asciiLines + 1, 4},
        {"past the first piece", utf8Bom + far + replacedLine, farLines + 1, 2},
        {"in the third chunk of a piece", utf8Bom + heldBlock + asciiBlock + replacedLine, heldBlockLines + asciiBlockLines + 1, 2},
        {"in the first block and the third: the first block's is the first", utf8Bom + replacedBlock + asciiBlock + replacedLine,
         2, 2 * replacedBlockLines},  // two in each pair of lines of the block but its last line, two after
    };
    TSharings sharings;
    for (const auto& c : cases) {
        for (TWorkers* workers : sharings.each) {
            for (std::size_t most : {std::size_t{4096}, SIZE_MAX}) {
                SCOPED_TRACE(std::string(c.what) + ", reads of " + std::to_string(most) + ", " + sharings.Named(workers));
                TCachedCodePage cachedAnsi(latin1), cachedUtf8(utf8), aheadAnsi(latin1), aheadUtf8(utf8);
                TTextBuffers buffers;
                TMemorySource source(c.file, most, 3);
                TMemorySink sink;
                const TTextChanges changes =
                    StampText(source, {{cachedAnsi, cachedUtf8}, {aheadAnsi, aheadUtf8}}, u",S", sink, buffers, *workers);
                EXPECT_EQ(c.count, changes.replaced.count);
                EXPECT_EQ(c.line, changes.replaced.line);
                EXPECT_TRUE(u"\x3042" == changes.replaced.first);
            }
        }
    }
}

// UTF-16 is cut between pieces so that a surrogate pair is encoded whole, whatever the reads and
// pieces; a lone surrogate is replaced, and counted as one character, on the line where it stands.
TEST(StampText, KeepsSurrogatePairsWholeAcrossPieces) {
    TUtf8CodePage utf8(false);  // as the ANSI code page: a pair is one 4-byte sequence, a lone surrogate U+FFFD
    TUtf8CodePage strict(true);
    TPlainAnsiEncoder ansi(utf8);
    TTextBuffers buffers;
    TSharings sharings;
    struct TCase {
        std::u16string units;
        std::string bytes;
        std::uint64_t replaced;
        std::u16string first;
        std::uint64_t line;  // of the first replaced character
    } cases[] = {
        {u"abc\xD83D\xDE00" "d", "abc\xF0\x9F\x98\x80" "d", 0, u"", 0},  // a pair after 3 units
        {u"abcdefg\xD83D\xDE00", "abcdefg\xF0\x9F\x98\x80", 0, u"", 0},   // at the end of a piece of 8 units
        {u"ab\xD83D" "c", "ab\xEF\xBF\xBD" "c", 1, u"\xD83D", 1},          // a high surrogate, then no low one
        {u"ab\ncdef\xD83D", "ab\r\ncdef\xEF\xBF\xBD", 1, u"\xD83D", 2},    // alone at the very end
        {u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80", 1, u"\xD83D", 1},
        {u"x\r\r\xDE00\xDE01", "x\r\n\r\n\xEF\xBF\xBD\xEF\xBF\xBD", 2, u"\xDE00", 3},  // lone low surrogates
    };
    for (const TCase& c : cases) {
        const std::string file = "\xFF\xFE" + std::string(reinterpret_cast<const char*>(c.units.data()), 2 * c.units.size());
        for (TWorkers* workers : sharings.each) {
            for (std::size_t most : {std::size_t{1}, std::size_t{3}, std::size_t{100}}) {
                for (std::size_t piece : {std::size_t{8}, std::size_t{9}, std::size_t{16}}) {
                    SCOPED_TRACE(Hex(c.bytes) + ", reads of " + std::to_string(most) + ", pieces of " + std::to_string(piece) +
                                 ", " + sharings.Named(workers));
                    TMemorySource source(file, most, 5);
                    TMemorySink sink;
                    const TTextChanges changes =
                        StampText(source, {{ansi, strict}, {ansi, strict}}, u"", sink, buffers, *workers, piece);
                    EXPECT_EQ(c.bytes + "\r\n", sink.Bytes());
                    EXPECT_EQ(c.replaced, changes.replaced.count);
                    EXPECT_TRUE(c.first == changes.replaced.first);
                    EXPECT_EQ(c.line, changes.replaced.line);
                }
            }
        }
    }
}

}  // namespace
}  // namespace zarn::testing
