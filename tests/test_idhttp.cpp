// The editor's HTTP client against a stub server on loopback.
#include "platform/idhttp.h"
#include "platform/sysutils.h"
#include "support/stub_server.h"

#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace {
using namespace std::chrono;

// A Get on a thread of its own, as the editor runs it. The test waits for
// it with a bound: past the bound the test fails and Release, which must
// make the server let go, ends the fetch, so a fault never hangs the test.
class TBackgroundGet {
public:
    TBackgroundGet(TIdHTTP& Http, const std::string& URL, const std::atomic<bool>* Abort = nullptr)
        : FURL(URL)
        , FStart(steady_clock::now())
    {
        FThread = std::thread([this, &Http, URL, Abort] {
            try {
                Body = Http.Get(URL, Abort);
            } catch (const Exception& E) {
                Error = E.Message();
            }
            Ms = duration_cast<milliseconds>(steady_clock::now() - FStart).count();
            FEnded.set_value();
        });
    }
    ~TBackgroundGet() { FThread.join(); }
    TBackgroundGet(const TBackgroundGet&) = delete;
    TBackgroundGet& operator=(const TBackgroundGet&) = delete;

    // True when the fetch ended within Bound; otherwise a failure is
    // recorded, Release called and the end awaited.
    bool Wait(milliseconds Bound, const std::function<void()>& Release)
    {
        std::future<void> Ended = FEnded.get_future();
        if (Ended.wait_for(Bound) == std::future_status::ready)
            return true;
        ADD_FAILURE() << "the fetch of " << FURL << " has not ended within " << Bound.count() << " ms";
        Release();
        Ended.wait();
        return false;
    }
    milliseconds Since() const { return duration_cast<milliseconds>(steady_clock::now() - FStart); }

    std::string Body;
    std::string Error; // empty when the fetch succeeded
    long long Ms = 0; // from the start to the end of the fetch

private:
    std::string FURL;
    steady_clock::time_point FStart;
    std::promise<void> FEnded;
    std::thread FThread;
};

// A server whose "/hop/N" redirects to "/hop/N-1" and "/hop/0" answers the page.
TStubServer::THandler Hops(const std::string*& BasePtr)
{
    return [&BasePtr](const TStubRequest& R) {
        if (R.Target.rfind("/hop/", 0) == 0) {
            const int N = std::stoi(R.Target.substr(5));
            if (N > 0)
                return TStubServer::Redirect(*BasePtr + "/hop/" + std::to_string(N - 1));
            return TStubServer::Ok("arrived");
        }
        return TStubServer::Status("404 Not Found");
    };
}
} // namespace

