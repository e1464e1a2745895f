#include "platform/webbrowser.h"

#include "platform/forms.h"
#include "platform/lowdelay.h"
#include "platform/sjis.h"
#include "platform/sysutils.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QSslConfiguration>
#include <QVariantMap>
#include <QWebElementCollection>
#include <QWebFrame>
#include <QWebHistory>
#include <QWebHistoryItem>
#include <QWebPage>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Runs the handlers of one of the browser's events. An exception that leaves
// a handler ends that handler only: unwinding through the engine would leave
// its load unfinished and the browser stuck for good, so the exception is
// caught here and shown by the application's default error report as soon
// as control is back in the event loop.
void RaiseEvent(const std::function<void()>& Emit)
{
    try {
        Emit();
    } catch (const std::exception& E) {
        const std::string Text = E.what();
        QMetaObject::invokeMethod(
            qApp, [Text] { Application().ShowException(Exception(Text)); }, Qt::QueuedConnection);
    }
}

// The bytes of one document as the site sent them, and its media type.
struct TCapture {
    QUrl Url; // final address of the answer (after the engine's own redirects)
    QByteArray Mime; // media type of Content-Type, lower case; empty when not given
    QByteArray Bytes;
    bool Finished = false;
    bool Used = false; // already taken as the document of a committed navigation
};
using TCapturePtr = std::shared_ptr<TCapture>;

// What Qt may hold of one answer, read from the network and not yet passed
// to the engine: a quarter of a megabyte, so real pages flow unhindered.
constexpr qint64 ReadAheadBytes = 256 * 1024;

class TCaptureReply;

// What the answers of one page load have brought, against what they may
// bring together. An answer that would take them past the limit is cut off,
// and every other answer of the load with it: the page fails as a whole
// instead of taking the memory, and what it asks for afterwards is refused.
class TLoadBudget {
public:
    explicit TLoadBudget(qint64 Limit)
        : FLimit(Limit)
    {
    }
    TLoadBudget(const TLoadBudget&) = delete;
    TLoadBudget& operator=(const TLoadBudget&) = delete;

    bool Spent() const { return FSpent; }
    // Counts Size more bytes received; false once they go past the limit.
    bool Charge(qint64 Size)
    {
        if (!FSpent) {
            FReceived += Size;
            FSpent = FReceived > FLimit;
        }
        return !FSpent;
    }
    void Join(TCaptureReply* Reply);
    // The limit is passed: every answer of the load still running is cut off.
    void CutOffAll();

private:
    qint64 FLimit;
    qint64 FReceived = 0;
    bool FSpent = false;
    std::vector<QPointer<TCaptureReply>> FReplies;
};
using TLoadBudgetPtr = std::shared_ptr<TLoadBudget>;

[[noreturn]] void Fail(const char* What)
{
    throw EOleException(What);
}

QUrl WithoutFragment(const QUrl& Url)
{
    return Url.adjusted(QUrl::RemoveFragment);
}

bool IsHtmlMime(const QByteArray& Mime)
{
    return Mime.isEmpty() || Mime == "text/html" || Mime == "application/xhtml+xml";
}

// A JavaScript string literal holding Text, every character escaped, so no
// text can change what the script does.
QString JsLiteral(const QString& Text)
{
    QString Out = QStringLiteral("\"");
    for (const QChar C : Text)
        Out += QStringLiteral("\\u%1").arg(C.unicode(), 4, 16, QLatin1Char('0'));
    return Out + QLatin1Char('"');
}

// The reply the engine reads: passes the real reply's data, headers and
// signals through unchanged and keeps a copy of the bytes when asked to.
// It never lets a certificate error be ignored.
class TCaptureReply : public QNetworkReply {
public:
    // FirstData, when given, runs once, before the engine sees the first
    // bytes of an answer that is not a redirect (the moment it commits the
    // document).
    TCaptureReply(QNetworkReply* Inner, TLoadBudgetPtr Budget, TCapturePtr Capture,
        std::function<void(const QUrl&)> FirstData, QObject* Parent)
        : QNetworkReply(Parent)
        , FInner(Inner)
        , FBudget(std::move(Budget))
        , FCapture(std::move(Capture))
        , FFirstData(std::move(FirstData))
    {
        FBudget->Join(this);
        setRequest(FInner->request());
        setOperation(FInner->operation());
        setUrl(FInner->url());
        open(QIODevice::ReadOnly);
        connect(FInner, &QNetworkReply::metaDataChanged, this, [this] {
            CopyMetaData();
            emit metaDataChanged();
        });
        connect(FInner, &QNetworkReply::readyRead, this, [this] { Forward(); });
        connect(FInner, &QNetworkReply::errorOccurred, this,
            [this](NetworkError Code) { RaiseError(Code, FInner->errorString()); });
        connect(FInner, &QNetworkReply::finished, this, [this] {
            CopyMetaData();
            Forward();
            if (isFinished()) // its last bytes went past the budget: cut off
                return;
            if (FCapture)
                FCapture->Finished = true;
            setFinished(true);
            emit finished();
        });
        connect(FInner, &QNetworkReply::downloadProgress, this, &QNetworkReply::downloadProgress);
        connect(FInner, &QNetworkReply::uploadProgress, this, &QNetworkReply::uploadProgress);
    }

