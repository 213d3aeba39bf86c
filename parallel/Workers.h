#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace morvane {

// A small pool of threads for work split into independent pieces: forRange hands out the pieces of
// [0, count) to the calling thread and the pool's threads, and returns when all are done. Each piece
// must write only its own results, so what is computed never depends on how many threads ran it.
// A thread that has finished its pieces watches a moment for the next range before it sleeps, so
// that ranges in quick succession find it awake.
class Workers {
public:
    // threads counts the caller too: Workers(1) starts no thread and runs everything inline. The
    // threads start with the first range that has pieces for them, a few at a time, each joining
    // the work in hand as it comes up, and no more than the range has pieces: a run whose work is
    // all small never pays for starting them, and no range waits for them. Where no thread can be started,
    // the caller and the threads there are do all the work.
    explicit Workers(int threads);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    int threadCount() const { return wanted_; }

    // Starts threads in the background until the pool has this many (the caller included, at most
    // threadCount()), so that a range handed out later finds them running. Returns at once.
    void prepare(int threads);

    // About this many grid elements (heights, vertices, triangles) make one piece of work for the
    // cores: enough to outweigh handing the piece to another thread, so small grids stay on one.
    static constexpr std::int64_t elementsPerPiece = 16384;
    // The grain of a range over rows of perRow elements each: at least one row a piece.
    static constexpr std::int64_t rowsPerPiece(std::int64_t perRow) {
        return perRow <= 0 ? elementsPerPiece : std::max<std::int64_t>(1, elementsPerPiece / perRow);
    }

    // Calls work(begin, end) for consecutive pieces of at most grain indices covering [0, count),
    // each starting at a multiple of the grain. On a pool of one thread, for a range of one piece,
    // or from inside a piece, work is called once for the whole range on the calling thread. Ranges
    // asked for by different threads at once take turns. An exception thrown by a piece reaches the
    // caller after every thread has finished.
    template <class F>
    void forRange(std::int64_t count, std::int64_t grain, F&& work) {
        if (count <= 0) {
            return;
        }
        if (grain < 1) {
            grain = 1;
        }
        if (wanted_ <= 1 || count <= grain || insidePiece()) {
            work(std::int64_t{0}, count);
            return;
        }
        run(
            count, grain,
            [](void* context, std::int64_t begin, std::int64_t end) {
                (*static_cast<F*>(context))(begin, end);
            },
            &work);
    }

    // The cores this process may run on: those of its CPU affinity where the system tells it (a
    // program started under taskset, say), otherwise all of the machine's; at least 1.
    static int cores();
    // About this many elements of work (pixels, grid points, bytes read) are worth a thread: each
    // thread costs its start, its wake-ups and its share of the memory map, which a smaller share
    // of the work does not give back.
    static constexpr std::int64_t elementsPerThread = 131072;
    // The threads worth it for that much work: one per elementsPerThread, at least 1, at most cores().
    static int threadsFor(std::int64_t elements);
    // The program's pool, with one thread per core unless setSharedThreads chose otherwise.
    static Workers& shared();
    // Replaces the program's pool by one of this many threads (at least 1); not while it works.
    static void setSharedThreads(int threads);

private:
    using Piece = void (*)(void*, std::int64_t, std::int64_t);

    void run(std::int64_t count, std::int64_t grain, Piece piece, void* context);
    void startThread();
    void serve();
    void takePieces();
    static bool insidePiece();
    // Joins the job in hand if it is still open.
    bool join();

    int wanted_ = 1;  // the threads, the caller included
    // The threads the pool is to have, the caller included: the most any range has asked for.
    int target_ = 1;
    std::vector<std::thread> threads_;
    std::mutex turn_;  // held by the thread whose range is in hand
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    // A new job, or the end, advances the generation, under mutex_ so that a sleeping thread
    // cannot miss it; a thread that watches reads it without.
    std::atomic<std::uint64_t> generation_ = 0;
    std::atomic<bool> stopping_ = false;
    // Whether a thread may still join the job in hand (openJob), and the threads in it (the rest):
    // a job is open until its caller has found every piece taken, and done once it is closed and
    // every thread that joined has left.
    static constexpr std::uint64_t openJob = std::uint64_t{1} << 63;
    std::atomic<std::uint64_t> job_ = 0;
    // The job in hand; each thread claims the next piece by advancing next_.
    Piece piece_ = nullptr;
    void* context_ = nullptr;
    std::int64_t count_ = 0;
    std::int64_t grain_ = 1;
    std::atomic<std::int64_t> next_ = 0;
    // The first exception a piece of the job in hand threw, rethrown by run().
    std::exception_ptr failure_;
};

}  // namespace morvane
