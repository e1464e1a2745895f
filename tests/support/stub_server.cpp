/*
 * A loopback HTTP server. The constructor listens on a port the kernel picks and starts a thread
 * running Run. Run polls for connections and gives each one its own worker running Serve. Serve
 * reads the request head, parses it, records it under FLock, asks the handler for an answer and
 * sends it in one of four timings. FStop is set by the destructor and is checked by the accept
 * loop, the read loop and every pause. Run joins its workers before the destructor's join of Run
 * returns.
 */
#include "stub_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// False once the client has gone.
bool SendAll(int Socket, const std::string& Data)
{
    std::size_t Sent = 0;
    while (Sent < Data.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of
        // SIGPIPE, so a client that leaves mid-answer just ends the loop with false.
        const ssize_t N = ::send(Socket, Data.data() + Sent, Data.size() - Sent, MSG_NOSIGNAL);
        if (N <= 0)
            return false;
        Sent += static_cast<std::size_t>(N);
    }
    return true;
}

// Whether the client has closed its end (nothing it sends is expected: a
// GET's request is read whole before the answer starts).
bool PeerGone(int Socket)
{
    // With a zero timeout, poll only asks whether anything is readable at this moment, so the
    // check never blocks.
    pollfd P { Socket, POLLIN, 0 };
    if (::poll(&P, 1, 0) <= 0)
        return false;
    char Byte;
    // MSG_PEEK leaves a received byte in place. Only an orderly close (0) or an error counts as
    // gone; a pending data byte returns 1.
    return ::recv(Socket, &Byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

std::string Lower(std::string S)
{
    // The cast through unsigned char keeps bytes above 0x7F from reaching tolower as negative
    // values.
    for (char& C : S)
        C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return S;
}
} // namespace

TStubServer::TStubServer(THandler Handler)
    : FHandler(std::move(Handler))
{
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    const int One = 1;
    ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &One, sizeof One);
    sockaddr_in Addr {};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reads back into FPort.
    Addr.sin_port = 0;
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr) != 0 || ::listen(FListen, 16) != 0)
        throw std::runtime_error("stub server: cannot listen");
    socklen_t Len = sizeof Addr;
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&Addr), &Len);
    FPort = ntohs(Addr.sin_port);
    // The thread starts last, once FListen and FPort are ready.
    FThread = std::thread([this] { Run(); });
}

TStubServer::~TStubServer()
{
    // Every loop that Run and Serve wait in rechecks FStop at least every 20 ms, so the join
    // returns soon after. Run itself joins the workers first.
    FStop = true;
    FThread.join();
    ::close(FListen);
}

std::string TStubServer::Base() const
{
    return "http://127.0.0.1:" + std::to_string(FPort);
}

std::vector<TStubRequest> TStubServer::Requests() const
{
    std::lock_guard<std::mutex> G(FLock);
    return FRequests;
}

TStubAnswer TStubServer::Ok(const std::string& Body, const std::string& ExtraHeaders)
{
    return { "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n" + ExtraHeaders, Body };
}

TStubAnswer TStubServer::Redirect(const std::string& Location, const std::string& ExtraHeaders)
{
    return { "HTTP/1.1 302 Found\r\nLocation: " + Location + "\r\n" + ExtraHeaders, "" };
}

TStubAnswer TStubServer::Status(const std::string& StatusLine)
{
    return { "HTTP/1.1 " + StatusLine + "\r\n", "<html>" + StatusLine + "</html>" };
}

void TStubServer::Run()
{
    while (!FStop) {
        pollfd P { FListen, POLLIN, 0 };
        // The 20 ms timeout is what lets the loop notice FStop without a connection arriving.
        if (::poll(&P, 1, 20) <= 0)
            continue;
        const int Socket = ::accept(FListen, nullptr, nullptr);
        if (Socket < 0)
            continue;
        ++FConnections;
        // One thread per connection, so a stalled answer holds up no other.
        FWorkers.emplace_back([this, Socket] {
            Serve(Socket);
            ::close(Socket);
        });
    }
    for (std::thread& W : FWorkers)
        W.join();
}

