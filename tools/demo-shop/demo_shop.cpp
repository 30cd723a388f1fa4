/*
 * Runs six local HTTP and HTTPS servers in one process, all sharing one ShopContext and one
 * FailurePlan. Start fills in missing keys, creates the TLS identity, registers, arms and binds
 * the sites, and then launches their listener threads. A request passes the pre-routing hook,
 * which delays it and draws its fate, then the site's handler unless that fate has already
 * answered, then the post-routing hook, which spoils marked answers. The hooks keep raw pointers
 * into the shop and the plan, so Stop ends the waits and joins the threads before it drops the
 * servers.
 */
#include "demo-shop/demo_shop.h"

#include <httplib.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include "demo-shop/failures.h"
#include "demo-shop/page_frame.h"
#include "demo-shop/shop_context.h"
#include "demo-shop/tls_identity.h"

namespace bexol::demoshop {
namespace {

// An internal mark from the pre-routing hook to the post-routing hook for fates that need a
// finished answer. It is erased again before the answer leaves.
constexpr const char* kFateHeader = "X-Demo-Fate";
constexpr std::size_t kWorkersPerSite = 8;

// length counts digits, not bytes: one random byte is drawn for each digit and its low four bits
// pick it, so 0xA7 gives '7'.
std::string RandomHex(std::size_t length, bool upper) {
  std::string bytes(length, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  for (char c : bytes) text.push_back(digits[static_cast<unsigned char>(c) & 15]);
  return text;
}

std::string RandomAlnum(std::size_t length) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string bytes(length, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  std::string text;
  // The cast keeps the index from going negative where char is signed. A byte of 200 gives 200 %
  // 62 = 14, the letter 'O'.
  for (char c : bytes) text.push_back(kAlphabet[static_cast<unsigned char>(c) % 62]);
  return text;
}

std::string ErrorPage(int status) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + std::to_string(status) +
         "</title></head><body><h1>" + (status == 403 ? "403 Forbidden" : "500 Internal Server Error") +
         "</h1><p>" + (status == 403 ? "您的访问被拒绝，请稍后再试" : "服务器繁忙，请稍后再试") +
         "</p><hr><address>JDWS/2.0</address></body></html>";
}

// Polls every 5 ms and checks once more after the last sleep, so a condition that turns true
// during that sleep still counts. With 0 milliseconds it checks exactly once.
bool WaitUntil(const std::function<bool()>& condition, int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 5) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

// Holds every new connection back before its first byte is read, as the handshake with a
// far server would; requests on a kept-alive connection pay nothing more.
class ConnectDelayQueue : public httplib::TaskQueue {
 public:
  ConnectDelayQueue(std::size_t workers, Pacer& pacer, int delayMs) : pool_(workers), pacer_(pacer), delayMs_(delayMs) {}
  void enqueue(std::function<void()> serveConnection) override {
    // The wait happens on a worker, not in enqueue, so the accepting thread stays free; a delayed
    // connection does occupy one of the workers. Wait's result is ignored on purpose: after
    // StopAll the connection must still be served so that it gets closed.
    pool_.enqueue([this, serveConnection = std::move(serveConnection)] {
      pacer_.Wait(delayMs_);
      serveConnection();
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  httplib::ThreadPool pool_;
  Pacer& pacer_;
  int delayMs_;
};

}  // namespace

// Returns true when the full time has passed and false when StopAll cut it short. After StopAll,
// later calls return false at once. The predicate also guards against spurious wake-ups.
bool Pacer::Wait(int milliseconds) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_; });
}

void Pacer::StopAll() {
  // The flag changes under the mutex, so a waiter that has just checked it and is about to sleep
  // cannot miss the notification.
  std::lock_guard lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
}

ShopContext::ShopContext(const ShopOptions& shopOptions, const Clock& clock)
    : options(shopOptions),
      state(shopOptions.seed, clock) {
  // Runs in the body because ReplaceGoods reads both options and state.NowMs(), which must exist
  // by then.
  ReplaceGoods(shopOptions.seed);
}

// Hands out a counted reference taken under the lock. A caller should keep one result for a whole
// answer, since a second call may return a different catalogue.
std::shared_ptr<const Catalog> ShopContext::Goods() const {
  std::lock_guard lock(goodsMutex_);
  return goods_;
}

void ShopContext::ReplaceGoods(std::uint64_t seed) {
  // Built before the lock is taken, so requests calling Goods() wait just for the pointer swap and
  // not for the drawing of the goods. The values follow the field order of CatalogShape; 12 is
  // couponsPerPage.
  auto goods = std::make_shared<const Catalog>(
      CatalogShape{options.pages, options.itemsPerPage, options.history, options.couponPages, 12, seed, state.NowMs(),
                   options.firstItemName});
  std::lock_guard lock(goodsMutex_);
  goods_ = std::move(goods);
}

// Searches all Cookie headers and returns the first match. An absent cookie and an empty one both
// give "", so callers cannot tell them apart.
std::string CookieValue(const httplib::Request& request, const std::string& name) {
  const std::size_t count = request.get_header_value_count("Cookie");
  for (std::size_t i = 0; i < count; ++i) {
    const std::string header = request.get_header_value("Cookie", i);
    std::size_t start = 0;
    while (start < header.size()) {
      std::size_t end = header.find(';', start);
      if (end == std::string::npos) end = header.size();
      std::string pair = header.substr(start, end - start);
      const std::size_t first = pair.find_first_not_of(' ');
      pair = first == std::string::npos ? "" : pair.substr(first);
      // Splits at the first '=', so a value may contain more of them: "a=b=c" gives the name "a"
      // and the value "b=c".
      const std::size_t eq = pair.find('=');
      if (eq != std::string::npos && pair.compare(0, eq, name) == 0 && eq == name.size()) {
        std::string value = pair.substr(eq + 1);
        while (!value.empty() && value.back() == ' ') value.pop_back();
        return value;
      }
      start = end + 1;
    }
  }
  return "";
}

// Returns the query still percent-encoded, as CounterSignature needs it: "/coupons.html?page=2"
// gives "page=2", and a target without '?' gives "".
std::string RawQuery(const httplib::Request& request) {
  const std::size_t q = request.target.find('?');
  return q == std::string::npos ? std::string() : request.target.substr(q + 1);
}

bool WriteFileAtomically(const std::string& path, const std::string& text) {
  // The process id keeps two processes that write the same path from sharing one temporary file.
  const std::string temporary = path + ".tmp" + std::to_string(::getpid());
  {
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(temporary.c_str(), "wb"), &std::fclose);
    if (!file) return false;
    // The order matters: fflush hands the buffered bytes to the system, then fsync puts them on
    // disk. Renaming before that could leave an incomplete file under the final name after a
    // crash.
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() || std::fflush(file.get()) != 0 ||
        ::fsync(::fileno(file.get())) != 0) {
      file.reset();
      std::remove(temporary.c_str());
      return false;
    }
  }
  // The inner block has closed the file by now. The rename replaces the old file in one step, so a
  // reader sees either the old text or the new one.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// The server sits behind a pointer so that its address survives moving the entry into the vector;
