// A small HTTP/1.1 server on loopback for the HTTP client's tests: it runs
// on a thread of its own (the client under test blocks the test's thread),
// answers each request through a handler and closes the connection, and
// records every request and every accepted connection.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TStubRequest {
    std::string Method;
    std::string Target; // path and query as sent
    std::map<std::string, std::string> Headers; // names in lower case
};

struct TStubAnswer {
    std::string Head; // status line and header lines, without the blank line
    std::string Body;
    int StallMs = 0; // wait before sending anything
    // Status line and headers are sent, then nothing for StallMs.
    bool StallAfterHead = false;
    // When set, the body goes out in four chunks with this pause before each.
    int ChunkPauseMs = 0;
    // When 0 or more: after a head without a length, the body again and
    // again, with this pause before each, until the client goes.
    int EndlessPauseMs = -1;
};

class TStubServer {
public:
    using THandler = std::function<TStubAnswer(const TStubRequest&)>;
    explicit TStubServer(THandler Handler);
    ~TStubServer();
    TStubServer(const TStubServer&) = delete;
    TStubServer& operator=(const TStubServer&) = delete;

    int Port() const { return FPort; }
    std::string Base() const; // "http://127.0.0.1:<port>"
    std::vector<TStubRequest> Requests() const;
    int Connections() const { return FConnections; }
    // Connections that the client closed before the answer was complete.
    int ClosedByClient() const { return FClosedByClient; }

    // Answers built for the common cases.
    static TStubAnswer Ok(const std::string& Body, const std::string& ExtraHeaders = "");
    static TStubAnswer Redirect(const std::string& Location, const std::string& ExtraHeaders = "");
    static TStubAnswer Status(const std::string& StatusLine);

private:
    void Run();
    void Serve(int Socket);
    THandler FHandler;
    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStop { false };
    std::atomic<int> FConnections { 0 };
    std::atomic<int> FClosedByClient { 0 };
    mutable std::mutex FLock;
    std::vector<TStubRequest> FRequests;
    std::vector<std::thread> FWorkers; // used by the server's own thread only
    std::thread FThread;
};