    // The real reply stays the manager's child (the manager deletes every
    // reply it finds among its descendants when it goes, so it must not be
    // this one's child too).
    ~TCaptureReply() override
    {
        if (FInner)
            FInner->deleteLater();
    }

    void abort() override
    {
        if (FInner)
            FInner->abort();
    }
    void close() override
    {
        if (FInner)
            FInner->close();
        QNetworkReply::close();
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return FBuffer.size() + QNetworkReply::bytesAvailable(); }
    void setReadBufferSize(qint64 Size) override
    {
        QNetworkReply::setReadBufferSize(Size);
        if (FInner)
            FInner->setReadBufferSize(Size);
    }
    // Certificate errors stay errors, whoever asks to pass over them.
    void ignoreSslErrors() override { }

    // An answer of a load past its budget: the real reply is aborted, the
    // copy kept of it dropped (a document cut off has no source, so no marker
    // is found in it) and the engine sees the answer fail. Once only.
    void CutOff()
    {
        if (!FInner || isFinished())
            return;
        FInner->disconnect(this);
        FInner->abort();
        FBuffer.clear();
        if (FCapture) {
            FCapture->Bytes.clear();
            FCapture->Finished = true;
        }
        RaiseError(UnknownContentError, QStringLiteral("The page exceeds its size limit"));
        setFinished(true);
        emit finished();
    }

protected:
    void ignoreSslErrorsImplementation(const QList<QSslError>&) override { }
    qint64 readData(char* Data, qint64 MaxSize) override
    {
        const qint64 N = qMin<qint64>(MaxSize, FBuffer.size());
        if (N > 0)
            memcpy(Data, FBuffer.constData(), static_cast<size_t>(N));
        FBuffer.remove(0, static_cast<int>(N));
        if (N == 0 && isFinished())
            return -1;
        return N;
    }

private:
    // Passes what the real reply holds on to the engine, keeping a copy.
    void Forward()
    {
        if (!FInner || !FInner->isOpen())
            return;
        const QByteArray Data = FInner->readAll();
        if (Data.isEmpty())
            return;
        if (!FBudget->Charge(Data.size())) {
            FBudget->CutOffAll();
            CutOff();
            return;
        }
        if (FFirstData) {
            const int Status = FInner->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (Status < 300 || Status >= 400) {
                auto Call = std::move(FFirstData);
                FFirstData = nullptr;
                Call(FInner->url());
            }
        }
        if (FCapture)
            FCapture->Bytes += Data;
        FBuffer += Data;
        emit readyRead();
    }

    void RaiseError(NetworkError Code, const QString& Text)
    {
        setError(Code, Text);
        emit errorOccurred(Code);
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        emit error(Code);
        QT_WARNING_POP
    }

    void CopyMetaData()
    {
        setUrl(FInner->url());
        for (const auto& H : FInner->rawHeaderPairs())
            setRawHeader(H.first, H.second);
        for (int A = 0; A < QNetworkRequest::User; ++A) {
            const QVariant V = FInner->attribute(static_cast<QNetworkRequest::Attribute>(A));
            if (V.isValid())
                setAttribute(static_cast<QNetworkRequest::Attribute>(A), V);
        }
        const QVariant Type = FInner->header(QNetworkRequest::ContentTypeHeader);
        if (Type.isValid())
            setHeader(QNetworkRequest::ContentTypeHeader, Type);
        setSslConfiguration(FInner->sslConfiguration());
        if (FCapture) {
            FCapture->Url = FInner->url();
            FCapture->Mime = FInner->rawHeader("Content-Type").split(';').first().trimmed().toLower();
        }
    }

    QPointer<QNetworkReply> FInner;
    TLoadBudgetPtr FBudget;
    TCapturePtr FCapture;
    std::function<void(const QUrl&)> FFirstData;
    QByteArray FBuffer;
};

void TLoadBudget::Join(TCaptureReply* Reply)
{
    // Answers already gone leave no entries behind.
    FReplies.erase(std::remove_if(FReplies.begin(), FReplies.end(),
                       [](const QPointer<TCaptureReply>& R) { return !R || R->isFinished(); }),
        FReplies.end());
    FReplies.emplace_back(Reply);
}

void TLoadBudget::CutOffAll()
{
    // Each in a call of its own from the event loop: the engine's handling of
    // one failed answer (which may start or stop loads) never runs inside
    // another's.
    for (const QPointer<TCaptureReply>& Reply : FReplies)
        if (Reply && !Reply->isFinished())
            QMetaObject::invokeMethod(
                Reply.data(),
                [Reply] {
                    if (Reply)
                        Reply->CutOff();
                },
                Qt::QueuedConnection);
    FReplies.clear();
}

