// placeholder: replaced by the browser's implementation
#include "platform/webbrowser.h"

std::string THTMLElement::tagName() const { return {}; }
std::string THTMLElement::type() const { return {}; }
std::string THTMLElement::name() const { return {}; }
std::string THTMLElement::value() const { return {}; }
void THTMLElement::setValue(const std::string&) {}
THTMLElement THTMLElement::form() const { return {}; }
void THTMLElement::submit() {}
THTMLElementCollection THTMLElementCollection::tags(const std::string&) const { return {}; }
THTMLElement THTMLElementCollection::item(int) const { return {}; }
THTMLElement THTMLElementCollection::item(const std::string&, int) const { return {}; }
THTMLElementCollection THTMLDocument::all() const { return {}; }
TWebBrowser::TWebBrowser(QWidget* Parent) : QWebView(Parent) {}
TWebBrowser::~TWebBrowser() = default;
void TWebBrowser::Navigate(const std::string&) {}
void TWebBrowser::Navigate2(const std::string&, const std::string&, const std::string&) {}
void TWebBrowser::GoBack() {}
void TWebBrowser::GoForward() {}
void TWebBrowser::Refresh() {}
void TWebBrowser::Stop() {}
bool TWebBrowser::Busy() const { return false; }
std::string TWebBrowser::LocationURL() const { return {}; }
std::unique_ptr<THTMLDocument> TWebBrowser::Document() const { return nullptr; }
bool TWebBrowser::SourceBytes(std::string&) const { return false; }
void TWebBrowser::AddCaCertificates(const QList<QSslCertificate>&) {}
