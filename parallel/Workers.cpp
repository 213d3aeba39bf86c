#include "parallel/Workers.h"

#include <algorithm>
#include <memory>

namespace morvane {

namespace {
thread_local bool inPiece = false;

std::unique_ptr<Workers>& sharedPool() {
    static std::unique_ptr<Workers> pool;
    return pool;
}
}  // namespace

Workers::Workers(int threads) {
    for (int i = 1; i < threads; ++i) {
        threads_.emplace_back([this] { serve(); });
    }
}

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
    inPiece = true;
    for (;;) {
        const std::int64_t begin = next_.fetch_add(grain_);
        if (begin >= count_) {
            break;
        }
        piece_(context_, begin, std::min(count_, begin + grain_));
    }
    inPiece = false;
}

void Workers::run(std::int64_t count, std::int64_t grain, Piece piece, void* context) {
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
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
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
