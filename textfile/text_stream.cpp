#include "textfile/text_stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "win/failure.h"

namespace zarn {

namespace {

// Bytes of UTF-8 looked at at a time for being all ASCII, or encoded straight into the ANSI code
// page; a block that is neither is decoded and encoded.
constexpr std::size_t kBlockBytes = 64 * 1024;

// Each piece's buffer keeps kCarryBytes free before its bytes for what a cut leaves over: a UTF-8
// cut leaves three to six bytes, a UTF-16 cut an odd byte and a high surrogate; a block is always
// longer than what is carried from it.
static_assert(kCarryBytes >= 6 && kBlockBytes > kCarryBytes);

bool IsUtf16(TEncoding encoding) { return encoding == TEncoding::Utf16Le || encoding == TEncoding::Utf16Be; }

// What the reader of a piece hands to the reader of the next, with the turn to read.
struct TReadTurn {
    std::size_t piece = 0;  // the piece that may be read now
    TEncoding encoding = TEncoding::Ansi;  // from the mark, which the first piece reads
    TLineState state;       // at the piece's start; its line ends are not counted here
    char carried[kCarryBytes];  // the bytes of a character cut at the last piece's end
    std::size_t carriedCount = 0;
    bool end = false;       // the last piece ended the file: no piece is read from here on
};

// What the writer of a piece hands to the writer of the next, with the turn to write.
struct TWriteTurn {
    std::size_t piece = 0;       // the piece that may write now
    std::uint64_t lineEnds = 0;  // of the pieces written
    TReplacements replaced;      // in the pieces written, with the line of the first
    bool lastByteLeftOut = false;
};

// The turns, each held by the hand-over until the worker of its piece takes it, and the first
// failure by piece. Every member is touched only with the workers' lock held.
class TTurns {
public:
    explicit TTurns(TWorkers& workers) : workers_(workers) {}

    // Waits for the turn to read piece, or to learn that the file ended before it. Nothing where
    // the workers stop: a failure, and the turn not there.
    std::optional<TReadTurn> TakeRead(std::size_t piece) noexcept {
        return Take(read_, piece, [](const TReadTurn& turn) { return turn.end; });
    }
    void HandRead(const TReadTurn& turn) noexcept { Hand(read_, turn); }

    // Waits for the turn to write piece; nothing where the workers stop and the turn is not there.
    std::optional<TWriteTurn> TakeWrite(std::size_t piece) noexcept {
        return Take(write_, piece, [](const TWriteTurn&) { return false; });
    }
    void HandWrite(const TWriteTurn& turn) noexcept { Hand(write_, turn); }

    // Stops the workers at their next wait for a turn that is not there. Every piece before a
    // failing one gets both its turns, so the first piece's failure is kept whatever the timing.
    // failure: a copy of what was raised; nothing where it was no TFailure (memory ran out).
    void Fail(std::size_t piece, const std::optional<TFailure>& failure) noexcept {
        workers_.Lock();
        if (piece < failedPiece_) {
            failedPiece_ = piece;
            failure_ = failure;
        }
        workers_.Unlock();
        workers_.WakeAll();
    }

    // Once both workers have stopped: the first failure raised again on this thread, else the
    // turn to write after the last piece.
    TWriteTurn Outcome() {
        if (failedPiece_ != SIZE_MAX) {
            if (failure_) throw *failure_;
            throw std::bad_alloc();
        }
        return *write_;
    }

private:
    template <class TTurn, class TEnded>
    std::optional<TTurn> Take(std::optional<TTurn>& slot, std::size_t piece, TEnded ended) noexcept {
        workers_.Lock();
        std::optional<TTurn> taken;
        for (;;) {
            if (slot && slot->piece <= piece && ended(*slot)) {  // left in place for every later piece
                taken = slot;
                break;
            }
            if (slot && slot->piece == piece) {
                taken = std::exchange(slot, std::nullopt);
                break;
            }
            if (failedPiece_ != SIZE_MAX) break;
            workers_.Wait();
        }
        workers_.Unlock();
        return taken;
    }

