// Calls and messages racing the creation and destruction of their workers: every call
// accepted before its worker's destruction began runs exactly once, a call racing the
// destruction runs at most once (its record is freed either way, which the leak checker of
// the sanitizer build confirms), and nothing crashes or hangs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "support/worker.h"

namespace {

using namespace std::chrono_literals;

constexpr int kLifecycleThreads = 3;
constexpr int kPosterThreads = 3;
constexpr int kGenerationsEach = 100;
constexpr size_t kTickets = 200000;
constexpr auto kTimeBox = 1500ms;
constexpr UINT kPing = WM_APP + 300;

// One worker's life. Never freed during the run, so posters may read it at any time.
struct Generation {
    std::atomic<DWORD> id{0};
    std::atomic<bool> destroyBegan{false};
};

struct Ledger {
    std::unique_ptr<std::atomic<uint8_t>[]> runs { new std::atomic<uint8_t>[ kTickets ]() };
    std::unique_ptr<std::atomic<uint8_t>[]> accepted { new std::atomic<uint8_t>[ kTickets ]() };
    std::unique_ptr<std::atomic<uint8_t>[]> mustRun { new std::atomic<uint8_t>[ kTickets ]() };
    std::atomic<size_t> next{0};
};
Ledger* TheLedger = nullptr;

void SRVC_CALL RunTicket(UINT_PTR ticket, UINT_PTR) {
    TheLedger->runs[ticket].fetch_add(1);
}

// Moves one ticketed call to the generation's worker and notes what the caller may expect.
void MoveTicket(Generation& generation) {
    size_t ticket = TheLedger->next.fetch_add(1);
    if (ticket >= kTickets) {
        return;
    }
    if (AuSrvcChangeContext(generation.id.load(), RunTicket, ticket, 0) != SRVC_OK) {
        return;
    }
    TheLedger->accepted[ticket] = 1;
    // Read after the post was accepted: if destruction had not begun yet, the call is queued
    // ahead of the worker's quit.
    if (!generation.destroyBegan.load()) {
        TheLedger->mustRun[ticket] = 1;
    }
}

std::atomic<int> Pings{0};
// Ends its own worker from inside a call on it.
void SRVC_CALL DestroyMyself(UINT_PTR raw, UINT_PTR) {
    auto* generation = reinterpret_cast<Generation*>(raw);
    generation->destroyBegan = true;
    AuSrvcThreadDestroy(generation->id.load());
}

TEST(CallsRacingDestroy, AcceptedCallsRunExactlyOnceAndRacingOnesAtMostOnce) {
    Ledger ledger;
    TheLedger = &ledger;
    std::vector<Generation> generations(kLifecycleThreads * kGenerationsEach);
    std::atomic<int> current[kLifecycleThreads];
    for (auto& slot : current) {
        slot = -1;
    }
    std::atomic<bool> stop{false};
    auto deadline = std::chrono::steady_clock::now() + kTimeBox;

    auto lifecycle = [&](int me) {
        std::minstd_rand random(static_cast<unsigned>(me) + 1);
        for (int n = 0; n < kGenerationsEach && std::chrono::steady_clock::now() < deadline; ++n) {
            int index = me * kGenerationsEach + n;
            Generation& generation = generations[index];
            DWORD id = 0;
            HWND window = nullptr;
            ASSERT_EQ(AuSrvcThreadCreate(&id, &window, vkbtest::CountMessages<kPing, Pings>),
                      SRVC_OK);
            generation.id = id;
            current[me] = index;
            for (int k = 0; k < 20; ++k) {
                MoveTicket(generation);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
            if (n % 4 == 3) {
                // Destroyed from its own thread: ends once that call returns.
                ASSERT_EQ(AuSrvcChangeContext(id, DestroyMyself,
                                              reinterpret_cast<UINT_PTR>(&generation), 0),
                          SRVC_OK);
                ASSERT_TRUE(vkbtest::NothingLeftOf(id));
            } else {
                generation.destroyBegan = true;
                AuSrvcThreadDestroy(id);
            }
            current[me] = -1;
        }
    };

    auto poster = [&](int me) {
        std::minstd_rand random(static_cast<unsigned>(me) + 100);
        while (!stop.load()) {
            int index = current[random() % kLifecycleThreads].load();
            if (index < 0) {
                std::this_thread::yield();
                continue;
            }
            Generation& generation = generations[index];
            switch (random() % 8) {
                case 0:
                    AuSrvcSendMessage(generation.id.load(), kPing, 0, 0);
                    break;
                case 1:
                    AuSrvcPostMessage(generation.id.load(), kPing, 0, 0);
                    break;
                default:
                    MoveTicket(generation);
            }
        }
    };

    std::vector<std::thread> posters, lifecycles;
    for (int n = 0; n < kPosterThreads; ++n) {
        posters.emplace_back(poster, n);
    }
    for (int n = 0; n < kLifecycleThreads; ++n) {
        lifecycles.emplace_back(lifecycle, n);
    }
    for (auto& thread : lifecycles) {
        thread.join();
    }
    stop = true;
    for (auto& thread : posters) {
        thread.join();
    }

    size_t tickets = std::min(ledger.next.load(), kTickets);
    size_t accepted = 0, mustRun = 0, racing = 0;
    for (size_t ticket = 0; ticket < tickets; ++ticket) {
        int runs = ledger.runs[ticket].load();
        ASSERT_LE(runs, 1) << "ticket " << ticket;
        if (!ledger.accepted[ticket]) {
            ASSERT_EQ(runs, 0) << "refused ticket " << ticket;
            continue;
        }
        ++accepted;
        if (ledger.mustRun[ticket]) {
            ++mustRun;
            ASSERT_EQ(runs, 1) << "ticket " << ticket << " accepted before its destruction began";
        } else {
            ++racing;
        }
    }
    EXPECT_GT(mustRun, 0u);
    RecordProperty("accepted", static_cast<int>(accepted));
    RecordProperty("racing", static_cast<int>(racing));
    RecordProperty("pings", Pings.load());

    for (const Generation& generation : generations) {
        if (DWORD id = generation.id.load()) {
            EXPECT_EQ(vkbtest::WindowsOwnedBy(id), 0) << id;
            EXPECT_EQ(AuSrvcChangeContext(id, RunTicket, 0, 0), SRVC_FAILED) << id;
        }
    }
    EXPECT_FALSE(vkbtest::ServiceClassRegistered());
    TheLedger = nullptr;
}

}  // namespace
