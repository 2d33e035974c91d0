#!/usr/bin/python3
"""Renders the console's pages for docs/screenshots, at a desktop width and at 390 px, from a
freshly seeded server on a free port with a pinned clock (scripts/screenshots runs it).

Usage: screenshots.py --server PATH --out DIR
"""

import argparse
import os
import tempfile

from consoletest import ADMIN, PASSWORD, START, By, Server, Session, chromium, heading, quit_browser, wait, wait_for_page

DESKTOP = (1280, 860)
NARROW = (390, 844)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--out", required=True)
    arguments = parser.parse_args()

    server = Server(arguments.server, START)
    browser = chromium(tempfile.mkdtemp(prefix="orvane-downloads-"))
    try:
        seed(server)
        render(server, browser, arguments.out)
    finally:
        quit_browser(browser)
        server.stop()


def seed(server):
    """A Friday morning: two people in at the head office, one yet to come at the harbour office
    after forgetting to check out the day before, two sign-ups waiting, one corrected day. The
    administrator's changes go through the console's API, so the audit log has them at the
    server's pinned time."""
    server.add_admin("Ada Admin", ADMIN)
    admin = Session(server, ADMIN)

    def ok(reply):
        assert reply.status in (200, 201), reply.body
        return reply.json()

    harbour = ok(admin.call("POST", "offices", {
        "name": "Harbour Office", "latitude": 51.9225, "longitude": 4.4792, "radiusMeters": 200,
        "checkInTime": "08:30", "checkOutTime": "17:00", "workingDays": ["Mon", "Tue", "Wed", "Thu", "Fri"],
        "timeZone": "Europe/Amsterdam"}))
    tokens = {}
    for name, email in (("Noor Jansen", "noor@demo.test"), ("Luca Bianchi", "luca@demo.test"),
                        ("Sam Okafor", "sam@demo.test")):
        account = server.sign_up(name, email)
        ok(admin.call("POST", f"accounts/{account}/approve"))
        if email == "sam@demo.test":
            ok(admin.call("PATCH", f"accounts/{account}", {"officeId": harbour["id"]}))
        tokens[email] = server.app_token(email)
    # Thursday: Noor and Sam check in, neither checks out.
    server.punch(tokens["noor@demo.test"])
    server.punch(tokens["sam@demo.test"], 51.9225, 4.4792)
    server.advance_clock(24 * 3600)
    admin = Session(server, ADMIN)
    record = server.sql("SELECT r.id FROM attendance r JOIN accounts a ON a.id = r.account_id"
                        " WHERE a.email = 'noor@demo.test'")[0][0]
    ok(admin.call("POST", f"attendance/{record}/correction",
                  {"checkOutAt": "18:05", "reason": "Forgot to check out; confirmed by the team lead"}))
    # Friday: Noor and Luca are in, Sam has not come yet; two sign-ups wait.
    for email in ("noor@demo.test", "luca@demo.test"):
        server.punch(server.app_token(email))
    server.sign_up("Priya Raman", "priya@demo.test")
    server.sign_up('Mallory <img src=x onerror="alert(1)">', "mallory@demo.test")


def render(server, browser, out):
    def shoot(name):
        wait(browser, lambda d: d.execute_script("return document.getElementById('main').getAttribute('aria-busy')")
             == "false", "the page drawn")
        browser.save_screenshot(os.path.join(out, name + ".png"))

    def page(route, title):
        browser.get(f"{server.origin}/admin/#/{route}")
        wait_for_page(browser, title)

    def open_dialog(button_text):
        [b for b in browser.find_elements(By.CSS_SELECTOR, "main button") if b.text == button_text][0].click()
        wait(browser, lambda d: d.find_elements(By.CSS_SELECTOR, "dialog[open]"), "the dialog")

    account = server.sql("SELECT id FROM accounts WHERE email = 'noor@demo.test'")[0][0]
    for width, height in (DESKTOP, NARROW):
        browser.set_window_size(width, height)
        browser.delete_all_cookies()
        browser.get(f"{server.origin}/admin/")
        wait_for_page(browser, "Sign in")
        if width == DESKTOP[0]:
            shoot("console-01-sign-in")
        else:
            shoot("console-21-sign-in-390")
        browser.find_element(By.NAME, "email").send_keys(ADMIN)
        browser.find_element(By.NAME, "password").send_keys(PASSWORD + "\n")
        wait_for_page(browser, "Pending sign-ups")
        if width == DESKTOP[0]:
            shoot("console-02-sign-ups")
            page("employees", "Employees")
            shoot("console-03-employees")
            page("offices", "Offices")
            shoot("console-04-offices")
            open_dialog("New office")
            shoot("console-05-office-dialog")
            page("today", "Today")
            shoot("console-06-today")
            page(f"month?employee={account}&month=2025-03", "Month")
            shoot("console-07-month")
            page("corrections", "Corrections")
            shoot("console-08-corrections")
            page("audit?from=2025-03-01&to=2025-03-31", "Audit log")
            shoot("console-09-audit")
        else:
            shoot("console-22-sign-ups-390")
            page("employees", "Employees")
            shoot("console-23-employees-390")
            page("offices", "Offices")
            shoot("console-24-offices-390")
            open_dialog("New office")
            shoot("console-25-office-dialog-390")
            page("today", "Today")
            shoot("console-26-today-390")
            page(f"month?employee={account}&month=2025-03", "Month")
            shoot("console-27-month-390")
            page("corrections", "Corrections")
            shoot("console-28-corrections-390")
            page("audit?from=2025-03-01&to=2025-03-31", "Audit log")
            shoot("console-29-audit-390")
    assert heading(browser) == "Audit log"


if __name__ == "__main__":
    main()