TEST(IdHTTP, ReturnsBodyBytesUnchangedAndSendsTheRequestHeaders)
{
    // EUC-JP bytes, a NUL and a CR LF must come back exactly as sent.
    const std::string Body("<title>\xA5\xC6\xA5\xB9\xA5\xC8</title>\0\x8E\xB1\r\nend", 27);
    TStubServer Server([&](const TStubRequest&) { return TStubServer::Ok(Body); });
    TIdHTTP Http;
    EXPECT_EQ(Http.Get(Server.Base() + "/item?x=1"), Body);
    EXPECT_EQ(Http.ResponseCode(), 200);

    const auto Requests = Server.Requests();
    ASSERT_EQ(Requests.size(), 1u);
    const TStubRequest& R = Requests[0];
    EXPECT_EQ(R.Method, "GET");
    EXPECT_EQ(R.Target, "/item?x=1");
    EXPECT_EQ(R.Headers.at("accept"), "text/html, */*");
    EXPECT_EQ(R.Headers.at("content-type"), "text/html");
    EXPECT_EQ(
        R.Headers.at("user-agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.2; .NET CLR 1.1.4322)");
    EXPECT_EQ(R.Headers.at("authorization"), "Basic Og=="); // an empty name and password
    EXPECT_EQ(R.Headers.count("accept-encoding"), 0u); // the body is not re-encoded on the way
}

TEST(IdHTTP, FollowsRedirectsUpToFifteenRequestsInOneFetch)
{
    const std::string* BasePtr = nullptr;
    TStubServer Server(Hops(BasePtr));
    const std::string Base = Server.Base();
    BasePtr = &Base;
    struct Case {
        int Redirects;
        bool Ok;
    };
    // 14 redirects make 15 requests, the most one fetch may take.
    for (const Case C : { Case { 1, true }, Case { 14, true }, Case { 15, false }, Case { 30, false } }) {
        SCOPED_TRACE(C.Redirects);
        TIdHTTP Http;
        const std::size_t Before = Server.Requests().size();
        if (C.Ok) {
            EXPECT_EQ(Http.Get(Base + "/hop/" + std::to_string(C.Redirects)), "arrived");
            EXPECT_EQ(Server.Requests().size() - Before, static_cast<std::size_t>(C.Redirects + 1));
            // Every request of the chain carries the headers, the empty authorization too.
            EXPECT_EQ(Server.Requests().back().Headers.at("authorization"), "Basic Og==");
        } else {
            EXPECT_THROW(Http.Get(Base + "/hop/" + std::to_string(C.Redirects)), Exception);
            EXPECT_EQ(Server.Requests().size() - Before, 15u);
        }
    }
}

TEST(IdHTTP, KeepsCookiesInMemoryAcrossRedirectsAndLaterFetches)
{
    TStubServer Server([](const TStubRequest& R) {
        if (R.Target == "/set")
            return TStubServer::Redirect("/see", "Set-Cookie: s=abc; Path=/\r\n");
        const auto C = R.Headers.find("cookie");
        return TStubServer::Ok(C == R.Headers.end() ? "none" : C->second);
    });
    TIdHTTP Http;
    EXPECT_EQ(Http.Get(Server.Base() + "/set"), "s=abc"); // the redirect already carries it
    EXPECT_EQ(Http.Get(Server.Base() + "/later"), "s=abc");
    // A second client (another run) starts without them.
    TIdHTTP Other;
    EXPECT_EQ(Other.Get(Server.Base() + "/later"), "none");
}

TEST(IdHTTP, HttpsFailsWithoutAnyConnection)
{
    // Stands where the https server would be; it must never see a connection.
    TStubServer Secure([](const TStubRequest&) { return TStubServer::Ok("secret"); });
    const std::string SecureURL = "https://127.0.0.1:" + std::to_string(Secure.Port()) + "/item";
    TStubServer Plain([&](const TStubRequest&) { return TStubServer::Redirect(SecureURL); });

    TIdHTTP Http;
    EXPECT_THROW(Http.Get(SecureURL), Exception);
    EXPECT_THROW(Http.Get(Plain.Base() + "/go"), Exception);
    EXPECT_EQ(Plain.Requests().size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Secure.Connections(), 0);
}

TEST(IdHTTP, FailsOnErrorStatusesAndRefusedConnections)
{
    for (const std::string Status :
        { "404 Not Found", "500 Internal Server Error", "203 Non-Authoritative Information" }) {
        SCOPED_TRACE(Status);
        TStubServer Server([&](const TStubRequest&) { return TStubServer::Status(Status); });
        TIdHTTP Http;
        if (Status[0] == '2') {
            EXPECT_EQ(Http.Get(Server.Base() + "/"), "<html>" + Status + "</html>");
            continue;
        }
        try {
            Http.Get(Server.Base() + "/");
            ADD_FAILURE() << "no exception";
        } catch (const Exception& E) {
            EXPECT_NE(E.Message().find(Status), std::string::npos) << E.Message();
        }
    }
    // A redirect that is not followed is no success either.
    TStubServer Server([](const TStubRequest&) { return TStubServer::Redirect("/elsewhere"); });
    TIdHTTP Http;
    Http.HandleRedirects = false;
    EXPECT_THROW(Http.Get(Server.Base() + "/"), Exception);

    int ClosedPort = 0;
    {
        TStubServer Gone([](const TStubRequest&) { return TStubServer::Ok(""); });
        ClosedPort = Gone.Port();
    }
    EXPECT_THROW(Http.Get("http://127.0.0.1:" + std::to_string(ClosedPort) + "/"), Exception);
}

TEST(IdHTTP, ReadTimeOutEndsASilentFetchButNotASlowSteadyOne)
{
    using namespace std::chrono;
    TStubServer Server([](const TStubRequest& R) {
        TStubAnswer A = TStubServer::Ok("0123456789abcdef");
        if (R.Target == "/silent") {
            A.StallMs = 8000;
        } else if (R.Target == "/silent-body") {
            A.StallMs = 8000;
            A.StallAfterHead = true;
        } else {
            A.ChunkPauseMs = 400; // 1.6 s in all, never 1 s without a byte
        }
        return A;
    });
    TIdHTTP Http;
    EXPECT_EQ(Http.ReadTimeout, 10000); // what the dialog uses
    Http.ReadTimeout = 1000;
    for (const std::string Path : { "/silent", "/silent-body" }) {
        SCOPED_TRACE(Path);
        const auto Start = steady_clock::now();
        EXPECT_THROW(Http.Get(Server.Base() + Path), Exception);
        const auto Took = duration_cast<milliseconds>(steady_clock::now() - Start).count();
        EXPECT_GE(Took, 1000);
        EXPECT_LT(Took, 4000);
    }
    EXPECT_EQ(Http.Get(Server.Base() + "/steady"), "0123456789abcdef");
}

TEST(IdHTTP, AnAnswerThatNeverEndsFailsAtTheSizeLimitOrTheTotalTime)
{
    const TStubServer::THandler Endless = [](const TStubRequest& R) {
        TStubAnswer A = TStubServer::Ok(std::string(4096, 'x'));
        // "/flood" pours bytes out as fast as it can; "/trickle" sends a few
        // every 50 ms, never idle long enough for the read time-out.
        A.EndlessPauseMs = R.Target == "/flood" ? 0 : 50;
        if (R.Target == "/trickle")
            A.Body = "y";
        return A;
    };
    TIdHTTP Http;
    EXPECT_EQ(Http.MaxBodySize, 16u * 1024 * 1024); // what the dialog uses
    EXPECT_EQ(Http.TotalTimeout, 30000);
    Http.MaxBodySize = 1024 * 1024;
    Http.TotalTimeout = 1500;
    Http.ReadTimeout = 1000;
    const struct {
        const char* Path;
        const char* Cause;
        long MinMs, MaxMs;
    } Cases[] = { { "/flood", "too large", 0, 1400 }, { "/trickle", "too long", 1500, 4000 } };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Path);
        std::optional<TStubServer> Server(std::in_place, Endless);
        TBackgroundGet Get(Http, Server->Base() + C.Path);
        // A limit that does not hold would let the fetch run for ever.
        if (!Get.Wait(seconds(10), [&Server] { Server.reset(); }))
            continue;
        EXPECT_NE(Get.Error.find(C.Cause), std::string::npos) << "error: \"" << Get.Error << '"';
        EXPECT_GE(Get.Ms, C.MinMs);
        EXPECT_LT(Get.Ms, C.MaxMs);
    }
    // A body of exactly the limit still arrives whole, also when its length
    // is announced; one byte more fails.
    TStubServer Sized([](const TStubRequest& R) {
        return TStubServer::Ok(std::string(R.Target == "/at" ? 1000 : 1001, 'z'));
    });
    Http.MaxBodySize = 1000;
    EXPECT_EQ(Http.Get(Sized.Base() + "/at").size(), 1000u);
    EXPECT_THROW(Http.Get(Sized.Base() + "/over"), Exception);
}