    template <class TTurn>
    void Hand(std::optional<TTurn>& slot, const TTurn& turn) noexcept {
        workers_.Lock();
        slot = turn;
        workers_.Unlock();
        workers_.WakeAll();
    }

    TWorkers& workers_;
    std::optional<TReadTurn> read_{std::in_place};    // of the first piece
    std::optional<TWriteTurn> write_{std::in_place};
    std::size_t failedPiece_ = SIZE_MAX;
    std::optional<TFailure> failure_;
};

// What both workers of a file share: set before the second starts, then only read; and the turns.
struct TFileWork {
    TByteSource& source;
    TByteSink& sink;
    const TKernels& kernels;
    std::size_t pieceBytes;
    std::string recordLineEnd;  // the record-end text encoded, then CR LF
    TTurns turns;
};

// A piece of a file in a buffer of the worker's, after the bytes carried over from the piece
// before (a cut character, put in room kept free at the front), and what it gives in the ANSI
// code page, block by block.
class TPiece {
public:
    TPiece(const TDecodingCodePages& codePages, std::size_t pieceBytes, TWorkerBuffers& buffers)
        : codePages_(codePages), pieceBytes_(pieceBytes), buffer_(buffers.piece.Get(kCarryBytes + pieceBytes)),
          decoded_(buffers.decoded), units_(buffers.units) {}

    // Takes over the bytes carried over from the piece before, ahead of the bytes to be read.
    void Begin(const TReadTurn& turn) {
        encoding_ = turn.encoding;
        held_ = turn.carriedCount;
        data_ = Room() - held_;
        std::memcpy(data_, turn.carried, held_);
    }

    // Reads the piece: the first up to the mark's end at least (and learns the encoding from it),
    // any other in one read. Then cuts it after its last whole character.
    void Read(TByteSource& source, bool first) {
        std::size_t got = 0, read = 0;
        do {
            got = source.Read(Room() + read, pieceBytes_ - read);
            read += got;
        } while (first && got != 0 && read < 3);
        held_ += read;
        if (first) {
            const TBom bom = DetectBom(std::string_view(data_, held_));
            encoding_ = bom.encoding;
            data_ += bom.size;
            held_ -= bom.size;
        }
        Cut(got == 0);
    }

    // The turn to read the next piece: what this one carries over, and the line state after its
    // whole characters, from the state before them (their double quotes counted, their last
    // character looked at).
    TReadTurn Next(std::size_t piece, const TLineState& before, const TKernels& kernels) const {
        TReadTurn next;
        next.piece = piece + 1;
        next.encoding = encoding_;
        next.state = before;
        next.state.lineEnds = 0;
        next.carriedCount = held_ - whole_;
        std::memcpy(next.carried, data_ + whole_, next.carriedCount);
        next.end = atEnd_;
        const std::size_t unitBytes = IsUtf16(encoding_) ? 2 : 1;
        const std::size_t units = whole_ / unitBytes;
        if (units == 0) return next;
        std::size_t quotes = 0;
        char16_t last = 0;
        if (unitBytes == 1) {
            quotes = kernels.countByte(data_, units, '"');
            last = static_cast<unsigned char>(data_[units - 1]);
        } else {
            const bool big = encoding_ == TEncoding::Utf16Be;
            quotes = kernels.countPair(data_, units, big ? 0x2200 : 0x0022);
            last = UnitAt(2 * (units - 1));
        }
        next.state.odd = before.odd != (quotes % 2 != 0);
        next.state.skipLf = last == u'\r';
        next.state.inLine = last != u'\r' && last != u'\n';
        return next;
    }

    bool AtEnd() const { return atEnd_; }

    // The piece ends the file with an odd byte of UTF-16, which no unit takes.
    bool LastByteLeftOut() const { return atEnd_ && IsUtf16(encoding_) && whole_ % 2 != 0; }