// The answer to a request that is never sent: it fails at once.
class TRefusedReply : public QNetworkReply {
public:
    TRefusedReply(const QNetworkRequest& Request, QNetworkAccessManager::Operation Op, NetworkError Code,
        const QString& Text, QObject* Parent)
        : QNetworkReply(Parent)
    {
        setRequest(Request);
        setOperation(Op);
        setUrl(Request.url());
        open(QIODevice::ReadOnly);
        setError(Code, Text);
        setFinished(true);
        // Signalled once the engine has connected to this reply.
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit errorOccurred(error());
                QT_WARNING_PUSH
                QT_WARNING_DISABLE_DEPRECATED
                emit QNetworkReply::error(error());
                QT_WARNING_POP
                emit finished();
            },
            Qt::QueuedConnection);
    }
    void abort() override { }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

} // namespace

// The browser's network layer: the site's cookies, the extra certificate
// authorities, and the bytes of every document of the main frame.
class TBrowserNetwork : public QNetworkAccessManager {
public:
    explicit TBrowserNetwork(TWebBrowser* Browser)
        : QNetworkAccessManager(Browser)
        , FBrowser(Browser)
    {
        // A request's body leaves right behind its headers, never held back
        // until the site acknowledges them (see lowdelay.h).
        EnableLowDelayConnections();
    }

    void AddCa(const QList<QSslCertificate>& Certificates)
    {
        // Without extra authorities Qt's default configuration stays, which
        // reads the system's roots only when a certificate needs them: the
        // system's list is parsed here only when it has to be extended.
        if (Certificates.isEmpty())
            return;
        QSslConfiguration Config = FHasSsl ? FSsl : QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> Ca = Config.caCertificates();
        if (!FHasSsl && Ca.isEmpty())
            Ca = QSslConfiguration::systemCaCertificates();
        Ca += Certificates;
        Config.setCaCertificates(Ca);
        FSsl = Config;
        FHasSsl = true;
    }

    // A navigation of the main frame was committed: its document is the
    // newest answer to that address not yet taken, else (a page restored from
    // the history without a request) the bytes kept with its history item.
    void CommitMainDocument(const QUrl& Url)
    {
        const QUrl Address = WithoutFragment(Url);
        for (auto It = FCaptures.rbegin(); It != FCaptures.rend(); ++It) {
            if ((*It)->Used || WithoutFragment((*It)->Url) != Address)
                continue;
            FCurrent = *It;
            FCurrent->Used = true;
            FCaptures.erase(FCaptures.begin(), It.base()); // older answers are of no use now
            FHasDocument = true;
            return;
        }
        const QVariant Kept = FBrowser->page()->history()->currentItem().userData();
        if (Kept.type() == QVariant::Map
            && WithoutFragment(FBrowser->page()->history()->currentItem().url()) == Address) {
            const QVariantMap M = Kept.toMap();
            FCurrent = std::make_shared<TCapture>();
            FCurrent->Url = Url;
            FCurrent->Bytes = M.value("bytes").toByteArray();
            FCurrent->Mime = M.value("mime").toByteArray();
            FCurrent->Finished = FCurrent->Used = true;
        } else if (!FCurrent || WithoutFragment(FCurrent->Url) != Address) {
            // A document the engine made itself (about:blank): no bytes.
            FCurrent = std::make_shared<TCapture>();
            FCurrent->Url = Url;
            FCurrent->Finished = FCurrent->Used = true;
        }
        FHasDocument = true;
    }

    // The main frame finished its document: keep its bytes with its history
    // item, so going back or forward to it shows the same source.
    void MainDocumentFinished()
    {
        if (FCurrent) {
            QWebHistoryItem Item = FBrowser->page()->history()->currentItem();
            if (Item.isValid() && WithoutFragment(Item.url()) == WithoutFragment(FCurrent->Url))
                Item.setUserData(QVariantMap { { "bytes", FCurrent->Bytes }, { "mime", FCurrent->Mime } });
            TrimHistory();
        }
        FCaptures.erase(std::remove_if(FCaptures.begin(), FCaptures.end(),
                            [](const TCapturePtr& C) { return C->Finished; }),
            FCaptures.end());
    }

    // The history keeps the bytes of the pages nearest the one on display, no
    // more than TWebBrowser::HistoryBytes in all: those of the pages farthest
    // back or forward are let go first. A page whose bytes are gone and that
    // comes back without a request has no source.
    void TrimHistory()
    {
        static_assert(TWebBrowser::HistoryBytes >= TWebBrowser::PageLoadBudget,
            "the page on display always keeps its bytes");
        QWebHistory* History = FBrowser->page()->history();
        const QList<QWebHistoryItem> Items = History->items();
        const int Current = History->currentItemIndex();
        std::vector<int> Nearest(static_cast<size_t>(Items.size()));
        for (int I = 0; I < Items.size(); ++I)
            Nearest[static_cast<size_t>(I)] = I;
        std::stable_sort(Nearest.begin(), Nearest.end(),
            [Current](int A, int B) { return std::abs(A - Current) < std::abs(B - Current); });
        qint64 Kept = 0;
        for (const int I : Nearest) {
            QWebHistoryItem Item = Items.at(I); // names the same entry of the history
            const QVariant Data = Item.userData();
            if (Data.type() != QVariant::Map)
                continue;
            const qint64 Size = Data.toMap().value("bytes").toByteArray().size();
            if (Kept + Size <= TWebBrowser::HistoryBytes)
                Kept += Size;
            else
                Item.setUserData(QVariant());
        }
    }

