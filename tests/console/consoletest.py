"""What the console's browser tests share: a real orvane-server on a free loopback port with a
database file of its own, plain HTTP calls to it, and one headless Chromium.

Debian's own interpreter (/usr/bin/python3) runs it: python3-selenium is installed for it.
"""

import argparse
import base64
import hashlib
import http.client
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tarfile
import tempfile
import threading
import unittest

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

# Loopback server, local browser: each wait is short; the limit only bounds a hang.
LIMIT = 15

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
# The npm package as the registry serves it, and the integrity the registry publishes for it.
AXE_PACKAGE = os.path.join(SOURCE, "third_party", "axe-core", "axe-core-4.14.1.tgz")
AXE_INTEGRITY = "sha512-FHfa+lmNjQZfJz1q8wKqIDwC6DExcHt/pkjNQb09a3NPjCKg2rhu5qb2S4r76ASyFNNtuFooJpZe37OgudVGtQ=="
CONSOLE_FILES = os.path.join(SOURCE, "server", "console")

# Head Office of the demo organisation, where the employee punches.
OFFICE_LAT, OFFICE_LNG = 52.3731, 4.8922
PASSWORD = "Console-1234"


class Reply:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers  # list of (name, value), names in lower case
        self.body = body

    def header(self, name):
        values = self.all(name)
        return values[0] if values else None

    def all(self, name):
        return [v for k, v in self.headers if k == name.lower()]

    def json(self):
        return json.loads(self.body) if self.body else None


