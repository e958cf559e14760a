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

template <typename Result>
class OrderedWork {
 public:
  using Work = std::function<Result(size_t index)>;
  using Deliver = std::function<void(Result& result)>;

  // `threads` workers run `work` for items 0 to count-1; `deliver` gets the
  // results one by one, in order, on the calling thread. Workers stay at
  // most `ahead` items in front of the one delivered next, so memory holds
  // that many results however many items there are.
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
    for (size_t i = 0; i < std::min(threads, count); ++i)
      workers.emplace_back([&state, &work] { state.Serve(work); });
    std::exception_ptr failure;
    for (size_t i = 0; i < count && !failure; ++i) {
      Finished finished = state.Take(i);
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

  void Serve(const Work& work) {
    for (;;) {
      size_t index;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || next_ >= count_ || next_ < delivered_ + ahead_; });
        if (stopped_ || next_ >= count_) return;
        index = next_++;
      }
      Finished finished;
      try {
        finished.result = work(index);
      } catch (...) {
        finished.failure = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(mutex_);
      done_.emplace(index, std::move(finished));
      changed_.notify_all();
    }
  }

  Finished Take(size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return done_.count(index) != 0; });
    Finished finished = std::move(done_.at(index));
    done_.erase(index);
    delivered_ = index + 1;
    changed_.notify_all();
    return finished;
  }

  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

  const size_t count_;
  const size_t ahead_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;
  size_t delivered_ = 0;
  bool stopped_ = false;
  std::map<size_t, Finished> done_;
};

}  // namespace tagtool