    void SealPosts(const QUrl& Url) { FSealed = WithoutFragment(Url); }
    // The address the tool's own submit of a form went to is sealed as well,
    // until its next submit.
    void SealSubmit(const QUrl& Url) { FSealedSubmit = WithoutFragment(Url); }

    // The main frame starts a navigation: a new page load, with a budget of
    // its own. Answers still running for the page before keep drawing on
    // that page's budget.
    void NewPageLoad() { FBudget = std::make_shared<TLoadBudget>(TWebBrowser::PageLoadBudget); }

    // A connection to the host of Url, opened in the manager's connection
    // cache without a request (Qt reuses an idle open one as it is).
    void Preconnect(const QUrl& Url)
    {
        // The replies of earlier warm-ups are done with once finished.
        for (QNetworkReply* Done : findChildren<QNetworkReply*>(QString(), Qt::FindDirectChildrenOnly))
            if (Done->isFinished() && Done->url().scheme().startsWith(QLatin1String("preconnect-")))
                Done->deleteLater();
        const QString Scheme = Url.scheme().toLower();
        if (Scheme == QLatin1String("https")) {
            // The engine allows HTTP/2 on every https request, which files its
            // connections under their own key in Qt's cache: the warm-up
            // offers it too (through the configuration's protocols, the one
            // way connectToHostEncrypted takes it), or no request would find
            // the connection.
            QSslConfiguration Config = FHasSsl ? FSsl : QSslConfiguration::defaultConfiguration();
            Config.setAllowedNextProtocols(
                { QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1 });
            connectToHostEncrypted(Url.host(), static_cast<quint16>(Url.port(443)), Config);
        } else if (Scheme == QLatin1String("http")) {
            connectToHost(Url.host(), static_cast<quint16>(Url.port(80)));
        }
    }

    bool HasDocument() const { return FHasDocument; }
    const TCapturePtr& Current() const { return FCurrent; }
    QSet<QWebFrame*> Loading;
    // Child frames whose navigation has started and not yet committed. The
    // engine signals no commit of a child frame, so the first answer bytes
    // for such a frame mark it: before its commit a frame asks for nothing
    // but its document.
    QSet<QWebFrame*> PendingFrames;
    QHash<QWebFrame*, QUrl> FrameUrls; // committed address of each child frame

protected:
    QNetworkReply* createRequest(Operation Op, const QNetworkRequest& Request, QIODevice* Outgoing) override
    {
        // The engine follows a 307 or 308 by posting the same body again,
        // from inside its handling of the redirect answer, so a post made
        // while such an answer to the sealed address is alive is that body:
        // it goes to the sealed address or nowhere.
        if (Op == PostOperation && FRedirectedPost) {
            FRedirectedPost.clear();
            if (!IsSealed(Request.url())) {
                QMetaObject::invokeMethod(
                    FBrowser,
                    [Browser = FBrowser, Frame = QPointer<QObject>(Request.originatingObject()),
                        Url = Request.url()] {
                        RaiseEvent([&] {
                            emit Browser->NavigateError(
                                qobject_cast<QWebFrame*>(Frame.data()), Url.toString());
                        });
                    },
                    Qt::QueuedConnection);
                return new TRefusedReply(Request, Op, QNetworkReply::InsecureRedirectError,
                    QStringLiteral("The post is not sent on to this address"), this);
            }
        }
        // What the engine fetches for the page (the document, its frames and
        // all they load) draws on the page load's budget; a request of no
        // page (a warm-up) has a budget of its own.
        auto* Frame = qobject_cast<QWebFrame*>(Request.originatingObject());
        TLoadBudgetPtr Budget = Frame ? FBudget : std::make_shared<TLoadBudget>(TWebBrowser::PageLoadBudget);
        if (Budget->Spent())
            return new TRefusedReply(Request, Op, QNetworkReply::UnknownContentError,
                QStringLiteral("The page exceeds its size limit"), this);
        QNetworkRequest R = Request;
        if (FHasSsl && R.url().scheme() == QLatin1String("https"))
            R.setSslConfiguration(FSsl);
        // No one may accept a certificate the configuration does not trust.
        disconnect(this, &QNetworkAccessManager::sslErrors, nullptr, nullptr);
        QNetworkReply* Inner = QNetworkAccessManager::createRequest(Op, R, Outgoing);
        // Qt reads from the network ahead of the engine only this far, so what
        // an answer brings waits in the socket, not in memory, while the
        // engine is busy; and an answer cut off leaves little read for nothing.
        Inner->setReadBufferSize(ReadAheadBytes);
        TCapturePtr Capture;
        std::function<void(const QUrl&)> FirstData;
        if (Frame && Frame == FBrowser->page()->mainFrame()) {
            Capture = std::make_shared<TCapture>();
            Capture->Url = R.url();
            FCaptures.push_back(Capture);
        } else if (Frame && PendingFrames.contains(Frame)) {
            FirstData = [this, Guard = QPointer<QWebFrame>(Frame)](const QUrl& Url) {
                if (!Guard || !PendingFrames.remove(Guard.data()))
                    return;
                FrameUrls.insert(Guard.data(), Url);
                RaiseEvent([&] { emit FBrowser->NavigateComplete2(Guard.data(), Url.toString()); });
            };
        }
        auto* Reply = new TCaptureReply(Inner, std::move(Budget), Capture, std::move(FirstData), this);
        if (Op == PostOperation && Capture) {
            // Told once: when the last byte of the body is handed on, or at
            // the latest when the answer begins.
            const auto Sent = [this, Inner, Told = std::make_shared<bool>(false)] {
                if (*Told)
                    return;
                *Told = true;
                const QString Url = Inner->url().toString();
                RaiseEvent([&] { emit FBrowser->PostSent(Url); });
            };
            connect(Inner, &QNetworkReply::uploadProgress, this, [Sent](qint64 Done, qint64 Total) {
                if (Total >= 0 && Done >= Total)
                    Sent();
            });
            connect(Inner, &QNetworkReply::metaDataChanged, this, Sent);
            connect(Inner, &QNetworkReply::finished, this, Sent);
        }
        if (Op == PostOperation && IsSealed(R.url()))
            connect(Inner, &QNetworkReply::metaDataChanged, this,
                [this, Inner, Guard = QPointer<QNetworkReply>(Reply)] {
                    const int Status = Inner->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                    if (Status == 307 || Status == 308)
                        FRedirectedPost = Guard;
                });
        return Reply;
    }

private:
    bool IsSealed(const QUrl& Url) const
    {
        const QUrl Address = WithoutFragment(Url);
        return (!FSealed.isEmpty() && Address == FSealed)
            || (!FSealedSubmit.isEmpty() && Address == FSealedSubmit);
    }

