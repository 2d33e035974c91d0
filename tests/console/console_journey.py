#!/usr/bin/python3
"""The administrator's journey through the console in a real browser, against a real
orvane-server: sign-ups, approval, today, a correction, the month's CSV and the audit log, and
the offices and employees pages, with axe-core run on each page on the way.

Usage: console_journey.py --server PATH [unittest arguments]
"""

import csv
import io
import os

from consoletest import ADMIN, By, ConsoleCase, run, wait

EMPLOYEE_NAME = "Eve Employee"
EMPLOYEE = "eve@demo.test"


class ConsoleJourney(ConsoleCase):
    def test_journey(self):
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
        # The button that opened the dialog went with the old list: the focus is on the page's heading.
        self.assertEqual(browser.execute_script("return document.activeElement.tagName"), "H1")

        # Dark, as the system prefers it: axe-core judges the other palette's contrast too.
        browser.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                 {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
        self.open_page("today", "Today")
        self.assertEqual(browser.execute_script("return matchMedia('(prefers-color-scheme: dark)').matches"), True)
        self.assertNotEqual(browser.execute_script("return getComputedStyle(document.body).backgroundColor"),
                            "rgb(245, 246, 248)")
        self.assert_accessible("today, dark")
        browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})

        # 360 px wide: no page is wider than the screen (wide tables scroll inside their region).
        browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                {"width": 360, "height": 740, "deviceScaleFactor": 1, "mobile": True})
        for route, title in (("pending", "Pending sign-ups"), ("employees", "Employees"), ("offices", "Offices"),
                             ("today", "Today"), (f"month?employee={account}&month=2025-03", "Month"),
                             ("corrections", "Corrections"), ("audit", "Audit log")):
            self.open_page(route, title)
            width = browser.execute_script("return document.documentElement.scrollWidth")
            self.assertLessEqual(width, 360, route)
        browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

        # Change of office, from the employees page.
        self.open_page("employees", "Employees")
        self.row_of(EMPLOYEE).find_element(By.XPATH, ".//button[.='Change office']").click()
        wait(browser, lambda d: self.in_dialog(), "the focus in the change-office dialog")
        select = browser.find_element(By.CSS_SELECTOR, "dialog[open] select")
        select.find_element(By.XPATH, "./option[.='Harbour Office']").click()
        self.press_in_dialog("Save")
        wait(browser, lambda d: "Harbour Office" in (self.row_of(EMPLOYEE).text if self.row_of(EMPLOYEE) else ""),
             "the employee at the new office")


if __name__ == "__main__":
    run(ConsoleJourney)
