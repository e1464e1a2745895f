// The embedded browser over QWebView, with the operations, events and
// document model the main window uses.
//
// Its network layer is a QNetworkAccessManager of its own, so the source of
// the page on display is kept as the exact bytes the site sent (never a
// re-serialisation of the DOM) and a post is sent with exactly the bytes and
// header the caller built.
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QWebElement>
#include <QWebView>
#include <memory>
#include <string>

class QWebFrame;
class TBrowserNetwork;

// One element of the page's document; a nil element when not found.
//
// What decides where the account goes (an element's type, name and form, a
// form's method and address, the page's address) is read through the
// engine's own element interface, which no script of the page can change;
// only the live value goes through the page's script.
class THTMLElement {
public:
    THTMLElement() = default;
    explicit THTMLElement(const QWebElement& E)
        : FElement(E)
    {
    }
    bool IsNil() const { return FElement.isNull(); }
    std::string tagName() const; // upper case, as the document model gives it
    // Input elements: the type as the engine takes it from the attribute
    // (lower case; "text" when absent or not a type it knows) and the name
    // attribute.
    std::string type() const;
    std::string name() const;
    std::string value() const; // the live value
    void setValue(const std::string& Value); // Shift_JIS; what the form sends
    // The form holding a control (input, button, select, textarea...), or nil.
    // Where the document's tree decides it, it is read from the tree: the
    // nearest form around the control. A control that names its form by
    // attribute, or whose nearest form holds another form, counts as in no
    // form. A control in no form of the tree (markup that the parser
    // associates with a form it closed) is looked up through the engine.
    THTMLElement form() const;
    // A form element: "post" when its method attribute says so (ASCII case
    // ignored, nothing trimmed, as the engine reads it), else "get".
    std::string method() const;
    // A form element: the address it is sent to, resolved against the
    // document's base address (the document's own address when the form
    // names none). Empty when the attribute holds a byte outside printable
    // ASCII or a backslash, or does not parse: an address the engine might
    // read otherwise.
    std::string action() const;
    // A form element: whether a control can send it elsewhere or otherwise
    // than its own action and method: a formaction or formmethod on an
    // element inside it, or an element anywhere that names it by its form
    // attribute.
    bool ControlsRetarget() const;
    // A form element that posts: sends it, only to action() as it reads
    // now. Until the page has asked to go there, the browser refuses every
    // other navigation (one a script of the page starts in its place
    // included); a 307 or 308 answer takes the body nowhere else. Raises
    // EOleException for a form that does not post or has no such address.
    void submit();
    const QWebElement& Element() const { return FElement; }

private:
    QWebElement FElement;
};

// A collection of elements in document order.
class THTMLElementCollection {
public:
    THTMLElementCollection() = default;
    explicit THTMLElementCollection(QList<QWebElement> Elements)
        : FElements(std::move(Elements))
    {
    }
    int length() const { return FElements.size(); }
    THTMLElementCollection tags(const std::string& TagName) const; // case-insensitive
    THTMLElement item(int Index) const; // nil when out of range
    // The Index-th element (from 0) whose name or id is Name; nil when none.
    THTMLElement item(const std::string& Name, int Index = 0) const;

private:
    QList<QWebElement> FElements;
};

// The document of the page on display (the main frame).
class THTMLDocument {
public:
    explicit THTMLDocument(QWebFrame* Frame)
        : FFrame(Frame)
    {
    }
    THTMLElementCollection all() const; // every element, in document order
    // What all().item(Name, 0) gives (the first element, in document order,
    // whose name or id is Name; nil when none), found by the engine directly
    // without collecting the document's elements.
    THTMLElement ElementByName(const std::string& Name) const;
    // Whether Element belongs to this document (not to one the frame has
    // since left); a nil element belongs to none.
    bool Holds(const THTMLElement& Element) const;
    QWebFrame* Frame() const { return FFrame; }

private:
    QWebFrame* FFrame;
};

class TWebBrowser : public QWebView {
    Q_OBJECT
public:
    // What the answers of one page load may bring in all (the page, its
    // frames and everything they fetch): item pages are well under 1 MB.
    // Past it, the load's answers still running fail, as does anything more
    // it asks for; the main frame's next navigation starts a new load.
    static constexpr qint64 PageLoadBudget = 16 * 1024 * 1024;
    // What the history keeps of its pages' bytes in all, so going back or
    // forward shows their source: two pages at the budget, dozens of items.
    static constexpr qint64 HistoryBytes = 32 * 1024 * 1024;

    explicit TWebBrowser(QWidget* Parent = nullptr);
    ~TWebBrowser() override;
    TWebBrowser(const TWebBrowser&) = delete;
    TWebBrowser& operator=(const TWebBrowser&) = delete;

    // Starts a navigation and returns at once. Raises EOleException when the
    // address cannot be opened at all (not a valid address).
    void Navigate(const std::string& URL);
    // An HTTP POST of exactly Body, with the header lines of Headers
    // ("Name: value" CR LF ...), to URL; its answer becomes the page shown.
    void Navigate2(const std::string& URL, const std::string& Body, const std::string& Headers);
    // History and loading; each raises EOleException when impossible (no
    // page to go back or forward to, nothing to reload or stop).
    void GoBack();
    void GoForward();
    void Refresh();
    void Stop();

    // True: the page's alerts, confirms, prompts and authentication requests
    // are answered without a dialog.
    void SetSilent(bool Value) { FSilent = Value; }
    bool Silent() const { return FSilent; }
    bool Busy() const;
    std::string LocationURL() const; // Shift_JIS (the address is ASCII in practice)

    // The document on display; nullptr when there is none (nothing loaded).
    std::unique_ptr<THTMLDocument> Document() const;
    // The page source: the bytes the site sent for the document on display.
    // False (Source untouched) when there is no document; raises
    // EOleException when the document is not an HTML document.
    bool SourceBytes(std::string& Source) const;

    // Extra certificate authorities trusted by this browser only, added to
    // the system's list (tests trust the local site this way). The system's
    // list is read only when some are given.
    void AddCaCertificates(const QList<QSslCertificate>& Certificates);
    // A body posted to URL is sent again on a redirect that keeps the method
    // (307, 308) only to URL itself. Any other such redirect is not followed:
    // the load fails and NavigateError is raised.
    void SealPosts(const std::string& URL);

    // Makes sure a connection to the host of URL (http or https, with the
    // browser's certificate authorities) is open and ready, ahead of a
    // request that is to leave soon, so that request pays no connection
    // set-up. Nothing the site could take for a request is sent: a TCP
    // connection, and on https its TLS handshake. An open connection that is
    // idle serves as it is. Other addresses are passed over.
    void Preconnect(const std::string& URL);

signals:
    // A navigation of the page or of a frame was committed; its document is
    // usually still loading.
    void NavigateComplete2(QWebFrame* Frame, const QString& URL);
    // The document of the page or of a frame has finished loading.
    void DocumentComplete(QWebFrame* Frame, const QString& URL);
    // A post to the sealed address was refused its redirect to URL, or a
    // form was refused its way to URL in place of the one submit() sends.
    void NavigateError(QWebFrame* Frame, const QString& URL);
    // A post of the page (not of a frame) has left whole: its body has been
    // handed to the connection, or its answer has begun to arrive.
    void PostSent(const QString& URL);

private:
    friend class TBrowserPage;
    TBrowserNetwork* FNetwork = nullptr;
    bool FSilent = false;
};
