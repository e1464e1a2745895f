#include "client/siteconfig.h"

#include "config.h"

#include <cstdlib>

namespace {
std::string Referral(const std::string& Host, const std::string& Sid, const std::string& Pid)
{
    return "http://" + Host + "/servlet/referral?sid=" + Sid + "&pid=" + Pid + "&vc_url=";
}

// 16 hex digits to 8 bytes.
std::string HexToBytes(const std::string& Hex)
{
    std::string Bytes;
    for (std::size_t I = 0; I + 1 < Hex.size(); I += 2)
        Bytes += static_cast<char>(std::strtoul(Hex.substr(I, 2).c_str(), nullptr, 16));
    return Bytes;
}
} // namespace

TSiteConfig TSiteConfig::Make(const std::string& AuctionHost, const std::string& LoginHost,
    const std::string& ReferralHost, const std::string& Sid, const std::string& Pid,
    const std::string& EditorSid, const std::string& EditorPid, const std::string& BidURLPrefix,
    const std::string& PasswordKey, const std::string& PasswordIV)
{
    TSiteConfig C;
    C.AuctionHost = AuctionHost;
    C.TopURL = "http://" + AuctionHost + "/";
    C.LogoutURL = "http://" + LoginHost + "/config/login?.lg=jp&.intl=jp&logout=1";
    C.LoginURL = "https://" + LoginHost + "/config/login";
    C.ReferralURL = Referral(ReferralHost, Sid, Pid);
    C.EditorReferralURL = Referral(ReferralHost, EditorSid, EditorPid);
    C.BidURLPrefix = BidURLPrefix;
    C.PasswordKey = PasswordKey;
    C.PasswordIV = PasswordIV;
    return C;
}

TSiteConfig TSiteConfig::FromBuild()
{
    return Make(TARNWICK_AUCTION_HOST, TARNWICK_LOGIN_HOST, TARNWICK_REFERRAL_HOST, TARNWICK_REFERRAL_SID,
        TARNWICK_REFERRAL_PID, TARNWICK_EDITOR_REFERRAL_SID, TARNWICK_EDITOR_REFERRAL_PID,
        TARNWICK_BID_URL_PREFIX, TARNWICK_PASSWORD_KEY, HexToBytes(TARNWICK_PASSWORD_IV));
}

bool TSiteConfig::IsBidAddress(const std::string& URL) const
{
    return !BidURLPrefix.empty() && URL.compare(0, BidURLPrefix.size(), BidURLPrefix) == 0;
}
