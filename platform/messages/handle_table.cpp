// The table of handles of events and threads.
#include <unordered_map>
#include <utility>

#include "platform/messages/kernel_object.h"
#include "platform/messages/live_objects.h"

namespace vkbplatform {

namespace {

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    // Handles are multiples of 4, as the platform's are, and start well away from 0 and
    // from INVALID_HANDLE_VALUE.
    uintptr_t next = 0x1000;
};

// Never destroyed, so handles work in other libraries' static destructors too.
HandleTable& Table() {
    static HandleTable* table = new HandleTable;
    return *table;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
    HandleTable& table = Table();
    std::lock_guard<std::mutex> hold(table.mutex);
    uintptr_t value = table.next;
    try {
        table.objects.emplace(value, std::move(object));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    table.next += 4;
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
    HandleTable& table = Table();
    std::lock_guard<std::mutex> hold(table.mutex);
    auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    return found == table.objects.end() ? nullptr : found->second;
}

bool RemoveHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> object;  // let go of outside the table's mutex
    HandleTable& table = Table();
    std::lock_guard<std::mutex> hold(table.mutex);
    auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (found == table.objects.end()) {
        return false;
    }
    object = std::move(found->second);
    table.objects.erase(found);
    return true;
}

size_t OpenHandleCount() {
    HandleTable& table = Table();
    std::lock_guard<std::mutex> hold(table.mutex);
    return table.objects.size();
}

}  // namespace vkbplatform
