// A bound on code under test that runs on the test's own thread (a window
// built there, say), where no wait of the test can step in: should the
// guarded scope not end within its bound, the test program reports the
// test and the bound and ends with a failure, instead of hanging until the
// test runner's own limit.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>

class TWatchdog {
public:
    TWatchdog(std::string What, std::chrono::milliseconds Bound)
        : FWhat(std::move(What))
    {
        const ::testing::TestInfo* Test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string Name
            = Test ? std::string(Test->test_suite_name()) + "." + Test->name() : std::string("(no test)");
        FThread = std::thread([this, Name, Bound] {
            std::unique_lock<std::mutex> Lock(FLock);
            if (FCond.wait_for(Lock, Bound, [this] { return FDone; }))
                return;
            std::fprintf(stderr, "Failure in %s: %s has not ended within %lld ms; the test program ends.\n",
                Name.c_str(), FWhat.c_str(), static_cast<long long>(Bound.count()));
            std::fflush(nullptr);
            std::_Exit(1);
        });
    }
    ~TWatchdog()
    {
        {
            const std::lock_guard<std::mutex> Lock(FLock);
            FDone = true;
        }
        FCond.notify_one();
        FThread.join();
    }
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

private:
    std::string FWhat;
    std::mutex FLock;
    std::condition_variable FCond;
    bool FDone = false;
    std::thread FThread;
};
