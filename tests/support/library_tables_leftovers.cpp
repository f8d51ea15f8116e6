// For the internal tests: after every test ThreadTable, WindowTable, InstanceTable and
// TimerTable are empty again (support/leftovers.h). InstanceTable entries are never removed
// by the library, so a test that binds instances takes them out again itself.
#include <string>

#include "core/library_state.h"
#include "support/leftovers.h"

namespace {

std::string SrvcTablesNotEmpty() {
    std::string left;
    auto add = [&left](bool empty, const char* name) {
        if (!empty) {
            left += (left.empty() ? "" : ", ") + std::string(name) + " not empty";
        }
    };
    {
        SrvcLock hold(LibraryState.RegistryLock);
        add(LibraryState.ThreadTable.Empty(), "ThreadTable");
        add(LibraryState.WindowTable.Empty(), "WindowTable");
        add(LibraryState.InstanceTable.Empty(), "InstanceTable");
    }
    SrvcLock hold(LibraryState.TimerLock);
    add(LibraryState.TimerTable.Empty(), "TimerTable");
    return left;
}

const bool Added = vkbtest::AddLeftoverCheck(SrvcTablesNotEmpty);

}  // namespace
