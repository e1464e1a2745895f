#include "platform/idhttp.h"

#include "platform/sysutils.h"

#include <chrono>
#include <curl/curl.h>
#include <memory>

namespace {
using TClock = std::chrono::steady_clock;

// What the callbacks of one fetch share.
struct TTransfer {
    std::string Body;
    std::string StatusLine; // of the last answer, without its line break
    TClock::time_point Start;
    TClock::time_point LastByte; // when a byte last arrived
    long ReadTimeout = 0;
    long TotalTimeout = 0;
    std::size_t MaxBodySize = 0;
    bool TimedOut = false;
    bool TookTooLong = false;
    bool TooLarge = false;
};

std::size_t WriteBody(char* Data, std::size_t Size, std::size_t Count, void* User)
{
    auto* T = static_cast<TTransfer*>(User);
    if (Size * Count > T->MaxBodySize - T->Body.size()) {
        // Returning less than was given ends the transfer.
        T->TooLarge = true;
        return 0;
    }
    T->Body.append(Data, Size * Count);
    T->LastByte = TClock::now();
    return Size * Count;
}

std::size_t WriteHeader(char* Data, std::size_t Size, std::size_t Count, void* User)
{
    auto* T = static_cast<TTransfer*>(User);
    const std::string Line(Data, Size * Count);
    if (Line.compare(0, 5, "HTTP/") == 0)
        T->StatusLine = Trim(Line);
    T->LastByte = TClock::now();
    return Size * Count;
}

long MsSince(TClock::time_point Then)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - Then).count());
}

// Called as bytes move and about once a second while nothing does: fails
// the fetch once no byte has arrived for the read time-out, or once the
// whole fetch has taken its total time.
int CheckProgress(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* T = static_cast<TTransfer*>(User);
    if (MsSince(T->LastByte) >= T->ReadTimeout) {
        T->TimedOut = true;
        return 1;
    }
    if (MsSince(T->Start) >= T->TotalTimeout) {
        T->TookTooLong = true;
        return 1;
    }
    return 0;
}

// What one Get lends the handle: the header list, and the options that
// point into the call's own memory, taken back however the call ends.
struct TLoan {
    CURL* Handle;
    curl_slist* Headers = nullptr;
    ~TLoan()
    {
        curl_easy_setopt(Handle, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(Handle, CURLOPT_ERRORBUFFER, nullptr);
        curl_easy_setopt(Handle, CURLOPT_WRITEDATA, nullptr);
        curl_easy_setopt(Handle, CURLOPT_HEADERDATA, nullptr);
        curl_easy_setopt(Handle, CURLOPT_XFERINFODATA, nullptr);
        curl_slist_free_all(Headers);
    }
};

void Check(CURLcode Code)
{
    if (Code != CURLE_OK)
        throw Exception(std::string("HTTP client: ") + curl_easy_strerror(Code));
}

// Runs one transfer of H to its end, as curl_easy_perform would, but waits
// for the network through M, so that WakeUp from another thread makes it
// look at Abort at once. An aborted transfer (Aborted set) is taken out of
// M unfinished, which closes its connection.
CURLcode Perform(CURLM* M, CURL* H, const std::atomic<bool>* Abort, bool& Aborted)
{
    Aborted = false;
    if (curl_multi_add_handle(M, H) != CURLM_OK)
        throw Exception("HTTP client: the transfer cannot start");
    struct TAdded {
        CURLM* M;
        CURL* H;
        ~TAdded() { curl_multi_remove_handle(M, H); }
    } Added { M, H };

    for (;;) {
        if (Abort && Abort->load()) {
            Aborted = true;
            return CURLE_ABORTED_BY_CALLBACK;
        }
        int Running = 0;
        CURLMcode MC = curl_multi_perform(M, &Running);
        if (MC == CURLM_OK && Running == 0) {
            int Left = 0;
            while (const CURLMsg* Msg = curl_multi_info_read(M, &Left))
                if (Msg->msg == CURLMSG_DONE && Msg->easy_handle == H)
                    return Msg->data.result;
            return CURLE_RECV_ERROR; // ended without saying how: a failure
        }
        // Never longer than a second between looks at the limits, as the
        // callbacks see them (curl shortens it for its own timers).
        if (MC == CURLM_OK)
            MC = curl_multi_poll(M, nullptr, 0, 1000, nullptr);
        if (MC != CURLM_OK)
            throw Exception(std::string("HTTP client: ") + curl_multi_strerror(MC));
    }
}

struct TGlobalInit {
    TGlobalInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};
} // namespace

TIdHTTP::TIdHTTP()
{
    // Made on the GUI thread before any Get can run on a worker.
    static TGlobalInit Init;
    FHandle = curl_easy_init();
    FMulti = curl_multi_init();
    if (!FHandle || !FMulti) {
        curl_easy_cleanup(static_cast<CURL*>(FHandle));
        curl_multi_cleanup(static_cast<CURLM*>(FMulti));
        throw Exception("HTTP client: cannot be created");
    }
    // The cookie engine with no file to read: cookies live in the handle only.
    curl_easy_setopt(static_cast<CURL*>(FHandle), CURLOPT_COOKIEFILE, "");
}

