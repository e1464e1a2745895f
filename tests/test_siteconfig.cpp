// Which addresses are the site's: the bid hosts, the auction site's pages and
// the login host, each judged by the address's parsed parts.
#include "client/siteconfig.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TSiteConfig Config(const std::string& AuctionHost, const std::string& LoginHost, const std::string& Prefix)
{
    return TSiteConfig::Make(
        AuctionHost, LoginHost, "ref.example.jp", "1", "2", "3", "4", Prefix, "k7Rq2Wm9Tz4X", "12345678");
}

// A prefix that ends inside the host name, as the build's default does.
const TSiteConfig Named = Config("auctions.example.jp", "login.example.jp", "http://page");
// The local site's kind: addresses on loopback, ports for hosts.
const TSiteConfig Local = Config("127.0.0.1:8001", "127.0.0.1:8000", "http://127.0.0.1:");
const TSiteConfig LocalInHost = Config("127.0.0.1:8001", "127.0.0.1:8000", "http://127.0.0.1");

struct TCase {
    const TSiteConfig* Site;
    const char* URL;
    bool Expected;
    const char* Why;
};

void Check(bool (TSiteConfig::*Judge)(const std::string&) const, const TCase* Begin, const TCase* End)
{
    for (const TCase* C = Begin; C != End; ++C) {
        SCOPED_TRACE(std::string(C->Why) + ": " + C->URL + " under " + C->Site->BidURLPrefix);
        EXPECT_EQ((C->Site->*Judge)(C->URL), C->Expected);
    }
}

TEST(SiteConfig, BidAddresses)
{
    const TSiteConfig Port
        = Config("auctions.example.jp", "login.example.jp", "http://page.auctions.example.jp:8080");
    const TSiteConfig Path
        = Config("auctions.example.jp", "login.example.jp", "http://page.auctions.example.jp/jp/");
    // Hosts written with capitals in the settings.
    const TSiteConfig Capitals = Config("Auctions.Example.JP", "login.example.jp", "HTTP://Page");
    const TSiteConfig CapitalsInHost
        = Config("auctions.example.jp", "login.example.jp", "http://PAGE.Auctions.example.jp/");
    const TCase Cases[] = {
        { &Named, "http://page.auctions.example.jp/jp/show/bid", true, "the bid host" },
        { &Named, "http://page5.auctions.example.jp/x?a=1", true, "another host under the prefix" },
        { &Named, "HTTP://Page.Auctions.Example.JP/x", true, "scheme and host in capitals" },
        { &Named, "http://page.auctions.example.jp:8080/x", true, "any port after host letters" },
        { &Named, "http://page.auctions.example.jp", true, "no path" },
        { &Named, "https://page.auctions.example.jp/x", false, "another scheme" },
        { &Named, "http://page@other.example/x", false, "the prefix as user info" },
        { &Named, "http://page.auctions.example.jp@other.example/x", false, "the whole host as user info" },
        { &Named, "http://user@page.auctions.example.jp/x", false, "user info on the bid host" },
        { &Named, "http://@page.auctions.example.jp/x", false, "an empty user info" },
        { &Named, "http://page.other.example/x", false, "a longer host name elsewhere" },
        { &Named, "http://page.auctions.example.jp.other.example/x", false, "the auction host inside" },
        { &Named, "http://page.evilauctions.example.jp/x", false, "ends like the auction host" },
        { &Named, "http://pageauctions.example.jp/x", false, "the auction host without its dot" },
        { &Named, "http://page.auctions.example.jp./x", false, "a trailing dot" },
        { &Named, "http://auctions.example.jp/x", false, "not the host letters" },
        { &Named, "http://other.example/?u=http://page.auctions.example.jp/", false,
            "the prefix in the query" },
        { &Named, "http://other.example/http://page.auctions.example.jp/", false, "the prefix in the path" },
        { &Named, "//page.auctions.example.jp/x", false, "no scheme" },
        { &Named, "http:\\\\page.auctions.example.jp\\x", false, "backslashes" },
        { &Named, "http://page.auctions.example.jp\\@other.example/", false, "a backslash before user info" },
        { &Named, "http://page.auctions.example.jp%2eother.example/", false, "an encoded dot in the host" },
        { &Named, "http://page.auctions.example.jp/a b", false, "a blank" },
        { &Named, "http://page.auctions.example.jp:99999/", false, "a port out of range" },
        { &Named, "", false, "empty" },
        { &Local, "http://127.0.0.1:8002/bid/check_passwd", true, "the local bid host" },
        { &Local, "http://127.0.0.1/bid", true, "\":\" alone admits any port" },
        { &Local, "http://127.0.0.1:8002@127.0.0.2:8003/steal", false, "another address behind user info" },
        { &Local, "http://127.0.0.12:8002/steal", false, "a longer address" },
        { &Local, "https://127.0.0.1:8002/x", false, "another scheme" },
        { &LocalInHost, "http://127.0.0.1:8002/x", true, "the local bid host" },
        { &LocalInHost, "http://127.0.0.1:8002@127.0.0.2:8003/steal", false,
            "another address behind user info" },
        { &LocalInHost, "http://127.0.0.12:8002/steal", false, "an address only by its letters" },
        { &LocalInHost, "http://127.0.0.1.example/x", false, "a name outside the domain" },
        { &Port, "http://page.auctions.example.jp:8080/x", true, "the port of the prefix" },
        { &Port, "http://page.auctions.example.jp:80/x", false, "another port" },
        { &Port, "http://page.auctions.example.jp/x", false, "the default port" },
        { &Port, "http://page2.auctions.example.jp:8080/x", false, "the host ends with the prefix's" },
        { &Path, "http://page.auctions.example.jp/jp/show", true, "under the path" },
        { &Path, "http://page.auctions.example.jp:80/jp/show", true, "the default port written" },
        { &Path, "http://page.auctions.example.jp/jpx", false, "another path" },
        { &Path, "http://page.auctions.example.jp/jp/../steal", false, "a dot segment" },
        { &Path, "http://page.auctions.example.jp/jp/%2e%2e/steal", false, "an encoded dot segment" },
        { &Path, "http://page.auctions.example.jp:8080/jp/x", false, "another port" },
        { &Capitals, "http://page.auctions.example.jp/x", true, "the prefix's letters in capitals" },
        { &Capitals, "http://pagex.other.example/x", false, "a prefix in capitals, outside the domain" },
        { &CapitalsInHost, "http://page.auctions.example.jp/x", true, "the whole host in capitals" },
        { &CapitalsInHost, "http://page2.auctions.example.jp/x", false, "a longer host than the prefix's" },
    };
    Check(&TSiteConfig::IsBidAddress, std::begin(Cases), std::end(Cases));

    // Prefixes that admit nothing.
    for (const char* Prefix : { "", "http://", "http://u@page", "page", "http://page?x", "http://page:x" }) {
        SCOPED_TRACE(Prefix);
        EXPECT_FALSE(Config("auctions.example.jp", "login.example.jp", Prefix)
                         .IsBidAddress("http://page.auctions.example.jp/x"));
    }
}