    TWebBrowser* FBrowser;
    QUrl FSealed; // posts here are sent again only here
    QUrl FSealedSubmit; // and so are those of the tool's last submit
    QPointer<QNetworkReply> FRedirectedPost; // a 307 or 308 answer to a sealed post
    QSslConfiguration FSsl;
    bool FHasSsl = false;
    TLoadBudgetPtr FBudget
        = std::make_shared<TLoadBudget>(TWebBrowser::PageLoadBudget); // the page load under way
    std::vector<TCapturePtr> FCaptures; // answers of the main frame not yet committed
    TCapturePtr FCurrent; // the document on display
    bool FHasDocument = false;
};

// The page: no dialogs of its own while the browser is silent.
class TBrowserPage : public QWebPage {
public:
    TBrowserPage(TWebBrowser* Browser)
        : QWebPage(Browser)
        , FBrowser(Browser)
    {
    }

    // The question whether to stop a script that runs long: silently yes,
    // so a runaway script cannot hold the window.
    bool shouldInterruptJavaScript() override
    {
        return FBrowser->FSilent || QWebPage::shouldInterruptJavaScript();
    }

    // The tool submits a form to Url: until the page asks to send a form
    // there, every other navigation is refused (the form is sent there or
    // not at all, whatever the page's script does in between). The tool's
    // next navigation of its own ends the expectation.
    void ExpectSubmit(const QUrl& Url) { FSubmit = WithoutFragment(Url); }
    void CancelSubmit() { FSubmit.clear(); }

protected:
    bool acceptNavigationRequest(
        QWebFrame* Frame, const QNetworkRequest& Request, NavigationType Type) override
    {
        if (!FSubmit.isEmpty()) {
            if (Type != NavigationTypeFormSubmitted || WithoutFragment(Request.url()) != FSubmit) {
                // A form sent elsewhere in its place ends an armed wait at once.
                if (Type == NavigationTypeFormSubmitted)
                    QMetaObject::invokeMethod(
                        FBrowser,
                        [Browser = FBrowser, Guard = QPointer<QWebFrame>(Frame), Url = Request.url()] {
                            RaiseEvent([&] { emit Browser->NavigateError(Guard.data(), Url.toString()); });
                        },
                        Qt::QueuedConnection);
                return false;
            }
            FBrowser->FNetwork->SealSubmit(FSubmit);
            FSubmit.clear();
        }
        return QWebPage::acceptNavigationRequest(Frame, Request, Type);
    }

    void javaScriptAlert(QWebFrame* Frame, const QString& Msg) override
    {
        if (!FBrowser->FSilent)
            QWebPage::javaScriptAlert(Frame, Msg);
    }
    bool javaScriptConfirm(QWebFrame* Frame, const QString& Msg) override
    {
        return !FBrowser->FSilent && QWebPage::javaScriptConfirm(Frame, Msg);
    }
    bool javaScriptPrompt(
        QWebFrame* Frame, const QString& Msg, const QString& Default, QString* Result) override
    {
        return !FBrowser->FSilent && QWebPage::javaScriptPrompt(Frame, Msg, Default, Result);
    }

private:
    TWebBrowser* FBrowser;
    QUrl FSubmit; // the address the tool's submit goes to; empty: none expected
};

