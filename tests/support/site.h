// The local auction site (tests/site/server.py) for the end-to-end tests:
// started on free ports of 127.0.0.1 when constructed, stopped when destroyed.
// Routes, variants and settings are listed at the top of server.py.
#pragma once

#include "client/siteconfig.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <string>

// One request the site received, as it recorded it.
struct TSiteRequest {
    QString Method;
    QString Path; // with the query, as sent
    QString Scheme; // "http" or "https"
    // "login", "auction", "referral", "bid", or "elsewhere" (127.0.0.2 and
    // 127.0.0.12, hosts that are not the site): where it came to.
    QString Role;
    int Port = 0;
    double Time = 0; // arrival of its headers (parsed), epoch seconds with microseconds
    double BodyTime = 0; // arrival of the whole request (its body read)
    int Conn = 0; // the connection it came on (numbered from 1 as accepted)
    double ConnOpened = 0; // when that connection was accepted
    int ConnIndex = 0; // 1 for the connection's first request
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body; // exact bytes
    int Status = 0; // 0 while unanswered
    QByteArray Response; // exact bytes of the body answered
    QByteArray ContentType; // of the answer

    // The first header of that name (case-insensitive); empty when none.
    QByteArray Header(const QByteArray& Name) const;
};

class TLocalSite {
public:
    // The site accepts this account at its login post.
    explicit TLocalSite(
        const std::string& UserID = "tarn_user", const std::string& Password = "pa ss&w=rd+%");
    ~TLocalSite();
    TLocalSite(const TLocalSite&) = delete;
    TLocalSite& operator=(const TLocalSite&) = delete;

    const std::string& UserID() const { return FUserID; }
    const std::string& Password() const { return FPassword; }

    // "127.0.0.1:port" of each role.
    std::string LoginHost() const { return Host(FLoginPort); }
    std::string AuctionHost() const { return Host(FAuctionPort); }
    std::string ReferralHost() const { return Host(FReferralPort); }
    std::string BidHost() const { return Host(FBidPort); }
    int LoginPort() const { return FLoginPort; }
    int AuctionPort() const { return FAuctionPort; }
    int ReferralPort() const { return FReferralPort; }
    int BidPort() const { return FBidPort; }

    // "http://" AuctionHost Path (Path begins with "/"); LoginUrl may be https.
    std::string AuctionUrl(const std::string& Path) const { return "http://" + AuctionHost() + Path; }
    std::string LoginUrl(const std::string& Path, bool Secure = false) const
    {
        return (Secure ? "https://" : "http://") + LoginHost() + Path;
    }

    // The addresses of this site (bid prefix "http://127.0.0.1:"; referral
    // identifiers 1001/2001 for the main window, 1002/2002 for the editor),
    // with the build's password-file settings.
    TSiteConfig Config() const;
    // The authority that signed the site's certificate.
    const QList<QSslCertificate>& CaCertificates() const { return FCa; }

    // Every request recorded since the start or the last Reset, oldest first;
    // or only those whose path begins with PathPrefix.
    QList<TSiteRequest> Requests() const;
    QList<TSiteRequest> Requests(const QString& PathPrefix) const;
    // Forgets records, sessions, hit counts and settings.
    void Reset();
    // A setting of the site (see server.py), e.g. Set("login_page", "nomarker").
    void Set(const std::string& Name, const std::string& Value);

private:
    static std::string Host(int Port) { return "127.0.0.1:" + std::to_string(Port); }
    QByteArray Control(const QByteArray& Method, const QByteArray& Path, const QByteArray& Body = {}) const;

    std::string FUserID;
    std::string FPassword;
    QProcess FProcess;
    int FLoginPort = 0;
    int FAuctionPort = 0;
    int FReferralPort = 0;
    int FBidPort = 0;
    QList<QSslCertificate> FCa;
};
