"""The items of a Vandara data directory as the calendar files must show them, read straight from
ITEMS.DAT and MEMO.DAT with sqlite3 and decoded from their packed bytes."""

import datetime
import re
import sqlite3
import struct
import sys
import zoneinfo

# ITEMS.DAT: ID, poster, remove-after, event date, event time, date added, reserved, description,
# announced; MEMO.DAT: ID and 80 lines of 70 characters.
ITEM = struct.Struct("<i40siiiii70s1s")
MEMO = struct.Struct("<i5600s")

# Day numbers count from 28 December 1800.
DAY_ZERO = datetime.date(1800, 12, 28)


def date_of(day_number):
    return DAY_ZERO + datetime.timedelta(days=day_number)


def day_number(date):
    return (date - DAY_ZERO).days


def text(raw):
    """A code page 437 field without its trailing blanks."""
    return raw.decode("cp437").rstrip(" ")


def read_items(data_dir):
    """Every item in date, time and record order, with its text lines up to the last filled one."""
    with sqlite3.connect(f"{data_dir}/MEMO.DAT") as memo_db:
        memos = {}
        for (data,) in memo_db.execute("SELECT data FROM records"):
            item_id, body = MEMO.unpack(data)
            lines = [text(body[i:i + 70]) for i in range(0, 5600, 70)]
            while lines and not lines[-1]:
                lines.pop()
            memos[item_id] = lines
    with sqlite3.connect(f"{data_dir}/ITEMS.DAT") as items_db:
        rows = list(items_db.execute("SELECT id, data FROM records"))
    items = []
    for record, data in rows:
        item_id, poster, _, date, time, _, _, desc, _ = ITEM.unpack(data)
        items.append({
            "record": record,
            "id": item_id,
            "poster": text(poster),
            "date": date_of(date),
            "time": time,
            "summary": text(desc),
            "lines": memos.get(item_id, []),
        })
    items.sort(key=lambda i: (i["date"], i["time"], i["record"]))
    return items


def wall_time(time_value):
    """The time of day of a time value (hundredths since midnight plus one), or None."""
    if time_value < 1 or time_value > 8640000:
        return None
    seconds = (time_value - 1) // 100
    return datetime.time(seconds // 3600, seconds // 60 % 60, seconds % 60)


def is_evening(time_value):
    return time_value > 6480000


def uid_domain(board):
    domain = re.sub(r"[^a-z0-9]+", "-", board.lower()).strip("-")
    return domain or "vandara"


def instant(date, time, zone):
    """Seconds since 1970 UTC of a local date and time in the zone."""
    local = datetime.datetime.combine(date, time, tzinfo=zoneinfo.ZoneInfo(zone))
    return int(local.timestamp())


# What a check found wrong, told at its end.
failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)
    return condition


def finish():
    for failure in failures[:40]:
        print(failure)
    sys.exit(1 if failures else 0)