TEST(SiteConfig, AuctionPages)
{
    // The auction host with the scheme's default port written.
    const TSiteConfig Port80 = Config("auctions.example.jp:80", "login.example.jp", "http://page");
    const TCase Cases[] = {
        { &Named, "http://auctions.example.jp/", true, "the auction host" },
        { &Named, "https://page.auctions.example.jp/jp/auction/x1", true, "a host under it, https" },
        { &Named, "http://AUCTIONS.example.jp:8080/", true, "any port when the host gives none" },
        { &Named, "http://evilauctions.example.jp/", false, "ends like the auction host" },
        { &Named, "http://auctions.example.jp.other.example/", false, "the auction host inside" },
        { &Named, "http://user@auctions.example.jp/", false, "user info" },
        { &Named, "ftp://auctions.example.jp/", false, "another scheme" },
        { &Named, "http://other.example/?auctions.example.jp", false, "the host in the query" },
        { &Named, "about:blank", false, "no host" },
        { &Local, "http://127.0.0.1:8001/item/1", true, "the local auction host" },
        { &Local, "http://127.0.0.1:8002/", false, "another port" },
        { &Local, "http://127.0.0.1/", false, "the default port" },
        { &Local, "http://1.127.0.0.1:8001/", false, "an address has no names under it" },
        { &Port80, "http://auctions.example.jp/x", true, "its port as http's default" },
        { &Port80, "http://page.auctions.example.jp:80/x", true, "its port written" },
        { &Port80, "https://auctions.example.jp/x", false, "https's default port" },
        { &Port80, "http://auctions.example.jp:8080/x", false, "another port" },
    };
    Check(&TSiteConfig::IsAuctionPage, std::begin(Cases), std::end(Cases));
}

TEST(SiteConfig, LoginAddresses)
{
    const TCase Cases[] = {
        { &Named, "https://login.example.jp/config/login?", true, "the login address" },
        { &Named, "https://LOGIN.example.jp:443/x", true, "its default port written" },
        { &Named, "http://login.example.jp/config/login", false, "plain http" },
        { &Named, "https://login.example.jp:8443/", false, "another port" },
        { &Named, "https://sub.login.example.jp/", false, "a host under it" },
        { &Named, "https://user@login.example.jp/", false, "user info" },
        { &Local, "https://127.0.0.1:8000/config/login", true, "the local login address" },
        { &Local, "http://127.0.0.1:8000/config/login", false, "plain http on its port" },
        { &Local, "https://127.0.0.1:8001/config/login", false, "another port" },
    };
    Check(&TSiteConfig::IsLoginAddress, std::begin(Cases), std::end(Cases));
}

// The list command and the editor take an address that holds the auction
// host anywhere, as written.
TEST(SiteConfig, NamesAuctionHostAnywhere)
{
    EXPECT_TRUE(Named.NamesAuctionHost("http://other.example/?q=auctions.example.jp"));
    EXPECT_TRUE(Named.NamesAuctionHost("auctions.example.jp"));
    EXPECT_FALSE(Named.NamesAuctionHost("http://AUCTIONS.example.jp/"));
    EXPECT_FALSE(Config("", "login.example.jp", "http://page").NamesAuctionHost("http://x/"));
}

} // namespace