TIdHTTP::~TIdHTTP()
{
    curl_easy_cleanup(static_cast<CURL*>(FHandle));
    curl_multi_cleanup(static_cast<CURLM*>(FMulti));
}

void TIdHTTP::WakeUp()
{
    curl_multi_wakeup(static_cast<CURLM*>(FMulti));
}

std::string TIdHTTP::Get(const std::string& URL, const std::atomic<bool>* Abort)
{
    CURL* H = static_cast<CURL*>(FHandle);
    TTransfer T;
    T.ReadTimeout = ReadTimeout;
    T.TotalTimeout = TotalTimeout;
    T.MaxBodySize = MaxBodySize;
    T.Start = T.LastByte = TClock::now();
    char ErrorText[CURL_ERROR_SIZE] = {};

    TLoan Loan { H };
    for (const std::string& Line : { "Accept: " + Accept, "Content-Type: " + ContentType }) {
        curl_slist* More = curl_slist_append(Loan.Headers, Line.c_str());
        if (!More)
            throw Exception("HTTP client: out of memory");
        Loan.Headers = More;
    }

    Check(curl_easy_setopt(H, CURLOPT_URL, URL.c_str()));
    Check(curl_easy_setopt(H, CURLOPT_HTTPGET, 1L));
    // Plain HTTP only, for the address and for every redirect: anything else
    // fails before a connection is made.
    Check(curl_easy_setopt(H, CURLOPT_PROTOCOLS_STR, "http"));
    Check(curl_easy_setopt(H, CURLOPT_REDIR_PROTOCOLS_STR, "http"));
    Check(curl_easy_setopt(H, CURLOPT_FOLLOWLOCATION, HandleRedirects ? 1L : 0L));
    Check(curl_easy_setopt(
        H, CURLOPT_MAXREDIRS, static_cast<long>(RedirectMaximum > 0 ? RedirectMaximum - 1 : 0)));
    Check(curl_easy_setopt(H, CURLOPT_PROXY, "")); // no proxy, whatever the environment says
    Check(curl_easy_setopt(H, CURLOPT_NOSIGNAL, 1L));
    Check(curl_easy_setopt(H, CURLOPT_USERAGENT, UserAgent.c_str()));
    Check(curl_easy_setopt(H, CURLOPT_HTTPHEADER, Loan.Headers));
    if (BasicAuthentication) {
        Check(curl_easy_setopt(H, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)));
        Check(curl_easy_setopt(H, CURLOPT_USERNAME, Username.c_str()));
        Check(curl_easy_setopt(H, CURLOPT_PASSWORD, Password.c_str()));
        // Empty credentials hold no secret, so they may go to every host a
        // redirect leads to; real ones stay with the first host.
        Check(curl_easy_setopt(H, CURLOPT_UNRESTRICTED_AUTH, Username.empty() && Password.empty() ? 1L : 0L));
    } else {
        Check(curl_easy_setopt(H, CURLOPT_USERNAME, nullptr));
        Check(curl_easy_setopt(H, CURLOPT_PASSWORD, nullptr));
        Check(curl_easy_setopt(H, CURLOPT_UNRESTRICTED_AUTH, 0L));
    }
    Check(curl_easy_setopt(H, CURLOPT_WRITEFUNCTION, WriteBody));
    Check(curl_easy_setopt(H, CURLOPT_WRITEDATA, &T));
    Check(curl_easy_setopt(H, CURLOPT_HEADERFUNCTION, WriteHeader));
    Check(curl_easy_setopt(H, CURLOPT_HEADERDATA, &T));
    Check(curl_easy_setopt(H, CURLOPT_NOPROGRESS, 0L));
    Check(curl_easy_setopt(H, CURLOPT_XFERINFOFUNCTION, CheckProgress));
    Check(curl_easy_setopt(H, CURLOPT_XFERINFODATA, &T));
    Check(curl_easy_setopt(H, CURLOPT_ERRORBUFFER, ErrorText));

    // An answer that announces a body beyond the limit fails before it is read.
    Check(curl_easy_setopt(H, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxBodySize)));

    bool Aborted = false;
    const CURLcode Code = Perform(static_cast<CURLM*>(FMulti), H, Abort, Aborted);
    curl_easy_getinfo(H, CURLINFO_RESPONSE_CODE, &FResponseCode);

    if (Aborted)
        throw Exception("HTTP client: aborted (" + URL + ")");
    if (T.TimedOut)
        throw Exception("HTTP client: read timed out (" + URL + ")");
    if (T.TookTooLong)
        throw Exception("HTTP client: the answer took too long (" + URL + ")");
    if (T.TooLarge)
        throw Exception("HTTP client: the answer is too large (" + URL + ")");
    if (Code != CURLE_OK) {
        std::string Text = ErrorText[0] ? ErrorText : curl_easy_strerror(Code);
        throw Exception("HTTP client: " + Text + " (" + URL + ")");
    }
    // Only a success status counts; an error status, or a redirect that was
    // not followed, is a failure.
    if (FResponseCode < 200 || FResponseCode > 299)
        throw Exception("HTTP client: "
            + (T.StatusLine.empty() ? std::to_string(FResponseCode) : T.StatusLine) + " (" + URL + ")");
    return T.Body;
}