    // The whole characters in the ANSI code page, handed to emit block by block as soon as a block
    // is encoded, while its bytes are in the cache: emit(bytes, replaced) with what the code page
    // replaced in those bytes (at: from their first byte), false to stop. Bytes that need no
    // encoding (a file without a mark, a block of ASCII of UTF-8) are handed over where they were
    // read. False where emit stopped. Throws TFailure where the characters do not decode.
    template <class TEmit>
    bool Decode(TEmit&& emit) {
        switch (encoding_) {
        case TEncoding::Utf16Le:
        case TEncoding::Utf16Be: return Utf16(encoding_ == TEncoding::Utf16Be, emit);
        case TEncoding::Utf8: return Utf8(emit);
        case TEncoding::Ansi: return whole_ == 0 || emit(std::string_view(data_, whole_), TReplacements());
        }
        return true;
    }

private:
    char* Room() { return buffer_ + kCarryBytes; }

    // A piece cuts after its last whole character: of UTF-16 after the last whole unit that is no
    // high surrogate (a pair is encoded whole); of UTF-8 where WholeUtf8Bytes says. At the end of
    // the file it takes everything; an odd byte of UTF-16 there is left out.
    void Cut(bool atEnd) {
        atEnd_ = atEnd;
        whole_ = held_;
        if (atEnd) return;
        switch (encoding_) {
        case TEncoding::Utf16Le:
        case TEncoding::Utf16Be:
            whole_ -= held_ % 2;
            if (whole_ >= 2 && IsHighSurrogate(UnitAt(whole_ - 2))) whole_ -= 2;
            break;
        case TEncoding::Utf8: whole_ = WholeUtf8Bytes(std::string_view(data_, held_)); break;
        case TEncoding::Ansi: break;  // bytes, cut anywhere
        }
    }

    // The unit whose bytes begin at, in the file's byte order.
    char16_t UnitAt(std::size_t at) const {
        const auto first = static_cast<unsigned char>(data_[at]), second = static_cast<unsigned char>(data_[at + 1]);
        return static_cast<char16_t>(encoding_ == TEncoding::Utf16Be ? first << 8 | second : second << 8 | first);
    }

    // The units in place (turned to the host's order, little-endian), encoded a block at a time; a
    // block never ends between the units of a pair, which is encoded whole.
    template <class TEmit>
    bool Utf16(bool bigEndian, TEmit& emit) {
        const std::size_t count = whole_ / 2;
        char* units = data_;
        if (count != 0 && reinterpret_cast<std::uintptr_t>(units) % alignof(char16_t) != 0) {
            // After an odd byte carried over: one byte back, into the room before the piece.
            std::memmove(units - 1, units, 2 * count);
            --units;
        }
        auto* text = reinterpret_cast<char16_t*>(units);
        constexpr std::size_t kBlockUnits = kBlockBytes / sizeof(char16_t);
        char* const out = Output(kBlockUnits * codePages_.ansi.MaxBytesPerUnit());
        for (std::size_t pos = 0; pos < count;) {
            std::size_t end = std::min(count, pos + kBlockUnits);
            if (end < count && IsHighSurrogate(text[end - 1])) --end;
            if (bigEndian) {
                for (std::size_t i = pos; i < end; ++i) text[i] = static_cast<char16_t>(text[i] << 8 | text[i] >> 8);
            }
            TReplacements replaced;
            const std::size_t bytes = codePages_.ansi.Encode(std::u16string_view(text + pos, end - pos), out, replaced);
            if (!emit(std::string_view(out, bytes), replaced)) return false;
            pos = end;
        }
        return true;
    }

    // The whole characters held, in blocks: a block of ASCII goes on as it is where the ANSI code
    // page writes ASCII as itself; a block that the ANSI code page encodes straight away as those
    // bytes; any other is decoded and encoded. No character gives more bytes in the ANSI code page
    // than it has in UTF-8.
    template <class TEmit>
    bool Utf8(TEmit& emit) {
        // Room for a block decoded, a unit a byte at most, and encoded.
        char* const out = Output(kBlockBytes * codePages_.ansi.MaxBytesPerUnit());
        for (std::size_t pos = 0; pos < whole_;) {
            std::string_view block(data_ + pos, std::min(kBlockBytes, whole_ - pos));
            if (codePages_.ansi.WritesAsciiAsItself() && IsAscii(block)) {
                if (!emit(block, TReplacements())) return false;
            } else {
                if (pos + block.size() < whole_) block = block.substr(0, WholeUtf8Bytes(block));
                std::size_t count = 0;
                TReplacements replaced;
                if (const auto encoded = codePages_.ansi.EncodeUtf8(block, out)) {
                    count = *encoded;
                } else {
                    auto* const decoded = reinterpret_cast<char16_t*>(units_.Get(kBlockBytes * sizeof(char16_t)));
                    const std::size_t units = codePages_.utf8.Decode(block, decoded);
                    count = codePages_.ansi.Encode(std::u16string_view(decoded, units), out, replaced);
                }
                if (!emit(std::string_view(out, count), replaced)) return false;
            }
            pos += block.size();
        }
        return true;
    }

