/*
 * Runs a local test site as a python3 child process and talks to it over plain HTTP on its login
 * port. The constructor starts the server with the account in its environment, reads the one JSON
 * line giving its ports and CA file, then checks that it answers. Control sends one HTTP/1.0
 * request and returns the body of a 200 answer, throwing on anything else. Requests, Reset and Set
 * are control requests on paths beginning "/__", and Config builds a site configuration from the
 * server's host names. The destructor stops the process.
 */
#include "support/site.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTcpSocket>
#include <QUrl>
#include <stdexcept>

namespace {
// Both in milliseconds: the first bounds the process start and each wait for the ready line, the
// second each step of a control request.
constexpr int StartTimeoutMs = 20000;
constexpr int ControlTimeoutMs = 10000;
} // namespace

// The first header whose name equals Name, ignoring case, so "content-type" finds "Content-Type";
// empty when there is none.
QByteArray TSiteRequest::Header(const QByteArray& Name) const
{
    for (const auto& H : Headers)
        if (H.first.compare(Name, Qt::CaseInsensitive) == 0)
            return H.second;
    return {};
}

TLocalSite::TLocalSite(const std::string& UserID, const std::string& Password)
    : FUserID(UserID)
    , FPassword(Password)
{
    // The account reaches the server through its environment, not its
    // command line, so it does not show in process listings.
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert("TARNWICK_SITE_USER", QString::fromStdString(UserID));
    Env.insert("TARNWICK_SITE_PASSWORD", QString::fromStdString(Password));
    FProcess.setProcessEnvironment(Env);
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start("python3", { QStringLiteral(TARNWICK_SITE_DIR "/server.py") });
    if (!FProcess.waitForStarted(StartTimeoutMs))
        throw std::runtime_error("local site: python3 did not start");

    // The server prints one JSON line with its ports once it listens.
    QByteArray Line;
    // Output may come in pieces, so reading goes on until a line break is seen; bytes after that
    // first line are read but never parsed.
    while (!Line.contains('\n')) {
        if (!FProcess.waitForReadyRead(StartTimeoutMs))
            throw std::runtime_error("local site: no ready line (see its error output)");
        Line += FProcess.readAllStandardOutput();
    }
    const QJsonObject Ready = QJsonDocument::fromJson(Line.left(Line.indexOf('\n'))).object();
    FLoginPort = Ready.value("login").toInt();
    FAuctionPort = Ready.value("auction").toInt();
    FReferralPort = Ready.value("referral").toInt();
    FBidPort = Ready.value("bid").toInt();
    QFile Ca(Ready.value("ca").toString());
    // A missing or non-numeric "login" value reads as 0 through toInt and fails here; the other
    // three ports are not checked.
    if (FLoginPort == 0 || !Ca.open(QIODevice::ReadOnly))
        throw std::runtime_error("local site: bad ready line " + Line.toStdString());
    FCa = QSslCertificate::fromData(Ca.readAll(), QSsl::Pem);
    if (FCa.isEmpty())
        throw std::runtime_error("local site: no CA certificate");
    // Answers at all: the record list is reachable.
    Control("GET", "/__requests");
}

TLocalSite::~TLocalSite()
{
    if (FProcess.state() == QProcess::NotRunning)
        return;
    // If the server is still running 5 s after terminate, it is killed and given 2 s more.
    FProcess.closeWriteChannel(); // the server stops when its input closes
    FProcess.terminate();
    if (!FProcess.waitForFinished(5000)) {
        FProcess.kill();
        FProcess.waitForFinished(2000);
    }
}

