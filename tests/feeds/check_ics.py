"""Reads vandara.ics with Debian's python3-icalendar and compares the calendar and every event with
the items in ITEMS.DAT; checks the content lines as bytes (CR LF, folding at 75 octets without a
split UTF-8 character). With --json, writes what the events must hold for the ical.js check.

  check_ics.py ICS --data DIR --now "YYYY-MM-DD HH:MM" --tz ZONE --board NAME
               [--past-days N] [--posters] [--json OUT]
"""

import argparse
import datetime
import json

import icalendar
import pytz

import feed_data

from feed_data import expect, failures

def check_lines(raw):
    expect(raw.endswith(b"\r\n"), "the file ends with CR LF")
    lines = raw.split(b"\r\n")[:-1]
    for number, line in enumerate(lines, 1):
        expect(b"\r" not in line and b"\n" not in line, f"line {number}: a lone CR or LF")
        expect(len(line) <= 75, f"line {number}: {len(line)} octets")
        try:
            line.decode("utf-8")
        except UnicodeDecodeError:
            failures.append(f"line {number}: not UTF-8 on its own (a character split by folding?)")
    return lines


TEXT_PROPERTIES = ("SUMMARY", "DESCRIPTION", "CONTACT", "NAME", "X-WR-CALNAME")


def check_escapes(lines):
    """TEXT values as RFC 5545 writes them: every backslash, semicolon and comma escaped. Readers
    forgive what this does not, so it is checked on the bytes."""
    unfolded = []
    for line in lines:
        if line.startswith(b" ") and unfolded:
            unfolded[-1] += line[1:]
        else:
            unfolded.append(line)
    for line in unfolded:
        name, _, value = line.decode("utf-8").partition(":")
        if name not in TEXT_PROPERTIES:
            continue
        i = 0
        while i < len(value):
            if value[i] == "\\":
                if not expect(i + 1 < len(value) and value[i + 1] in "\\;,nN",
                              f"{name}: a lone backslash at {i} in {value[:60]!r}"):
                    break
                i += 2
                continue
            if not expect(value[i] not in ";,", f"{name}: an unescaped {value[i]!r} at {i} in {value[:60]!r}"):
                break
            i += 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ics")
    parser.add_argument("--data", required=True)
    parser.add_argument("--now", required=True)
    parser.add_argument("--tz", required=True)
    parser.add_argument("--board", required=True)
    parser.add_argument("--past-days", type=int, default=0)
    parser.add_argument("--posters", action="store_true")
    parser.add_argument("--json")
    args = parser.parse_args()

    now = datetime.datetime.strptime(args.now, "%Y-%m-%d %H:%M")
    today = now.date()
    raw = open(args.ics, "rb").read()
    check_escapes(check_lines(raw))
    calendar = icalendar.Calendar.from_ical(raw)
    name = f"{args.board} - Calendar of Events"
    expect(str(calendar.get("VERSION")) == "2.0", "VERSION 2.0")
    expect(str(calendar.get("PRODID", "")).startswith("-//Vandara//"), "PRODID")
    expect(str(calendar.get("NAME")) == name, f"NAME {calendar.get('NAME')!r}")
    expect(str(calendar.get("X-WR-CALNAME")) == name, f"X-WR-CALNAME {calendar.get('X-WR-CALNAME')!r}")

    zones = calendar.walk("VTIMEZONE")
    if not expect(len(zones) == 1, f"{len(zones)} VTIMEZONE components"):
        return
    expect(str(zones[0]["TZID"]) == args.tz, f"TZID {zones[0]['TZID']}")
    # The file's own zone, not the one the parser knows by the name.
    own_zone = zones[0].to_tz()

    stamp = feed_data.instant(today, now.time(), args.tz)
    first = today - datetime.timedelta(days=args.past_days)
    items = [i for i in feed_data.read_items(args.data) if i["date"] >= first]
    events = calendar.walk("VEVENT")
    expect(len(events) == len(items), f"{len(events)} events for {len(items)} items")
    text = raw.decode("utf-8")
    expected = []
    for item, event in zip(items, events):
        uid = f"{item['id']}@{feed_data.uid_domain(args.board)}"
        where = f"item {item['id']}"
        expect(str(event.get("UID")) == uid, f"{where}: UID {event.get('UID')}")
        expect(int(event.decoded("DTSTAMP").timestamp()) == stamp, f"{where}: DTSTAMP {event.get('DTSTAMP').to_ical()}")
        start = event.get("DTSTART")
        wall = feed_data.wall_time(item["time"])
        utc = None
        if wall is None:
            expect(start.params.get("VALUE") == "DATE", f"{where}: a date without VALUE=DATE")
            expect(type(start.dt) is datetime.date and start.dt == item["date"], f"{where}: DTSTART {start.dt!r}")
        else:
            local = datetime.datetime.combine(item["date"], wall)
            utc = feed_data.instant(item["date"], wall, args.tz)
            expect(start.params.get("TZID") == args.tz, f"{where}: TZID {start.params.get('TZID')}")
            expect(isinstance(start.dt, datetime.datetime) and start.dt.replace(tzinfo=None) == local,
                   f"{where}: DTSTART {start.dt!r}, not {local}")
            through_file = own_zone.localize(local).astimezone(pytz.utc)
            expect(int(through_file.timestamp()) == utc,
                   f"{where}: the file's VTIMEZONE puts {local} at {through_file}, the system's zone at {utc}")
        expect("DTEND" not in event and "DURATION" not in event, f"{where}: no end")
        expect(str(event.get("SUMMARY")) == item["summary"], f"{where}: SUMMARY {str(event.get('SUMMARY'))!r}")
        description = "\n".join(item["lines"]) if item["lines"] else None
        got = event.get("DESCRIPTION")
        expect((None if got is None else str(got)) == description,
               f"{where}: DESCRIPTION {got!r}, not {description!r}")
        contact = item["poster"] if args.posters else None
        got = event.get("CONTACT")
        expect((None if got is None else str(got)) == contact, f"{where}: CONTACT {got!r}")
        if not args.posters:
            expect(item["poster"] not in text, f"{where}: the poster's name is in the file")
        expected.append({
            "uid": uid, "summary": item["summary"], "description": description, "contact": contact,
            "date": item["date"].isoformat(), "time": None if wall is None else wall.isoformat(),
            "utc": utc, "stamp": stamp,
        })
    if args.json:
        with open(args.json, "w", encoding="utf-8") as out:
            json.dump({"name": name, "tzid": args.tz, "events": expected}, out, ensure_ascii=False, indent=1)


main()
feed_data.finish()
