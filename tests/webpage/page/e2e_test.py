#!/usr/bin/env python3
"""The real `bexol-cli serve` against the demo shop, in headless Chromium and over plain HTTP.

Three profiles: alpha logs in through the captcha on the page and runs its loop; beta holds
a stored session the shop does not know and was left in loop mode; gamma is held by a
`bexol-cli loop` of its own. The page must show each as it is, live, and talk to no host but
the daemon.

Usage: e2e_test.py PATH/TO/bexol-cli PATH/TO/bexol-demo-shop
"""
import http.client
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_test import MARKUP, no_alert, requested_urls, start_browser  # noqa: E402

CAPTCHA = "ABCD"
# The shop's pages escape the name; the program keeps what the page says, entities and all.
MARKUP_AS_STORED = MARKUP.replace("<", "&lt;").replace(">", "&gt;")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Home:
    """A temporary XDG home with the profiles' folders."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="bexol-e2e-")
        self.config = os.path.join(self.root, "config")
        self.env = dict(os.environ, XDG_CONFIG_HOME=self.config, XDG_DATA_HOME=os.path.join(self.root, "data"))
        self.env.pop("XDG_RUNTIME_DIR", None)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def profile(self, name, ini="", keep_nothing=False):
        folder = os.path.join(self.config, "bexol", name)
        os.makedirs(folder, mode=0o700, exist_ok=True)
        with open(os.path.join(folder, "bexol.ini"), "wb") as f:
            f.write(b"[user]\r\nnu=1000\r\npr=" + (b"999999" if keep_nothing else b"-1") + b"\r\n" + ini.encode())
        with open(os.path.join(folder, "bexolfil"), "wb") as f:
            f.write(b"zzzz")  # no filter word of the shop's goods
        return folder


def start_shop(shop, site_file, *extra):
    process = subprocess.Popen([shop, "--site-file", site_file, "--pages", "1", "--items-per-page", "3",
                                "--captcha-code", CAPTCHA, "--quiet", *extra])
    deadline = time.time() + 10
    while not (os.path.exists(site_file) and os.path.getsize(site_file) > 0):
        assert process.poll() is None and time.time() < deadline, "the demo shop did not start"
        time.sleep(0.05)
    return process


def cli_login(cli, home, profile, site_file, account, password):
    password_file = home.path("password-" + profile)
    with open(password_file, "w") as f:
        f.write(password)
    done = subprocess.run([cli, "login", "--profile", profile, "--site-file", site_file, "--account", account,
                           "--password-file", password_file], input=CAPTCHA + "\n", env=home.env,
                          capture_output=True, text=True, timeout=30)
    assert done.returncode == 0, done.stderr + done.stdout


def start_serve(cli, home, site_file, port):
    serve = subprocess.Popen([cli, "serve", "--site-file", site_file, "--listen", "127.0.0.1:%d" % port],
                             env=home.env, stdout=subprocess.PIPE, text=True)
    line = serve.stdout.readline().strip()
    assert "open http://127.0.0.1:%d/?token=" % port in line, line
    return serve, line.split("open ", 1)[1]


def get(origin, path, cookie=None):
    parts = urllib.parse.urlsplit(origin)
    connection = http.client.HTTPConnection(parts.hostname, parts.port, timeout=10)
    headers = {"Cookie": cookie} if cookie else {}
    connection.request("GET", path, headers=headers)
    answer = connection.getresponse()
    body = answer.read(65536) if "event-stream" not in (answer.getheader("Content-Type") or "") else b""
    result = (answer.status, answer.getheader("Set-Cookie"), body.decode("utf-8", "replace"))
    connection.close()
    return result


def check_token_needed(origin, sign_in_url, profiles):
    """Every page, call and stream but the sign-in form needs the session the token gives."""
    token = urllib.parse.parse_qs(urllib.parse.urlsplit(sign_in_url).query)["token"][0]
    status, cookie, body = get(origin, "/")
    assert status == 200 and "signin-form" in body and not any(p in body for p in profiles), (status, body[:200])
    for path in ("/app.js", "/api/profiles", "/api/profiles/alpha", "/api/profiles/alpha/captcha",
                 "/api/profiles/alpha/log", "/api/profiles/alpha/applications", "/api/events",
                 "/api/events?profile=alpha&after=0", "/api/session", "/vendor/uplot/uPlot.iife.min.js"):
        status, _, body = get(origin, path)
        assert status in (401, 403, 404), (path, status)
        assert not any(p in body for p in profiles), (path, body[:200])
    # A wrong token gives no session.
    status, cookie, _ = get(origin, "/?token=" + "0" * len(token))
    assert not cookie or "bexol_session=" not in cookie, cookie
    status, cookie, _ = get(origin, "/?token=" + token)
    assert status == 303 and cookie and "bexol_session=" in cookie, (status, cookie)
    session = cookie.split(";", 1)[0]
    status, _, body = get(origin, "/api/profiles", session)
    assert status == 200 and all('"name":"%s"' % p in body for p in profiles), (status, body[:300])
    status, _, _ = get(origin, "/api/events?profile=alpha&after=0", session)
    assert status == 200, status
    # A made-up session is no session.
    status, _, _ = get(origin, "/api/profiles", "bexol_session=" + "1" * 64)
    assert status == 401, status


def card(driver, name):
    return driver.find_element(By.CSS_SELECTOR, 'article[data-profile="%s"]' % name)


def button(driver, name, text):
    return [b for b in card(driver, name).find_elements(By.TAG_NAME, "button") if b.text == text][0]


def fetch_status(driver, method, path):
    """A call made by the page itself with its session and CSRF token: the answer's status."""
    return driver.execute_async_script("""
        const [method, path, done] = arguments;
        fetch('/api/session').then((r) => r.json()).then((s) => fetch(path, {method, headers:
            {'X-CSRF-Token': s.csrfToken, 'Content-Type': 'application/json'}, body: '{}'}))
          .then((r) => done(r.status), (e) => done(String(e)));""", method, path)