// the listener thread keeps that address.
struct SiteServer {
  Site site;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
};

// Declaration order matters: servers comes after shop and failures and is therefore destroyed
// first, while the objects its hooks point to still exist.
struct DemoShop::Impl {
  ShopOptions options;
  Clock clock;
  TlsIdentity tls;
  std::unique_ptr<ShopContext> shop;
  std::unique_ptr<FailurePlan> failures;
  std::vector<SiteServer> servers;
  ShopAddresses addresses;
  bool started = false;

  void Arm(SiteServer& entry);
};

// Needs shop and failures to exist already, since the hooks capture their addresses, and must run
// before the server starts to listen.
void DemoShop::Impl::Arm(SiteServer& entry) {
  httplib::Server& server = *entry.server;
  Pacer* pacer = &shop->pacer;
  const int connectLatencyMs = options.connectLatencyMs;
  // The library calls this when listening begins and takes ownership of the returned queue.
  // Without a connect latency the plain pool is enough.
  server.new_task_queue = [pacer, connectLatencyMs]() -> httplib::TaskQueue* {
    if (connectLatencyMs > 0) return new ConnectDelayQueue(kWorkersPerSite, *pacer, connectLatencyMs);
    return new httplib::ThreadPool(kWorkersPerSite);
  };
  server.set_keep_alive_max_count(20);
  // Answers leave at once: without this a kept-alive connection waits on the peer's delayed
  // acknowledgement (about 40 ms) between the head and the body of every answer.
  server.set_tcp_nodelay(true);
  // A kept-alive connection holds a worker while it idles, so the short timeout gives that worker
  // back after 2 seconds.
  server.set_keep_alive_timeout(2);
  ShopContext* context = shop.get();
  FailurePlan* plan = failures.get();
  const Site site = entry.site;
  // Handled ends the request here; Unhandled passes it on to the site's own handler. Trial
  // requests are counted before any delay or failure, so TrialRequests() includes those that never
  // got an answer.
  server.set_pre_routing_handler([context, plan, site](const httplib::Request& request, httplib::Response& response) {
    if (site == Site::Trial) context->state.CountTrialRequest();
    // A wait cut short means the shop is stopping: the connection is reset instead of being
    // answered, and no fate is drawn for it.
    if (context->options.latencyMs > 0 && !context->pacer.Wait(context->options.latencyMs)) {
      ResetConnection(request.local_port, request.remote_port);
      return httplib::Server::HandlerResponse::Handled;
    }
    const Failure fate = plan->Next(site);
    switch (fate) {
      case Failure::None:
        return httplib::Server::HandlerResponse::Unhandled;
      case Failure::Reset:
        ResetConnection(request.local_port, request.remote_port);
        return httplib::Server::HandlerResponse::Handled;
      case Failure::Stall:
        // The result does not matter here, since the connection is reset after the full stall as
        // well as after an early end.
        context->pacer.Wait(context->options.stallMs);
        ResetConnection(request.local_port, request.remote_port);
        return httplib::Server::HandlerResponse::Handled;
      case Failure::ServerError:
      case Failure::Forbidden: {
        const int status = fate == Failure::Forbidden ? 403 : 500;
        response.status = status;
        response.set_content(ErrorPage(status), kHtmlType);
        return httplib::Server::HandlerResponse::Handled;
      }
      case Failure::HomePage:
        response.set_content(HomePage(), kHtmlType);
        return httplib::Server::HandlerResponse::Handled;
      // These two spoil a real answer, so the handler has to run first; the mark tells the
      // post-routing hook what to do with its result.
      case Failure::Truncated:
      case Failure::HugeHeader:
        response.set_header(kFateHeader, FailureName(fate));
        return httplib::Server::HandlerResponse::Unhandled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
    if (!response.has_header(kFateHeader)) return;
    const std::string fate = response.get_header_value(kFateHeader);
    response.headers.erase(kFateHeader);
    if (fate == FailureName(Failure::HugeHeader)) {
      // Far more header bytes than a 5000-byte header buffer holds.
      for (int i = 0; i < 64; ++i) {
        // 64 values of 90 characters make 5760 bytes even without the names. The numbered names
        // keep the headers distinct.
        response.set_header("X-Trace-Hop-" + std::to_string(i), std::string(90, static_cast<char>('a' + i % 26)));
      }
      return;
    }
    // An empty body has nothing to cut and goes out unchanged.
    if (response.body.empty()) return;
    // The body moves into shared ownership because the provider runs after this hook has returned.
    // response.body must then be empty for the library to use the provider.
    auto body = std::make_shared<std::string>(std::move(response.body));
    response.body.clear();
    std::string type = response.get_header_value("Content-Type");
    // Headers may repeat in this library and set_content_provider adds its own Content-Type, so
    // leaving the old one would send it twice.
    response.headers.erase("Content-Type");
    response.set_content_provider(body->size(), type,
                                  [body](std::size_t, std::size_t, httplib::DataSink& sink) {
                                    // The full size is announced but half is written: a body of
                                    // 1001 bytes sends 500.
                                    sink.write(body->data(), body->size() / 2);
                                    return false;  // the connection closes with the body cut short
                                  });
  });
  // Fills in just a 404 without a body, such as an unknown path. The 403 and 500 pages made by the
  // pre-routing hook keep their own text.
  server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
    if (response.status == 404 && response.body.empty()) {
      response.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>404</title></head><body>"
                           "<h1>404 Not Found</h1><p>您访问的页面不存在</p></body></html>",
                           kHtmlType);
    }
  });
}

