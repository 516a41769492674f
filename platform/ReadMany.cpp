#include "platform/ReadMany.h"

#include "platform/SharedFile.h"

#include <liburing.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <vector>

namespace korv::platform {

namespace {

constexpr unsigned kRingEntries = 64;

std::atomic<bool> g_plainOnly{false};

// A child of fork shares its parent's rings (their memory is mapped shared): it sets up its own.
std::atomic<unsigned> g_forks{0};

void CountFork() {
    g_forks.fetch_add(1, std::memory_order_relaxed);
}

// The read as a loop of pread makes it, from `done` bytes on: up to `length` or the end of the file.
int64_t ReadPlain(const ManyRead& r, size_t done) {
    auto* p = static_cast<char*>(r.buffer);
    while (done < r.length) {
        const ssize_t n = ::pread(r.fd, p + done, r.length - done, r.offset + static_cast<int64_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

// This thread's ring, set up when first used.
class Ring {
public:
    Ring() = default;
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;
    ~Ring() {
        if (ready_)
            io_uring_queue_exit(&ring_);
    }

    bool Ready() {
        if (ready_ && forks_ != g_forks.load(std::memory_order_relaxed))
            Drop();
        if (!tried_) {
            static const bool counted = pthread_atfork(nullptr, nullptr, CountFork) == 0;
            tried_ = true;
            forks_ = g_forks.load(std::memory_order_relaxed);
            ready_ = counted && io_uring_queue_init(kRingEntries, &ring_, 0) == 0;
        }
        return ready_;
    }

    // Submits up to kRingEntries reads of `reads` and waits for them; `made[i]` tells which have
    // their result. A read the ring failed is left for pread (a file system may refuse the ring).
    void Read(std::span<ManyRead> reads, std::vector<char>& made) {
        unsigned prepared = 0;
        for (size_t i = 0; i < reads.size() && prepared < kRingEntries; ++i) {
            const ManyRead& r = reads[i];
            if (r.length > INT_MAX)
                continue;
            io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
            if (!sqe)
                break;
            io_uring_prep_read(sqe, r.fd, r.buffer, static_cast<unsigned>(r.length), static_cast<uint64_t>(r.offset));
            io_uring_sqe_set_data64(sqe, i);
            ++prepared;
        }
        if (prepared == 0)
            return;
        // The kernel takes the entries in order and answers with the count taken, or an error
        // when it took none; all that it took are waited for before their buffers go back.
        const int taken = io_uring_submit_and_wait(&ring_, prepared);
        const unsigned submitted = taken > 0 ? static_cast<unsigned>(taken) : 0;
        for (unsigned seen = 0; seen < submitted;) {
            io_uring_cqe* cqe = nullptr;
            const int w = io_uring_wait_cqe(&ring_, &cqe);
            if (w == -EINTR || w == -EAGAIN)
                continue;
            if (w < 0) {
                // Nothing more can be learnt of this ring: its requests go with it.
                Drop();
                return;
            }
            const auto i = static_cast<size_t>(io_uring_cqe_get_data64(cqe));
            const int res = cqe->res;
            io_uring_cqe_seen(&ring_, cqe);
            ++seen;
            if (i >= reads.size() || res < 0)
                continue;
            ManyRead& r = reads[i];
            // A part of the read: the rest as pread makes it (the end of the file, or more).
            r.result = static_cast<size_t>(res) < r.length && res > 0 ? ReadPlain(r, static_cast<size_t>(res)) : res;
            made[i] = 1;
        }
        // Entries the kernel did not take stay in the ring: the ring goes with them, and the next
        // call sets up another.
        if (submitted < prepared)
            Drop();
    }

private:
    void Drop() {
        io_uring_queue_exit(&ring_);
        ready_ = false;
        tried_ = false;
    }

    io_uring ring_{};
    unsigned forks_ = 0;
    bool tried_ = false;
    bool ready_ = false;
};

thread_local Ring t_ring;

} // namespace

void ReadMany(std::span<ManyRead> reads) {
    std::vector<char> made(reads.size(), 0);
    if (reads.size() > 1 && ManyReadsUseRing()) {
        for (size_t start = 0; start < reads.size() && t_ring.Ready(); start += kRingEntries) {
            const size_t n = std::min<size_t>(kRingEntries, reads.size() - start);
            std::vector<char> part(n, 0);
            t_ring.Read(reads.subspan(start, n), part);
            std::copy(part.begin(), part.end(), made.begin() + static_cast<std::ptrdiff_t>(start));
        }
    }
    uint64_t bytes = 0;
    for (size_t i = 0; i < reads.size(); ++i) {
        if (!made[i])
            reads[i].result = ReadPlain(reads[i], 0);
        if (reads[i].result > 0)
            bytes += static_cast<uint64_t>(reads[i].result);
    }
    CountBytesRead(bytes);
}

bool ManyReadsUseRing() {
    return !g_plainOnly.load(std::memory_order_relaxed) && t_ring.Ready();
}

void ForcePlainManyReads(bool plain) {
    g_plainOnly.store(plain, std::memory_order_relaxed);
}

} // namespace korv::platform
