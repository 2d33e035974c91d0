#!/usr/bin/python3
"""The console's security rules, against a real orvane-server: through the browser where a
browser is what they protect, through plain HTTP where a forged request is. The cases run in
order on one server, whose pinned clock the last ones move on.

Usage: console_security.py --server PATH [unittest arguments]
"""

import glob
import hashlib
import os

from consoletest import (ADMIN, CONSOLE_FILES, PASSWORD, By, ConsoleCase, Session, heading, requested_urls,
                         run, wait)

CSP = "default-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'"


class ConsoleSecurity(ConsoleCase):
    def test_1_employee_token_refused(self):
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

    def test_2_changes_need_the_csrf_token(self):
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

    def test_3_other_organisation_is_missing(self):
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
        own = self.server.sign_up("Olga Own", "olga@demo.test")
        reply = session.call("PATCH", f"accounts/{own}", {"officeId": other["office"]})
        self.assertEqual(reply.status, 404, reply.body)
        # Lists hold only the administrator's own organisation.
        listed = session.call("GET", "accounts").body.decode()
        self.assertNotIn("elsewhere.test", listed)
        self.assertNotIn(other["office"], session.call("GET", "offices").body.decode())
        self.assertEqual(self.server.sql("SELECT name FROM offices WHERE id = ?", (other["office"],)), [("Elsewhere",)])
        self.assertEqual(self.server.sql("SELECT check_out_at FROM attendance WHERE id = ?", (other["record"],)), [(None,)])

    def test_4_typed_markup_is_text(self):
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

    def test_5_cookie_attributes(self):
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

    def test_6_security_headers_everywhere(self):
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

    def test_7_sign_in_limit(self):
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

    def test_8_session_limits(self):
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



if __name__ == "__main__":
    run(ConsoleSecurity)
