#!/usr/bin/python3
"""Renders the console's pages for docs/screenshots, at a desktop width and at 390 px, from a
freshly seeded server on a free port with a pinned clock (scripts/screenshots runs it).

Usage: screenshots.py --server PATH --out DIR
"""

import argparse
import os
import tempfile

from consoletest import ADMIN, START, By, Server, chromium, heading, quit_browser, wait, wait_for_page, PASSWORD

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
    after forgetting to check out the day before, two sign-ups waiting, one corrected day."""
    server.add_admin("Ada Admin", ADMIN)
    db = ("--database", server.database)
    server.command("office", "add", *db, "--org", "DEMO", "--name", "Harbour Office", "--lat", "51.9225",
                   "--lng", "4.4792", "--radius", "200", "--hours", "08:30-17:00", "--days", "Mon-Fri",
                   "--time-zone", "Europe/Amsterdam")
    tokens = {}
    for name, email in (("Noor Jansen", "noor@demo.test"), ("Luca Bianchi", "luca@demo.test"),
                        ("Sam Okafor", "sam@demo.test")):
        server.sign_up(name, email)
        server.command("approve", *db, email)
        tokens[email] = server.app_token(email)
    server.command("employee", "assign", *db, "sam@demo.test", "--office", "Harbour Office")
    # Thursday: Noor and Sam check in, neither checks out.
    server.punch(tokens["noor@demo.test"])
    server.punch(tokens["sam@demo.test"], 51.9225, 4.4792)
    server.advance_clock(24 * 3600)
    server.command("attendance", "correct", *db, "noor@demo.test", "--date", "2025-03-13", "--check-out", "18:05",
                   "--reason", "Forgot to check out; confirmed by the team lead")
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
