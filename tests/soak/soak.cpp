// The bounded soak: for about a minute (VKB_SOAK_SECONDS), several client threads at once
// create workers, move calls to them, send them messages, start timers on them, read and
// write a shared profile, and destroy them again. Every call, message and timer arrives, every
// write reads back, and at the end the process holds as many open descriptors as after its
// first rounds and its resident memory has not grown beyond a small bound.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/process_usage.h"
#include "support/temp_dir.h"
#include "support/worker.h"

namespace {

using namespace std::chrono_literals;

constexpr UINT kCounted = WM_APP + 300;
constexpr int kClients = 4;
constexpr int kCallsPerRound = 64;
constexpr int kSendsPerRound = 16;
constexpr int kTimersPerRound = 4;

std::atomic<long> Handled{0};

struct Round {
    std::atomic<int> calls{0};
    std::atomic<int> timersFired{0};
};

void SRVC_CALL CountCall(UINT_PTR round, UINT_PTR) {
    reinterpret_cast<Round*>(round)->calls.fetch_add(1);
}

void SRVC_CALL CountTimer(UINT_PTR, UINT_PTR round) {
    reinterpret_cast<Round*>(round)->timersFired.fetch_add(1);
}

// Runs on the worker: its timers fire on its own loop.
void SRVC_CALL StartTimers(UINT_PTR round, UINT_PTR failures) {
    for (int n = 0; n < kTimersPerRound; ++n) {
        UINT_PTR id = 0;
        if (AuSrvcTimerStart(&id, 1 + n, CountTimer, round) != SRVC_OK) {
            reinterpret_cast<std::atomic<int>*>(failures)->fetch_add(1);
        }
    }
}

// One client's round: a worker's whole life with everything done to it once.
void OneRound(int client, long round, const std::string& profile, std::atomic<int>& failures) {
    vkbtest::Worker worker(vkbtest::CountMessages<kCounted, Handled>);
    if (worker.Result() != SRVC_OK) {
        failures.fetch_add(1);
        return;
    }
    Round counts;
    for (int n = 0; n < kCallsPerRound; ++n) {
        if (AuSrvcChangeContext(worker.Id(), CountCall, reinterpret_cast<UINT_PTR>(&counts), 0) !=
            SRVC_OK) {
            failures.fetch_add(1);
        }
    }
    for (int n = 0; n < kSendsPerRound; ++n) {
        if (AuSrvcSendMessage(worker.Id(), kCounted, 0, 0) != SRVC_OK) {
            failures.fetch_add(1);
        }
    }
    AuSrvcChangeContext(worker.Id(), StartTimers, reinterpret_cast<UINT_PTR>(&counts),
                        reinterpret_cast<UINT_PTR>(&failures));
    const std::string section = "Client" + std::to_string(client);
    const std::string key = "Round" + std::to_string(round % 50);
    const std::string value = std::to_string(round);
    if (!AuSrvcWritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(),
                                         profile.c_str())) {
        failures.fetch_add(1);
    }
    char back[32] = {};
    AuSrvcGetPrivateProfileString(section.c_str(), key.c_str(), "", back, sizeof(back),
                                  profile.c_str());
    if (value != back) {
        failures.fetch_add(1);
    }
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (counts.timersFired.load() < kTimersPerRound &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    worker.Destroy();
    if (counts.calls.load() != kCallsPerRound || counts.timersFired.load() != kTimersPerRound) {
        failures.fetch_add(1);
    }
}

TEST(Soak, EverythingTogetherForAMinuteLeavesMemoryAndDescriptorsFlat) {
    const char* configured = getenv("VKB_SOAK_SECONDS");
    const auto length = std::chrono::seconds(configured != nullptr ? atoi(configured) : 60);
    TempDir dir;
    const std::string profile = dir.Join("soak.ini");
    std::atomic<int> failures{0};
    std::atomic<long> rounds{0};
    // All clients together until the deadline; the first phase only warms the process up
    // (the recycled queues and records, the profile cache), the second is the soak itself.
    auto runClients = [&](std::chrono::steady_clock::time_point deadline, long minimumRounds) {
        std::vector<std::thread> clients;
        for (int client = 0; client < kClients; ++client) {
            clients.emplace_back([&, client] {
                for (long round = 0;
                     round < minimumRounds || std::chrono::steady_clock::now() < deadline;
                     ++round) {
                    OneRound(client, round, profile, failures);
                    rounds.fetch_add(1);
                }
            });
        }
        for (std::thread& client : clients) {
            client.join();
        }
    };
    runClients(std::chrono::steady_clock::now(), 20);
    const long residentAfterWarmUp = ResidentKiB();
    const long descriptorsAfterWarmUp = OpenDescriptors();
    runClients(std::chrono::steady_clock::now() + length, 0);
    // Workers end with their destroy, but a thread's last clean-up may trail it a moment.
    long descriptors = OpenDescriptors();
    for (int wait = 0; wait < 100 && descriptors != descriptorsAfterWarmUp; ++wait) {
        std::this_thread::sleep_for(10ms);
        descriptors = OpenDescriptors();
    }
    const long resident = ResidentKiB();
    printf(
        "soak: %ld rounds in %lld s (%ld calls, %ld sends, %ld timers, %ld profile writes); "
        "resident %ld kB after warm-up, %ld kB at the end; descriptors %ld and %ld\n",
        rounds.load(), static_cast<long long>(length.count()), rounds.load() * kCallsPerRound,
        Handled.load(), rounds.load() * kTimersPerRound, rounds.load(), residentAfterWarmUp,
        resident, descriptorsAfterWarmUp, descriptors);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Handled.load(), rounds.load() * kSendsPerRound);
    EXPECT_EQ(descriptors, descriptorsAfterWarmUp);
    EXPECT_LT(resident - residentAfterWarmUp, 16 * 1024) << "resident memory grew";
}

}  // namespace
