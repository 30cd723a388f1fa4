#!/usr/bin/env python3
"""The page of bexol-cli serve in headless Chromium, against a server over a stand-in hub.

Usage: page_test.py PATH/TO/bexol-fake-serve
"""
import datetime
import json
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

MARKUP = "<img src=x onerror=alert(1)>"


def start_browser(profile_dir):
    options = webdriver.ChromeOptions()
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--window-size=412,900", "--user-data-dir=" + profile_dir):
        options.add_argument(flag)
    binary = shutil.which("chromium")
    if binary:
        options.binary_location = binary
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    return webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)


def requested_urls(driver):
    urls = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message.get("method") == "Network.requestWillBeSent":
            urls.append(message["params"]["request"]["url"])
    return urls


def no_alert(driver):
    try:
        text = driver.switch_to.alert.text
    except NoAlertPresentException:
        return
    raise AssertionError("an alert opened: " + text)


def main():
    server = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    profile_dir = tempfile.mkdtemp(prefix="bexol-chromium-")
    driver = None
    try:
        sign_in_url = server.stdout.readline().strip()
        parts = urllib.parse.urlsplit(sign_in_url)
        origin = parts.scheme + "://" + parts.netloc
        assert "token=" in parts.query, sign_in_url
        driver = start_browser(profile_dir)
        wait = WebDriverWait(driver, 20)
        # The browser in UTC, the shop in UTC+8: the page shows the shop's times and says so.
        driver.execute_cdp_cmd("Emulation.setTimezoneOverride", {"timezoneId": "UTC"})

        # Without signing in: the sign-in form and nothing of the profiles.
        driver.get(origin + "/")
        wait.until(lambda d: d.find_elements(By.ID, "signin-form"))
        assert not driver.find_elements(By.ID, "overview")
        assert "alpha" not in driver.page_source
        # The form's script runs under the policy and says why a sign-in failed.
        driver.find_element(By.ID, "secret").send_keys("not the token")
        driver.find_element(By.CSS_SELECTOR, "#signin-form button").click()
        wait.until(lambda d: d.find_element(By.ID, "signin-error").text)
        assert "wrong token" in driver.find_element(By.ID, "signin-error").text

        # The printed address signs in, and the token leaves the address bar.
        driver.get(sign_in_url)
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, 'article[data-profile="alpha"]'))
        assert "token" not in driver.current_url, driver.current_url
        card = driver.find_element(By.CSS_SELECTOR, 'article[data-profile="alpha"]')
        wait.until(lambda d: "等待下一轮" in card.text)
        assert "今日成功 3 / 10" in card.text, card.text
        note = driver.find_element(By.ID, "zone-note")
        assert note.is_displayed() and note.text == "按商城时间 UTC+8", note.text
        held = driver.find_element(By.CSS_SELECTOR, 'article[data-profile="beta"]')
        assert "由其他程序运行" in held.text
        assert all(not b.is_enabled() for b in held.find_elements(By.TAG_NAME, "button")[1:])

        # A win whose name is markup shows as its text, and no script of it runs.
        win = card.find_element(By.CSS_SELECTOR, ".wins a")
        assert win.text == MARKUP, win.text
        assert win.get_attribute("href") == "http://127.0.0.1:9/1001.html"
        assert not driver.find_elements(By.CSS_SELECTOR, 'img[src="x"]')
        no_alert(driver)

        # Log lines arrive as they happen.
        log = driver.find_element(By.ID, "log")
        wait.until(lambda d: "心跳" in log.text)
        assert MARKUP + " 日志开始" in log.text
        first = log.text.count("心跳")
        wait.until(lambda d: log.text.count("心跳") > first + 2)

        # 开始循环 reaches the hub, whose answer comes back in the log.
        button = [b for b in card.find_elements(By.TAG_NAME, "button") if b.text == "开始循环"][0]
        button.click()
        wait.until(lambda d: "收到命令: loop alpha" in log.text)

        # The history: the application with a markup name as text; the chart draws.
        driver.find_element(By.CSS_SELECTOR, '#tabs button[data-tab="applications"]').click()
        wait.until(lambda d: MARKUP + " 试用品" in d.find_element(By.ID, "app-table").text)
        # Sent at 00:30 of the shop's previous day (16:30 UTC the day before that).
        rows = driver.find_elements(By.CSS_SELECTOR, "#app-table tbody tr")
        early = [r.find_elements(By.TAG_NAME, "td") for r in rows]
        sent_at = [cells[0].text for cells in early if cells[1].text == "凌晨试用品"][0]
        assert sent_at.endswith(" 00:30"), sent_at
        yesterday = datetime.date.fromisoformat(sent_at[:10])
        shop_days = [yesterday + datetime.timedelta(days=1), yesterday]
        shop_days = [day.isoformat() for day in shop_days]
        # The table of days names the shop's days, newest first; so does the chart.
        driver.find_element(By.CSS_SELECTOR, '#tabs button[data-tab="passes"]').click()
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#days-table tbody tr"))
        rows = driver.find_elements(By.CSS_SELECTOR, "#days-table tbody tr")
        days = [r.find_element(By.TAG_NAME, "td").text for r in rows]
        assert days == shop_days, (days, shop_days)
        driver.find_element(By.CSS_SELECTOR, '#tabs button[data-tab="chart"]').click()
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#chart canvas"))
        last_day = driver.execute_script(
            "const x = chart.data[0]; return chart.series[0].value(chart, x[x.length - 1], 0, x.length - 1);")
        assert last_day == shop_days[0], (last_day, shop_days)
        no_alert(driver)
        assert not driver.find_elements(By.CSS_SELECTOR, 'img[src="x"]')

        # Nothing was loaded from another host.
        urls = requested_urls(driver)
        assert urls, "no requests seen"
        # chrome:// pages (the empty tab the browser opens with) are the browser's own.
        network = [u for u in urls if u.split(":", 1)[0].lower() in ("http", "https", "ws", "wss")]
        foreign = [u for u in network if not u.startswith(origin + "/")]
        assert not foreign, foreign
        resources = driver.execute_script(
            "return performance.getEntriesByType('resource').map(e => e.name)")
        assert all(r.startswith(origin + "/") for r in resources), resources
        # The page lives within its own Content-Security-Policy: nothing of it was blocked.
        blocked = [e["message"] for e in driver.get_log("browser") if "Content Security Policy" in e["message"]]
        assert not blocked, blocked

        # A browser in the shop's zone is told nothing.
        driver.execute_cdp_cmd("Emulation.setTimezoneOverride", {"timezoneId": ""})
        driver.execute_cdp_cmd("Emulation.setTimezoneOverride", {"timezoneId": "Asia/Shanghai"})
        driver.refresh()
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, 'article[data-profile="alpha"]'))
        assert not driver.find_element(By.ID, "zone-note").is_displayed()
        print("page test passed:", len(network), "requests, all to", origin)
        return 0
    finally:
        if driver:
            driver.quit()
        server.stdin.close()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
        shutil.rmtree(profile_dir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