namespace {
void CancelSubmit(QWebPage* Page)
{
    if (auto* P = dynamic_cast<TBrowserPage*>(Page))
        P->CancelSubmit();
}
} // namespace

// ---------------------------------------------------------------------------
// Document model

namespace {
void RequireElement(const QWebElement& E)
{
    if (E.isNull())
        Fail("The element does not exist");
}

void RequireForm(const QWebElement& E)
{
    RequireElement(E);
    if (E.tagName().compare(QLatin1String("FORM"), Qt::CaseInsensitive) != 0)
        Fail("The element is not a form");
}

// Runs Script with "this" the element (a copy names the same node).
QVariant Eval(const QWebElement& E, const QString& Script)
{
    QWebElement Node = E;
    return Node.evaluateJavaScript(Script);
}

// Lower case of the ASCII letters only, as the engine compares attribute
// keywords (no other letter folds to one of them).
QString AsciiLower(QString Text)
{
    for (QChar& C : Text)
        if (C >= QLatin1Char('A') && C <= QLatin1Char('Z'))
            C = QChar(C.unicode() + ('a' - 'A'));
    return Text;
}

bool IsTag(const QWebElement& E, const char* Tag)
{
    return E.tagName().compare(QLatin1String(Tag), Qt::CaseInsensitive) == 0;
}

// Elements that belong to a form and are sent with it.
bool IsFormControl(const QWebElement& E)
{
    for (const char* Tag :
        { "INPUT", "BUTTON", "SELECT", "TEXTAREA", "FIELDSET", "OBJECT", "OUTPUT", "KEYGEN" })
        if (IsTag(E, Tag))
            return true;
    return false;
}
} // namespace

std::string THTMLElement::tagName() const
{
    RequireElement(FElement);
    return QToSjis(FElement.tagName().toUpper());
}

std::string THTMLElement::type() const
{
    RequireElement(FElement);
    // The input types this engine knows; any other value, or none, is text.
    static const char* const Known[] = { "text", "password", "hidden", "checkbox", "radio", "submit", "reset",
        "button", "file", "image", "email", "url", "tel", "search", "number", "range", "color" };
    const QString Type = AsciiLower(FElement.attribute(QStringLiteral("type")));
    for (const char* K : Known)
        if (Type == QLatin1String(K))
            return K;
    return "text";
}

std::string THTMLElement::name() const
{
    RequireElement(FElement);
    return QToSjis(FElement.attribute(QStringLiteral("name")));
}

std::string THTMLElement::value() const
{
    RequireElement(FElement);
    return QToSjis(Eval(FElement, QStringLiteral("this.value")).toString());
}

void THTMLElement::setValue(const std::string& Value)
{
    RequireElement(FElement);
    Eval(FElement, QStringLiteral("this.value = ") + JsLiteral(SjisToQ(Value)) + QStringLiteral(";"));
}

THTMLElement THTMLElement::form() const
{
    RequireElement(FElement);
    if (!IsFormControl(FElement) || FElement.hasAttribute(QStringLiteral("form")))
        return {};
    // The parser gives a control the form it is in, unless a form begins
    // between that form and the control: such a form lies inside the first.
    for (QWebElement E = FElement.parent(); !E.isNull(); E = E.parent())
        if (IsTag(E, "FORM"))
            return E.findFirst(QStringLiteral("form")).isNull() ? THTMLElement(E) : THTMLElement();
    // In no form of the tree: the form the parser associated it with, if
    // any, found by its place among the document's forms (document order
    // either way). Script objects do not come back as elements.
    const int Index = Eval(FElement,
        QStringLiteral(
            "this.form ? Array.prototype.indexOf.call("
            "Document.prototype.getElementsByTagName.call(this.ownerDocument, 'form'), this.form) : -1"))
                          .toInt();
    if (Index < 0)
        return {};
    const QWebElementCollection Forms = FElement.document().findAll(QStringLiteral("form"));
    return Index < Forms.count() ? THTMLElement(Forms.at(Index)) : THTMLElement();
}

std::string THTMLElement::method() const
{
    RequireForm(FElement);
    return AsciiLower(FElement.attribute(QStringLiteral("method"))) == QLatin1String("post") ? "post" : "get";
}

