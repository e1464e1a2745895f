// The reservation editor's HTTP client: one blocking GET over libcurl, with
// one easy handle kept for the client's lifetime (so cookies that answers
// set are held in memory and sent with later requests of the same run,
// redirects included; they are never stored on disk).
//
// Plain HTTP only: an "https" address, or a redirect to one, fails before
// any connection is made. Any failure (no connection, read time-out, too
// many redirects, an HTTP error status) raises Exception with a readable
// message.
//
// A Get may run on a worker thread, one at a time: the handle is used by
// that thread alone while it runs, and another thread can end it early
// through its abort flag and WakeUp.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

class TIdHTTP {
public:
    TIdHTTP();
    ~TIdHTTP();
    TIdHTTP(const TIdHTTP&) = delete;
    TIdHTTP& operator=(const TIdHTTP&) = delete;

    // Settings, read at each Get.
    // Milliseconds without a single byte moving before the fetch fails; not
    // a limit on the whole transfer. Checked about once a second.
    long ReadTimeout = 10000;
    // An answer that never ends must not block the GUI thread for ever nor
    // fill the memory: the fetch fails past this many milliseconds in all
    // (redirects included) or past this many body bytes, both far above
    // what a real item page takes.
    long TotalTimeout = 30000;
    std::size_t MaxBodySize = 16 * 1024 * 1024;
    bool HandleRedirects = true;
    int RedirectMaximum = 15; // requests in one fetch, the first included
    std::string Accept = "text/html, */*";
    std::string ContentType = "text/html";
    std::string UserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.2; .NET CLR 1.1.4322)";
    // Basic authentication is sent with every request.
    bool BasicAuthentication = true;
    std::string Username;
    std::string Password;

    // The body of URL's answer, its bytes unchanged. Blocks until the answer
    // is complete or the fetch fails; raises Exception on any failure.
    // Once *Abort is set (by another thread, which then calls WakeUp), the
    // fetch ends within milliseconds, its connection closed, and raises
    // Exception; set before the call, no connection is made.
    std::string Get(const std::string& URL, const std::atomic<bool>* Abort = nullptr);

    // Makes a Get that waits for the network look at its abort flag at once.
    // Safe from any thread, with or without a Get running.
    void WakeUp();

    // Status code of the last answer received (0 before any).
    long ResponseCode() const { return FResponseCode; }

private:
    void* FHandle = nullptr; // CURL*
    // CURLM*: drives the handle during a Get; keeps its connections between
    // Gets, and can be woken from another thread.
    void* FMulti = nullptr;
    long FResponseCode = 0;
};
