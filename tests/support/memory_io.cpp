/*
 * Simulates a byte source and a byte sink in memory. Both refuse overlapping calls and fail on
 * request with TFailure or std::bad_alloc, and the source records each read. TNoSecondThread::Wait
 * aborts the run.
 */
#include "tests/support/memory_io.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "win/failure.h"

namespace zarn::testing {

TMemorySource::TMemorySource(std::string bytes, std::size_t most, std::uint32_t seed, std::size_t failAfter, TFails fails)
    : bytes_(std::move(bytes)), most_(most), failAfter_(failAfter), fails_(fails), random_(seed) {}

namespace {

[[noreturn]] void Fail(TFails fails, const char16_t* what) {
    if (fails == TFails::OutOfMemory) throw std::bad_alloc();
    throw TFailure(what);
}

}  // namespace

// Marks a call under way while it lasts; a second at once fails.
class TOneAtATime {
public:
    // exchange returns the earlier value, so a call overlapping another throws. Its destructor
    // then never runs, which leaves the other call's flag set.
    TOneAtATime(std::atomic<bool>& busy, const char16_t* what) : busy_(busy) {
        if (busy_.exchange(true)) throw TFailure(what);
    }
    ~TOneAtATime() { busy_ = false; }
    TOneAtATime(const TOneAtATime&) = delete;
    TOneAtATime& operator=(const TOneAtATime&) = delete;

private:
    std::atomic<bool>& busy_;
};

std::size_t TMemorySource::Read(char* buffer, std::size_t capacity) {
    const TOneAtATime one(reading_, u"two reads at once");
    ++reads_;
    capacities_.push_back(capacity);
    if (pos_ >= failAfter_) Fail(fails_, u"read failed");
    // max keeps the range valid when most is 0. The clamps stop at capacity, the end (where a read
    // returns 0) and failAfter. For example, at pos 95 with failAfter 100, at most 5 bytes are
    // given and the next read fails.
    std::size_t count = std::uniform_int_distribution<std::size_t>(1, std::max<std::size_t>(most_, 1))(random_);
    count = std::min({count, capacity, bytes_.size() - pos_, failAfter_ - pos_});
    std::copy_n(bytes_.data() + pos_, count, buffer);
    pos_ += count;
    return count;
}

void TMemorySink::Write(const char* bytes, std::size_t count) {
    const TOneAtATime one(writing_, u"two writes at once");
    // writes_ counts failed calls too, so with failAt 2 the third Write and every later one fail.
    if (writes_++ >= failAt_) Fail(fails_, u"write failed");
    bytes_.append(bytes, count);
}

void TNoSecondThread::Wait() noexcept {
    std::fputs("a lone worker waited for a turn that only it could hand over\n", stderr);
    std::abort();
}

}  // namespace zarn::testing
