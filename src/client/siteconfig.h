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
    // Whether URL lies under the bid prefix: where the bid form may post and
    // the account may go with it. An empty prefix holds nothing.
    bool IsBidAddress(const std::string& URL) const;
    // The values of the build settings (config.h).
    static TSiteConfig FromBuild();
};