class Server:
    """orvane-server serve on a database file in a private folder, started with a pinned clock."""

    def __init__(self, binary, now, extra=()):
        self.binary = binary
        self.folder = tempfile.mkdtemp(prefix="orvane-console-")
        self.database = os.path.join(self.folder, "server.sqlite")
        self.lines = []
        self._lock = threading.Lock()
        self.process = subprocess.Popen(
            [binary, "serve", "--listen", "127.0.0.1:0", "--database", self.database, "--demo",
             "--disclose-codes", "--kdf-iterations", "1", "--now", now, *extra],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        first = self.process.stdout.readline()
        if "listening on http://" not in first:
            raise RuntimeError("the server did not start: " + first + self.process.stdout.read())
        self.port = int(first.rsplit(":", 1)[1].split("/")[0])
        self.origin = f"http://127.0.0.1:{self.port}"
        threading.Thread(target=self._drain, daemon=True).start()

    def _drain(self):
        for line in self.process.stdout:
            with self._lock:
                self.lines.append(line.rstrip("\n"))

    def log(self):
        with self._lock:
            return list(self.lines)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
        shutil.rmtree(self.folder, ignore_errors=True)

    def command(self, *arguments, stdin=None):
        done = subprocess.run([self.binary, *arguments], input=stdin, capture_output=True, text=True, timeout=30)
        if done.returncode != 0:
            raise AssertionError(f"{arguments}: {done.stdout}{done.stderr}")
        return done.stdout

    def advance_clock(self, seconds):
        self.command("advance-clock", "--database", self.database, str(seconds))

    def sql(self, statement, values=()):
        connection = sqlite3.connect(self.database, timeout=5)
        try:
            rows = connection.execute(statement, values).fetchall()
            connection.commit()
            return rows
        finally:
            connection.close()

    def request(self, method, path, body=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=LIMIT)
        try:
            sent = dict(headers or {})
            data = None
            if body is not None:
                data = body if isinstance(body, bytes) else json.dumps(body).encode()
                sent.setdefault("Content-Type", "application/json")
            connection.request(method, path, body=data, headers=sent)
            response = connection.getresponse()
            return Reply(response.status, [(k.lower(), v) for k, v in response.getheaders()], response.read())
        finally:
            connection.close()

    # --- people, through the app's own API ---

    def sign_up(self, full_name, email, institute="DEMO"):
        """An employee who signed up through the app and verified the address."""
        signup = self.request("POST", "/api/auth/signup", {
            "fullName": full_name, "email": email, "password": PASSWORD, "instituteCode": institute})
        assert signup.status == 201, signup.body
        code = signup.json()["demoCode"]
        verified = self.request("POST", "/api/auth/verify-otp", {"email": email, "code": code})
        assert verified.status == 200, verified.body
        return signup.json()["employeeId"]

    def add_admin(self, full_name, email, organisation="DEMO"):
        """An administrator of the organisation, made with the README's command at the key cost the
        test server gives everyone (the real cost takes some 40 s per sign-in under AddressSanitizer)."""
        self.command("admin", "add", "--database", self.database, "--org", organisation, "--email", email,
                     "--name", full_name, "--password-stdin", "--kdf-iterations", "1", stdin=PASSWORD + "\n")

    def app_token(self, email):
        login = self.request("POST", "/api/auth/login", {"email": email, "password": PASSWORD})
        assert login.status == 200, login.body
        return login.json()["accessToken"]

    def punch(self, token, lat=OFFICE_LAT, lng=OFFICE_LNG):
        return self.request("POST", "/api/attendance/punch", {
            "lat": lat, "lng": lng, "accuracy": 8, "deviceId": "CONSOLE-TEST",
            "isMockLocation": False}, {"Authorization": "Bearer " + token})

    def add_organisation(self, code):
        """Another organisation with an office and an employee who punched in there, for scoping."""
        db = ("--database", self.database)
        self.command("org", "add", *db, "--name", code.title(), "--code", code)
        self.command("office", "add", *db, "--org", code, "--name", "Elsewhere", "--lat", "48.85", "--lng", "2.35",
                     "--radius", "100", "--hours", "09:00-17:00", "--days", "Mon-Sun", "--time-zone", "Europe/Paris")
        email = f"someone@{code.lower()}.test"
        account = self.sign_up("Other Employee", email, code)
        self.command("approve", *db, email)
        token = self.app_token(email)
        punched = self.request("POST", "/api/attendance/punch", {
            "lat": 48.85, "lng": 2.35, "accuracy": 8, "deviceId": "CONSOLE-TEST", "isMockLocation": False},
            {"Authorization": "Bearer " + token})
        assert punched.status == 200, punched.body
        office = self.sql("SELECT office_id FROM accounts WHERE id = ?", (account,))[0][0]
        record = self.sql("SELECT id FROM attendance WHERE account_id = ?", (account,))[0][0]
        return {"office": office, "account": account, "record": record}


class Session:
    """An administrator's console session over plain HTTP: the cookie and the CSRF token."""

    def __init__(self, server, email, password=PASSWORD, headers=None):
        self.server = server
        reply = server.request("POST", "/api/admin/session", {"email": email, "password": password}, headers)
        assert reply.status == 200, reply.body
        self.reply = reply
        self.set_cookie = reply.header("set-cookie")
        self.cookie = self.set_cookie.split(";", 1)[0]
        self.csrf = reply.json()["csrfToken"]

    def call(self, method, path, body=None, csrf=True, headers=None):
        sent = {"Cookie": self.cookie, **(headers or {})}
        if csrf and method != "GET":
            sent["X-CSRF-Token"] = self.csrf
        return self.server.request(method, "/api/admin/" + path, body, sent)


def chromium(download_dir):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    profile = tempfile.mkdtemp(prefix="orvane-chromium-")
    for argument in ("--headless=new", f"--user-data-dir={profile}", "--disable-gpu",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--no-first-run", "--window-size=1280,900", "--lang=en-GB"):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    options.add_experimental_option("prefs", {
        "download.default_directory": download_dir, "download.prompt_for_download": False})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.profile_dir = profile
    driver.set_script_timeout(LIMIT)
    return driver


def quit_browser(driver):
    driver.quit()
    shutil.rmtree(driver.profile_dir, ignore_errors=True)


def wait(driver, condition, message):
    # A page that is being drawn again replaces its elements: look again instead of failing.
    return WebDriverWait(driver, LIMIT, poll_frequency=0.05, ignored_exceptions=(StaleElementReferenceException,)
                         ).until(lambda d: condition(d), message)


def heading(driver):
    # Read in one script: the page may replace its heading between two driver calls.
    return driver.execute_script("const h = document.querySelector('main h1'); return h ? h.textContent : null;")