DemoShop::DemoShop(ShopOptions options, Clock clock) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->clock = std::move(clock);
}

// The threads must be joined before they are destroyed; destroying a joinable std::thread
// terminates the process.
DemoShop::~DemoShop() { Stop(); }

bool DemoShop::Start(std::string* error) {
  auto fail = [error](const std::string& what) {
    if (error) *error = what;
    return false;
  };
  Impl& d = *impl_;
  if (d.started) return fail("already started");
  // A peer that drops a connection must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Missing keys are filled in before the ShopContext is built from these options, so the
  // services, Options() and the site file agree. They stay in d.options, so a later Start of the
  // same object uses them again.
  if (d.options.appKey.empty()) d.options.appKey = RandomHex(32, true);
  if (d.options.appSecret.empty()) d.options.appSecret = RandomAlnum(63);
  if (d.options.noticeSign.empty()) d.options.noticeSign = RandomHex(32, true);
  std::string tlsError;
  if (!d.tls.Create(&tlsError)) return fail(tlsError);
  d.shop = std::make_unique<ShopContext>(d.options, d.clock);
  d.failures = std::make_unique<FailurePlan>(d.options.failRate, d.options.seed);

  // This order is also the index order used for d.addresses below, and it must match the field
  // order of ShopAddresses.
  const Site sites[] = {Site::Trial, Site::Price, Site::Login, Site::Captcha, Site::Coupon, Site::Data};
  for (Site site : sites) {
    SiteServer entry;
    entry.site = site;
    if (site == Site::Login || site == Site::Captcha) {
      entry.server = std::make_unique<httplib::SSLServer>(d.tls.CertificateFile().c_str(), d.tls.KeyFile().c_str());
    } else {
      entry.server = std::make_unique<httplib::Server>();
    }
    if (!entry.server->is_valid()) return fail("cannot set up the TLS listener");
    switch (site) {
      case Site::Trial: RegisterTrialSite(*entry.server, *d.shop); break;
      case Site::Price: RegisterPriceService(*entry.server, *d.shop); break;
      case Site::Login: RegisterLoginService(*entry.server, *d.shop); break;
      case Site::Captcha: RegisterCaptchaService(*entry.server, *d.shop); break;
      case Site::Coupon: RegisterCouponSite(*entry.server, *d.shop); break;
      case Site::Data: RegisterDataService(*entry.server, *d.shop); break;
    }
    // Arming comes before binding, so the hooks and socket settings are in place before a client
    // can connect.
    d.Arm(entry);
    entry.port = entry.server->bind_to_any_port("127.0.0.1");
    if (entry.port <= 0) return fail("cannot bind a port on 127.0.0.1");
    d.servers.push_back(std::move(entry));
  }
  d.started = true;
  // Threads start once all six ports are bound, so a failed bind returns with no thread running.
  for (SiteServer& entry : d.servers) {
    httplib::Server* server = entry.server.get();
    entry.thread = std::thread([server] { server->listen_after_bind(); });
  }
  for (SiteServer& entry : d.servers) {
    httplib::Server* server = entry.server.get();
    if (!WaitUntil([server] { return server->is_running(); }, 5000)) {
      Stop();
      return fail("a listener did not start");
    }
  }
  d.addresses = {d.servers[0].port, d.servers[1].port, d.servers[2].port,
                 d.servers[3].port, d.servers[4].port, d.servers[5].port};
  d.shop->trialHost = "127.0.0.1:" + std::to_string(d.addresses.trial);
  d.shop->loginHost = "127.0.0.1:" + std::to_string(d.addresses.login);
  // Written last: whoever finds the file finds listeners that already accept connections.
  if (!d.options.siteFile.empty() && !WriteFileAtomically(d.options.siteFile, SiteFileText())) {
    Stop();
    return fail("cannot write the site file " + d.options.siteFile);
  }
  return true;
}