QByteArray TLocalSite::Control(const QByteArray& Method, const QByteArray& Path, const QByteArray& Body) const
{
    QTcpSocket Socket;
    Socket.connectToHost("127.0.0.1", static_cast<quint16>(FLoginPort));
    if (!Socket.waitForConnected(ControlTimeoutMs))
        throw std::runtime_error("local site: cannot connect");
    // HTTP/1.0 makes the server close the connection after its answer, so reading until the socket
    // leaves the connected state, or until 10 s pass with no data, gathers the whole answer.
    Socket.write(Method + " " + Path + " HTTP/1.0\r\nHost: " + QByteArray::fromStdString(LoginHost())
        + "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
        + QByteArray::number(Body.size()) + "\r\n\r\n" + Body);
    Socket.waitForBytesWritten(ControlTimeoutMs);
    QByteArray Answer;
    while (Socket.state() == QAbstractSocket::ConnectedState) {
        if (!Socket.waitForReadyRead(ControlTimeoutMs))
            break;
        Answer += Socket.readAll();
    }
    // Picks up bytes still buffered when the loop ended on a disconnect.
    Answer += Socket.readAll();
    const int HeaderEnd = Answer.indexOf("\r\n\r\n");
    // Bytes 9 to 11 hold the status code: "HTTP/1.0 200 OK" gives "200". A "HTTP/1.1 404" answer,
    // or one with no blank line after the headers, throws here.
    if (!Answer.startsWith("HTTP/1.") || Answer.mid(9, 3) != "200" || HeaderEnd < 0)
        throw std::runtime_error("local site: control request failed: " + Answer.left(200).toStdString());
    return Answer.mid(HeaderEnd + 4);
}

TSiteConfig TLocalSite::Config() const
{
    const TSiteConfig Build = TSiteConfig::FromBuild();
    // PasswordKey and PasswordIV come from the build's configuration; the other values are fixed.
    return TSiteConfig::Make(AuctionHost(), LoginHost(), ReferralHost(), "1001", "2001", "1002", "2002",
        "http://127.0.0.1:", Build.PasswordKey, Build.PasswordIV);
}

QList<TSiteRequest> TLocalSite::Requests() const
{
    QList<TSiteRequest> Result;
    // Each call fetches the whole record list again; a field the server leaves out reads as 0 or
    // empty.
    const QJsonArray All = QJsonDocument::fromJson(Control("GET", "/__requests")).array();
    for (const QJsonValue& V : All) {
        const QJsonObject O = V.toObject();
        TSiteRequest R;
        R.Method = O.value("method").toString();
        R.Path = O.value("path").toString();
        R.Scheme = O.value("scheme").toString();
        R.Role = O.value("role").toString();
        R.Port = O.value("port").toInt();
        R.Time = O.value("time").toDouble();
        R.BodyTime = O.value("body_time").toDouble();
        R.Conn = O.value("conn").toInt();
        R.ConnOpened = O.value("conn_opened").toDouble();
        R.ConnIndex = O.value("conn_index").toInt();
        for (const QJsonValue& H : O.value("headers").toArray())
            R.Headers.append(
                { H.toArray().at(0).toString().toLatin1(), H.toArray().at(1).toString().toLatin1() });
        // Body and response travel base64-encoded in the JSON and are decoded back to raw bytes
        // here.
        R.Body = QByteArray::fromBase64(O.value("body").toString().toLatin1());
        R.Status = O.value("status").toInt();
        R.Response = QByteArray::fromBase64(O.value("response").toString().toLatin1());
        R.ContentType = O.value("content_type").toString().toLatin1();
        Result.append(R);
    }
    return Result;
}

// Keeps only records whose path begins with PathPrefix, comparing case-sensitively.
QList<TSiteRequest> TLocalSite::Requests(const QString& PathPrefix) const
{
    QList<TSiteRequest> Result;
    for (const TSiteRequest& R : Requests())
        if (R.Path.startsWith(PathPrefix))
            Result.append(R);
    return Result;
}

void TLocalSite::Reset()
{
    Control("POST", "/__reset");
}

void TLocalSite::Set(const std::string& Name, const std::string& Value)
{
    // Name and value are percent-encoded, so an "=", "&" or blank inside either reaches the server
    // as part of it.
    const QByteArray Body = QUrl::toPercentEncoding(QString::fromStdString(Name)) + "="
        + QUrl::toPercentEncoding(QString::fromStdString(Value));
    Control("POST", "/__set", Body);
}
