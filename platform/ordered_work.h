#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tidewell {

// Items put in by one thread are worked on by several threads at once and taken out by one thread, in the
// order they were put in. At most `capacity` items are in it at a time, so that a fast producer waits for a
// slow consumer. Each worker is told its number, for what it keeps of its own (a compression context).
template <typename Item> class OrderedWork {
public:
    using Work = std::function<void(Item&, int worker)>;

    OrderedWork(std::size_t capacity, int workers, Work work) : capacity_(capacity), work_(std::move(work)) {
        for (int i = 0; i < workers; ++i)
            workers_.emplace_back([this, i] { Run(i); });
    }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;
    ~OrderedWork() {
        Stop();
        for (std::thread& worker : workers_)
            worker.join();
    }

    // Waits for room; false once stopped.
    bool Put(Item item) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return items_.size() < capacity_ || stopped_; });
        if (stopped_)
            return false;
        items_.push_back({std::move(item), false});
        changed_.notify_all();
        return true;
    }
    // No more items will be put in.
    void Close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    // The next item once it is worked on; false when all were taken after Close, or once stopped.
    bool Take(Item& item) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] {
            return (!items_.empty() && items_.front().done) || stopped_ || (closed_ && items_.empty());
        });
        if (stopped_ || items_.empty())
            return false;
        item = std::move(items_.front().item);
        items_.pop_front();
        --begun_;
        changed_.notify_all();
        return true;
    }
    // Everyone waiting gives up, and no more is worked on.
    void Stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

private:
    struct Slot {
        Item item;
        bool done;
    };

    void Run(int worker) {
        for (;;) {
            Slot* slot = nullptr;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return begun_ < items_.size() || stopped_ || closed_; });
                if (stopped_ || begun_ == items_.size()) {
                    if (stopped_ || closed_)
                        return;
                    continue;
                }
                // A deque keeps its elements in place as others are added or taken from the front.
                slot = &items_[begun_++];
            }
            work_(slot->item, worker);
            std::lock_guard lock(mutex_);
            slot->done = true;
            changed_.notify_all();
        }
    }

    const std::size_t capacity_;
    const Work work_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Slot> items_;
    std::size_t begun_ = 0; // of items_, from the front: those a worker has taken up
    bool closed_ = false;
    bool stopped_ = false;
    std::vector<std::thread> workers_; // last: they start once everything they use is made
};

} // namespace tidewell
