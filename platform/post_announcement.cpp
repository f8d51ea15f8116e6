#include "platform/post_announcement.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "platform/thread_end.h"

namespace {

// One thread's announcement: the queue it is posting to, or null.
struct PosterRecord {
    std::atomic<MessageQueue*> target{nullptr};
};

// Every thread's announcement. Never destroyed. Announcements of threads whose own record
// is gone (posts made late in a thread's end) share `late`, one at a time.
struct PosterList {
    std::mutex mutex;  // guards records; held by WaitForPosters for its whole scan
    std::vector<PosterRecord*> records;
    std::mutex lateMutex;  // held by a late poster for the whole of its post
    PosterRecord late;

    static PosterList& Instance() {
        static PosterList* list = new PosterList;
        return *list;
    }
};

// The calling thread's record, listed while the thread lives (thread_end.h, step 2).
thread_local PosterRecord* OwnRecord = nullptr;
thread_local bool OwnRecordEnded = false;

// The thread's own record, made and listed on first need; null once the thread's record has
// ended or when memory runs out.
PosterRecord* Record() {
    if (OwnRecord != nullptr || OwnRecordEnded) {
        return OwnRecord;
    }
    auto* record = new (std::nothrow) PosterRecord;
    if (record == nullptr) {
        return nullptr;
    }
    PosterList& list = PosterList::Instance();
    try {
        std::lock_guard<std::mutex> hold(list.mutex);
        list.records.push_back(record);
    } catch (const std::bad_alloc&) {
        delete record;
        return nullptr;
    }
    OwnRecord = record;
    WatchThreadEnd();
    return OwnRecord;
}

}  // namespace

void EndPostAnnouncements() {
    OwnRecordEnded = true;
    PosterRecord* record = std::exchange(OwnRecord, nullptr);
    if (record == nullptr) {
        return;
    }
    PosterList& list = PosterList::Instance();
    {
        std::lock_guard<std::mutex> hold(list.mutex);
        auto& records = list.records;
        records.erase(std::remove(records.begin(), records.end(), record), records.end());
    }
    delete record;
}

PostAnnouncement::PostAnnouncement(MessageQueue* queue) {
    PosterRecord* record = Record();
    late_ = record == nullptr;
    if (late_) {
        PosterList& list = PosterList::Instance();
        list.lateMutex.lock();
        record = &list.late;
    }
    target_ = &record->target;
    // Sequentially consistent with the checks that follow it and with the stores that make
    // them fail, which WaitForPosters follows (see post_announcement.h).
    target_->store(queue, std::memory_order_seq_cst);
}

PostAnnouncement::~PostAnnouncement() {
    target_->store(nullptr, std::memory_order_release);
    if (late_) {
        PosterList::Instance().lateMutex.unlock();
    }
}

void WaitForPosters(MessageQueue* queue) {
    PosterList& list = PosterList::Instance();
    std::lock_guard<std::mutex> hold(list.mutex);
    auto waitFor = [queue](const PosterRecord& record) {
        // A post in progress is a handful of instructions away from its end.
        while (record.target.load(std::memory_order_seq_cst) == queue) {
            std::this_thread::yield();
        }
    };
    for (const PosterRecord* record : list.records) {
        waitFor(*record);
    }
    waitFor(list.late);
}
