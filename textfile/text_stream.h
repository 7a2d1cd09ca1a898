// Streaming text files: bytes in, bytes of the ANSI code page through, lines out, in pieces of
// bounded size on two threads. Platform-free: file access, threads and code-page conversion are
// behind the interfaces below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "textfile/encoding.h"
#include "textfile/kernels.h"

namespace zarn {

// Where the bytes of a file come from, in order. Read returns 0 only at the end; failures throw
// TFailure. The two workers of a file call it by turns, never at once.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    virtual std::size_t Read(char* buffer, std::size_t capacity) = 0;
};

// Where the bytes of a file go, in order; a Write is done with its bytes when it returns. Failures
// throw TFailure. The two workers of a file call it by turns, never at once.
class TByteSink {
public:
    virtual ~TByteSink() = default;
    virtual void Write(const char* bytes, std::size_t count) = 0;
};

// Work for a second thread.
class TWork {
public:
    virtual void Run() noexcept = 0;

protected:
    ~TWork() = default;
};

// The platform's means for the two workers of a file: a second thread, and a lock with a wake-up
// by which the workers hand each other their turns.
class TWorkers {
public:
    virtual ~TWorkers() = default;
    // Runs work on a second thread until Join returns; false where no thread can be had.
    virtual bool Start(TWork& work) noexcept = 0;
    virtual void Join() noexcept = 0;
    virtual void Lock() noexcept = 0;
    virtual void Unlock() noexcept = 0;
    // With the lock held: gives it up until a WakeAll (or for no reason), then holds it again.
    virtual void Wait() noexcept = 0;
    virtual void WakeAll() noexcept = 0;
};

// Copies count bytes; quick for the short runs between line ends, where a library call would
// cost more than the copy.
inline void CopyBytes(char* out, const char* in, std::size_t count) {
    auto copy8 = [](char* to, const char* from) {
        std::uint64_t word;
        std::memcpy(&word, from, 8);
        std::memcpy(to, &word, 8);
    };
    if (count >= 16) {
        if (count > 512) {
            std::memcpy(out, in, count);
            return;
        }
        std::size_t i = 0;
        for (; i + 16 <= count; i += 16) {
            copy8(out + i, in + i);
            copy8(out + i + 8, in + i + 8);
        }
        if (i < count) {  // the last 16 bytes again, overlapping what was copied
            copy8(out + count - 16, in + count - 16);
            copy8(out + count - 8, in + count - 8);
        }
    } else if (count >= 8) {
        copy8(out, in);
        copy8(out + count - 8, in + count - 8);
    } else if (count >= 4) {
        std::uint32_t first, last;
        std::memcpy(&first, in, 4);
        std::memcpy(&last, in + count - 4, 4);
        std::memcpy(out, &first, 4);
        std::memcpy(out + count - 4, &last, 4);
    } else if (count > 0) {
        out[0] = in[0];
        out[count / 2] = in[count / 2];
        out[count - 1] = in[count - 1];
    }
}

// The size of the pieces in which files are read and written: small enough that the buffers of
// a run stay few pages (each first touch of a page costs), large enough that handing pieces
// between threads costs little.
inline constexpr std::size_t kPieceBytes = std::size_t{1} << 19;

// A buffer made as it is first asked for and kept: asked for again, it is made anew only where it
// is too small. What it holds is not kept from one use to the next. Its pages are touched only as
// they are written.
class TTextBuffer {
public:
    char* Get(std::size_t bytes) {
        if (size_ < bytes) {
            bytes_.reset(new char[bytes]);
            size_ = bytes;
        }
        return bytes_.get();
    }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
};

// The buffers of one worker, kept from one file to the next: a start hands them on, so that each
// of their pages is touched once in a start, not once a file (a first touch costs, and under Wine a
// read touches every page of the buffer it reads into).
struct TWorkerBuffers {
    TTextBuffer piece;    // the bytes read, after those carried over
    TTextBuffer decoded;  // a block of text with a mark, in the ANSI code page
    TTextBuffer units;    // a block of UTF-8 decoded, where it had to be
    TTextBuffer written;  // the lines with their ends, for the sink
};

// The buffers of the two workers of a file. One file at a time.
struct TTextBuffers {
    TWorkerBuffers workers[2];
};

// The code pages that one thread decodes and encodes with: UTF-8 after its mark, and the ANSI
// code page that text is encoded in.
struct TDecodingCodePages {
    TAnsiEncoder& ansi;
    TCodePage& utf8;
};

// The code pages of the two workers: here for the caller's thread (whose ANSI code page also
// encodes the record-end text), ahead for the second thread. Both sets are used at once: objects
// that cache answers (TCachedCodePage) must be distinct, while one object may serve both where it
// keeps no state.
struct TReadingCodePages {
    TDecodingCodePages here;
    TDecodingCodePages ahead;
};

// Reads a whole text file and writes its lines, each ended with CR LF and the record-end text
// before it where the line ends a record (the double quotes since the last record end are even in
// number; CR LF, a lone CR and a lone LF each end a line; a zero byte is a character of its line).
// The byte order mark picks UTF-16LE, UTF-16BE or UTF-8 (strict); a file without one is taken byte
// for byte, as bytes of the ANSI code page; the text of any other is encoded in the ANSI code page
// (codePages' ansi), in which every CR, LF and double quote is that character of the text (see
// EncodeKeepingRecords). The mark is not part of the text.
//
// The file goes in pieces of pieceBytes, each read, decoded, stamped and written by one worker, two
// workers taking alternate pieces (the caller's thread and the second thread of workers; the caller's
// alone where no second thread can be had). What passes between them: with the turn to read, the
// bytes of a character cut at the piece's end and the line state at the next piece's start (its
// quotes counted as soon as the piece is read); with the turn to write, which keeps the pieces in
// order, the counts of what the text could not keep. A failure at any piece is raised here (the
// first piece's, where two fail) once both workers have stopped; the sink may then hold part of the
// output. Returns what the text could not keep: the characters the ANSI code page replaced (the
// record-end text's are not counted), with the line of the first, and a last odd byte of UTF-16.
TTextChanges StampText(TByteSource& source, const TReadingCodePages& codePages, std::u16string_view recordEnd,
                       TByteSink& sink, TTextBuffers& buffers, TWorkers& workers, std::size_t pieceBytes = kPieceBytes,
                       const TKernels& kernels = Kernels());

}  // namespace zarn