    // The encoded block, room for at least bytes: made once a start, for the largest block.
    char* Output(std::size_t bytes) { return decoded_.Get(bytes); }

    const TDecodingCodePages& codePages_;
    std::size_t pieceBytes_;
    char* buffer_;
    TEncoding encoding_ = TEncoding::Ansi;
    char* data_ = nullptr;   // the bytes held: those carried over, then those read
    std::size_t held_ = 0;
    std::size_t whole_ = 0;  // of them, those decoded; the rest goes on to the next piece
    bool atEnd_ = false;
    TTextBuffer& decoded_;    // a block of the text encoded in the ANSI code page
    TTextBuffer& units_;      // a block of UTF-8 decoded, where it had to be
};

// The lines of a piece, with their ends, into the worker's buffer, and that into the sink as it
// fills, once the piece has the turn to write.
class TPieceWriter {
public:
    TPieceWriter(TFileWork& file, TTextBuffer& buffer)
        // Room for the piece's bytes and many line ends, so that a piece is mostly one write.
        : file_(file), capacity_(std::max(file.pieceBytes + file.pieceBytes / 2, file.recordLineEnd.size())),
          out_(buffer.Get(capacity_)) {}

    void Begin(std::size_t piece) {
        piece_ = piece;
        turn_.reset();
        used_ = 0;
    }

    // Lines of bytes, each ended as the kernel ends it, where state says. False where the workers
    // stop before the piece's turn to write comes.
    bool Lines(std::string_view bytes, TLineState& state) {
        for (;;) {
            std::size_t written = 0;
            const std::size_t taken = file_.kernels.copyLines(bytes.data(), bytes.size(), out_ + used_, capacity_ - used_,
                                                              file_.recordLineEnd, state, written);
            used_ += written;
            bytes.remove_prefix(taken);
            if (bytes.empty()) return true;
            if (!Flush()) return false;  // what is left fits in an empty buffer: a line end always does
        }
    }

    // Ends a line with CR LF, after the record-end text when the line ends a record.
    bool LineEnd(bool endsRecord) {
        const std::string_view end = endsRecord ? std::string_view(file_.recordLineEnd) : std::string_view("\r\n", 2);
        if (capacity_ - used_ < end.size() && !Flush()) return false;
        std::memcpy(out_ + used_, end.data(), end.size());
        used_ += end.size();
        return true;
    }

    // Writes out what is left, and hands the turn to write on with the piece's counts added: its
    // line ends, what it replaced (line: of the first, counted from the piece's start, from 1).
    bool End(std::uint64_t lineEnds, const TReplacements& replaced, bool lastByteLeftOut) {
        if (!Flush()) return false;
        TWriteTurn next = *turn_;
        ++next.piece;
        if (next.replaced.count == 0 && replaced.count != 0) {
            next.replaced.first = replaced.first;
            next.replaced.line = next.lineEnds + replaced.line;
        }
        next.replaced.count += replaced.count;
        next.lineEnds += lineEnds;
        next.lastByteLeftOut = next.lastByteLeftOut || lastByteLeftOut;
        file_.turns.HandWrite(next);
        return true;
    }

private:
    // Takes the turn to write where the piece has not yet, then writes out the buffer.
    bool Flush() {
        if (!turn_) {
            turn_ = file_.turns.TakeWrite(piece_);
            if (!turn_) return false;
        }
        if (used_ != 0) file_.sink.Write(out_, used_);
        used_ = 0;
        return true;
    }