std::string THTMLElement::action() const
{
    RequireForm(FElement);
    const QWebFrame* Frame = FElement.webFrame();
    if (!Frame)
        return {}; // a document no longer on display
    // The engine strips HTML spaces at both ends of the attribute.
    QString Raw = FElement.attribute(QStringLiteral("action"));
    const QString Spaces = QStringLiteral(" \t\n\f\r");
    int First = 0;
    int Last = Raw.size();
    while (First < Last && Spaces.contains(Raw.at(First)))
        ++First;
    while (Last > First && Spaces.contains(Raw.at(Last - 1)))
        --Last;
    Raw = Raw.mid(First, Last - First);
    for (const QChar C : Raw)
        if (C.unicode() < 0x21 || C.unicode() > 0x7E || C == QLatin1Char('\\'))
            return {};
    QUrl Resolved;
    if (Raw.isEmpty()) {
        Resolved = Frame->url();
    } else {
        const QUrl Relative(Raw, QUrl::StrictMode);
        if (!Relative.isValid())
            return {};
        Resolved = Frame->baseUrl().resolved(Relative);
    }
    return Resolved.isValid() ? Resolved.toString(QUrl::FullyEncoded).toStdString() : std::string();
}

bool THTMLElement::ControlsRetarget() const
{
    RequireForm(FElement);
    if (!FElement.findFirst(QStringLiteral("[formaction], [formmethod]")).isNull())
        return true;
    const QString Id = FElement.attribute(QStringLiteral("id"));
    if (Id.isEmpty())
        return false;
    for (const QWebElement& E : FElement.document().findAll(QStringLiteral("[form]")))
        if (E.attribute(QStringLiteral("form")) == Id)
            return true;
    return false;
}

void THTMLElement::submit()
{
    RequireForm(FElement);
    if (method() != "post")
        Fail("The form does not post");
    const std::string Action = action();
    if (Action.empty())
        Fail("The form's address cannot be read");
    QWebFrame* Frame = FElement.webFrame();
    auto* Page = Frame ? dynamic_cast<TBrowserPage*>(Frame->page()) : nullptr;
    if (!Page)
        Fail("The form is not on the browser's page");
    Page->ExpectSubmit(QUrl(QString::fromStdString(Action)));
    // The prototype's submit, so an input named "submit" cannot hide it. A
    // script of the page that replaced it runs instead, but the page then
    // goes nowhere but Action.
    Eval(FElement, QStringLiteral("HTMLFormElement.prototype.submit.call(this)"));
}

THTMLElementCollection THTMLElementCollection::tags(const std::string& TagName) const
{
    const QString Tag = SjisToQ(TagName);
    QList<QWebElement> Result;
    for (const QWebElement& E : FElements)
        if (E.tagName().compare(Tag, Qt::CaseInsensitive) == 0)
            Result.append(E);
    return THTMLElementCollection(std::move(Result));
}

THTMLElement THTMLElementCollection::item(int Index) const
{
    if (Index < 0 || Index >= FElements.size())
        return {};
    return THTMLElement(FElements.at(Index));
}

THTMLElement THTMLElementCollection::item(const std::string& Name, int Index) const
{
    const QString N = SjisToQ(Name);
    int Seen = 0;
    for (const QWebElement& E : FElements) {
        if (E.attribute(QStringLiteral("name")) != N && E.attribute(QStringLiteral("id")) != N)
            continue;
        if (Seen++ == Index)
            return THTMLElement(E);
    }
    return {};
}

THTMLElementCollection THTMLDocument::all() const
{
    const QWebElement Root = FFrame->documentElement();
    if (Root.isNull())
        return {};
    QList<QWebElement> Elements { Root };
    Elements += Root.findAll(QStringLiteral("*")).toList();
    return THTMLElementCollection(std::move(Elements));
}

THTMLElement THTMLDocument::ElementByName(const std::string& Name) const
{
    const QWebElement Root = FFrame->documentElement();
    if (Root.isNull())
        return {};
    // Every character of the name escaped, so no name can change the selector.
    QString Escaped;
    for (const QChar C : SjisToQ(Name))
        Escaped += QStringLiteral("\\%1 ").arg(C.unicode(), 0, 16);
    const QString Selector = QStringLiteral("[name=\"%1\"], [id=\"%1\"]").arg(Escaped);
    // The root itself first, as all() lists it first.
    if (Root.attribute(QStringLiteral("name")) == SjisToQ(Name)
        || Root.attribute(QStringLiteral("id")) == SjisToQ(Name))
        return THTMLElement(Root);
    const QWebElement Found = Root.findFirst(Selector);
    return Found.isNull() ? THTMLElement() : THTMLElement(Found);
}

bool THTMLDocument::Holds(const THTMLElement& Element) const
{
    return !Element.IsNil() && Element.Element().document() == FFrame->documentElement();
}

// ---------------------------------------------------------------------------
// The browser

