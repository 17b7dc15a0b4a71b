"""Reads vandara.html as a text browser shows it (the text dump of w3m, which shows every text
whatever the style hides) and checks that each heading, weekday, day number and count stands once,
with nothing a screen reader alone should hear beside it.

  check_text.py HTML --w3m W3M --data DIR --today YYYY-MM-DD --board NAME
"""

import argparse
import calendar
import collections
import datetime
import re
import subprocess

import feed_data

from feed_data import expect, failures

WEEKDAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"]


def dump(w3m, html):
    result = subprocess.run([w3m, "-dump", "-cols", "120", "-O", "UTF-8", "-T", "text/html", html],
                            capture_output=True, check=True, timeout=60)
    return result.stdout.decode("utf-8")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("html")
    parser.add_argument("--w3m", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--today", required=True)
    parser.add_argument("--board", required=True)
    args = parser.parse_args()
    today = datetime.date.fromisoformat(args.today)
    text = dump(args.w3m, args.html)
    lines = text.splitlines()

    first = today.replace(day=1)
    second = (first + datetime.timedelta(days=32)).replace(day=1)
    last = (second + datetime.timedelta(days=32)).replace(day=1) - datetime.timedelta(days=1)
    items = [i for i in feed_data.read_items(args.data) if first <= i["date"] <= last]
    counts = collections.Counter()
    for item in items:
        counts[(item["date"], feed_data.is_evening(item["time"]))] += 1
    dates = sorted({i["date"] for i in items})

    # Headings: each one a line of its own, once.
    headings = [f"{args.board} - Calendar of Events", "Calendar Items"]
    headings += [f"{calendar.month_name[m.month].upper()} {m.year}" for m in (first, second)]
    headings += [f"{d:%A}, {d:%B} {d.day}, {d.year}" + (" (today)" if d == today else "") for d in dates]
    for heading in headings:
        found = sum(1 for line in lines if line.strip() == heading)
        expect(found == 1, f"the heading {heading!r} stands {found} times")

    # The weekdays: the short names once a grid, the full ones only in the days' headings.
    header = re.compile(r"^\s*Sun\s+Mon\s+Tue\s+Wed\s+Thu\s+Fri\s+Sat\s*$")
    found = sum(1 for line in lines if header.match(line))
    expect(found == 2, f"{found} lines of weekdays for two grids")
    for n, name in enumerate(WEEKDAYS):
        headed = sum(1 for d in dates if (d.weekday() + 1) % 7 == n)
        expect(text.count(name) == headed, f"{name} stands {text.count(name)} times, {headed} in the days' headings")

    # Each date with items: its number with its counts, once; no count in words.
    shown = collections.Counter(re.findall(r"(?<![\d,])(\d+) \((\d+)/(\d+)\)", text))
    wanted = collections.Counter()
    for date in dates:
        wanted[(str(date.day), str(counts[(date, False)]), str(counts[(date, True)]))] += 1
    expect(shown == wanted, f"the grids show {sorted(shown.items())}, not {sorted(wanted.items())}")
    expect(not re.search(r"\d+ day, \d+ evening items", text), "the counts in words stand in the text")
    # Every day number of both months, and no other number, in the grids' rows.
    grid_numbers = []
    for line in lines:
        words = re.sub(r"\(\d+/\d+\)", " ", line).split()
        if words and all(w.isdigit() and 1 <= int(w) <= 31 for w in words):
            grid_numbers += [int(w) for w in words]
    expected_numbers = list(range(1, calendar.monthrange(first.year, first.month)[1] + 1))
    expected_numbers += list(range(1, calendar.monthrange(second.year, second.month)[1] + 1))
    expect(grid_numbers == expected_numbers, f"the grids' day numbers {grid_numbers}")
    if failures:
        failures.insert(0, "the text dump:\n" + text)


main()
feed_data.finish()
