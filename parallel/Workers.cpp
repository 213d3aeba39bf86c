#include "parallel/Workers.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace morvane {

namespace {
thread_local bool inPiece = false;

std::unique_ptr<Workers>& sharedPool() {
    static std::unique_ptr<Workers> pool;
    return pool;
}
}  // namespace

Workers::Workers(int threads) : wanted_(std::max(1, threads)) {}

Workers::~Workers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) {
        t.join();
    }
}

Workers& Workers::shared() {
    std::unique_ptr<Workers>& pool = sharedPool();
    if (!pool) {
        const unsigned cores = std::thread::hardware_concurrency();
        pool = std::make_unique<Workers>(static_cast<int>(std::max(1u, cores)));
    }
    return *pool;
}

void Workers::setSharedThreads(int threads) {
    std::unique_ptr<Workers>& pool = sharedPool();
    pool.reset();
    pool = std::make_unique<Workers>(std::max(1, threads));
}

bool Workers::insidePiece() {
    return inPiece;
}

void Workers::takePieces() {
    // A piece that throws (exhausted memory) must not end a pool thread through std::terminate nor
    // unwind the caller while other threads still use its work: the first exception is kept, no
    // further piece is handed out, and run() rethrows it once every thread has stopped.
    struct InPiece {
        InPiece() { inPiece = true; }
        ~InPiece() { inPiece = false; }
        InPiece(const InPiece&) = delete;
        InPiece& operator=(const InPiece&) = delete;
    } scope;
    try {
        for (;;) {
            const std::int64_t begin = next_.fetch_add(grain_);
            if (begin >= count_) {
                break;
            }
            piece_(context_, begin, std::min(count_, begin + grain_));
        }
    } catch (...) {
        next_ = count_;
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_) {
            failure_ = std::current_exception();
        }
    }
}

void Workers::run(std::int64_t count, std::int64_t grain, Piece piece, void* context) {
    while (static_cast<int>(threads_.size()) + 1 < wanted_) {
        threads_.emplace_back([this] { serve(); });
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        piece_ = piece;
        context_ = context;
        count_ = count;
        grain_ = grain;
        next_ = 0;
        busy_ = static_cast<int>(threads_.size());
        ++generation_;
    }
    wake_.notify_all();
    takePieces();
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return busy_ == 0; });
        failure = std::exchange(failure_, nullptr);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void Workers::serve() {
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) {
                return;
            }
            seen = generation_;
        }
        takePieces();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
        }
        done_.notify_one();
    }
}

}  // namespace morvane
