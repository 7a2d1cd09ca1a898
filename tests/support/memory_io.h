// A byte source and a byte sink in memory, and workers on threads of the standard library, which
// hold the stamping of a file to the contracts of files and of the platform's threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "textfile/text_stream.h"

namespace zarn::testing {

// How a source or sink in memory fails: with a failure of ours, or as memory running out does.
enum class TFails { WithFailure, OutOfMemory };

// Gives its bytes in reads of random size, from 1 to most bytes; can fail after failAfter bytes.
// A read while another is under way fails.
class TMemorySource final : public TByteSource {
public:
    TMemorySource(std::string bytes, std::size_t most, std::uint32_t seed, std::size_t failAfter = SIZE_MAX,
                  TFails fails = TFails::WithFailure);
    std::size_t Read(char* buffer, std::size_t capacity) override;
    std::size_t Reads() const { return reads_; }
    // The capacity each read asked for, in order.
    const std::vector<std::size_t>& Capacities() const { return capacities_; }

private:
    std::string bytes_;
    std::size_t most_;
    std::size_t pos_ = 0;
    std::size_t failAfter_;
    TFails fails_;
    std::size_t reads_ = 0;
    std::vector<std::size_t> capacities_;
    std::mt19937 random_;
    std::atomic<bool> reading_ = false;
};

// Takes the bytes of each Write as it comes; a Write while another is under way fails. Can fail
// from the failAt-th Write on (counted from 0).
class TMemorySink final : public TByteSink {
public:
    explicit TMemorySink(std::size_t failAt = SIZE_MAX, TFails fails = TFails::WithFailure) : failAt_(failAt), fails_(fails) {}
    void Write(const char* bytes, std::size_t count) override;
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
    std::size_t writes_ = 0;
    std::size_t failAt_;
    TFails fails_;
    std::atomic<bool> writing_ = false;
};

// A second thread of the standard library's, and its lock and condition variable.
class TThreadWorkers final : public TWorkers {
public:
    ~TThreadWorkers() override { Join(); }
    bool Start(TWork& work) noexcept override {
        thread_ = std::thread([&work] { work.Run(); });
        return true;
    }
    void Join() noexcept override {
        if (thread_.joinable()) thread_.join();
    }
    void Lock() noexcept override { lock_.lock(); }
    void Unlock() noexcept override { lock_.unlock(); }
    void Wait() noexcept override {
        std::unique_lock held(lock_, std::adopt_lock);
        changed_.wait(held);
        held.release();
    }
    void WakeAll() noexcept override { changed_.notify_all(); }

private:
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable changed_;
};

// No second thread to be had: the caller's thread does all the work, and never has to wait.
class TNoSecondThread final : public TWorkers {
public:
    bool Start(TWork&) noexcept override { return false; }
    void Join() noexcept override {}
    void Lock() noexcept override {}
    void Unlock() noexcept override {}
    void Wait() noexcept override;  // ends the test run: a lone worker waited for itself
    void WakeAll() noexcept override {}
};

// The ways a file's work is shared, to run a test through each: the caller's thread alone, and two
// workers on two threads.
struct TSharings {
    TNoSecondThread alone;
    TThreadWorkers threads;
    TWorkers* each[2] = {&alone, &threads};
    const char* Named(const TWorkers* workers) const { return workers == &alone ? "one worker" : "two workers"; }
};

}  // namespace zarn::testing
