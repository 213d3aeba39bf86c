#include "parallel/Workers.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <system_error>
#include <utility>

namespace morvane {

namespace {
thread_local bool inPiece = false;

// A thread that has finished its pieces, or a caller waiting for the threads to finish theirs,
// watches for a while before it sleeps: ranges often follow one another closely, and a thread
// woken from sleep, and the system's waking of it, cost more than the range itself.
constexpr auto watchTime = std::chrono::microseconds(50);

template <class Waiting>
void watchWhile(Waiting waiting) {
    const auto until = std::chrono::steady_clock::now() + watchTime;
    for (int k = 1; waiting(); ++k) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        if (k % 64 == 0 && std::chrono::steady_clock::now() >= until) {
            return;
        }
    }
}

// The program's pool lives until the process ends: at exit the system ends its threads all at once,
// where destroying it would wake and join them one by one, which shows in a small picture's run;
// and no thread of it can then be in a piece.
std::unique_ptr<Workers>& sharedPool() {
    static auto* pool = new std::unique_ptr<Workers>();
    return *pool;
}
}  // namespace

Workers::Workers(int threads) : wanted_(std::max(1, threads)) {}

Workers::~Workers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        ++generation_;  // ends the watch of those not asleep
    }
    wake_.notify_all();
    // No thread is started once stopping_ is set; those started before are all in threads_.
    for (std::size_t joined = 0;; ++joined) {
        std::thread t;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (joined == threads_.size()) {
                break;
            }
            t = std::move(threads_[joined]);
        }
        t.join();
    }
}

void Workers::startThread() {
    // Under the lock: the destructor must see every thread that was started.
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || static_cast<int>(threads_.size()) + 1 >= target_) {
        return;
    }
    try {
        threads_.emplace_back([this] { serve(); });
    } catch (const std::system_error&) {
        // No more threads to be had: the pool works with those it has, the caller at least.
    }
}

int Workers::cores() {
#if defined(__EMSCRIPTEN__)
    // The page's WebAssembly is built without threads: the caller does all the work.
    return 1;
#elif defined(__linux__)
    // More threads than the process may run at once only take turns.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return CPU_COUNT(&allowed);
    }
#endif
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int Workers::threadsFor(std::int64_t elements) {
    const std::int64_t worth = elements / elementsPerThread + (elements % elementsPerThread > 0 ? 1 : 0);
    return static_cast<int>(std::clamp<std::int64_t>(worth, 1, cores()));
}

Workers& Workers::shared() {
    std::unique_ptr<Workers>& pool = sharedPool();
    if (!pool) {
        pool = std::make_unique<Workers>(cores());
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

void Workers::prepare(int threads) {
    const int target = std::min(wanted_, threads);
    bool grow = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (target > target_) {
            target_ = target;
            grow = true;
        }
    }
    if (grow) {
        startThread();
    }
}

void Workers::run(std::int64_t count, std::int64_t grain, Piece piece, void* context) {
    // A range that needs more threads starts one, which starts two more before it serves, and so
    // on: starting a thread takes long next to a small range, and this way the caller starts on its
    // pieces at once while the threads come up and join in as they arrive. No more threads than the
    // range has pieces: each costs its start, its stack and its share of the memory map.
    const std::int64_t pieces = (count + grain - 1) / grain;
    prepare(static_cast<int>(std::min<std::int64_t>(wanted_, pieces)));
    const std::lock_guard<std::mutex> turn(turn_);
    {
        // No thread is in the last job, and none reads this one before it finds it open.
        std::lock_guard<std::mutex> lock(mutex_);
        piece_ = piece;
        context_ = context;
        count_ = count;
        grain_ = grain;
        next_ = 0;
        job_ = openJob;
        ++generation_;
    }
    wake_.notify_all();
    takePieces();
    // Every piece has been taken: no thread joins the job from here on, and the caller waits only
    // for those that joined, until they finish their pieces.
    if (job_.fetch_and(~openJob) != openJob) {
        watchWhile([this] { return job_.load() != 0; });
    }
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return job_ == 0; });
        failure = std::exchange(failure_, nullptr);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

bool Workers::join() {
    std::uint64_t job = job_.load();
    while ((job & openJob) != 0) {
        if (job_.compare_exchange_weak(job, job + 1)) {
            return true;
        }
    }
    return false;
}

void Workers::serve() {
    // Each thread starts two more until the pool is complete: they come up in a few rounds.
    startThread();
    startThread();
    std::uint64_t seen = 0;
    for (;;) {
        watchWhile([&] { return generation_.load() == seen; });
        if (generation_.load() == seen) {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        }
        if (stopping_) {
            return;
        }
        seen = generation_.load();
        // A thread that comes after the job's last piece was taken finds it closed.
        if (join()) {
            takePieces();
            if (job_.fetch_sub(1) == 1) {
                // The last of the job, closed: its caller may be asleep.
                const std::lock_guard<std::mutex> lock(mutex_);
                done_.notify_one();
            }
        }
    }
}

}  // namespace morvane
