// Reads vandara.ics with ical.js and compares every event with what check_ics.py found in the data
// files; local times go through the file's own VTIMEZONE.
//
//   node check_ics.mjs ICS EXPECTED.json
import fs from 'node:fs';
import ICAL from 'ical.js';

const [icsPath, expectedPath] = process.argv.slice(2);
const expected = JSON.parse(fs.readFileSync(expectedPath, 'utf8'));
const calendar = new ICAL.Component(ICAL.parse(fs.readFileSync(icsPath, 'utf8')));
const failures = [];
const expect = (condition, what) => {
  if (!condition) failures.push(what);
};

expect(calendar.getFirstPropertyValue('version') === '2.0', 'VERSION 2.0');
expect(calendar.getFirstPropertyValue('name') === expected.name, `NAME ${calendar.getFirstPropertyValue('name')}`);
expect(calendar.getFirstPropertyValue('x-wr-calname') === expected.name, 'X-WR-CALNAME');
const zones = calendar.getAllSubcomponents('vtimezone');
expect(zones.length === 1, `${zones.length} VTIMEZONE components`);
for (const zone of zones) ICAL.TimezoneService.register(zone);

const events = calendar.getAllSubcomponents('vevent');
expect(events.length === expected.events.length, `${events.length} events for ${expected.events.length} items`);
const two = (n) => String(n).padStart(2, '0');
events.forEach((component, i) => {
  const want = expected.events[i];
  if (!want) return;
  const event = new ICAL.Event(component);
  const where = want.uid;
  expect(event.uid === want.uid, `${where}: UID ${event.uid}`);
  expect(component.getFirstPropertyValue('dtstamp').toUnixTime() === want.stamp, `${where}: DTSTAMP`);
  const start = event.startDate;
  const date = `${start.year}-${two(start.month)}-${two(start.day)}`;
  expect(date === want.date, `${where}: date ${date}, not ${want.date}`);
  if (want.time === null) {
    expect(start.isDate, `${where}: a date-time for an item without time`);
  } else {
    const time = `${two(start.hour)}:${two(start.minute)}:${two(start.second)}`;
    expect(!start.isDate && time === want.time, `${where}: time ${time}, not ${want.time}`);
    expect(start.zone && start.zone.tzid === expected.tzid, `${where}: zone ${start.zone && start.zone.tzid}`);
    expect(start.toUnixTime() === want.utc, `${where}: ${start.toUnixTime()} through the file's VTIMEZONE, not ${want.utc}`);
  }
  expect(!component.hasProperty('dtend') && !component.hasProperty('duration'), `${where}: no end`);
  expect(event.summary === want.summary, `${where}: SUMMARY ${JSON.stringify(event.summary)}`);
  const description = component.getFirstPropertyValue('description');
  expect((description ?? null) === want.description, `${where}: DESCRIPTION ${JSON.stringify(description)}`);
  const contact = component.getFirstPropertyValue('contact');
  expect((contact ?? null) === want.contact, `${where}: CONTACT ${JSON.stringify(contact)}`);
});

for (const failure of failures.slice(0, 40)) console.log(failure);
process.exit(failures.length ? 1 : 0);
