// The site addresses and the password file's cipher settings, gathered in
// one struct that the two windows receive. The tool uses the build settings;
// tests point the addresses at the local site.
#pragma once

#include <string>

struct TSiteConfig {
    std::string AuctionHost; // host name of the auction site, alone (may carry ":port")
    std::string TopURL; // "http://" AuctionHost "/"
    std::string LogoutURL; // "http://" login host "/config/login?.lg=jp&.intl=jp&logout=1"
    std::string LoginURL; // "https://" login host "/config/login"
    std::string ReferralURL; // "http://" referral host "/servlet/referral?sid=..&pid=..&vc_url="
    std::string EditorReferralURL; // the same with the editor's own pair of identifiers
    std::string BidURLPrefix; // scheme and first letters shared by the bid hosts
    std::string PasswordKey; // 12 ASCII letters and digits
    std::string PasswordIV; // 8 bytes

    // Composes every address from the hosts and identifiers.
    static TSiteConfig Make(const std::string& AuctionHost, const std::string& LoginHost,
        const std::string& ReferralHost, const std::string& Sid, const std::string& Pid,
        const std::string& EditorSid, const std::string& EditorPid, const std::string& BidURLPrefix,
        const std::string& PasswordKey, const std::string& PasswordIV);

    // Where the account may go and which pages are the site's. Each judges an
    // address by its parsed parts (scheme, user info, host, port, path),
    // never by a string prefix; an address with user info, a byte outside
    // printable ASCII or a backslash, or one that does not parse, is never
    // the site's. Host names compare in lower case.

    // An address of the bid hosts, where the bid form may post with the
    // account: the scheme of BidURLPrefix; no user info; a host that begins
    // with the prefix's host letters and lies in the auction host's domain
    // (AuctionHost's host itself, or a name ending in "." and it; an IP
    // address only itself); and the rest of the prefix as written. A prefix
    // that ends inside the host name admits any port and path. After the
    // host: ":" alone admits any port, ":" and digits that port only; no
    // port followed by "/" means the scheme's default port; a path must
    // begin the address's path, which then holds no "." or ".." segment.
    // A prefix that is empty, names no host letters or holds user info, a
    // query or a fragment admits nothing.
    bool IsBidAddress(const std::string& URL) const;
    // A page of the auction site: http or https; no user info; a host in
    // the auction host's domain; AuctionHost's port when it gives one.
    bool IsAuctionPage(const std::string& URL) const;
    // An address on the login host as LoginURL names it: its scheme
    // (https), no user info, its host and its port exactly; any path.
    bool IsLoginAddress(const std::string& URL) const;
    // Whether Text holds AuctionHost anywhere (plain, case-sensitive). This
    // differs from the parsed checks on purpose: the list command that adds
    // the page on display and the reservation editor take an address by it,
    // and what then decides is the item page itself (its marker, fetched or
    // shown). Neither sends the account anywhere; the monitor judges the
    // pages and forms it meets with the checks above.
    bool NamesAuctionHost(const std::string& Text) const;
    // The values of the build settings (config.h).
    static TSiteConfig FromBuild();
};
