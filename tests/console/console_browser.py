#!/usr/bin/python3
"""The administrators' console in a real browser, against a real orvane-server.

One server (a database file of its own, a pinned clock that the tests move on) and one headless
Chromium serve every case: first the administrator's journey, page by page with axe-core on
each, then the security rules, through the browser where a browser is what they protect
against, through plain HTTP where a forged request is.

Usage: console_browser.py --server PATH [unittest arguments]
"""

import argparse
import csv
import glob
import hashlib
import io
import os
import sys
import tempfile
import time
import unittest

from consoletest import (CONSOLE_FILES, PASSWORD, By, Server, Session, axe_violations, chromium, heading,
                         quit_browser, requested_urls, wait, wait_for_page)

SERVER_BINARY = None

# A Thursday, 09:55 in Amsterdam: the demo office is open, and a check-in now is 55 minutes late.
START = "2025-03-13T08:55:00Z"
CSP = "default-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'"

ADMIN = "ada.admin@demo.test"
EMPLOYEE_NAME = "Eve Employee"
EMPLOYEE = "eve@demo.test"


class ConsoleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server(SERVER_BINARY, START, ("--trusted-proxy", "127.0.0.1"))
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
        rows = [r for r in self.browser.find_elements(By.CSS_SELECTOR, "main tbody tr") if text in r.text]
        return rows[0] if rows else None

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

    # --- the journey ---

    def test_1_journey(self):
        server, browser = self.server, self.browser
        server.sign_up(EMPLOYEE_NAME, EMPLOYEE)

        # Signs in and sees the employee who signed up through the app's API.
        browser.get(server.origin + "/admin/")
        self.assert_accessible("sign-in page")
        self.sign_in()
        row = wait(browser, lambda d: self.row_of(EMPLOYEE), "the new sign-up listed")
        self.assertIn(EMPLOYEE_NAME, row.text)
        self.assert_accessible("pending sign-ups")

        # Approves them.
        row.find_element(By.XPATH, ".//button[.='Approve']").click()
        wait(browser, lambda d: self.row_of(EMPLOYEE) is None, "the approved sign-up gone from the list")
        status = server.sql("SELECT status FROM accounts WHERE email = ?", (EMPLOYEE,))
        self.assertEqual(status, [("APPROVED",)])

        # The employees page shows them approved at the demo office.
        self.open_page("employees", "Employees")
        row = self.row_of(EMPLOYEE)
        self.assertIn("Approved", row.text)
        self.assertIn("Head Office", row.text)
        self.assert_accessible("employees")

        # The employee punches in through the app's API; today shows them in, and late.
        punched = server.punch(server.app_token(EMPLOYEE))
        self.assertEqual(punched.status, 200, punched.body)
        self.open_page("today", "Today")
        row = wait(browser, lambda d: self.row_of(EMPLOYEE_NAME), "the employee on the today page")
        self.assertIn("In", row.text)
        self.assertIn("55 min", row.text)
        counts = browser.find_element(By.CSS_SELECTOR, "main .counts").text
        self.assertIn("1 in", counts)
        self.assertIn("1 late", counts)
        self.assert_accessible("today")

        # A day later they have not checked out. The console's session has idled out meanwhile:
        # the next page asks for a sign-in again, and then shows what was asked for.
        server.advance_clock(24 * 3600)
        self.open_page("corrections", "Sign in")
        self.sign_in(then="Corrections")
        row = wait(browser, lambda d: self.row_of(EMPLOYEE_NAME), "the forgotten check-out listed")
        self.assertIn("2025-03-13", row.text)
        self.assert_accessible("corrections")

        # The dialog takes the focus, and Escape gives it back to the button that opened it.
        opener = row.find_element(By.TAG_NAME, "button")
        opener.click()
        wait(browser, lambda d: self.in_dialog(), "the focus in the correction dialog")
        self.assert_accessible("correction dialog")
        self.focused().send_keys("\ue00c")  # Escape
        wait(browser, lambda d: self.focused() == opener, "the focus back on the opening button")

        # The reason is required: without it nothing is sent.
        opener.click()
        wait(browser, lambda d: self.in_dialog(), "the focus in the correction dialog")
        browser.find_element(By.CSS_SELECTOR, "dialog[open] input[name=checkOut]").send_keys("1800")
        self.press_in_dialog("Save correction")
        reason = browser.find_element(By.CSS_SELECTOR, "dialog[open] textarea[name=reason]")
        wait(browser, lambda d: reason.get_attribute("aria-invalid") == "true", "the reason marked as missing")
        self.assertEqual(self.focused(), reason)
        reason.send_keys("Forgot to check out; left at six, says the team lead.")
        self.press_in_dialog("Save correction")
        wait(browser, lambda d: not d.find_elements(By.CSS_SELECTOR, "dialog[open]"), "the dialog closed")
        wait(browser, lambda d: self.row_of(EMPLOYEE_NAME) is None, "the corrected day gone from the list")

        # The month shows the corrected day, and its CSV download holds it.
        account = server.sql("SELECT id FROM accounts WHERE email = ?", (EMPLOYEE,))[0][0]
        self.open_page(f"month?employee={account}&month=2025-03", "Month")
        row = wait(browser, lambda d: self.row_of("2025-03-13"), "the corrected day in the month")
        self.assertIn("18:00", row.text)
        self.assert_accessible("month")
        browser.find_element(By.PARTIAL_LINK_TEXT, "as CSV").click()
        path = os.path.join(self.downloads, "attendance-2025-03.csv")
        wait(browser, lambda d: os.path.exists(path) and os.path.getsize(path) > 0, "the CSV downloaded")
        with open(path, encoding="utf-8", newline="") as f:
            rows = list(csv.reader(io.StringIO(f.read())))
        day = [r for r in rows if "2025-03-13" in r and EMPLOYEE in r]
        self.assertEqual(len(day), 1, rows[:3])
        self.assertIn("09:55", day[0])
        self.assertIn("18:00", day[0])

        # The audit log lists the approval and the correction, by the administrator, with the reason.
        self.open_page("audit?from=2025-03-01&to=2025-03-31", "Audit log")
        text = browser.find_element(By.TAG_NAME, "main").text
        approval = self.row_of("approve")
        correction = self.row_of("correct")
        self.assertIsNotNone(approval, text)
        self.assertIsNotNone(correction, text)
        self.assertIn(ADMIN, approval.text)
        self.assertIn(ADMIN, correction.text)
        self.assertIn("Forgot to check out", correction.text)
        self.assert_accessible("audit log")

        # Offices: a wrong value is marked at its field, a right one creates the office.
        self.open_page("offices", "Offices")
        self.assert_accessible("offices")
        new_office = [b for b in browser.find_elements(By.CSS_SELECTOR, "main button") if b.text == "New office"][0]
        new_office.click()
        wait(browser, lambda d: self.in_dialog(), "the focus in the office dialog")
        for name, value in (("name", "Harbour Office"), ("latitude", "51.9225"), ("longitude", "4.4792")):
            browser.find_element(By.CSS_SELECTOR, f"dialog[open] input[name={name}]").send_keys(value)
        radius = browser.find_element(By.CSS_SELECTOR, "dialog[open] input[name=radiusMeters]")
        radius.clear()
        radius.send_keys("5")
        zone = browser.find_element(By.CSS_SELECTOR, "dialog[open] input[name=timeZone]")
        zone.clear()
        zone.send_keys("Europe/Rotterdam")
        self.press_in_dialog("Create office")
        wait(browser, lambda d: radius.get_attribute("aria-invalid") == "true", "the radius marked")
        self.assertEqual(zone.get_attribute("aria-invalid"), "true")
        error = browser.find_element(By.ID, radius.get_attribute("id") + "-error").text
        self.assertIn("10", error)
        self.assert_accessible("office dialog with field errors")
        radius.clear()
        radius.send_keys("200")
        zone.clear()
        zone.send_keys("Europe/Amsterdam")
        self.press_in_dialog("Create office")
        wait(browser, lambda d: self.row_of("Harbour Office"), "the new office listed")
        self.assertEqual(new_office.is_displayed(), True)

        # Change of office, from the employees page.
        self.open_page("employees", "Employees")
        self.row_of(EMPLOYEE).find_element(By.XPATH, ".//button[.='Change office']").click()
        wait(browser, lambda d: self.in_dialog(), "the focus in the change-office dialog")
        select = browser.find_element(By.CSS_SELECTOR, "dialog[open] select")
        select.find_element(By.XPATH, "./option[.='Harbour Office']").click()
        self.press_in_dialog("Save")
        wait(browser, lambda d: "Harbour Office" in (self.row_of(EMPLOYEE).text if self.row_of(EMPLOYEE) else ""),
             "the employee at the new office")

    # --- security ---

    def test_2_employee_token_refused(self):
        # An app session, even a live one, is no administrator's.
        self.server.sign_up("Tom Token", "tom@demo.test")
        self.server.command("approve", "--database", self.server.database, "tom@demo.test")
        token = self.server.app_token("tom@demo.test")
        for method, path in (("GET", "accounts"), ("GET", "session"), ("POST", "accounts/x/approve")):
            reply = self.server.request(method, "/api/admin/" + path, {} if method == "POST" else None,
                                        {"Authorization": "Bearer " + token})
            self.assertEqual(reply.status, 403, (method, path, reply.body))
        # The employee's password does not open the console either.
        reply = self.server.request("POST", "/api/admin/session", {"email": "tom@demo.test", "password": PASSWORD})
        self.assertEqual(reply.status, 403, reply.body)
        self.assertIsNone(reply.header("set-cookie"))

        # An administrator's cookie value is no bearer token for the app's API.
        session = Session(self.server, ADMIN)
        cookie_id = session.cookie.split("=", 1)[1]
        reply = self.server.request("GET", "/api/auth/me", headers={"Authorization": "Bearer " + cookie_id})
        self.assertEqual(reply.status, 401, reply.body)

    def test_3_changes_need_the_csrf_token(self):
        employee = self.server.sign_up("Carl Csrf", "carl@demo.test")
        session = Session(self.server, ADMIN)
        other = Session(self.server, ADMIN)
        for case, headers in (("none", {}), ("empty", {"X-CSRF-Token": ""}), ("wrong", {"X-CSRF-Token": "x" * 43}),
                              ("another session's", {"X-CSRF-Token": other.csrf})):
            reply = session.call("POST", f"accounts/{employee}/approve", csrf=False, headers=headers)
            self.assertEqual(reply.status, 403, (case, reply.body))
            self.assertEqual(reply.json()["error"], "CSRF_TOKEN_MISMATCH", case)
        self.assertEqual(self.server.sql("SELECT status FROM accounts WHERE id = ?", (employee,)), [("PENDING",)])
        reply = session.call("DELETE", "session", csrf=False)
        self.assertEqual(reply.status, 403, reply.body)
        # With the token the same call goes through.
        self.assertEqual(session.call("POST", f"accounts/{employee}/approve").status, 200)

    def test_4_other_organisation_is_missing(self):
        other = self.server.add_organisation("ELSEWHERE")
        session = Session(self.server, ADMIN)
        cases = (
            ("POST", "accounts/{}/approve", other["account"], {}),
            ("PATCH", "accounts/{}", other["account"], {"officeId": other["office"]}),
            ("PATCH", "offices/{}", other["office"], {"name": "Taken over"}),
            ("POST", "attendance/{}/correction", other["record"], {"checkOutAt": "17:00", "reason": "Not mine"}),
        )
        for method, pattern, foreign, body in cases:
            theirs = session.call(method, pattern.format(foreign), body)
            missing = session.call(method, pattern.format("00000000-0000-0000-0000-000000000000"), body)
            self.assertEqual(theirs.status, 404, (pattern, theirs.body))
            self.assertEqual(theirs.body, missing.body, pattern)
            # The call exists: it is the id that is not found, not the route.
            self.assertNotEqual(theirs.json()["message"], "There is no such call.", pattern)
        # Assigning an own employee to another organisation's office is refused the same way.
        own = self.server.sql("SELECT id FROM accounts WHERE email = ?", (EMPLOYEE,))[0][0]
        reply = session.call("PATCH", f"accounts/{own}", {"officeId": other["office"]})
        self.assertEqual(reply.status, 404, reply.body)
        # Lists hold only the administrator's own organisation.
        listed = session.call("GET", "accounts").body.decode()
        self.assertNotIn("elsewhere.test", listed)
        self.assertNotIn(other["office"], session.call("GET", "offices").body.decode())
        self.assertEqual(self.server.sql("SELECT name FROM offices WHERE id = ?", (other["office"],)), [("Elsewhere",)])
        self.assertEqual(self.server.sql("SELECT check_out_at FROM attendance WHERE id = ?", (other["record"],)), [(None,)])

    def test_5_typed_markup_is_text(self):
        name = '<img src=x onerror="document.title=\'owned\'">'
        self.server.sign_up(name, "mallory@demo.test")
        self.open_signed_in("employees", "Employees")
        requested_urls(self.browser)  # what came before
        self.open_page("pending", "Pending sign-ups")
        row = wait(self.browser, lambda d: self.row_of("mallory@demo.test"), "the sign-up listed")
        self.assertEqual(row.find_element(By.TAG_NAME, "th").text, name)
        self.assertEqual(self.browser.find_elements(By.CSS_SELECTOR, "main img"), [])
        self.assertNotEqual(self.browser.title, "owned")
        urls = requested_urls(self.browser)
        self.assertTrue(any("/api/admin/accounts" in u for u in urls), urls)
        self.assertEqual([u for u in urls if u.rstrip("/").endswith("/x")], [])
        self.assertEqual([line for line in self.server.log() if " /admin/x " in line or line.endswith(" /x")], [])

    def test_6_cookie_attributes(self):
        plain = Session(self.server, ADMIN)
        attributes = [a.strip() for a in plain.set_cookie.split(";")]
        name, value = attributes[0].split("=", 1)
        self.assertEqual(name, "orvane_admin")
        self.assertEqual(sorted(attributes[1:]), ["HttpOnly", "Path=/", "SameSite=Strict"])
        # A random id, new at each sign-in; the database keeps only its hash.
        self.assertNotEqual(value, Session(self.server, ADMIN).cookie.split("=", 1)[1])
        self.assertGreaterEqual(len(value), 43)
        stored = [bytes(r[0]) for r in self.server.sql("SELECT id_hash FROM admin_sessions")]
        self.assertIn(hashlib.sha256(value.encode()).digest(), stored)
        self.assertNotIn(value.encode(), stored)

        # Behind the trusted proxy, which says the console is on https: Secure and __Host-.
        secure = Session(self.server, ADMIN, headers={"X-Forwarded-Proto": "https"})
        attributes = [a.strip() for a in secure.set_cookie.split(";")]
        self.assertTrue(attributes[0].startswith("__Host-orvane_admin="), attributes)
        self.assertEqual(sorted(attributes[1:]), ["HttpOnly", "Path=/", "SameSite=Strict", "Secure"])
        self.assertFalse(any(a.lower().startswith("domain") for a in attributes))
        # That cookie works over https only, and the plain one not there.
        self.assertEqual(secure.call("GET", "session", headers={"X-Forwarded-Proto": "https"}).status, 200)
        self.assertEqual(secure.call("GET", "session").status, 401)
        self.assertEqual(plain.call("GET", "session", headers={"X-Forwarded-Proto": "https"}).status, 401)

        # In the browser: HttpOnly, so the page's scripts never see it.
        self.open_signed_in("pending", "Pending sign-ups")
        cookie = self.browser.get_cookie("orvane_admin")
        self.assertTrue(cookie["httpOnly"])
        self.assertEqual(cookie["sameSite"], "Strict")
        self.assertEqual(cookie["path"], "/")
        self.assertNotIn("orvane_admin", self.browser.execute_script("return document.cookie"))

        # Signing out ends the session on the server, whatever the browser keeps.
        self.assertEqual(plain.call("DELETE", "session").status, 200)
        self.assertEqual(plain.call("GET", "session").status, 401)

    def test_7_security_headers_everywhere(self):
        files = sorted(os.path.relpath(p, CONSOLE_FILES)
                       for p in glob.glob(os.path.join(CONSOLE_FILES, "**", "*"), recursive=True) if os.path.isfile(p))
        self.assertIn("index.html", files)
        types = {".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml"}
        session = Session(self.server, ADMIN)
        answers = [("/admin/", self.server.request("GET", "/admin/"), "text/html")]
        answers += [(f"/admin/{f}", self.server.request("GET", f"/admin/{f}"), types[os.path.splitext(f)[1]])
                    for f in files]
        answers += [(p, self.server.request("GET", p), "application/json")
                    for p in ("/admin/missing.js", "/api/admin/accounts", "/api/admin/nothing")]
        answers += [("/api/admin/session", session.reply, "application/json"),
                    ("/api/admin/accounts (signed in)", session.call("GET", "accounts"), "application/json")]
        for path, reply, content_type in answers:
            self.assertEqual(reply.header("content-security-policy"), CSP, path)
            self.assertEqual(reply.header("x-content-type-options"), "nosniff", path)
            self.assertEqual(reply.header("referrer-policy"), "no-referrer", path)
            self.assertTrue(reply.header("content-type").startswith(content_type), (path, reply.header("content-type")))
        for f in files:
            with open(os.path.join(CONSOLE_FILES, f), "rb") as source:
                served = self.server.request("GET", f"/admin/{f}")
                self.assertEqual(served.body, source.read(), f)
            etag = served.header("etag")
            self.assertTrue(etag and etag.startswith('"'), f)
            again = self.server.request("GET", f"/admin/{f}", headers={"If-None-Match": etag})
            self.assertEqual((again.status, again.body), (304, b""), f)
            self.assertEqual(again.header("content-security-policy"), CSP, f)
            stale = self.server.request("GET", f"/admin/{f}", headers={"If-None-Match": '"stale"'})
            self.assertEqual(stale.status, 200, f)
        # No page holds an inline script or handler.
        index = self.server.request("GET", "/admin/").body.decode()
        self.assertNotRegex(index, r"<script(?![^>]*\bsrc=)")
        self.assertNotRegex(index, r"\son[a-z]+=")

    def test_8_sign_in_limit(self):
        # The app's limit, shared with the app's sign-in: ten failures lock the address.
        email = "bob.admin@demo.test"
        self.server.add_admin("Bob Admin", email)
        for attempt in range(10):
            reply = self.server.request("POST", "/api/admin/session", {"email": email, "password": "Wrong-1234"})
            self.assertEqual(reply.status, 401, (attempt, reply.body))
        reply = self.server.request("POST", "/api/admin/session", {"email": email, "password": PASSWORD})
        self.assertEqual(reply.status, 429, reply.body)
        self.assertEqual(reply.json()["error"], "TOO_MANY_ATTEMPTS")
        self.assertIsNone(reply.header("set-cookie"))
        app = self.server.request("POST", "/api/auth/login", {"email": email, "password": PASSWORD})
        self.assertEqual(app.status, 429, app.body)
        # Fifteen minutes later the right password works again.
        self.server.advance_clock(15 * 60 + 1)
        self.assertEqual(Session(self.server, email).reply.status, 200)

    def test_9_session_limits(self):
        # Idle: 30 minutes since the last call ends it.
        session = Session(self.server, ADMIN)
        self.server.advance_clock(29 * 60)
        self.assertEqual(session.call("GET", "session").status, 200)
        self.server.advance_clock(29 * 60)
        self.assertEqual(session.call("GET", "session").status, 200)
        self.server.advance_clock(30 * 60 + 1)
        self.assertEqual(session.call("GET", "session").status, 401)
        # Absolute: 12 hours after the sign-in, however busy.
        session = Session(self.server, ADMIN)
        for step in range(24):  # 24 x 29 minutes = 11 h 36 min
            self.server.advance_clock(29 * 60)
            self.assertEqual(session.call("GET", "session").status, 200, step)
        self.server.advance_clock(25 * 60)  # 12 h 1 min
        self.assertEqual(session.call("GET", "session").status, 401)


def main():
    global SERVER_BINARY
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    arguments, rest = parser.parse_known_args()
    SERVER_BINARY = arguments.server
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