// StopAll comes first, because a handler in the middle of a stall would otherwise hold up the join
// for the rest of its wait. The shop itself is kept, so the request counts can still be read
// afterwards.
void DemoShop::Stop() {
  Impl& d = *impl_;
  if (d.shop) d.shop->pacer.StopAll();
  for (SiteServer& entry : d.servers) {
    httplib::Server* server = entry.server.get();
    // Entries that were bound but never got a thread are skipped and simply destroyed by clear().
    if (entry.thread.joinable()) {
      // listen_after_bind may not have begun yet; stop() before it does would be lost.
      WaitUntil([server] { return server->is_running(); }, 5000);
      server->stop();
      entry.thread.join();
    }
  }
  d.servers.clear();
  d.started = false;
}

const ShopAddresses& DemoShop::Addresses() const { return impl_->addresses; }
const ShopOptions& DemoShop::Options() const { return impl_->options; }
// Reads through shop, which Start creates, so this and the three accessors below must not be
// called before Start.
int DemoShop::ApplyRequests() const { return impl_->shop->state.ApplyRequests(); }
int DemoShop::TrialRequests() const { return impl_->shop->state.TrialRequests(); }
std::vector<int> DemoShop::MyTrialPages() const { return impl_->shop->state.MyTrialPages(); }
std::vector<Application> DemoShop::ApplicationsOf(const std::string& account) const {
  return impl_->shop->state.ApplicationsOfAccount(account);
}
const std::string& DemoShop::CaFile() const { return impl_->tls.CertificateFile(); }

void DemoShop::ReplaceGoods(std::uint64_t seed) {
  // Does nothing before Start, when there is no shop yet; Start draws its goods from options.seed.
  if (impl_->shop) impl_->shop->ReplaceGoods(seed);
}

// Complete after a successful Start; before that the ports are 0 and generated keys may be empty.
// counter and notice both name the data port.
std::string DemoShop::SiteFileText() const {
  const ShopAddresses& a = impl_->addresses;
  const ShopOptions& o = impl_->options;
  auto host = [](int port) { return "127.0.0.1:" + std::to_string(port); };
  return "[site]\n"
         "trial=" + host(a.trial) + "\nprice=" + host(a.price) + "\nlogin=" + host(a.login) +
         "\ncaptcha=" + host(a.captcha) + "\ncoupon=" + host(a.coupon) + "\ncounter=" + host(a.data) +
         "\nnotice=" + host(a.data) + "\napp_key=" + o.appKey + "\napp_secret=" + o.appSecret +
         "\nnotice_sign=" + o.noticeSign + "\nca_file=" + impl_->tls.CertificateFile() +
         "\nlike_picture=" + o.likePicture + "\n";
}

}  // namespace bexol::demoshop
