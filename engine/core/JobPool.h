#pragma once
// One pool of worker threads for the engine's work off the frame thread.
//
// The picture decoders and the sound decoder hand their work to one pool
// instead of starting threads of their own. A job is a function; it runs
// once, on some worker, in priority order: High jobs (a picture or sound a
// frame is waiting for) before Low ones (work ahead of need), each kind in
// the order submitted. Low jobs take at most all workers but one, so a
// High job never waits for work ahead to finish.
//
// Owners. Jobs are submitted through a JobGroup, which a component owns
// beside the state its jobs touch: destroying the group drops its jobs not
// started and waits for those running, so no job outlives its owner.
//
// Failures. An exception that leaves a job (std::bad_alloc, say) ends that
// job only: it is counted and kept, and the worker goes on with the next
// job. The log is not for workers: the owner reports its group's failures
// on its own thread (ReportFailures), and the group's end reports the rest.
//
// Tests. JobPool::Synchronous() starts no thread: jobs wait until the test
// (or the component, where it must wait for one) calls RunQueued, which
// runs them on the calling thread. What a test sees then never depends on
// a thread's timing. A component that waits for its own job calls
// RunQueued first (it does nothing on a pool with threads).
//
// The web build starts no thread either: there the components do the work
// when asked for its result, as before.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

enum class JobPriority { High, Low };

class JobGroup;

class JobPool {
public:
    // `atThreadEnd` runs on each worker as it ends (a library's per-thread
    // clean-up for threads it did not start, SDL_TLSCleanup).
    explicit JobPool(int threads, std::function<void()> atThreadEnd = {});
    // A pool without threads whose jobs run in RunQueued.
    static std::unique_ptr<JobPool> Synchronous();
    ~JobPool();
    JobPool(const JobPool&) = delete;
    JobPool& operator=(const JobPool&) = delete;

    bool IsSynchronous() const { return _workers.empty(); }
    // Runs every queued job on this thread, the ones they submit included
    // (a synchronous pool); does nothing on a pool with threads.
    void RunQueued();
    // Jobs that ended with an exception so far.
    std::uint64_t FailedJobs() const;

private:
    friend class JobGroup;
    struct Job {
        JobGroup* Group = nullptr;
        std::function<void()> Run;
        bool Low = false;
    };
    void Submit(JobGroup& group, JobPriority priority, std::function<void()> run);
    // Drops the group's queued jobs and waits for its running ones.
    void Forget(JobGroup& group);
    void WorkerLoop();
    // Takes the next job a worker may run (the mutex held); false if none.
    bool TakeNext(Job& job, bool onWorker);
    void RunOne(Job& job);

    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<Job> _high;
    std::deque<Job> _low;
    int _lowRunning = 0;
    int _lowLimit = 1;
    // Jobs running now, by group (for Forget).
    std::vector<JobGroup*> _running;
    std::uint64_t _failed = 0;
    bool _stopping = false;
    std::function<void()> _atThreadEnd;
    std::vector<std::thread> _workers;
};

// The jobs of one owner (see the header's essay).
class JobGroup {
public:
    // `name` says whose jobs failed in the log ("picture decoding").
    JobGroup(JobPool& pool, std::string name);
    ~JobGroup();
    JobGroup(const JobGroup&) = delete;
    JobGroup& operator=(const JobGroup&) = delete;

    void Submit(JobPriority priority, std::function<void()> run) { _pool.Submit(*this, priority, std::move(run)); }
    JobPool& Pool() const { return _pool; }
    const std::string& Name() const { return _name; }
    // Logs the jobs that failed since the last call, naming the group.
    void ReportFailures();

private:
    friend class JobPool;
    JobPool& _pool;
    std::string _name;
    // Guarded by the pool's mutex.
    std::vector<std::string> _failures;
};

}  // namespace engine