def wait_for_page(driver, title):
    wait(driver, lambda d: heading(d) == title and d.execute_script(
        "return document.getElementById('main').getAttribute('aria-busy')") == "false",
         f"the page '{title}' (showing: {heading(driver)!r})")


_axe_source = None


def axe_source():
    """axe.min.js, read from the vendored package once its bytes are the registry's."""
    global _axe_source
    if _axe_source is None:
        with open(AXE_PACKAGE, "rb") as f:
            package = f.read()
        integrity = "sha512-" + base64.b64encode(hashlib.sha512(package).digest()).decode()
        if integrity != AXE_INTEGRITY:
            raise RuntimeError(f"{AXE_PACKAGE} is not the package the registry published ({integrity})")
        with tarfile.open(AXE_PACKAGE, "r:gz") as archive:
            _axe_source = archive.extractfile("package/axe.min.js").read().decode("utf-8")
    return _axe_source


def axe_violations(driver):
    """What axe-core finds wrong on the page as it stands, as readable lines."""
    driver.execute_script(axe_source())
    result = driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "axe.run(document, {resultTypes: ['violations']}).then(r => done(r.violations), e => done([{id: 'axe failed', help: String(e), nodes: []}]));")
    return [f"{v['id']}: {v['help']} at {[n.get('target') for n in v['nodes']]}" for v in result]


def requested_urls(driver):
    """Every URL the browser asked for since the last call, from its network log."""
    urls = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message.get("method") == "Network.requestWillBeSent":
            urls.append(message["params"]["request"]["url"])
    return urls


# A Thursday, 09:55 in Amsterdam: the demo office is open, and a check-in now is 55 minutes late.
START = "2025-03-13T08:55:00Z"
ADMIN = "ada.admin@demo.test"


class ConsoleCase(unittest.TestCase):
    """One server and one browser for every case of a file, started once."""

    server_binary = None

    @classmethod
    def setUpClass(cls):
        cls.server = Server(cls.server_binary, START, ("--trusted-proxy", "127.0.0.1"))
        cls.server.add_admin("Ada Admin", ADMIN)
        cls.downloads = tempfile.mkdtemp(prefix="orvane-downloads-")
        cls.browser = chromium(cls.downloads)

    @classmethod
    def tearDownClass(cls):
        quit_browser(cls.browser)
        cls.server.stop()

    # --- helpers ---

    def open_page(self, route, title):
        self.browser.get(f"{self.server.origin}/admin/#/{route}")
        wait_for_page(self.browser, title)

    def open_signed_in(self, route, title):
        """The page, signing in first when the browser has no live session."""
        self.browser.get(f"{self.server.origin}/admin/#/{route}")
        wait(self.browser, lambda d: heading(d) in (title, "Sign in"), f"the page '{title}' or the sign-in")
        if heading(self.browser) == "Sign in":
            self.sign_in(then=title)
        wait_for_page(self.browser, title)

    def sign_in(self, email=ADMIN, then="Pending sign-ups"):
        wait_for_page(self.browser, "Sign in")
        self.browser.find_element(By.NAME, "email").send_keys(email)
        self.browser.find_element(By.NAME, "password").send_keys(PASSWORD)
        self.browser.find_element(By.CSS_SELECTOR, "main button[type=submit]").click()
        wait_for_page(self.browser, then)

    def assert_accessible(self, what):
        self.assertEqual(axe_violations(self.browser), [], what)

    def row_of(self, text):
        return self.browser.execute_script(
            "return [...document.querySelectorAll('main tbody tr')].find(r => r.innerText.includes(arguments[0])) || null;",
            text)

    def focused(self):
        return self.browser.switch_to.active_element

    def in_dialog(self):
        return self.browser.execute_script("return !!document.activeElement.closest('dialog[open]')")

    def press_in_dialog(self, label):
        for button in self.browser.find_elements(By.CSS_SELECTOR, "dialog[open] button"):
            if button.text == label:
                button.click()
                return
        self.fail(f"no button {label!r} in the dialog")



def run(case):
    """Runs the file's cases against the server binary named by --server."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    arguments, rest = parser.parse_known_args()
    case.server_binary = arguments.server
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