def today_count(driver, name):
    text = card(driver, name).text
    return int(text.split("今日成功 ", 1)[1].split()[0])


def main():
    cli, shop_program = sys.argv[1], sys.argv[2]
    home = Home()
    processes = []
    driver = None
    browser_dir = tempfile.mkdtemp(prefix="bexol-chromium-")
    try:
        site_file = home.path("site.ini")
        shop = start_shop(shop_program, site_file, "--win-every", "1", "--first-item-name", MARKUP,
                          "--extra-account", "lost:pass-lost", "--extra-account", "held:pass-held")
        processes.append(shop)
        home.profile("alpha")
        # beta: a session of another shop (this one never issued it), and loop mode saved.
        home.profile("beta", "[serve]\r\nmode=loop\r\n")
        other_site = home.path("other-site.ini")
        other = start_shop(shop_program, other_site, "--seed", "77", "--extra-account", "lost:pass-lost")
        try:
            cli_login(cli, home, "beta", other_site, "lost", "pass-lost")
        finally:
            other.terminate()
            other.wait(timeout=10)
        # gamma: held by a loop of bexol-cli that applies for nothing.
        home.profile("gamma", keep_nothing=True)
        cli_login(cli, home, "gamma", site_file, "held", "pass-held")
        holder = subprocess.Popen([cli, "loop", "--profile", "gamma", "--site-file", site_file], env=home.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(holder)
        time.sleep(0.5)
        assert holder.poll() is None, "bexol-cli loop ended"

        port = free_port()
        serve, sign_in_url = start_serve(cli, home, site_file, port)
        processes.append(serve)
        origin = "http://127.0.0.1:%d" % port
        check_token_needed(origin, sign_in_url, ("alpha", "beta", "gamma"))

        driver = start_browser(browser_dir)
        wait = WebDriverWait(driver, 30)
        driver.get(sign_in_url)
        wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, "article[data-profile]")) == 3)
        assert "token" not in driver.current_url, driver.current_url

        # gamma: read-only, its buttons off, and its commands refused by the daemon too.
        wait.until(lambda d: "由其他程序运行" in card(d, "gamma").text)
        assert all(not b.is_enabled() for b in card(driver, "gamma").find_elements(By.TAG_NAME, "button")[1:])
        for what in ("loop", "run", "stop"):
            status = fetch_status(driver, "POST", "/api/profiles/gamma/" + what)
            assert status in (409, 403, 400), (what, status)
        # beta: its resumed loop finds the session forgotten.
        wait.until(lambda d: "需要重新登录" in card(d, "beta").text)

        # alpha: logs in through the captcha the daemon fetched.
        assert "需要重新登录" in card(driver, "alpha").text
        card(driver, "alpha").find_element(By.CSS_SELECTOR, "button.link").click()
        driver.find_element(By.CSS_SELECTOR, '#tabs button[data-tab="login"]').click()
        captcha = driver.find_element(By.ID, "captcha")
        wait.until(lambda d: captcha.get_attribute("naturalWidth") not in (None, "0"))
        assert captcha.get_attribute("src").startswith(origin + "/api/profiles/alpha/captcha"), captcha.get_attribute("src")
        driver.find_element(By.ID, "login-account").clear()
        driver.find_element(By.ID, "login-account").send_keys("demo")
        driver.find_element(By.ID, "login-password").send_keys("demo-pass")
        driver.find_element(By.ID, "login-code").send_keys(CAPTCHA)
        driver.find_element(By.CSS_SELECTOR, "#login-form button[type=submit], #login-form button:not([type=button])").click()
        wait.until(lambda d: d.find_element(By.ID, "login-message").text == "登录成功")
        wait.until(lambda d: "已停止" in card(d, "alpha").text and "demo" in card(d, "alpha").text)

        # Its loop, seen live: log lines, today's count, then a win read at the pass's end.
        driver.find_element(By.CSS_SELECTOR, '#tabs button[data-tab="log"]').click()
        log = driver.find_element(By.ID, "log")
        marker = driver.execute_script("window.__sameDocument = 1; return document.getElementById('log').childElementCount")
        before = today_count(driver, "alpha")
        button(driver, "alpha", "开始循环").click()
        wait.until(lambda d: "循环申请开始" in log.text)
        wait.until(lambda d: today_count(d, "alpha") > before)
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, 'article[data-profile="alpha"] .wins a'))
        wait.until(lambda d: "等待下一轮" in card(d, "alpha").text)
        assert driver.execute_script("return window.__sameDocument") == 1, "the page was reloaded"
        assert driver.execute_script("return document.getElementById('log').childElementCount") > marker + 5
        # The markup name stays text wherever it shows.
        wins = [a.text for a in card(driver, "alpha").find_elements(By.CSS_SELECTOR, ".wins a")]
        assert MARKUP_AS_STORED in wins, wins
        assert MARKUP_AS_STORED in log.text
        # The win is told in a notice at the top of the page as well, as text too.
        wait.until(lambda d: any("alpha：中选" in n.text for n in d.find_elements(By.CSS_SELECTOR, "#notices .notice")))
        assert not driver.find_elements(By.CSS_SELECTOR, 'img[src="x"]')
        no_alert(driver)

        # Stop, then loop again: the mode a restart must take up.
        button(driver, "alpha", "停止").click()
        wait.until(lambda d: "已停止" in card(d, "alpha").text)
        button(driver, "alpha", "开始循环").click()
        wait.until(lambda d: "等待下一轮" in card(d, "alpha").text or "运行中" in card(d, "alpha").text)

        # Nothing was asked of any host but the daemon.
        network = [u for u in requested_urls(driver) if u.split(":", 1)[0].lower() in ("http", "https", "ws", "wss")]
        foreign = [u for u in network if not u.startswith(origin + "/")]
        assert network and not foreign, foreign
        blocked = [e["message"] for e in driver.get_log("browser") if "Content Security Policy" in e["message"]]
        assert not blocked, blocked

        # SIGTERM ends the daemon quickly; the next one resumes alpha's loop.
        started = time.monotonic()
        serve.send_signal(signal.SIGTERM)
        serve.wait(timeout=10)
        took = time.monotonic() - started
        # Under the 1.5 s after which serve would quit without ending its profiles.
        assert took < 1.4, "serve took %.2f s to end" % took
        serve, sign_in_url = start_serve(cli, home, site_file, port)
        processes.append(serve)
        driver.get(sign_in_url)
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, 'article[data-profile="alpha"]'))
        wait.until(lambda d: "等待下一轮" in card(d, "alpha").text or "运行中" in card(d, "alpha").text)
        assert "由其他程序运行" in card(driver, "gamma").text
        no_alert(driver)
        print("e2e test passed: serve ended in %.2f s, %d requests, all to %s" % (took, len(network), origin))
        return 0
    finally:
        if driver:
            driver.quit()
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(browser_dir, ignore_errors=True)
        shutil.rmtree(home.root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
