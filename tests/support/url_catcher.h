#pragma once
// Catches the web pages the program hands to the browser, for as long as it lives.
// A Qt header among the loopback helpers: the widget test targets list it for moc.
#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace bexol::testsupport {

class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  UrlCatcher() {
    QDesktopServices::setUrlHandler("http", this, "Open");
    QDesktopServices::setUrlHandler("https", this, "Open");
  }
  ~UrlCatcher() override {
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
  }
  QStringList opened;
 public slots:
  void Open(const QUrl& url) { opened << url.toString(QUrl::FullyEncoded); }
};

}  // namespace bexol::testsupport