void TStubServer::Serve(int Socket)
{
    // Read up to the end of the request head (GET requests carry no body).
    std::string Data;
    char Buffer[4096];
    // Bytes after the blank line are kept but never parsed; a request body is not read.
    while (Data.find("\r\n\r\n") == std::string::npos && !FStop) {
        pollfd P { Socket, POLLIN, 0 };
        if (::poll(&P, 1, 20) <= 0)
            continue;
        const ssize_t N = ::recv(Socket, Buffer, sizeof Buffer, 0);
        // A client that closes before the head is complete leaves no record.
        if (N <= 0)
            return;
        Data.append(Buffer, static_cast<std::size_t>(N));
    }
    if (FStop)
        return;
    TStubRequest R;
    std::size_t LineEnd = Data.find("\r\n");
    const std::string First = Data.substr(0, LineEnd);
    const std::size_t S1 = First.find(' ');
    // For "GET /a?b=1 HTTP/1.1", S1 is 3 and S2 is 10, so Target is the six characters "/a?b=1".
    const std::size_t S2 = First.find(' ', S1 + 1);
    R.Method = First.substr(0, S1);
    R.Target = First.substr(S1 + 1, S2 - S1 - 1);
    std::size_t Pos = LineEnd + 2;
    while (true) {
        LineEnd = Data.find("\r\n", Pos);
        // An empty line (LineEnd equal to Pos) ends the header block.
        if (LineEnd == std::string::npos || LineEnd == Pos)
            break;
        const std::string Line = Data.substr(Pos, LineEnd - Pos);
        const std::size_t Colon = Line.find(':');
        if (Colon != std::string::npos) {
            std::size_t V = Colon + 1;
            while (V < Line.size() && Line[V] == ' ')
                ++V;
            // Only spaces after the colon are skipped, and trailing blanks stay. A repeated header
            // name keeps its last value.
            R.Headers[Lower(Line.substr(0, Colon))] = Line.substr(V);
        }
        Pos = LineEnd + 2;
    }
    {
        std::lock_guard<std::mutex> G(FLock);
        // The request is recorded before the handler runs, so a test sees it even while the answer
        // stalls.
        FRequests.push_back(R);
    }
    const TStubAnswer A = FHandler(R);
    // Pauses, and notes a client that leaves during the answer.
    bool Gone = false;
    // Pause checks the peer about every 10 ms. With Ms of 0 the do-while still makes one check.
    // FClosedByClient rises at most once per connection.
    auto Pause = [&](int Ms) {
        const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
        do {
            if (PeerGone(Socket)) {
                if (!Gone)
                    ++FClosedByClient;
                Gone = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(Ms, 10)));
        } while (!FStop && std::chrono::steady_clock::now() < Until);
    };
    // The head has no Content-Length, so only the connection's close ends the body. Repeats stop
    // when the client goes, a send fails or FStop is set.
    if (A.EndlessPauseMs >= 0) {
        bool Open = SendAll(Socket, A.Head + "Connection: close\r\n\r\n");
        while (Open && !FStop) {
            Pause(A.EndlessPauseMs);
            Open = !Gone && SendAll(Socket, A.Body);
        }
        return;
    }
    const std::string Head
        = A.Head + "Content-Length: " + std::to_string(A.Body.size()) + "\r\nConnection: close\r\n\r\n";
    if (A.ChunkPauseMs > 0) {
        SendAll(Socket, Head);
        // The chunk size is the body length divided by four, rounded up: a 10-byte body goes out
        // as 3, 3, 3 and 1 bytes. An empty body sends no chunks.
        const std::size_t Chunk = (A.Body.size() + 3) / 4;
        for (std::size_t I = 0; I < A.Body.size() && !Gone; I += Chunk) {
            Pause(A.ChunkPauseMs);
            if (!Gone)
                SendAll(Socket, A.Body.substr(I, Chunk));
        }
    } else if (A.StallAfterHead) {
        SendAll(Socket, Head);
        Pause(A.StallMs);
        if (!Gone)
            SendAll(Socket, A.Body);
    } else {
        // The default path waits first, then sends head and body in one write.
        Pause(A.StallMs);
        if (!Gone)
            SendAll(Socket, Head + A.Body);
    }
}