    TFileWork& file_;
    std::size_t capacity_;
    char* out_;
    std::size_t piece_ = 0;
    std::optional<TWriteTurn> turn_;  // taken at the piece's first write
    std::size_t used_ = 0;
};

// One of the two workers of a file: takes every step-th piece from first on, and for each reads
// it, hands the turn to read on, decodes it, stamps its lines and writes them in its turn, all from
// buffers of its own. A failure is handed to the turns, which stop both workers.
class TWorker final : public TWork {
public:
    TWorker(TFileWork& file, const TDecodingCodePages& codePages, TWorkerBuffers& buffers)
        : file_(file), piece_(codePages, file.pieceBytes, buffers), writer_(file, buffers.written) {}

    void Pieces(std::size_t first, std::size_t step) {
        first_ = first;
        step_ = step;
    }

    void Run() noexcept override {
        std::size_t piece = first_;
        try {
            for (;; piece += step_) {
                if (!Piece(piece)) return;
            }
        } catch (const TFailure& failure) {
            file_.turns.Fail(piece, failure);
        } catch (...) {
            file_.turns.Fail(piece, std::nullopt);
        }
    }

private:
    // False where no piece is left for this worker: the file ended, or the workers stop.
    bool Piece(std::size_t index) {
        const std::optional<TReadTurn> turn = file_.turns.TakeRead(index);
        if (!turn || turn->end) return false;
        piece_.Begin(*turn);
        piece_.Read(file_.source, index == 0);
        file_.turns.HandRead(piece_.Next(index, turn->state, file_.kernels));
        // The lines of each block as it is encoded, their ends counted from the piece's start; the
        // first replaced character's line noted as its bytes come.
        TLineState state = turn->state;
        state.lineEnds = 0;
        TReplacements replaced;  // in the piece, with the line of the first
        writer_.Begin(index);
        const bool all = piece_.Decode([&](std::string_view bytes, const TReplacements& inBytes) {
            if (replaced.count == 0 && inBytes.count != 0) {
                if (!writer_.Lines(bytes.substr(0, inBytes.at), state)) return false;
                replaced.first = inBytes.first;
                replaced.line = state.lineEnds + 1;
                bytes.remove_prefix(inBytes.at);
            }
            replaced.count += inBytes.count;
            return writer_.Lines(bytes, state);
        });
        if (!all) return false;
        if (piece_.AtEnd() && state.inLine) {
            if (!writer_.LineEnd(!state.odd)) return false;
            ++state.lineEnds;
        }
        return writer_.End(state.lineEnds, replaced, piece_.LastByteLeftOut());
    }

    TFileWork& file_;
    TPiece piece_;
    TPieceWriter writer_;
    std::size_t first_ = 0, step_ = 1;
};

}  // namespace

TTextChanges StampText(TByteSource& source, const TReadingCodePages& codePages, std::u16string_view recordEnd,
                       TByteSink& sink, TTextBuffers& buffers, TWorkers& workers, std::size_t pieceBytes,
                       const TKernels& kernels) {
    TFileWork file{source, sink, kernels, pieceBytes, {}, TTurns(workers)};
    TReplacements inRecordEnd;  // not counted: the date separator keeps its own rule
    file.recordLineEnd.resize(recordEnd.size() * codePages.here.ansi.MaxBytesPerUnit());
    file.recordLineEnd.resize(
        recordEnd.empty() ? 0 : codePages.here.ansi.Encode(recordEnd, file.recordLineEnd.data(), inRecordEnd));
    file.recordLineEnd += "\r\n";
    TWorker here(file, codePages.here, buffers.workers[0]);
    TWorker ahead(file, codePages.ahead, buffers.workers[1]);
    here.Pieces(0, 2);
    ahead.Pieces(1, 2);
    if (workers.Start(ahead)) {
        here.Run();
        workers.Join();
    } else {
        here.Pieces(0, 1);
        here.Run();
    }
    const TWriteTurn last = file.turns.Outcome();
    TTextChanges changes;
    changes.replaced = last.replaced;
    changes.replaced.at = 0;
    changes.lastByteLeftOut = last.lastByteLeftOut;
    return changes;
}

}  // namespace zarn
