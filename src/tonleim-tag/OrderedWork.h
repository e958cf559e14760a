// Work on many items by several threads, results handed on in the items'
// order: the files of one command are read side by side and reported in
// the order they were given.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace tagtool {

// Many files are read on every core; a few are not worth the threads.
inline size_t ReadingThreads(size_t files) {
  constexpr size_t kFewFiles = 4;
  if (files < kFewFiles) return 1;
  return std::max(1u, std::thread::hardware_concurrency());
}

template <typename Result>
class OrderedWork {
 public:
  using Work = std::function<Result(size_t index)>;
  using Deliver = std::function<void(Result& result)>;

  // `threads` threads (the calling one among them) run `work` for items 0
  // to count-1; `deliver` gets the results one by one, in order, on the
  // calling thread. Work stays at most `ahead` items in front of the one
  // delivered next, so memory holds that many results however many items
  // there are.
  static void Run(size_t count, size_t threads, size_t ahead, const Work& work,
                  const Deliver& deliver) {
    if (threads <= 1 || count <= 1) {
      for (size_t i = 0; i < count; ++i) {
        Result result = work(i);
        deliver(result);
      }
      return;
    }
    OrderedWork state(count, std::max<size_t>(ahead, threads));
    std::vector<std::thread> workers;
    for (size_t i = 1; i < std::min(threads, count); ++i)
      workers.emplace_back([&state, &work] { state.Serve(work); });
    std::exception_ptr failure;
    for (size_t i = 0; i < count && !failure; ++i) {
      Finished finished = state.TakeOrHelp(i, work);
      if (finished.failure) {
        failure = finished.failure;
      } else {
        try {
          deliver(finished.result);
        } catch (...) {
          failure = std::current_exception();
        }
      }
    }
    state.Stop();
    for (auto& worker : workers) worker.join();
    if (failure) std::rethrow_exception(failure);
  }

 private:
  struct Finished {
    Result result{};
    std::exception_ptr failure;
  };

  OrderedWork(size_t count, size_t ahead) : count_(count), ahead_(ahead) {}

  static Finished Do(const Work& work, size_t index) {
    Finished finished;
    try {
      finished.result = work(index);
    } catch (...) {
      finished.failure = std::current_exception();
    }
    return finished;
  }

  // The next item, when one is within reach; the lock is held.
  bool Claim(size_t& index) {
    if (next_ >= count_ || next_ >= delivered_ + ahead_) return false;
    index = next_++;
    return true;
  }

  // Waking a thread costs a system call and a switch for each item, so a
  // thread is woken only when it waits for what has just changed.
  void Serve(const Work& work) {
    for (;;) {
      size_t index = kNothing;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ++workersWaiting_;
        room_.wait(lock, [&] { return stopped_ || next_ >= count_ || Claim(index); });
        --workersWaiting_;
        if (index == kNothing) return;
      }
      Finished finished = Do(work, index);
      std::lock_guard<std::mutex> lock(mutex_);
      done_.emplace(index, std::move(finished));
      if (index == awaited_) ready_.notify_one();
    }
  }

  // The result of item `index`; while it is not there the calling thread
  // works on the items within reach rather than wait.
  Finished TakeOrHelp(size_t index, const Work& work) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      auto found = done_.find(index);
      if (found != done_.end()) {
        Finished finished = std::move(found->second);
        done_.erase(found);
        delivered_ = index + 1;
        if (workersWaiting_ > 0) room_.notify_all();
        return finished;
      }
      size_t claimed;
      if (Claim(claimed)) {
        lock.unlock();
        Finished finished = Do(work, claimed);
        lock.lock();
        done_.emplace(claimed, std::move(finished));
        continue;
      }
      awaited_ = index;
      ready_.wait(lock, [&] { return done_.count(index) != 0; });
      awaited_ = kNothing;
    }
  }

  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    room_.notify_all();
  }

  static constexpr size_t kNothing = static_cast<size_t>(-1);
  const size_t count_;
  const size_t ahead_;
  std::mutex mutex_;
  std::condition_variable room_;   // workers wait for an item within reach
  std::condition_variable ready_;  // the calling thread waits for the next result
  size_t next_ = 0;
  size_t delivered_ = 0;
  size_t awaited_ = kNothing;
  size_t workersWaiting_ = 0;
  bool stopped_ = false;
  std::map<size_t, Finished> done_;
};

}  // namespace tagtool