TEST(IdHTTP, AnAbortEndsAFetchOnAnotherThreadAtOnceAndClosesItsConnection)
{
    // "/silent" sends nothing for a minute, "/trickle" never ends: only the
    // abort can end either fetch within the test's bound.
    std::optional<TStubServer> Server(std::in_place, [](const TStubRequest& R) {
        TStubAnswer A = TStubServer::Ok("y");
        if (R.Target == "/silent")
            A.StallMs = 60000;
        else
            A.EndlessPauseMs = 50;
        return A;
    });
    TIdHTTP Http;
    int Closed = 0;
    for (const char* Path : { "/silent", "/trickle" }) {
        SCOPED_TRACE(Path);
        std::atomic<bool> Abort { false };
        TBackgroundGet Get(Http, Server->Base() + Path, &Abort);
        std::this_thread::sleep_for(milliseconds(300));
        const milliseconds AbortAt = Get.Since();
        Abort = true;
        Http.WakeUp();
        if (!Get.Wait(seconds(10), [&Server] { Server.reset(); }))
            return;
        EXPECT_NE(Get.Error.find("aborted"), std::string::npos) << "error: \"" << Get.Error << '"';
        // Not a second's poll later: at once (the bound is generous).
        EXPECT_GE(Get.Ms, AbortAt.count());
        EXPECT_LT(Get.Ms, AbortAt.count() + 500);
        // The server sees the connection closed.
        ++Closed;
        const auto Until = steady_clock::now() + seconds(5);
        while (Server->ClosedByClient() < Closed && steady_clock::now() < Until)
            std::this_thread::sleep_for(milliseconds(10));
        EXPECT_EQ(Server->ClosedByClient(), Closed);
    }

    // Aborted before it starts: no connection at all. The client then
    // fetches as before once the flag is down.
    const int Connections = Server->Connections();
    const std::atomic<bool> Abort { true };
    EXPECT_THROW(Http.Get(Server->Base() + "/trickle", &Abort), Exception);
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(Server->Connections(), Connections);

    TStubServer Page([](const TStubRequest&) { return TStubServer::Ok("page"); });
    const std::atomic<bool> Down { false };
    EXPECT_EQ(Http.Get(Page.Base() + "/", &Down), "page");
}
