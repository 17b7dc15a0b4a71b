"""Parses vandara.html with html5lib in strict mode (any parse error fails) and compares the month
grids and the lists of items with the items in ITEMS.DAT; checks that the page stands alone. With
--json, writes the counts the current month's grid must show, for the browser check.

  check_html.py HTML --data DIR --today YYYY-MM-DD --board NAME [--posters] [--json OUT]
"""

import argparse
import calendar
import datetime
import json

import html5lib

import feed_data

from feed_data import expect, failures

def text_of(element):
    return "".join(element.itertext())


def classes(element):
    return element.get("class", "").split()


def twelve_hour(time):
    return f"{time.hour % 12 or 12}:{time.minute:02d}{'AM' if time.hour < 12 else 'PM'}"


def check_standalone(root):
    for element in root.iter():
        tag = element.tag if isinstance(element.tag, str) else ""
        expect(tag not in ("script", "link", "iframe", "object", "embed", "img"), f"a <{tag}> element")
        expect("src" not in element.attrib, f"<{tag}> fetches {element.get('src')}")
        href = element.get("href")
        expect(href is None or href.startswith("#"), f"a link out of the page: {href}")
        expect(not any(name.startswith("on") for name in element.attrib), f"<{tag}> has a script attribute")
    for style in root.iter("style"):
        expect("url(" not in style.text and "@import" not in style.text, "the style fetches something")
    viewports = [m for m in root.iter("meta") if m.get("name") == "viewport"]
    expect(len(viewports) == 1, "a viewport for phones")


