#include "client/siteconfig.h"

#include "config.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QUrl>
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

namespace {

// An address as the checks read it, or an invalid one: printable ASCII
// without a backslash (where parsers part ways), parsed strictly, with a
// scheme and a host.
QUrl Parsed(const std::string& URL)
{
    for (const unsigned char C : URL)
        if (C < 0x21 || C > 0x7E || C == '\\')
            return {};
    const QUrl Url(QString::fromLatin1(URL.data(), static_cast<int>(URL.size())), QUrl::StrictMode);
    if (!Url.isValid() || Url.scheme().isEmpty() || Url.host().isEmpty())
        return {};
    return Url;
}

// Whether the address carries user info (an "@" in its authority, even with
// nothing before it).
bool HasUserInfo(const QUrl& Url)
{
    return Url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@'));
}

int DefaultPort(const QString& Scheme)
{
    return Scheme == QLatin1String("https") ? 443 : Scheme == QLatin1String("http") ? 80 : -1;
}

// The port a request to Url goes to: the one it names, else its scheme's.
int PortOf(const QUrl& Url)
{
    return Url.port(DefaultPort(Url.scheme()));
}

// AuctionHost ("host" or "host:port") taken apart; an empty host when it
// does not parse as exactly that.
struct TAuthority {
    QString Host; // lower case
    int Port = -1; // -1: none given
};

TAuthority AuctionAuthority(const std::string& AuctionHost)
{
    const QUrl Url = Parsed("http://" + AuctionHost);
    if (!Url.isValid() || HasUserInfo(Url) || !Url.path().isEmpty())
        return {};
    return { Url.host(), Url.port() };
}

// Whether Host lies in the domain of Auction: the host itself or, for a
// host name, a name ending in "." and it.
bool InDomain(const QString& Host, const QString& Auction)
{
    if (Auction.isEmpty())
        return false;
    if (Host == Auction)
        return true;
    return QHostAddress(Auction).isNull() && Host.endsWith(QLatin1Char('.') + Auction);
}

// BidURLPrefix taken apart: "scheme://" host letters [":" [digits]] [path].
struct TPrefix {
    bool Valid = false;
    QString Scheme; // lower case
    QString Host; // the host letters, lower case
    bool HostEnds = false; // something follows the host letters: they are the whole host
    bool AnyPort = true;
    int Port = -1; // when !AnyPort: the port required (the scheme's default if none written)
    QString Path; // as written; empty: any
};

TPrefix ParsePrefix(const std::string& Prefix)
{
    TPrefix P;
    for (const unsigned char C : Prefix)
        if (C < 0x21 || C > 0x7E || C == '\\' || C == '@' || C == '?' || C == '#')
            return P;
    const QString Text = QString::fromLatin1(Prefix.data(), static_cast<int>(Prefix.size()));
    const int SchemeEnd = Text.indexOf(QLatin1String("://"));
    if (SchemeEnd <= 0)
        return P;
    P.Scheme = Text.left(SchemeEnd).toLower();
    const QString Rest = Text.mid(SchemeEnd + 3);
    const int PathStart = Rest.indexOf(QLatin1Char('/'));
    const QString Authority = PathStart < 0 ? Rest : Rest.left(PathStart);
    P.Path = PathStart < 0 ? QString() : Rest.mid(PathStart);

    QString PortText;
    bool HasPort = false;
    if (Authority.startsWith(QLatin1Char('['))) {
        // An IPv6 literal: the checks see its host without the brackets.
        const int Close = Authority.indexOf(QLatin1Char(']'));
        P.Host = Authority.mid(1, Close < 0 ? -1 : Close - 1);
        const QString After = Close < 0 ? QString() : Authority.mid(Close + 1);
        if (!After.isEmpty() && !After.startsWith(QLatin1Char(':')))
            return P;
        HasPort = !After.isEmpty();
        PortText = After.mid(1);
        P.HostEnds = Close >= 0;
    } else {
        const int Colon = Authority.indexOf(QLatin1Char(':'));
        P.Host = Authority.left(Colon);
        HasPort = Colon >= 0;
        PortText = HasPort ? Authority.mid(Colon + 1) : QString();
    }
    P.Host = P.Host.toLower();
    if (P.Host.isEmpty())
        return P;
    P.HostEnds = P.HostEnds || HasPort || PathStart >= 0;
    if (HasPort && !PortText.isEmpty()) {
        bool Ok = false;
        P.Port = PortText.toInt(&Ok);
        if (!Ok || P.Port < 0 || P.Port > 65535 || PortText.contains(QLatin1Char('+')))
            return P;
        P.AnyPort = false;
    } else if (!HasPort && PathStart >= 0) {
        P.Port = DefaultPort(P.Scheme);
        P.AnyPort = false;
    }
    P.Valid = true;
    return P;
}

// Whether the path holds a "." or ".." segment (also written "%2e").
bool HasDotSegment(const QUrl& Url)
{
    for (const QString& Segment : Url.path(QUrl::FullyDecoded).split(QLatin1Char('/')))
        if (Segment == QLatin1String(".") || Segment == QLatin1String(".."))
            return true;
    return false;
}

} // namespace

bool TSiteConfig::IsBidAddress(const std::string& URL) const
{
    const TPrefix P = ParsePrefix(BidURLPrefix);
    const QUrl Url = Parsed(URL);
    if (!P.Valid || !Url.isValid() || Url.scheme() != P.Scheme || HasUserInfo(Url))
        return false;
    const QString Host = Url.host();
    if (P.HostEnds ? Host != P.Host : !Host.startsWith(P.Host))
        return false;
    if (!InDomain(Host, AuctionAuthority(AuctionHost).Host))
        return false;
    if (!P.AnyPort && PortOf(Url) != P.Port)
        return false;
    if (!P.Path.isEmpty() && (!Url.path(QUrl::FullyEncoded).startsWith(P.Path) || HasDotSegment(Url)))
        return false;
    return true;
}

bool TSiteConfig::IsAuctionPage(const std::string& URL) const
{
    const QUrl Url = Parsed(URL);
    if (!Url.isValid() || HasUserInfo(Url))
        return false;
    if (Url.scheme() != QLatin1String("http") && Url.scheme() != QLatin1String("https"))
        return false;
    const TAuthority Auction = AuctionAuthority(AuctionHost);
    return InDomain(Url.host(), Auction.Host) && (Auction.Port < 0 || PortOf(Url) == Auction.Port);
}

bool TSiteConfig::IsLoginAddress(const std::string& URL) const
{
    const QUrl Login = Parsed(LoginURL);
    const QUrl Url = Parsed(URL);
    return Login.isValid() && Url.isValid() && !HasUserInfo(Url) && Url.scheme() == Login.scheme()
        && Url.host() == Login.host() && PortOf(Url) == PortOf(Login);
}

bool TSiteConfig::NamesAuctionHost(const std::string& Text) const
{
    return !AuctionHost.empty() && Text.find(AuctionHost) != std::string::npos;
}