TWebBrowser::TWebBrowser(QWidget* Parent)
    : QWebView(Parent)
{
    setPage(new TBrowserPage(this));
    FNetwork = new TBrowserNetwork(this);
    page()->setNetworkAccessManager(FNetwork);

    auto Watch = [this](QWebFrame* Frame) {
        connect(Frame, &QWebFrame::urlChanged, this, [this, Frame](const QUrl& Url) {
            if (Frame == page()->mainFrame())
                FNetwork->CommitMainDocument(Url);
            RaiseEvent([&] { emit NavigateComplete2(Frame, Url.toString()); });
        });
        connect(Frame, &QWebFrame::provisionalLoad, this, [this, Frame] {
            if (Frame != page()->mainFrame())
                FNetwork->PendingFrames.insert(Frame);
            else
                FNetwork->NewPageLoad();
        });
        connect(Frame, &QWebFrame::loadStarted, this, [this, Frame] { FNetwork->Loading.insert(Frame); });
        connect(Frame, &QWebFrame::loadFinished, this, [this, Frame](bool Ok) {
            FNetwork->Loading.remove(Frame);
            FNetwork->PendingFrames.remove(Frame);
            QUrl Url = Frame->url();
            if (Frame == page()->mainFrame())
                FNetwork->MainDocumentFinished();
            else if (Url.isEmpty()) // the engine leaves a child frame's address empty
                Url = FNetwork->FrameUrls.value(Frame, Frame->requestedUrl());
            if (Ok)
                RaiseEvent([&] { emit DocumentComplete(Frame, Url.toString()); });
        });
        connect(Frame, &QObject::destroyed, this, [this, Frame] {
            FNetwork->Loading.remove(Frame);
            FNetwork->PendingFrames.remove(Frame);
            FNetwork->FrameUrls.remove(Frame);
        });
    };
    Watch(page()->mainFrame());
    connect(page(), &QWebPage::frameCreated, this, Watch);
}

// QWebView's destructor deletes the page and its frames, and so would run
// the handlers connected above on a browser already partly destroyed: they
// are disconnected and the page deleted while the browser is whole (the view
// notices its page go).
TWebBrowser::~TWebBrowser()
{
    QWebPage* Page = page();
    disconnect(Page, &QWebPage::frameCreated, this, nullptr);
    QList<QWebFrame*> Frames { Page->mainFrame() };
    while (!Frames.isEmpty()) {
        QWebFrame* Frame = Frames.takeLast();
        disconnect(Frame, nullptr, this, nullptr);
        Frames += Frame->childFrames();
    }
    delete Page;
}

void TWebBrowser::Navigate(const std::string& URL)
{
    CancelSubmit(page());
    const QUrl Url = QUrl::fromUserInput(SjisToQ(URL));
    if (!Url.isValid() || Url.isEmpty())
        Fail("The address is not valid");
    page()->mainFrame()->load(Url);
}

void TWebBrowser::Navigate2(const std::string& URL, const std::string& Body, const std::string& Headers)
{
    CancelSubmit(page());
    const QUrl Url = QUrl::fromUserInput(SjisToQ(URL));
    if (!Url.isValid() || Url.isEmpty())
        Fail("The address is not valid");
    QNetworkRequest Request(Url);
    // "Name: value" lines separated by CR LF; a line without a colon is passed over.
    for (const QByteArray& Line : QByteArray::fromStdString(Headers).split('\n')) {
        const QByteArray L = Line.trimmed();
        const int Colon = L.indexOf(':');
        if (Colon > 0)
            Request.setRawHeader(L.left(Colon).trimmed(), L.mid(Colon + 1).trimmed());
    }
    page()->mainFrame()->load(Request, QNetworkAccessManager::PostOperation, QByteArray::fromStdString(Body));
}

void TWebBrowser::GoBack()
{
    CancelSubmit(page());
    if (!page()->history()->canGoBack())
        Fail("There is no page to go back to");
    page()->history()->back();
}

void TWebBrowser::GoForward()
{
    CancelSubmit(page());
    if (!page()->history()->canGoForward())
        Fail("There is no page to go forward to");
    page()->history()->forward();
}

void TWebBrowser::Refresh()
{
    CancelSubmit(page());
    if (!FNetwork->HasDocument())
        Fail("There is no page to reload");
    page()->triggerAction(QWebPage::Reload);
}

void TWebBrowser::Stop()
{
    if (!Busy())
        Fail("Nothing is loading");
    page()->triggerAction(QWebPage::Stop);
}

bool TWebBrowser::Busy() const
{
    return !FNetwork->Loading.isEmpty();
}

std::string TWebBrowser::LocationURL() const
{
    return QToSjis(QString::fromLatin1(page()->mainFrame()->url().toEncoded()));
}

std::unique_ptr<THTMLDocument> TWebBrowser::Document() const
{
    if (!FNetwork->HasDocument())
        return nullptr;
    return std::make_unique<THTMLDocument>(page()->mainFrame());
}

bool TWebBrowser::SourceBytes(std::string& Source) const
{
    if (!FNetwork->HasDocument())
        return false;
    const TCapturePtr& Current = FNetwork->Current();
    if (!IsHtmlMime(Current->Mime))
        Fail("The document is not an HTML document");
    Source.assign(Current->Bytes.constData(), static_cast<size_t>(Current->Bytes.size()));
    return true;
}

void TWebBrowser::AddCaCertificates(const QList<QSslCertificate>& Certificates)
{
    FNetwork->AddCa(Certificates);
}

void TWebBrowser::SealPosts(const std::string& URL)
{
    FNetwork->SealPosts(QUrl(SjisToQ(URL)));
}

void TWebBrowser::Preconnect(const std::string& URL)
{
    FNetwork->Preconnect(QUrl(SjisToQ(URL)));
}