def check_grid(section, first, today, counts):
    """One month's table: seven column headers, a cell per day, counts and links where items are."""
    shown = {}
    table = section.find(".//table")
    headers = table.findall("./thead/tr/th")
    expect([h.get("scope") for h in headers] == ["col"] * 7, "seven column headers")
    # Each named in full for a screen reader, shown short.
    names = [calendar.day_name[(n + 6) % 7] for n in range(7)]
    abbreviations = [h.find("abbr") for h in headers]
    expect([h.get("aria-label") for h in headers] == names, "the week starts on Sunday")
    expect([a is not None and a.get("title") == n and text_of(a) == n[:3] for a, n in zip(abbreviations, names)]
           == [True] * 7, f"the headers show {[text_of(h) for h in headers]}")
    title = f"{calendar.month_name[first.month].upper()} {first.year}"
    expect(text_of(section.find("h2")) == title, f"heading {text_of(section.find('h2'))!r}, not {title!r}")
    lead = (first.weekday() + 1) % 7
    cells = [td for tr in table.findall("./tbody/tr") for td in tr.findall("td")]
    length = calendar.monthrange(first.year, first.month)[1]
    expect(len(cells) == (lead + length + 6) // 7 * 7, f"{len(cells)} cells in {title}")
    for n, cell in enumerate(cells):
        day = n - lead + 1
        if day < 1 or day > length:
            expect(text_of(cell) == "", f"{title}: a cell outside the month shows {text_of(cell)!r}")
            continue
        date = first.replace(day=day)
        where = f"{date}"
        spans = {c: s for s in cell.iter("span") for c in classes(s)}
        expect(text_of(spans.get("day")) == str(day) if "day" in spans else False, f"{where}: day number")
        expect((cell.get("aria-current") == "date") == (date == today), f"{where}: marked as today or not")
        day_count, evening_count = counts.get(date, (0, 0))
        link = cell.find("a")
        if day_count == 0 and evening_count == 0:
            expect(link is None and "counts" not in spans, f"{where}: counts without items")
            continue
        assert day_count < 100 and evening_count < 100, "keep the test's counts in two digits"
        expected = f"({day_count}/{evening_count})"
        got = text_of(spans["counts"]) if "counts" in spans else None
        expect(got == expected, f"{where}: counts {got!r}, not {expected!r}")
        expect(link is not None and link.get("href") == f"#d-{date.isoformat()}", f"{where}: link to the day")
        label = f"{day}: {day_count} day, {evening_count} evening items"
        expect(link is not None and link.get("aria-label") == label, f"{where}: counts for a screen reader")
        shown[str(day)] = expected
    return shown


def check_items(section, items, posters):
    """The days with items, each a heading and a list with an entry per item in time order."""
    days = {}
    for item in items:
        days.setdefault(item["date"], []).append(item)
    children = list(section)
    headings = [c for c in children if c.tag == "h3"]
    expect([h.get("id") for h in headings] == [f"d-{d.isoformat()}" for d in days],
           f"day headings {[h.get('id') for h in headings]}")
    if not days:
        expect(any(c.tag == "p" and text_of(c) == "No Items Found" for c in children), "No Items Found")
    for heading, (date, listed) in zip(headings, days.items()):
        expect(text_of(heading).startswith(f"{date:%A}, {date:%B} {date.day}, {date.year}"),
               f"heading {text_of(heading)!r}")
        following = children[children.index(heading) + 1]
        entries = following.findall("li") if following.tag == "ul" else []
        expect(len(entries) == len(listed), f"{date}: {len(entries)} entries for {len(listed)} items")
        for entry, item in zip(entries, listed):
            where = f"item {item['id']}"
            wall = feed_data.wall_time(item["time"])
            title = text_of(entry.find("h4"))
            want = (twelve_hour(wall) + " " if wall else "") + item["summary"]
            expect(title == want, f"{where}: heading {title!r}, not {want!r}")
            paragraphs = {c: p for p in entry.findall("p") for c in classes(p)}
            if item["lines"]:
                text = paragraphs.get("text")
                lines = None
                if text is not None:
                    # Lines are parted by <br>: the text before the first, then each one's tail.
                    lines = [text.text or ""] + [br.tail or "" for br in text.findall("br")]
                expect(lines == item["lines"], f"{where}: text {lines!r}")
            else:
                expect("text" not in paragraphs, f"{where}: a text for an item without one")
            poster = paragraphs.get("poster")
            if posters:
                expect(poster is not None and text_of(poster) == f"Posted by {item['poster']}", f"{where}: poster")
            else:
                expect(poster is None and item["poster"] not in text_of(entry), f"{where}: the poster is named")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("html")
    parser.add_argument("--data", required=True)
    parser.add_argument("--today", required=True)
    parser.add_argument("--board", required=True)
    parser.add_argument("--posters", action="store_true")
    parser.add_argument("--json")
    args = parser.parse_args()
    today = datetime.date.fromisoformat(args.today)

    raw = open(args.html, "rb").read()
    try:
        root = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(raw)
    except html5lib.html5parser.ParseError as error:
        failures.append(f"not valid HTML5: {error}")
        return
    check_standalone(root)
    expect(text_of(root.find(".//title")) == f"{args.board} - Calendar of Events", "title")
    expect(root.get("lang") == "en", "the page's language")
    expect(len(root.findall(".//h1")) == 1, "one h1")

    first = today.replace(day=1)
    second = (first + datetime.timedelta(days=32)).replace(day=1)
    last = (second + datetime.timedelta(days=32)).replace(day=1) - datetime.timedelta(days=1)
    items = [i for i in feed_data.read_items(args.data) if first <= i["date"] <= last]
    counts = {}
    for item in items:
        day, evening = counts.get(item["date"], (0, 0))
        counts[item["date"]] = (day, evening + 1) if feed_data.is_evening(item["time"]) else (day + 1, evening)

    months = [s for s in root.iter("section") if "month" in classes(s)]
    if not expect(len(months) == 2, f"{len(months)} month grids"):
        return
    shown = check_grid(months[0], first, today, counts)
    check_grid(months[1], second, today, counts)
    lists = [s for s in root.iter("section") if s.get("aria-labelledby") == "items"]
    if expect(len(lists) == 1, "one section of items"):
        check_items(lists[0], items, args.posters)
    if args.json:
        with open(args.json, "w", encoding="utf-8") as out:
            json.dump({"month": months[0].get("aria-labelledby"), "counts": shown}, out, indent=1)


main()
feed_data.finish()
